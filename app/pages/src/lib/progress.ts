// How far `count` is towards `goal`, within 0..1. A goal of 0 (possible in an edited state file)
// counts as reached rather than dividing by zero.
export function progress(count: number, goal: number): number {
  return goal > 0 ? Math.min(1, count / goal) : 1;
}
