import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

export default defineConfig({
  plugins: [react()],
  resolve: {
    alias: {
      // The one dictionary of the native side and the pages.
      "@translations": fileURLToPath(new URL("../../shared/translations/translations.json", import.meta.url)),
    },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // Fonts and the icon stay files of their own rather than inlined data.
    assetsInlineLimit: 0,
  },
});
