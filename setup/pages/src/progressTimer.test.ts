import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { startProgressTimer } from "./progressTimer";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

interface Run {
  percents: Map<number, number>;
  doneAt: number | null;
  stageCalls: number[];
  finishApply: () => void;
}

// Runs one stay on the progress step; `stage(n)` answers the n-th poll (a value, or a delay and a
// value; a rejection when the value is an Error); `applyMs` resolves `apply` that long after the start.
function run(remove: boolean, stage: (n: number) => { after?: number; value: number | Error }, applyMs?: number): Run {
  const t0 = Date.now();
  let applyDone = false;
  const result: Run = { percents: new Map(), doneAt: null, stageCalls: [], finishApply: () => (applyDone = true) };
  const stop = startProgressTimer({
    remove,
    now: () => Date.now(),
    applyDone: () => applyDone,
    stage: () => {
      const n = result.stageCalls.push(Date.now() - t0) - 1;
      const { after = 0, value } = stage(n);
      return new Promise((done, fail) => setTimeout(() => (value instanceof Error ? fail(value) : done(value)), after));
    },
    setPercent: (percent) => result.percents.set(Date.now() - t0, percent),
    done: () => {
      result.doneAt = Date.now() - t0;
      stop();
    },
  });
  if (applyMs !== undefined) setTimeout(() => (applyDone = true), applyMs);
  return result;
}

const stages = [10, 32, 66, 92];

describe("the install's progress", () => {
  test("an apply of 700 ms: one percent per 48 ms, 100 at 4,800 ms, done at the first tick after 5,200 ms", async () => {
    const r = run(false, (n) => ({ value: stages[Math.min(n, 3)] }), 700);
    await vi.advanceTimersByTimeAsync(6000);
    for (const [at, percent] of r.percents) {
      expect(percent).toBe(Math.min(100, Math.floor(at / 48)));
      if (at < 700) expect(percent).toBeLessThanOrEqual(92);
    }
    expect(r.percents.get(4800)).toBe(100);
    expect(r.percents.get(4700)).toBe(97);
    expect(r.doneAt).toBe(5300);
    // No poll once apply has resolved.
    expect(r.stageCalls.every((at) => at <= 700)).toBe(true);
  });

  test("an apply of 9 s waits at the largest stage, then jumps to 100 and is done at the next tick", async () => {
    const r = run(false, (n) => ({ value: stages[Math.min(n, 3)] }), 9000);
    await vi.advanceTimersByTimeAsync(8900);
    expect(r.percents.get(8900)).toBe(92);
    expect(Math.max(...r.percents.values())).toBe(92);
    expect(r.doneAt).toBeNull();
    await vi.advanceTimersByTimeAsync(300);
    expect(r.percents.get(9100)).toBe(100);
    expect(r.doneAt).toBe(9100);
  });

  test("the cap starts at 8 and holds there while the stages stay below it", async () => {
    const r = run(false, () => ({ value: 0 }));
    await vi.advanceTimersByTimeAsync(2000);
    expect(Math.max(...r.percents.values())).toBe(8);
    expect(r.doneAt).toBeNull();
  });

  test("a slow stage call is never doubled, and a rejected one leaves the cap", async () => {
    const answers = [{ after: 350, value: 32 }, { after: 250, value: new Error("gone") }, { value: 20 }, { value: 40 }];
    const r = run(false, (n) => answers[Math.min(n, 3)]);
    await vi.advanceTimersByTimeAsync(1200);
    // Polls at 100; its answer at 450 frees the tick of 500; that one fails at 750; the tick of 800 polls again.
    expect(r.stageCalls.slice(0, 4)).toEqual([100, 500, 800, 900]);
    expect(r.percents.get(700)).toBe(14);
    expect(r.percents.get(800)).toBe(16);
    expect(r.percents.get(1200)).toBe(25);
    expect(Math.max(...r.percents.values())).toBe(25);
  });
});

describe("the uninstall's progress", () => {
  test("one percent per 36 ms, 100 at 3,600 ms, done at the first tick after 4,000 ms", async () => {
    const r = run(true, (n) => ({ value: stages[Math.min(n, 3)] }), 300);
    await vi.advanceTimersByTimeAsync(5000);
    expect(r.percents.get(3600)).toBe(100);
    expect(r.percents.get(3500)).toBe(97);
    expect(r.doneAt).toBe(4100);
  });
});
