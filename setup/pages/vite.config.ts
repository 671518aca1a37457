import { defineConfig } from "vite";
import { pageConfig } from "../../shared/pages/vite.base.ts";

export default defineConfig(pageConfig);
