// The drop rows draw one drop a glass of the goal, but no more than the largest goal the
// settings offer: a goal edited into the state file can be any number, and every drop is an
// animated element. The glasses beyond are told as text.
export const MOST_DROPS = 16;

export function dropRow(goal: number): { drops: number; more: number } {
  const drops = Math.max(0, Math.min(goal, MOST_DROPS));
  return { drops, more: Math.max(0, goal - drops) };
}
