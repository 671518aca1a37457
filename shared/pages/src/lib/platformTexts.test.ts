import { describe, expect, test } from "vitest";
import translations from "@translations";
import { dictionaries } from "./i18n";

// The pages of this build carry the Linux wording: no text in any language names Windows, a PC
// or the Settings → Apps path (Arabic writes the arrow the other way).
describe("the texts shown on Linux", () => {
  const entries = Object.entries(dictionaries);

  test("every language is there, each with every key", () => {
    expect(entries.map(([code]) => code)).toEqual(Object.keys(translations));
    for (const [, entry] of entries) expect(Object.keys(entry)).toEqual(Object.keys(translations.en));
  });

  test.each(entries)("%s names no other system", (_, entry) => {
    for (const text of Object.values(entry)) expect(text).not.toMatch(/Windows|\bPC\b|\bpc\b|ПК|→|←/);
    expect(entry.info).toContain("Uninstall Hydrel");
    expect(entry.startup).toContain("Hydrel");
  });
});
