// The narrow weekday name of a day key ("2025-03-01") in the given language.
export function weekdayLabel(date: string, code: string): string {
  const weekday = new Date(`${date}T12:00:00`).getDay();
  if (Number.isNaN(weekday)) return "";
  // 1 January 2023 was a Sunday, so it plus `weekday` days falls on that weekday.
  return new Intl.DateTimeFormat(code, { weekday: "narrow" }).format(new Date(2023, 0, 1 + weekday));
}
