import { glassSizesMl } from "../lib/glassSizes";

// The offered size one step from `glassMl`; a size not offered counts as 250 ml.
export function stepGlassSize(glassMl: number, direction: -1 | 1): number {
  const found = glassSizesMl.indexOf(glassMl as (typeof glassSizesMl)[number]);
  const position = found === -1 ? 1 : found;
  return glassSizesMl[Math.min(glassSizesMl.length - 1, Math.max(0, position + direction))];
}
