import { describe, expect, test } from "vitest";
import { islandShape, type IslandBox } from "./windowShape";

const open: IslandBox = { width: 356, height: 148, y: 0, radius: 30 };
const pill: IslandBox = { width: 168, height: 34, y: 0, radius: 17 };

const inside = (rects: ReturnType<typeof islandShape>, x: number, y: number) =>
  rects.some((r) => x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);

describe("islandShape", () => {
  test.each([
    // [box, point, inside]
    [open, [200, 100], true],
    [open, [22.5, 60], true], // the island's left edge
    [open, [21, 60], false], // the margin beside it
    [open, [200, 149], false], // below it
    [open, [4, 170], false], // the margin's corner
    [open, [23, 147], false], // cut off by the rounded corner
    [open, [50, 147], true],
    [open, [15, 0.5], true], // the left ear, where it meets the top edge
    [open, [11, 0.5], false], // beyond the ear
    [open, [20, 11], false], // the ear's cut-out
    [open, [385, 0.5], true], // the right ear
    [pill, [117, 10], true],
    [pill, [110, 17], false],
    [pill, [116, 33.5], false],
  ] as const)("%o at %o: %s", (box, [x, y], expected) => {
    expect(inside(islandShape(box, 400, 180), x, y)).toBe(expected);
  });

  test("bands lie within the window and stay few", () => {
    const rects = islandShape(open, 400, 180);
    expect(rects.length).toBeLessThan(64);
    for (const r of rects) {
      expect(r.y).toBeGreaterThanOrEqual(0);
      expect(r.width).toBeGreaterThan(0);
    }
    // The straight part is one band.
    expect(rects).toContainEqual({ x: 22, y: 12, width: 356, height: 106 });
  });

  test("an island above the window's top edge is cut there, and one out of sight has no area", () => {
    const half = islandShape({ ...open, y: -100 }, 400, 180);
    expect(Math.min(...half.map((r) => r.y))).toBe(0);
    expect(inside(half, 200, 47)).toBe(true);
    expect(inside(half, 200, 48)).toBe(false);
    expect(islandShape({ width: 150, height: 30, y: -90, radius: 15 }, 400, 180)).toEqual([
      { x: 0, y: 0, width: 0, height: 0 },
    ]);
  });
});
