import { expect, test } from "vitest";
import { weekdayLabel } from "./weekdayLabel";

test.each([
  ["2025-03-01", "en", "S"],
  ["2025-03-03", "en", "M"],
  ["2025-03-05", "de", "M"],
  ["2025-03-06", "fr", "J"],
  ["not a date", "en", ""],
])("%s in %s is labelled %j", (date, code, label) => {
  expect(weekdayLabel(date, code)).toBe(label);
});
