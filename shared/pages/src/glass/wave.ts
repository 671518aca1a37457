// The water's geometry in the glass's 140 × 170 view box.

export const glassWidth = 140;
export const glassHeight = 170;

const emptyY = 157;
const fullRise = 133;
const wavePointStep = 4;

export function clampLevel(level: number): number {
  if (!Number.isFinite(level)) return level === Infinity ? 1 : 0;
  return Math.min(1, Math.max(0, level));
}

export function waterSurfaceY(level: number): number {
  return emptyY - level * fullRise;
}

// Still water once the glass is as good as empty, so an empty glass shows no waves at the bottom.
export function waveAmplitude(level: number, energy: number): number {
  return level <= 0.01 ? 0 : 1.6 + energy;
}

// A closed shape from the bottom-left corner along a sine surface to the bottom-right corner.
export function wavePath(base: number, amplitude: number, phase: number, waveNumber: number): string {
  let d = `M0,${glassHeight}`;
  for (let x = 0; x <= glassWidth; x += wavePointStep) {
    d += ` L${x},${(base + Math.sin(x * waveNumber + phase) * amplitude).toFixed(2)}`;
  }
  return `${d} L${glassWidth},${glassHeight} Z`;
}
