import { pageTestConfig } from "../../shared/pages/vitest.base.ts";

export default pageTestConfig();
