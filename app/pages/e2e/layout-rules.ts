// Helpers of the language tests that run inside a page.
import { readFileSync } from "node:fs";

// The layout rules (layout-faults.js) as a function the page runs.
export const layoutFaults = new Function(readFileSync(new URL("./layout-faults.js", import.meta.url), "utf8")) as () => string[];

// The characters of `text` that no installed font draws: each is drawn alone on a canvas in
// `font` and compared with what the same font gives for a code point no font has.
export function missingGlyphs([text, font]: [string, string]): string[] {
  const canvas = document.createElement("canvas");
  canvas.width = 48;
  canvas.height = 48;
  const g = canvas.getContext("2d")!;
  const draw = (ch: string) => {
    g.clearRect(0, 0, 48, 48);
    g.font = font;
    g.fillStyle = "#000";
    g.fillText(ch, 8, 34);
    return Array.from(g.getImageData(0, 0, 48, 48).data).join();
  };
  const missing = new Set(["\u0378", "\u0379"].map(draw));
  return [...text].filter((ch) => ch.trim() !== "" && missing.has(draw(ch)));
}
