import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { commandCalls, emit, screenshot, shellCalls, startSession, type FakeShellOptions, type Session } from "../../../shared/pages/e2e/browser";
import { defaultSettings, snapshotWith, type SnapshotChanges } from "./fixtures";
import type { Settings } from "../src/lib/snapshot";

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(() => session?.close());

async function openSettings(changes: SnapshotChanges = {}, shell: FakeShellOptions = {}): Promise<Page> {
  const page = await session.open({
    shell: { ...shell, responses: { get_snapshot: snapshotWith(changes), ...shell.responses } },
  });
  await page.locator(".today-card").waitFor();
  await page.getByRole("tab").nth(1).click();
  await page.locator(".setting").first().waitFor();
  return page;
}

const row = (page: Page, label: string) => page.locator(".setting", { has: page.locator(".setting-label", { hasText: label }) });
const shown = (page: Page, label: string) => row(page, label).locator("output").innerText();
const sentSettings = async (page: Page) =>
  (await commandCalls(page, "update_settings")).map((call) => (call.args as { settings: Settings }).settings);

test("the settings view in English", async () => {
  const page = await openSettings();
  await page.waitForTimeout(500);
  await screenshot(page, "main-settings");
  expect(await page.locator(".card.group").count()).toBe(3);
  expect(await shown(page, "Remind me every")).toBe("45 min");
  expect(await shown(page, "Daily goal")).toBe("8 glasses");
  expect(await row(page, "Daily goal").locator(".setting-hint").innerText()).toBe("2 L");
  expect(await shown(page, "Glass size")).toBe("250 ml");
  expect(await shown(page, "From")).toBe("09:00");
  expect(await shown(page, "Until")).toBe("20:00");
  expect(await row(page, "Sound").locator(".setting-hint").innerText()).toBe("A soft drop, never an alarm");
  expect(await page.locator(".hydrel-language-trigger").innerText()).toBe("English");
});

describe("each control sends the whole record with its change", () => {
  test.each<[string, SnapshotChanges["settings"], string, string, Partial<Settings>]>([
    ["interval plus", {}, "Remind me every", "Increase", { intervalMin: 60 }],
    ["interval at 180, plus", { intervalMin: 180 }, "Remind me every", "Increase", { intervalMin: 180 }],
    ["interval at 15, minus", { intervalMin: 15 }, "Remind me every", "Decrease", { intervalMin: 15 }],
    ["goal minus", {}, "Daily goal", "Decrease", { goal: 7 }],
    ["goal at 16, plus", { goal: 16 }, "Daily goal", "Increase", { goal: 16 }],
    ["glass size plus", {}, "Glass size", "Increase", { glassMl: 330 }],
    ["glass size 300 (not offered), minus", { glassMl: 300 }, "Glass size", "Decrease", { glassMl: 200 }],
    ["glass size 300 (not offered), plus", { glassMl: 300 }, "Glass size", "Increase", { glassMl: 330 }],
    ["glass size at 200, minus", { glassMl: 200 }, "Glass size", "Decrease", { glassMl: 200 }],
    ["glass size at 500, plus", { glassMl: 500 }, "Glass size", "Increase", { glassMl: 500 }],
    ["from at 0, minus", { startHour: 0 }, "From", "Decrease", { startHour: 0 }],
    ["from plus", {}, "From", "Increase", { startHour: 10 }],
    ["until at 24, plus", { endHour: 24 }, "Until", "Increase", { endHour: 24 }],
    ["until at 1, minus", { endHour: 1 }, "Until", "Decrease", { endHour: 1 }],
  ])("%s", async (_, settings, label, button, change) => {
    const page = await openSettings({ settings });
    await row(page, label).getByRole("button", { name: button }).click();
    expect(await sentSettings(page)).toEqual([{ ...defaultSettings, ...settings, ...change }]);
  });

  test.each<[string, SnapshotChanges["settings"], string, Partial<Settings>]>([
    ["stop at goal on", {}, "Stop at goal", { stopWhenGoalReached: true }],
    ["follow cursor on", {}, "Follow cursor", { monitorMode: "cursor" }],
    ["follow cursor off", { monitorMode: "cursor" }, "Follow cursor", { monitorMode: "primary" }],
    ["sound off", {}, "Sound", { sound: false }],
  ])("%s", async (_, settings, label, change) => {
    const page = await openSettings({ settings });
    await row(page, label).getByRole("switch").click();
    expect(await sentSettings(page)).toEqual([{ ...defaultSettings, ...settings, ...change }]);
  });

  test("the view shows what the next state event carries, not what it sent", async () => {
    const page = await openSettings();
    await row(page, "Remind me every").getByRole("button", { name: "Increase" }).click();
    expect(await shown(page, "Remind me every")).toBe("45 min");
    await emit(page, "hydrel://state", snapshotWith({ settings: { intervalMin: 75, goal: 3, glassMl: 330, endHour: 24, startHour: 0 } }));
    await expect.poll(() => shown(page, "Remind me every")).toBe("1 h 15");
    expect(await row(page, "Daily goal").locator(".setting-hint").innerText()).toBe("0.99 L");
    expect(await shown(page, "From")).toBe("00:00");
    expect(await shown(page, "Until")).toBe("24:00");
  });
});

describe("start at log-in", () => {
  const startupSwitch = (page: Page) => row(page, "Start Hydrel when I log in").getByRole("switch");

  test("shows the platform's answer and switches it, without touching the settings", async () => {
    const page = await openSettings({}, { autostart: true });
    await expect.poll(() => startupSwitch(page).getAttribute("aria-checked")).toBe("true");
    await startupSwitch(page).click();
    await expect.poll(() => startupSwitch(page).getAttribute("aria-checked")).toBe("false");
    const ops = (await shellCalls(page)).filter((c) => c.op).map((c) => c.op);
    expect(ops).toEqual(["autostart.isEnabled", "autostart.disable"]);
    expect(await sentSettings(page)).toEqual([]);
  });

  test("a failing change flips the switch back", async () => {
    const page = await openSettings({}, { failures: { "autostart.enable": 1 } });
    await startupSwitch(page).click();
    await expect.poll(() => startupSwitch(page).getAttribute("aria-checked")).toBe("false");
    expect((await shellCalls(page)).some((c) => c.op === "autostart.enable")).toBe(true);
  });

  test("a failing query shows it off", async () => {
    const page = await openSettings({}, { autostart: true, failures: { "autostart.isEnabled": 1 } });
    await page.waitForTimeout(100);
    expect(await startupSwitch(page).getAttribute("aria-checked")).toBe("false");
  });
});

test("the footer previews a reminder and quits", async () => {
  const page = await openSettings();
  await page.getByRole("button", { name: "Preview reminder" }).click();
  await page.getByRole("button", { name: "Quit Hydrel" }).click();
  const commands = (await shellCalls(page)).map((c) => c.command).filter(Boolean);
  expect(commands.slice(-2)).toEqual(["preview_reminder", "quit"]);
});

test("German: the page's own labels stay English, the dictionary's are German, no sound hint", async () => {
  const page = await openSettings({ settings: { language: "de" } });
  const labels = await page.locator(".setting-label").allInnerTexts();
  expect(labels).toContain("Glass size");
  expect(labels).toContain("Stop at goal");
  expect(labels).toContain("Follow cursor");
  expect(await page.locator(".setting-hint").allInnerTexts()).toEqual(["2 L", "No more reminders once reached", "Show island on active monitor"]);
  expect(labels).not.toContain("Daily goal");
  expect(await shown(page, "Glass size")).toBe("250 ml");
  expect(await page.locator(".hydrel-language-trigger").innerText()).toBe("Deutsch");
});
