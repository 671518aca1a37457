// Texts that are the same in every language.

// "now", "{m} min", "{h} h" or "{h} h {r}" for the time from `nowMs` until `dueSec`.
export function formatDue(dueSec: number, nowMs: number): string {
  const minutes = Math.max(0, Math.round((dueSec * 1000 - nowMs) / 60_000));
  if (minutes < 1) return "now";
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  return rest === 0 ? `${hours} h` : `${hours} h ${rest}`;
}

// Litres of `glasses` glasses of `glassMl`: two decimals at most, no trailing zeros.
export function formatLitres(glasses: number, glassMl: number): string {
  const text = ((glasses * glassMl) / 1000).toFixed(2).replace(/0+$/, "").replace(/\.$/, "");
  return text === "" ? "0" : text;
}

export function formatHour(hour: number): string {
  return `${String(hour).padStart(2, "0")}:00`;
}
