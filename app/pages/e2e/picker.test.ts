import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { commandCalls, emit, screenshot, startSession, type Session } from "../../../shared/pages/e2e/browser";
import { snapshotWith, type SnapshotChanges } from "./fixtures";

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(() => session?.close());

async function openMenu(changes: SnapshotChanges = {}, height = 640): Promise<Page> {
  const page = await session.open({ height, shell: { responses: { get_snapshot: snapshotWith(changes) } } });
  await page.locator(".today-card").waitFor();
  await page.getByRole("tab").nth(1).click();
  await page.locator(".hydrel-language-trigger").click();
  await page.locator("dialog.hydrel-menu[open]").waitFor();
  await page.waitForTimeout(250);
  return page;
}

const box = async (page: Page, selector: string) => (await page.locator(selector).boundingBox())!;
const focusedOption = (page: Page) =>
  page.evaluate(() => (document.activeElement as HTMLElement | null)?.getAttribute("lang") ?? null);
const dialogOpen = (page: Page) => page.evaluate(() => document.querySelector("dialog")!.open);

describe("placement", () => {
  test("from its row near the top of the window it opens 7 px below, 168 wide, at most 228 high, right edges in line", async () => {
    const page = await openMenu();
    await screenshot(page, "main-language-menu");
    const trigger = await box(page, ".hydrel-language-trigger");
    const menu = await box(page, "dialog.hydrel-menu");
    expect(menu.y).toBeCloseTo(trigger.y + trigger.height + 7, 0);
    expect(menu.width).toBeCloseTo(168, 0);
    expect(menu.height).toBeLessThanOrEqual(228.5);
    expect(menu.x + menu.width).toBeCloseTo(trigger.x + trigger.width, 0);
    expect(await page.locator("dialog [role=listbox]").getAttribute("dir")).toBe("ltr");
  });

  test("in a window too short below the trigger it opens above, and a resize places it again", async () => {
    const page = await openMenu({}, 640);
    await page.setViewportSize({ width: 380, height: 180 });
    await expect.poll(async () => (await box(page, "dialog.hydrel-menu")).y < (await box(page, ".hydrel-language-trigger")).y).toBe(true);
    const trigger = await box(page, ".hydrel-language-trigger");
    const menu = await box(page, "dialog.hydrel-menu");
    expect(menu.y + menu.height).toBeCloseTo(trigger.y - 7, 0);
  });
});

describe("keys and choosing", () => {
  test("opening focuses the selected option; arrows move and wrap at both ends", async () => {
    const page = await openMenu({ settings: { language: "vi" } });
    expect(await focusedOption(page)).toBe("vi");
    await page.keyboard.press("ArrowDown");
    expect(await focusedOption(page)).toBe("ar");
    await page.keyboard.press("ArrowUp");
    expect(await focusedOption(page)).toBe("vi");
    await page.keyboard.press("ArrowUp");
    expect(await focusedOption(page)).toBe("tr");
    const labels = await page.locator("dialog [role=option]").evaluateAll((options) => options.map((o) => o.getAttribute("lang")));
    expect(labels).toEqual(["ar", "zh", "nl", "en", "fr", "de", "hi", "id", "it", "ja", "ko", "pl", "pt", "ru", "es", "tr", "vi"]);
  });

  test("Enter with no option focused chooses the first one", async () => {
    const page = await openMenu();
    await page.evaluate(() => document.querySelector("dialog")!.focus());
    await page.keyboard.press("Enter");
    expect(await dialogOpen(page)).toBe(false);
    expect((await commandCalls(page, "update_settings")).map((c) => (c.args as any).settings.language)).toEqual(["ar"]);
  });

  test("Escape and a click beside the options close it without a choice", async () => {
    const page = await openMenu();
    await page.keyboard.press("Escape");
    expect(await dialogOpen(page)).toBe(false);
    await page.locator(".hydrel-language-trigger").click();
    await page.mouse.click(40, 600);
    expect(await dialogOpen(page)).toBe(false);
    expect(await commandCalls(page, "update_settings")).toEqual([]);
  });

  test("choosing a language closes the menu, sends it, and the window follows the state event", async () => {
    const page = await openMenu();
    await page.locator("dialog [role=option][lang=fr]").click();
    expect(await dialogOpen(page)).toBe(false);
    const sent = (await commandCalls(page, "update_settings")).map((c) => (c.args as any).settings);
    expect(sent).toEqual([{ ...snapshotWith().settings, language: "fr" }]);
    await emit(page, "hydrel://state", snapshotWith({ settings: { language: "fr" } }));
    await expect.poll(() => page.getByRole("tab").nth(1).innerText()).toBe("Réglages");
    expect(await page.locator(".app").getAttribute("lang")).toBe("fr");
    expect(await page.locator(".hydrel-language-trigger").innerText()).toBe("Français");
  });

  test("each option shows its own name over its English name", async () => {
    const page = await openMenu({ settings: { language: "ar" } });
    await screenshot(page, "main-language-menu-arabic");
    const ja = page.locator("dialog [role=option][lang=ja]");
    expect(await ja.locator(".hydrel-names > span").allInnerTexts()).toEqual(["日本語", "Japanese"]);
    expect(await page.locator("dialog [aria-selected=true]").getAttribute("lang")).toBe("ar");
  });
});
