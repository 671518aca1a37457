import { existsSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig, type Plugin } from "vite";

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// Views that a colleague is still writing: with HYDREL_PAGE_STUBS=1 a missing one is replaced by
// a neutral box, so the rest of the page can be built and tested meanwhile. Without the variable
// a missing view fails the build as it should.
const pendingViews: Record<string, string> = {
  "/src/island/ReminderIsland": "ReminderIsland",
  "/src/glass/WaterGlass": "WaterGlass",
  "/src/glass/DropIcon": "DropIcon",
};

function stubPendingViews(): Plugin {
  return {
    name: "hydrel-stub-pending-views",
    enforce: "pre",
    resolveId(source, importer) {
      if (process.env.HYDREL_PAGE_STUBS !== "1" || !importer || !source.startsWith(".")) return null;
      const target = resolve(dirname(importer), source).replace(/\.tsx?$/, "");
      const entry = Object.entries(pendingViews).find(([path]) => target.endsWith(path));
      if (!entry || existsSync(`${target}.tsx`)) return null;
      return `\0pending-view:${entry[1]}`;
    },
    load(id) {
      if (!id.startsWith("\0pending-view:")) return null;
      const name = id.slice("\0pending-view:".length);
      return `import { createElement } from "react";
export function ${name}(props) {
  const size = props.size ?? 18;
  return createElement("span", { "data-pending-view": "${name}", style: { display: "inline-block", width: size, height: size, background: "#dcdcd8", borderRadius: 4 } });
}`;
    },
  };
}

export default defineConfig({
  plugins: [stubPendingViews(), react()],
  resolve: {
    alias: {
      "@translations": here("../../shared/translations/translations.json"),
    },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: 0,
  },
});
