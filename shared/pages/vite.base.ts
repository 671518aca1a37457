import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import type { UserConfig } from "vite";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// Windows keeps the dictionary's own texts; every other build shows the Linux wording in their place.
const overlay = (process.env.HYDREL_TARGET ?? process.platform) === "win32" ? "windows" : "linux";

// What both page builds share: React, the one dictionary with its platform wording, and assets
// kept as files of their own (fonts are not inlined as data).
export const pageConfig: UserConfig = {
  plugins: [react()],
  resolve: {
    alias: {
      "@shared": here("src"),
      "@translations": here("../translations/translations.json"),
      "@translations-overlay": here(`../translations/${overlay}.json`),
    },
    dedupe: ["react", "react-dom", "motion"],
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
    // A script with one character beyond Latin-1 is held and parsed as 16-bit text; with the
    // dictionary's texts escaped the engine reads the bundles as 8-bit text, in half the memory
    // and faster.
    rolldownOptions: { output: { charset: "ascii" } },
  },
};
