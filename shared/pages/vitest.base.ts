import { defineConfig, mergeConfig } from "vitest/config";
import { pageConfig } from "./vite.base.ts";

// Unit tests in jsdom beside the sources; browser tests drive the built page in Chromium, one
// file at a time (`npm test` builds the page first).
export const pageTestConfig = (unitTests: string[] = []) => mergeConfig(
  pageConfig,
  defineConfig({
    test: {
      projects: [
        {
          extends: true,
          test: { name: "unit", environment: "jsdom", include: ["src/**/*.test.{ts,tsx}", ...unitTests] },
        },
        {
          extends: true,
          test: {
            name: "e2e",
            environment: "node",
            include: ["e2e/**/*.test.ts"],
            testTimeout: 60_000,
            hookTimeout: 60_000,
            fileParallelism: false,
          },
        },
      ],
    },
  }),
);
