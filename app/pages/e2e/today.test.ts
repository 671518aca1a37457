import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { commandCalls, emit, screenshot, shellCalls, startSession, type Session } from "../../../shared/pages/e2e/browser";
import { snapshotWith, weekOf, type SnapshotChanges } from "./fixtures";

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(() => session?.close());

async function openToday(changes: SnapshotChanges = {}, locale?: string): Promise<Page> {
  const page = await session.open({ shell: { responses: { get_snapshot: snapshotWith(changes) } }, locale });
  await page.locator(".today-card").waitFor();
  return page;
}

const text = (page: Page, selector: string) => page.locator(selector).innerText();
const count = (page: Page, selector: string) => page.locator(selector).count();

test("0 of 8 in English", async () => {
  const page = await openToday({ today: 0, streak: 1, week: weekOf([3, 8, 0, 5, 9, 2, 0]) });
  await page.waitForTimeout(900);
  await screenshot(page, "main-today-0-of-8");
  expect(await text(page, ".big")).toBe("0/8");
  expect(await text(page, ".today-sub")).toBe("0 L today · 8 to go");
  expect(await count(page, ".drops-row > *")).toBe(8);
  expect(await count(page, ".undo")).toBe(0);
  expect(await count(page, ".streak-pill")).toBe(0);
  expect(await page.locator(".day").evaluateAll((days) => days.map((d) => d.getAttribute("title")))).toEqual(
    ["3 glasses", "8 glasses", "0 glasses", "5 glasses", "9 glasses", "2 glasses", "0 glasses"],
  );
  // A day above the goal fills its bar and turns green; an empty day shows only the track.
  const fills = await page.locator(".day-fill").evaluateAll((fills) =>
    fills.map((f) => [f.classList.contains("full"), Math.round((f as HTMLElement).offsetHeight)]),
  );
  expect(fills).toEqual([[false, 17], [true, 46], [false, 0], [false, 29], [true, 46], [false, 12], [false, 0]]);
  expect(await page.locator(".day-label.today").count()).toBe(1);
  expect(await page.locator(".day").last().locator(".day-label").getAttribute("class")).toContain("today");
});

describe("the count against the goal", () => {
  test.each([
    ["goal reached", 8, "8/8"],
    ["above the goal", 10, "10/8"],
  ])("%s", async (_, today, big) => {
    const page = await openToday({ today, streak: 3, week: weekOf([8, 8, 8, 8, 8, 8, today]) });
    expect(await text(page, ".big")).toBe(big);
    expect(await text(page, ".today-sub")).toBe("Goal reached. Well done.");
    expect(await page.locator(".today-sub").getAttribute("class")).toContain("done");
    expect(await count(page, ".drops-row > *")).toBe(8);
    expect(await text(page, ".streak-pill")).toBe("3 day streak");
    expect(await count(page, ".undo")).toBe(1);
    if (today === 8) {
      await page.waitForTimeout(900);
      await screenshot(page, "main-today-goal-reached");
    }
  });
});

// A goal edited into the state file may be any number: the row stops at the settings' largest.
test.each([
  [16, 16, ""],
  [10_000, 16, "+9984"],
])("a goal of %i draws %i drops", async (goal, drops, more) => {
  const page = await openToday({ today: 3, settings: { goal } });
  expect(await count(page, ".drops-row .drop-icon")).toBe(drops);
  expect(await page.locator(".drops-more").allInnerTexts()).toEqual(more ? [more] : []);
  expect(await text(page, ".big")).toBe(`3/${goal}`);
});

test.each([
  [3, 330, "0.99 L today · 5 to go"],
  [4, 250, "1 L today · 4 to go"],
  [2, 250, "0.5 L today · 6 to go"],
])("%i glasses of %i ml read %s", async (today, glassMl, subline) => {
  const page = await openToday({ today, settings: { glassMl } });
  expect(await text(page, ".today-sub")).toBe(subline);
});

describe("the due line", () => {
  test("a due time in the past reads 0 min, with Pause 1h", async () => {
    const page = await openToday({ nextDue: 0 });
    expect(await text(page, ".next-due")).toBe("0 min");
    await page.getByRole("button", { name: "Pause 1h" }).click();
    expect(await commandCalls(page, "pause")).toEqual([{ command: "pause", args: { minutes: 60 } }]);
  });

  test("paused: the pause mark and Resume, until the clock passes the pause end", async () => {
    const now = 1_767_000_000;
    const page = await session.open({
      clockAt: now * 1000,
      shell: { responses: { get_snapshot: snapshotWith({ now, pausedUntil: now + 10, nextDue: now + 20 * 60 }) } },
    });
    await page.locator(".today-card").waitFor();
    expect(await text(page, ".row .muted")).toBe("⏸ Next reminder");
    expect(await count(page, ".pause-mini")).toBe(0);
    await page.getByRole("button", { name: "Resume" }).click();
    expect(await commandCalls(page, "pause")).toEqual([{ command: "pause", args: { minutes: 0 } }]);
    await page.clock.runFor(15_000);
    expect(await text(page, ".row .muted")).toBe("Next reminder");
    expect(await text(page, ".next-due")).toBe("20 min");
  });
});

test("the log button, undo, and the state event that follows", async () => {
  const page = await openToday({ today: 1 });
  await page.getByRole("button", { name: "+ Log a glass" }).click();
  await page.getByRole("button", { name: "Undo" }).click();
  const commands = (await shellCalls(page)).map((c) => c.command).filter((c) => c !== "get_snapshot");
  expect(commands).toEqual(["drink", "undo"]);
  // The page changes nothing itself: the count follows the native side's event.
  expect(await text(page, ".big")).toBe("1/8");
  await emit(page, "hydrel://state", snapshotWith({ today: 2, streak: 2 }));
  await expect.poll(() => text(page, ".big")).toBe("2/8");
  expect(await text(page, ".streak-pill")).toBe("2 day streak");
});

test("title bar buttons act on the own window", async () => {
  const page = await openToday();
  await page.getByRole("button", { name: "Minimize" }).click();
  await page.getByRole("button", { name: "Close" }).click();
  const ops = (await shellCalls(page)).filter((c) => c.op).map((c) => c.op);
  expect(ops).toEqual(["window.minimize", "window.hide"]);
  expect(await page.locator("header.titlebar[data-shell-drag-region]").count()).toBe(1);
});

test("until a snapshot arrives the tabs work but the view area stays empty", async () => {
  const page = await session.open({ shell: { failures: { get_snapshot: 1000 } } });
  await page.getByRole("tab", { name: "Settings" }).click();
  expect(await page.getByRole("tab", { name: "Settings" }).getAttribute("data-active")).toBe("true");
  expect(await count(page, ".view")).toBe(0);
  await emit(page, "hydrel://state", snapshotWith());
  await page.locator(".setting").first().waitFor();
});

describe("languages", () => {
  test("French: the short subline and the French streak", async () => {
    const page = await openToday({ today: 2, streak: 2, settings: { language: "fr" } });
    expect(await text(page, ".today-sub")).toBe("0.5 L · Aujourd’hui");
    expect(await text(page, ".streak-pill")).toBe("2 jours de suite");
    expect(await page.locator(".app").getAttribute("lang")).toBe("fr");
  });

  test("German: the streak label stays English", async () => {
    const page = await openToday({ today: 8, streak: 4, settings: { language: "de" } });
    expect(await text(page, ".streak-pill")).toBe("4 day streak");
    expect(await text(page, ".tab >> nth=0")).toBe("Heute");
  });

  test("Arabic runs right to left, the week still oldest to newest from the left", async () => {
    const page = await openToday({ today: 3, streak: 2, settings: { language: "ar" }, week: weekOf([1, 2, 3, 4, 5, 6, 3]) });
    await page.waitForTimeout(900);
    await screenshot(page, "main-today-arabic");
    expect(await page.locator(".content").getAttribute("dir")).toBe("rtl");
    const lefts = await page.locator(".day").evaluateAll((days) =>
      days.map((d) => [d.getAttribute("title"), Math.round(d.getBoundingClientRect().left)] as const),
    );
    const sorted = [...lefts].sort((a, b) => a[1] - b[1]).map(([title]) => title?.split(" ")[0]);
    expect(sorted).toEqual(["1", "2", "3", "4", "5", "6", "3"]);
    // The count still reads today, then the goal, from the left.
    const todayBox = await page.locator(".big-count").boundingBox();
    const goalBox = await page.locator(".big-goal").boundingBox();
    expect(todayBox!.x).toBeLessThan(goalBox!.x);
    const card = await page.locator(".today-actions").boundingBox();
    const log = await page.locator(".btn-dark").boundingBox();
    // Right to left: the log button, first in order, stands to the right of undo.
    expect(log!.x).toBeGreaterThan(card!.x + 10);
  });
});

test("any view but reminder shows the main window; the page loads nothing from elsewhere and stores nothing", async () => {
  const requests: string[] = [];
  const page = await session.open({ query: "view=settings", shell: { responses: { get_snapshot: snapshotWith() } } });
  page.on("request", (request) => requests.push(request.url()));
  await page.reload();
  await page.locator(".today-card").waitFor();
  await page.getByRole("tab").nth(1).click();
  await page.locator(".hydrel-language-trigger").click();
  await page.waitForTimeout(300);
  expect(requests.length).toBeGreaterThan(0);
  expect(requests.filter((url) => !url.startsWith(session.url))).toEqual([]);
  const stored = await page.evaluate(async () => [
    localStorage.length,
    sessionStorage.length,
    (await indexedDB.databases()).length,
    document.cookie,
  ]);
  expect(stored).toEqual([0, 0, 0, ""]);
});
