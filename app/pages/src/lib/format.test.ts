import { describe, expect, test } from "vitest";
import { formatDue, formatHour, formatLitres } from "./format";

describe("formatDue", () => {
  const now = 1_700_000_000_000;
  test.each([
    ["a time in the past", -600, "now"],
    ["zero", 0, "now"],
    ["29 s ahead (0.48 min)", 29, "now"],
    ["30 s ahead (half a minute rounds up)", 30, "1 min"],
    ["31 s ahead", 31, "1 min"],
    ["59.4 min ahead", 59.4 * 60, "59 min"],
    ["59.5 min ahead", 59.5 * 60, "1 h"],
    ["exactly 60 min", 3600, "1 h"],
    ["61 min", 61 * 60, "1 h 1"],
    ["75 min", 75 * 60, "1 h 15"],
    ["120 min", 120 * 60, "2 h"],
  ])("%s gives %s", (_, aheadSec, text) => {
    expect(formatDue(now / 1000 + aheadSec, now)).toBe(text);
  });

  test("a due time of 0 (nothing scheduled) reads as now", () => {
    expect(formatDue(0, now)).toBe("now");
  });

  test.each([
    [15, "15 min"],
    [45, "45 min"],
    [60, "1 h"],
    [75, "1 h 15"],
    [180, "3 h"],
  ])("an interval of %i minutes reads %s", (minutes, text) => {
    expect(formatDue(minutes * 60, 0)).toBe(text);
  });
});

describe("formatLitres", () => {
  test.each([
    [0, 250, "0"],
    [1, 250, "0.25"],
    [2, 250, "0.5"],
    [4, 250, "1"],
    [7, 250, "1.75"],
    [8, 250, "2"],
    [3, 330, "0.99"],
    [40, 250, "10"],
    [1, 333, "0.33"],
  ])("%i glasses of %i ml are %s L", (glasses, ml, text) => {
    expect(formatLitres(glasses, ml)).toBe(text);
  });
});

test.each([
  [0, "00:00"],
  [9, "09:00"],
  [20, "20:00"],
  [24, "24:00"],
])("hour %i reads %s", (hour, text) => {
  expect(formatHour(hour)).toBe(text);
});
