import { afterEach, expect, test, vi } from "vitest";

type Log = Array<[string, number, number]>;

// Records the schedule of every oscillator and gain node, in the order they are made.
function fakeAudio() {
  const oscillators: Array<{ frequency: Log; start?: number; stop?: number }> = [];
  const gains: Log[] = [];
  let contexts = 0;
  const param = (log: Log) => ({
    setValueAtTime: (v: number, t: number) => log.push(["set", v, t]),
    exponentialRampToValueAtTime: (v: number, t: number) => log.push(["ramp", v, t]),
  });
  const node = { connect: () => node };
  vi.stubGlobal(
    "AudioContext",
    class {
      currentTime = 2;
      state = "running";
      destination = {};
      constructor() {
        contexts += 1;
      }
      createOscillator() {
        const o: (typeof oscillators)[number] = { frequency: [] };
        oscillators.push(o);
        return { ...node, frequency: param(o.frequency), start: (t: number) => (o.start = t), stop: (t: number) => (o.stop = t) };
      }
      createGain() {
        const log: Log = [];
        gains.push(log);
        return { ...node, gain: param(log) };
      }
    },
  );
  return { oscillators, gains, contexts: () => contexts };
}

afterEach(() => {
  vi.unstubAllGlobals();
  vi.resetModules();
});

const near = (log: Log) => log.map(([kind, v, t]) => [kind, v, Number(t.toFixed(3))]);

test("gulp is two rising chirps 0.11 s apart, drop one higher chirp, on one reused context", async () => {
  const audio = fakeAudio();
  const { playTone } = await import("./tone");
  playTone("gulp");
  playTone("drop");
  expect(audio.oscillators.map((o) => [near(o.frequency), o.start, o.stop && Number(o.stop.toFixed(3))])).toEqual([
    [[["set", 420, 2], ["ramp", 760, 2.09]], 2, 2.2],
    [[["set", 520, 2.11], ["ramp", 980, 2.2]], 2.11, 2.31],
    [[["set", 880, 2], ["ramp", 1320, 2.09]], 2, 2.2],
  ]);
  expect(near(audio.gains[1])).toEqual([
    ["set", 0.0001, 2.11],
    ["ramp", 0.18, 2.125],
    ["ramp", 0.0001, 2.27],
  ]);
  expect(audio.contexts()).toBe(1);
});

test("a refused audio context plays nothing and throws nothing", async () => {
  vi.stubGlobal(
    "AudioContext",
    class {
      constructor() {
        throw new Error("no audio device");
      }
    },
  );
  const { playTone } = await import("./tone");
  expect(() => playTone("drop")).not.toThrow();
});
