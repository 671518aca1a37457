import translations from "@translations";

// The keys this page reads; every dictionary entry holds them (and the installer's).
export type TextKey =
  | "close" | "today" | "settings" | "nice" | "log" | "undo" | "due" | "resume" | "glasses"
  | "language" | "interval" | "goal" | "from" | "until" | "sound" | "startup" | "preview"
  | "quit" | "break" | "later" | "drink";

export type Dictionary = { code: string; name: string } & Record<TextKey, string>;

export const dictionaries = translations as unknown as Record<string, Dictionary>;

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
