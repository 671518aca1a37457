// The native side's snapshot of the state, as the page reads it.

export interface Settings {
  language: string;
  intervalMin: number;
  goal: number;
  glassMl: number;
  startHour: number;
  endHour: number;
  sound: boolean;
  stopWhenGoalReached: boolean;
  monitorMode: string;
}

export interface WeekEntry {
  date: string;
  count: number;
}

export interface Snapshot {
  settings: Settings;
  today: number;
  week: WeekEntry[];
  streak: number;
  nextDue: number;
  pausedUntil: number;
  now: number;
}
