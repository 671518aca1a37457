import translations from "@translations";
import platformTexts from "@translations-overlay";

export type TextKey = Exclude<keyof (typeof translations)["en"], "code" | "name">;

export type Dictionary = { code: string; name: string } & Record<TextKey, string>;

// The platform's own wording replaces the texts that would name another system.
const overlay = platformTexts as Record<string, Partial<Dictionary>>;

export const dictionaries: Record<string, Dictionary> = Object.fromEntries(
  Object.entries(translations as unknown as Record<string, Dictionary>).map(([code, entry]) => [
    code,
    { ...entry, ...overlay[code] },
  ]),
);

const hasDictionary = (code: unknown): code is string =>
  typeof code === "string" && Object.hasOwn(dictionaries, code);

// The entry for `code`; else the browser's language; else English.
export function dictionaryFor(code?: string | null): Dictionary {
  if (hasDictionary(code)) return dictionaries[code];
  const browser = typeof navigator === "undefined" ? "" : (navigator.language ?? "").split("-")[0];
  if (hasDictionary(browser)) return dictionaries[browser];
  return dictionaries.en;
}

let englishNames: Intl.DisplayNames | undefined;

export function englishLanguageName(code: string): string {
  if (code === "zh") return "Chinese (Simplified)";
  try {
    englishNames ??= new Intl.DisplayNames(["en"], { type: "language" });
    return englishNames.of(code) ?? code;
  } catch {
    return code;
  }
}

export const sortedLanguages: readonly Dictionary[] = Object.values(dictionaries).sort((a, b) =>
  englishLanguageName(a.code).localeCompare(englishLanguageName(b.code), "en"),
);
