// Texts the installer carries itself, beside the shared dictionary.

export const languageHeadings: Record<string, string> = {
  en: "Choose your ~language",
  ar: "اختر ~لغتك",
  hi: "अपनी ~भाषा चुनें",
  vi: "Chọn ~ngôn ngữ",
  id: "Pilih ~bahasa",
  fr: "Choisis ta ~langue",
  es: "Elige tu ~idioma",
  de: "Wähle deine ~Sprache",
  it: "Scegli la tua ~lingua",
  pt: "Escolha seu ~idioma",
  nl: "Kies je ~taal",
  pl: "Wybierz ~język",
  tr: "Dilini ~seç",
  ru: "Выбери ~язык",
  ja: "言語を~選択",
  zh: "选择~语言",
  ko: "언어 ~선택",
};

const minuteUnits: Record<string, string> = { ar: "\u062F", hi: "मिनट", id: "menit", vi: "phút" };

export const minuteUnit = (code: string): string => (Object.hasOwn(minuteUnits, code) ? minuteUnits[code] : "min");

export const headingFor = (code: string): string =>
  Object.hasOwn(languageHeadings, code) ? languageHeadings[code] : languageHeadings.en;
