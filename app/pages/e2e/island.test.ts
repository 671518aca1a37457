// The reminder window's page: the island's sequences against the fake bridge, with a fake clock
// for its 30-second timer and a recorder in place of the audio output.
import { mkdir } from "node:fs/promises";
import { join } from "node:path";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { artifactsDir, emit, screenshot, shellCalls, startSession, type FakeShellOptions, type Session } from "../../../shared/pages/e2e/browser";
import { snapshotWith, type SnapshotChanges } from "./fixtures";

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(() => session?.close());

// Each started oscillator leaves its first frequency: `drop` gives [880], `gulp` [420, 520].
function recordTones() {
  const started: number[] = [];
  (window as unknown as { __tones: number[] }).__tones = started;
  const param = (values?: number[]) => ({
    setValueAtTime: (value: number) => values?.push(value),
    exponentialRampToValueAtTime: () => {},
  });
  class RecordingAudioContext {
    state = "running";
    currentTime = 0;
    destination = {};
    resume() {
      return Promise.resolve();
    }
    createOscillator() {
      const frequencies: number[] = [];
      return {
        type: "sine",
        frequency: param(frequencies),
        connect: (node: unknown) => node,
        start: () => started.push(frequencies[0]),
        stop: () => {},
      };
    }
    createGain() {
      return { gain: param(), connect: (node: unknown) => node };
    }
  }
  (window as unknown as { AudioContext: unknown }).AudioContext = RecordingAudioContext;
}

interface IslandSetup {
  snapshot?: SnapshotChanges;
  pending?: "remind" | "logged" | null;
  failures?: FakeShellOptions["failures"];
}

async function openIsland({ snapshot = {}, pending = null, failures }: IslandSetup = {}): Promise<Page> {
  const responses = { get_snapshot: snapshotWith(snapshot), reminder_pending: pending };
  const page = await session.open({ shell: { responses, failures }, query: "view=reminder", width: 400, height: 180 });
  // The clock and the recorder must be in place before the page's script runs.
  await page.clock.install();
  await page.addInitScript(recordTones);
  await page.reload();
  await page.locator(".island").waitFor();
  // Listening has begun once the page has asked for a pending reminder.
  await expect.poll(() => commandSequence(page, "reminder_pending")).toEqual(["reminder_pending"]);
  return page;
}

async function openedByReminder(setup: IslandSetup = {}): Promise<Page> {
  const page = await openIsland(setup);
  await emit(page, "hydrel://remind", null);
  await expect.poll(() => phaseOf(page)).toBe("open");
  await settle(page);
  return page;
}

const phaseOf = (page: Page) => page.locator(".island").getAttribute("data-phase");
const tonesOf = (page: Page) => page.evaluate(() => (window as unknown as { __tones: number[] }).__tones);

// The island's own commands, in the order they were called.
async function commandSequence(page: Page, ...names: string[]): Promise<string[]> {
  const wanted = names.length > 0 ? names : ["drink", "snooze", "hide_reminder", "reminder_pending"];
  return (await shellCalls(page)).map((call) => call.command ?? "").filter((name) => wanted.includes(name));
}

const snoozeArgs = async (page: Page) =>
  (await shellCalls(page)).filter((call) => call.command === "snooze").map((call) => call.args);

// Lets springs and fades come to rest (the clock runs at its natural pace unless pushed).
const settle = (page: Page, ms = 900) => page.waitForTimeout(ms);

describe("reminder island", () => {
  test("starts hidden above the window and calls nothing", async () => {
    const page = await openIsland();
    expect(await phaseOf(page)).toBe("hidden");
    const box = await page.locator(".island").boundingBox();
    expect(box!.y + box!.height).toBeLessThanOrEqual(0);
    expect(await commandSequence(page)).toEqual(["reminder_pending"]);
    await screenshot(page, "island-hidden");
  });

  test("a reminder drops the pill, opens the panel and plays the drop tone", async () => {
    const page = await openIsland({ snapshot: { today: 3 } });
    await emit(page, "hydrel://remind", null);
    expect(await phaseOf(page)).toBe("pill");
    await expect.poll(() => phaseOf(page)).toBe("open");
    await settle(page);
    await expect.poll(() => tonesOf(page)).toEqual([880]);
    const panel = page.locator(".island-open");
    expect(await panel.locator(".island-title").textContent()).toBe("Water break?");
    expect(await panel.locator(".island-sub").textContent()).toBe("3/8 · Today");
    expect(await panel.locator(".drops").getAttribute("aria-label")).toBe("3/8 glasses");
    expect(await panel.locator(".drops .drop-icon").count()).toBe(8);
    expect(await page.locator(".island").boundingBox()).toMatchObject({ width: 356, height: 148, y: 0 });
    await screenshot(page, "island-open");
  });

  test("a goal edited far beyond the settings' largest draws 16 drops and tells the rest", async () => {
    const page = await openedByReminder({ snapshot: { today: 3, settings: { goal: 1_000_000 } } });
    const panel = page.locator(".island-open");
    expect(await panel.locator(".drops .drop-icon").count()).toBe(16);
    expect(await panel.locator(".drops-more").textContent()).toBe("+999984");
    expect(await panel.locator(".island-sub").first().textContent()).toBe("3/1000000 · Today");
  });

  test("a reminder pending at load opens the island; with sound off it stays silent", async () => {
    const page = await openIsland({ pending: "remind", snapshot: { settings: { sound: false } } });
    await expect.poll(() => phaseOf(page)).toBe("open");
    await settle(page);
    expect(await tonesOf(page)).toEqual([]);
  });

  test("Later slides the island away, snoozes 10 minutes, then hides the window", async () => {
    const page = await openedByReminder();
    await page.locator(".i-later").click();
    await expect.poll(() => phaseOf(page)).toBe("pill");
    await expect.poll(() => phaseOf(page)).toBe("hidden");
    await expect.poll(() => commandSequence(page)).toEqual(["reminder_pending", "snooze", "hide_reminder"]);
    expect(await snoozeArgs(page)).toEqual([{ minutes: 10 }]);
  });

  test("left alone for 30 s the island snoozes by itself", async () => {
    const page = await openedByReminder();
    await page.clock.fastForward(28_000);
    await settle(page, 300);
    expect(await phaseOf(page)).toBe("open");
    expect(await commandSequence(page)).toEqual(["reminder_pending"]);

    await page.clock.fastForward(2_000);
    await expect.poll(() => commandSequence(page)).toEqual(["reminder_pending", "snooze", "hide_reminder"]);
    expect(await snoozeArgs(page)).toEqual([{ minutes: 10 }]);
    expect(await phaseOf(page)).toBe("hidden");
  });

  test("under the pointer the island waits, and snoozes 30 s after the pointer left", async () => {
    const page = await openedByReminder();
    await page.locator(".island-glass").hover();
    // Hover reaches the island on the next animation frame.
    await settle(page, 300);
    await page.clock.fastForward(40_000);
    await settle(page, 300);
    expect(await phaseOf(page)).toBe("open");

    await page.mouse.move(4, 176);
    await settle(page, 300);
    await page.clock.fastForward(29_000);
    await settle(page, 300);
    expect(await commandSequence(page)).toEqual(["reminder_pending"]);

    await page.clock.fastForward(1_500);
    await expect.poll(() => commandSequence(page)).toEqual(["reminder_pending", "snooze", "hide_reminder"]);
  });

  test("Drink says well done, logs the glass and hides without snoozing", async () => {
    const page = await openedByReminder({ snapshot: { today: 3 } });
    const next = page.locator(".drops .drop-icon").nth(3);
    expect(await next.locator('path[stroke="#5AA2FF"]').count()).toBe(1);
    await page.locator(".i-drink").click();
    await expect.poll(() => phaseOf(page)).toBe("done");
    await expect.poll(() => commandSequence(page)).toEqual(["reminder_pending", "drink"]);
    expect(await tonesOf(page)).toEqual([880, 420, 520]);
    expect(await page.locator(".island-actions").count()).toBe(0);

    // The drop for the new glass stops bobbing, loses its outline and fills once the state comes.
    await emit(page, "hydrel://state", snapshotWith({ today: 4 }));
    await expect.poll(() => page.locator(".island-sub").textContent()).toBe("4/8 · Today");
    expect(await next.locator('path[stroke="#5AA2FF"]').count()).toBe(0);
    await expect.poll(() => next.locator("rect").getAttribute("y")).toMatch(/^0(px)?$/);
    await expect.poll(() => next.evaluate((icon) => getComputedStyle(icon).transform)).toMatch(/^(none|matrix\(1, 0, 0, 1, 0, 0\))$/);
    expect(await page.locator(".island-title").textContent()).toBe("Nice one!");
    await settle(page, 700);
    await screenshot(page, "island-done");

    await expect.poll(() => phaseOf(page), { timeout: 3_000 }).toBe("pill");
    expect(await page.locator(".island-pill").textContent()).toBe("4/8");
    await expect
      .poll(() => commandSequence(page), { timeout: 3_000 })
      .toEqual(["reminder_pending", "drink", "hide_reminder"]);
    expect(await phaseOf(page)).toBe("hidden");
  });

  test("a refused Drink gives the buttons back and keeps the reminder open", async () => {
    const page = await openedByReminder({ failures: { drink: 1 } });
    await page.locator(".i-drink").click();
    await expect.poll(() => commandSequence(page)).toEqual(["reminder_pending", "drink"]);
    await expect.poll(() => phaseOf(page)).toBe("open");
    await expect.poll(() => page.locator(".island-title").textContent()).toBe("Water break?");
    await page.locator(".i-drink").click();
    await expect
      .poll(() => commandSequence(page), { timeout: 4_000 })
      .toEqual(["reminder_pending", "drink", "drink", "hide_reminder"]);
  });

  test("a glass logged from the tray shows the filled pill and hides without snoozing", async () => {
    const page = await openIsland({ snapshot: { today: 5 } });
    await emit(page, "hydrel://logged", null);
    expect(await phaseOf(page)).toBe("pill");
    await settle(page, 700);
    expect(await page.locator(".island-pill").textContent()).toBe("5/8");
    expect(await tonesOf(page)).toEqual([420, 520]);
    expect(await page.locator(".island").boundingBox()).toMatchObject({ width: 168, height: 34, y: 0 });
    await screenshot(page, "island-pill-logged");

    await expect.poll(() => commandSequence(page), { timeout: 4_000 }).toEqual(["reminder_pending", "hide_reminder"]);
    expect(await phaseOf(page)).toBe("hidden");
  });

  test("the window takes clicks only where the island is, as it moves", async () => {
    type Rect = { x: number; y: number; width: number; height: number };
    const lastShape = async () =>
      (await shellCalls(page)).filter((call) => call.op === "window.setShape").map((call) => (call as { rects: Rect[] }).rects).pop();
    const covers = (rects: Rect[] | undefined, x: number, y: number) =>
      (rects ?? []).some((r) => x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
    const area = (rects: Rect[] | undefined) => (rects ?? []).reduce((sum, r) => sum + r.width * r.height, 0);

    const page = await openIsland();
    await expect.poll(lastShape).toBeDefined();
    expect(area(await lastShape())).toBe(0);

    await emit(page, "hydrel://remind", null);
    await expect.poll(() => phaseOf(page)).toBe("open");
    await settle(page);
    const open = await lastShape();
    const island = (await page.locator(".island").boundingBox())!;
    expect(covers(open, island.x + 1, island.y + 1)).toBe(true);
    expect(covers(open, island.x + island.width / 2, island.y + island.height - 1)).toBe(true);
    // The transparent margin beside and below the island lets clicks through.
    expect(covers(open, island.x - 4, 60)).toBe(false);
    expect(covers(open, 200, island.y + island.height + 4)).toBe(false);

    await page.locator(".i-later").click();
    await expect.poll(() => phaseOf(page)).toBe("hidden");
    await settle(page);
    expect(area(await lastShape())).toBe(0);
  });

  test("in Arabic the text runs right to left while the buttons and drops keep their order", async () => {
    const page = await openedByReminder({ snapshot: { today: 2, settings: { language: "ar" } } });
    const text = page.locator(".island-text");
    expect(await text.getAttribute("dir")).toBe("rtl");
    expect(await text.getAttribute("lang")).toBe("ar");
    const later = await page.locator(".i-later").boundingBox();
    const drink = await page.locator(".i-drink").boundingBox();
    expect(later!.x).toBeLessThan(drink!.x);
    const drops = await page.locator(".drops .drop-icon").evaluateAll((icons) =>
      icons.map((icon) => icon.getBoundingClientRect().x),
    );
    expect(drops).toEqual([...drops].sort((a, b) => a - b));
    await screenshot(page, "island-open-ar");
  });

  test("at the largest goal all sixteen drops stay inside the island", async () => {
    const page = await openedByReminder({ snapshot: { today: 15, settings: { goal: 16 } } });
    const island = (await page.locator(".island").boundingBox())!;
    const drops = await page.locator(".drops .drop-icon").evaluateAll((icons) =>
      icons.map((icon) => icon.getBoundingClientRect().right),
    );
    expect(drops).toHaveLength(16);
    expect(Math.max(...drops)).toBeLessThanOrEqual(island.x + island.width - 18);
    await screenshot(page, "island-open-goal-16");
  });
});

describe("water glass in the island", () => {
  // The surface may swing by 1.6 plus the slosh's energy of 7 around the water's level.
  const nearLevel = (heights: number[], level: number) =>
    heights.every((y) => Math.abs(y - level) <= 1.6 + 7);
  const frontWaveHeights = (page: Page) =>
    page
      .locator(".island-glass .wave-front")
      .getAttribute("d")
      .then((d) => [...d!.matchAll(/L([\d.]+),([\d.]+)/g)].slice(0, -1).map((m) => Number(m[2])));

  test("an empty glass holds still water at its bottom", async () => {
    const page = await openedByReminder({ snapshot: { today: 0 } });
    expect(new Set(await frontWaveHeights(page))).toEqual(new Set([157]));
    await page.locator(".island-glass").screenshot({ path: await artifactPath("glass-empty") });
  });

  test("half the goal fills half the glass, with moving waves", async () => {
    const page = await openedByReminder({ snapshot: { today: 4 } });
    const first = await frontWaveHeights(page);
    await settle(page, 200);
    const later = await frontWaveHeights(page);
    expect(nearLevel([...first, ...later], 90.5)).toBe(true);
    expect(later).not.toEqual(first);
    await page.locator(".island-glass").screenshot({ path: await artifactPath("glass-half") });
  });

  test("more glasses than the goal fill the glass, and the done state smiles", async () => {
    const page = await openedByReminder({ snapshot: { today: 10 } });
    expect(nearLevel(await frontWaveHeights(page), 24)).toBe(true);
    const mouth = () => page.locator(".island-glass .mouth").getAttribute("d");
    expect(await mouth()).toBe("M64,106 Q70,110 76,106");
    await page.locator(".i-drink").click();
    await expect.poll(mouth).toBe("M61,104 Q70,115 79,104");
    await page.locator(".island-glass").screenshot({ path: await artifactPath("glass-full-happy") });
  });

  test("a goal of 0 from an edited state file shows a full glass, as the today view does", async () => {
    const page = await openedByReminder({ snapshot: { today: 0, settings: { goal: 0 } } });
    const heights = await frontWaveHeights(page);
    expect(heights.length).toBeGreaterThan(0);
    expect(nearLevel(heights, 24)).toBe(true);
  });
});

async function artifactPath(name: string): Promise<string> {
  await mkdir(artifactsDir, { recursive: true });
  return join(artifactsDir, `${name}.png`);
}
