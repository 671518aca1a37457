// Snapshots for the browser tests, as the native side would send them.
import type { Settings, Snapshot } from "../src/lib/snapshot";

export const defaultSettings: Settings = {
  language: "en",
  intervalMin: 45,
  goal: 8,
  glassMl: 250,
  startHour: 9,
  endHour: 20,
  sound: true,
  stopWhenGoalReached: false,
  monitorMode: "primary",
};

const dayKey = (date: Date) =>
  `${date.getFullYear()}-${String(date.getMonth() + 1).padStart(2, "0")}-${String(date.getDate()).padStart(2, "0")}`;

// The seven days ending on `today` (a local date), oldest first.
export function weekOf(counts: number[], today = new Date()): Snapshot["week"] {
  return counts.map((count, i) => {
    const day = new Date(today.getFullYear(), today.getMonth(), today.getDate() - (counts.length - 1 - i), 12);
    return { date: dayKey(day), count };
  });
}

export interface SnapshotChanges extends Partial<Omit<Snapshot, "settings">> {
  settings?: Partial<Settings>;
}

// A snapshot at the present with the next reminder 45 minutes ahead, changed by `changes`.
export function snapshotWith(changes: SnapshotChanges = {}): Snapshot {
  const now = Math.floor(Date.now() / 1000);
  const today = changes.today ?? 0;
  return {
    today,
    week: weekOf([0, 0, 0, 0, 0, 0, today]),
    streak: 0,
    nextDue: now + 45 * 60,
    pausedUntil: 0,
    now,
    ...changes,
    settings: { ...defaultSettings, ...changes.settings },
  };
}
