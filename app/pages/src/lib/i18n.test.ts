import { afterEach, describe, expect, test, vi } from "vitest";
import { dictionaryFor, englishLanguageName, sortedLanguages } from "@shared/lib/i18n";
import { labelsFor } from "./labels";

const browserLanguage = (language: string) => vi.spyOn(navigator, "language", "get").mockReturnValue(language);

afterEach(() => {
  vi.restoreAllMocks();
});

describe("dictionaryFor", () => {
  test.each([
    ["a known code", "fr", "en-US", "fr"],
    ["a code without a dictionary, German browser", "xx", "de-DE", "de"],
    ["no code, German browser", undefined, "de", "de"],
    ["an empty code, Japanese browser", "", "ja-JP", "ja"],
    ["no code, Swahili browser", undefined, "sw-KE", "en"],
    ["an inherited property name", "toString", "sw", "en"],
    ["the browser's full tag is cut at its first dash", null, "zh-Hans-CN", "zh"],
  ])("%s gives %s", (_, code, browser, expected) => {
    browserLanguage(browser);
    expect(dictionaryFor(code).code).toBe(expected);
  });
});

test("languages are listed by their English names in English collation", () => {
  expect(sortedLanguages.map((entry) => englishLanguageName(entry.code))).toEqual([
    "Arabic", "Chinese (Simplified)", "Dutch", "English", "French", "German", "Hindi", "Indonesian",
    "Italian", "Japanese", "Korean", "Polish", "Portuguese", "Russian", "Spanish", "Turkish", "Vietnamese",
  ]);
});

test.each([
  ["zh", "Chinese (Simplified)"],
  ["de", "German"],
  ["not a language tag!", "not a language tag!"],
])("the English name of %j is %j", (code, name) => {
  expect(englishLanguageName(code)).toBe(name);
});

test.each([
  ["de", "Glass size", "day streak"],
  ["ar", "حجم الكوب", "أيام متتالية"],
  ["fr", "Volume du verre", "jours de suite"],
  ["xx", "Glass size", "day streak"],
])("the page's own labels for %s", (code, glassSize, dayStreak) => {
  expect(labelsFor(code)).toMatchObject({ glassSize, dayStreak });
});
