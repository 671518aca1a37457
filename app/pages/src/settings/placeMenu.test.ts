import { describe, expect, test } from "vitest";
import { placeMenu } from "@shared/picker/placeMenu";
import { stepGlassSize } from "./stepGlassSize";

// A trigger of the given box, in a window of 380 × 640 unless said otherwise.
const rect = (top: number, height: number, right: number, width: number) => ({ top, bottom: top + height, right, width });

describe("placeMenu", () => {
  test("the language menu near the top of the main window opens below, 168 wide, right edges in line", () => {
    expect(placeMenu(rect(130, 28, 346, 90), 380, 640, 17, true)).toEqual({
      top: 130 + 28 + 7,
      left: 346 - 168,
      width: 168,
      maxHeight: 228,
    });
  });

  test("without room below it opens above", () => {
    const place = placeMenu(rect(520, 28, 346, 90), 380, 640, 17, true);
    expect(place).toEqual({ top: 520 - 228 - 7, left: 178, width: 168, maxHeight: 228 });
  });

  test("in a short window the height is what the larger side allows", () => {
    // 200 high, trigger at 60..88: below has 112, above 60, so at most 96 high, and that fits below.
    expect(placeMenu(rect(60, 28, 346, 90), 380, 200, 17, true)).toMatchObject({ top: 95, maxHeight: 96 });
  });

  test("a plain menu is as tall as its items and at least 156 wide", () => {
    expect(placeMenu(rect(100, 36, 300, 120), 380, 640, 3, false)).toEqual({
      top: 143,
      left: 300 - 156,
      width: 156,
      maxHeight: 3 * 39 + 12,
    });
    expect(placeMenu(rect(100, 36, 300, 200), 380, 640, 3, false).width).toBe(200);
  });

  test("it stays 12 px inside the window on both sides", () => {
    expect(placeMenu(rect(100, 30, 60, 40), 380, 640, 5, true).left).toBe(12);
    expect(placeMenu(rect(100, 30, 400, 40), 380, 640, 5, true).left).toBe(380 - 168 - 12);
    expect(placeMenu(rect(100, 30, 100, 300), 150, 640, 5, false)).toMatchObject({ width: 126, left: 12 });
  });
});

describe("stepGlassSize", () => {
  test.each([
    [250, -1, 200],
    [250, 1, 330],
    [330, 1, 500],
    [200, -1, 200],
    [500, 1, 500],
    [300, -1, 200],
    [300, 1, 330],
  ])("%i ml stepped %i gives %i ml", (ml, direction, next) => {
    expect(stepGlassSize(ml, direction as -1 | 1)).toBe(next);
  });
});
