import { describe, expect, test } from "vitest";
import { clampLevel, waterSurfaceY, waveAmplitude, wavePath } from "./wave";

describe("water level", () => {
  test.each([
    [-0.5, 0],
    [0, 0],
    [0.5, 0.5],
    [10 / 8, 1],
    [Number.NaN, 0],
    [Number.POSITIVE_INFINITY, 1],
  ])("level %s is drawn as %s", (level, drawn) => {
    expect(clampLevel(level)).toBe(drawn);
  });

  test("the surface runs from the bottom of the glass to its rim", () => {
    expect([waterSurfaceY(0), waterSurfaceY(0.5), waterSurfaceY(1)]).toEqual([157, 90.5, 24]);
  });

  test.each([
    [0, 7, 0],
    [0.01, 7, 0],
    [0.02, 0, 1.6],
    [0.5, 7, 8.6],
  ])("at level %s with energy %s the waves swing by %s", (level, energy, amplitude) => {
    expect(waveAmplitude(level, energy)).toBeCloseTo(amplitude);
  });
});

describe("wave path", () => {
  const points = (d: string) => [...d.matchAll(/L([\d.]+),([\d.-]+)/g)].map((m) => [Number(m[1]), m[2]]);

  test("closes a 36-point surface along the bottom of the view box", () => {
    const d = wavePath(90, 2, 0.3, 0.045);
    expect(d.startsWith("M0,170 ")).toBe(true);
    expect(d.endsWith(" L140,170 Z")).toBe(true);
    const surface = points(d).slice(0, -1);
    expect(surface).toHaveLength(36);
    expect(surface.map(([x]) => x)).toEqual(Array.from({ length: 36 }, (_, i) => i * 4));
    expect(surface[0][1]).toBe((90 + Math.sin(0.3) * 2).toFixed(2));
  });

  test("still water is a flat line at its base", () => {
    const surface = points(wavePath(157, 0, 4.2, 0.055)).slice(0, -1);
    expect(new Set(surface.map(([, y]) => y))).toEqual(new Set(["157.00"]));
  });
});
