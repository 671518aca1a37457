import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { sleep } from "../lib/timing";
import { createIslandSequences, type IslandControls } from "./islandSequences";

// Every step of a sequence, stamped with the fake clock's milliseconds since the start.
function recorder(failing: Partial<Record<"drink" | "snooze" | "hideReminder", boolean>> = {}) {
  const start = Date.now();
  const log: string[] = [];
  const at = (what: string) => log.push(`${Date.now() - start} ${what}`);
  const command = (name: "drink" | "snooze" | "hideReminder") => (arg?: number) => {
    at(arg === undefined ? name : `${name} ${arg}`);
    return failing[name] ? Promise.reject("refused") : Promise.resolve(null);
  };
  const controls: IslandControls = {
    setPhase: (phase) => at(phase),
    raiseOpenCount: () => at("openCount+1"),
    raiseSlosh: () => at("slosh+1"),
    setPillFilled: (filled) => at(filled ? "pill filled" : "pill empty"),
    tone: (kind) => at(`tone ${kind}`),
    drink: command("drink"),
    snooze: command("snooze"),
    hideReminder: command("hideReminder"),
    sleep,
  };
  return { log, sequences: createIslandSequences(controls) };
}

// Runs the fake clock until the sequence has ended.
async function toEnd(sequence: Promise<void>) {
  await vi.runAllTimersAsync();
  await sequence;
}

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe("island sequences", () => {
  type Name = "showIsland" | "snoozeIsland" | "drinkFromIsland" | "showLogged";
  const timelines: [string, Name, string[]][] = [
    [
      "a reminder drops the pill, opens with the drop tone and sloshes",
      "showIsland",
      ["0 pill empty", "0 openCount+1", "0 pill", "320 open", "320 tone drop", "620 slosh+1"],
    ],
    [
      "later hides the island, then snoozes 10 minutes, then hides the window",
      "snoozeIsland",
      ["0 pill", "380 hidden", "800 snooze 10", "800 hideReminder"],
    ],
    [
      "drink shows the done state, logs the glass and hides without snoozing",
      "drinkFromIsland",
      ["0 done", "0 slosh+1", "0 tone gulp", "0 drink", "1700 pill filled", "1700 pill", "2080 hidden", "2500 hideReminder"],
    ],
    [
      "a glass logged elsewhere shows the filled pill and hides after 2.4 s",
      "showLogged",
      ["0 pill filled", "0 pill", "0 tone gulp", "1600 pill", "1980 hidden", "2400 hideReminder"],
    ],
  ];

  test.each(timelines)("%s", async (_, name, expected) => {
    const { log, sequences } = recorder();
    await toEnd(sequences[name]());
    expect(log).toEqual(expected);
  });

  test("drink does nothing while the island is still opening", async () => {
    const { log, sequences } = recorder();
    void sequences.showIsland();
    await vi.advanceTimersByTimeAsync(320 + 299);
    await sequences.drinkFromIsland();
    expect(log.filter((line) => line.endsWith(" drink"))).toEqual([]);

    await vi.advanceTimersByTimeAsync(1);
    void sequences.drinkFromIsland();
    await vi.advanceTimersByTimeAsync(0);
    expect(log.filter((line) => line.endsWith(" drink"))).toEqual(["620 drink"]);
  });
});

describe("island sequences when a command fails", () => {
  test("a refused drink gives the buttons back instead of pretending the glass was logged", async () => {
    const { log, sequences } = recorder({ drink: true });
    await toEnd(sequences.drinkFromIsland());
    expect(log).toEqual(["0 done", "0 slosh+1", "0 tone gulp", "0 drink", "0 open"]);
  });

  test("a refused snooze still hides the window", async () => {
    const { log, sequences } = recorder({ snooze: true });
    await toEnd(sequences.snoozeIsland());
    expect(log.slice(-2)).toEqual(["800 snooze 10", "800 hideReminder"]);
  });

  test("a refused hide ends the sequence, so Drink works on the next reminder", async () => {
    const { log, sequences } = recorder({ hideReminder: true });
    await toEnd(sequences.snoozeIsland());
    void sequences.drinkFromIsland();
    await vi.advanceTimersByTimeAsync(0);
    expect(log.filter((line) => line.endsWith(" drink"))).toHaveLength(1);
  });
});
