import { pageTestConfig } from "../../shared/pages/vitest.base.ts";

// The shared modules' own tests run here, with the page that first had them.
export default pageTestConfig(["../../shared/pages/src/**/*.test.{ts,tsx}"]);
