import { dictionaryFor, sortedLanguages } from "@shared/lib/i18n";
import { PickerMenu, type PickerItem } from "@shared/picker/PickerMenu";

const languageItems: readonly PickerItem[] = sortedLanguages.map((entry) => [entry.code, entry.name]);

interface LanguagePickerProps {
  code: string;
  change: (code: string) => void;
  light?: boolean;
}

export function LanguagePicker({ code, change, light = false }: LanguagePickerProps) {
  const dict = dictionaryFor(code);
  return (
    <PickerMenu
      bilingual
      light={light}
      label={dict.language}
      value={dict.code}
      items={languageItems}
      onChange={change}
    />
  );
}
