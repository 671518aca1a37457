// The page's one easing curve for script animations; the style sheet's --ease is the same.
export const viewEase = [0.32, 0.72, 0, 1] as const;

export function sleep(ms: number): Promise<void> {
  return new Promise((resolve) => setTimeout(resolve, ms));
}
