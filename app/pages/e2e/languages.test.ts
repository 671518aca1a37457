// Every language of the dictionary, as a user sees it: a font for its script is installed and
// draws its own name, and the views keep their layout rules (see layout-rules.ts).
import { execFileSync } from "node:child_process";
import type { Page } from "playwright-core";
import { afterAll, beforeAll, expect, test } from "vitest";
import translations from "../../../shared/translations/translations.json";
import { emit, screenshot, startSession, type Session } from "../../../shared/pages/e2e/browser";
import { snapshotWith, weekOf } from "./fixtures";
import { layoutFaults, missingGlyphs } from "./layout-rules";

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(() => session?.close());

const codes = Object.keys(translations);
// Fontconfig's name for the script of a dictionary code where the two differ.
const fontconfigLanguage: Record<string, string> = { zh: "zh-cn" };

// Springs, fades and the week bars come to rest.
const settle = (page: Page) => page.waitForTimeout(1_000);

async function faultsIn(page: Page, what: string): Promise<string[]> {
  return (await page.evaluate(layoutFaults)).map((fault) => `${what}: ${fault}`);
}

test.each(codes)("%s", async (code) => {
  const family = execFileSync("fc-list", [`:lang=${fontconfigLanguage[code] ?? code}`, "family"], { encoding: "utf8" });
  expect(family.trim(), `no font for the script of ${code}`).not.toBe("");

  const language = { settings: { language: code, goal: 8 } };
  const today = snapshotWith({ ...language, today: 3, streak: 2, week: weekOf([8, 5, 0, 9, 2, 8, 3]) });
  const paused = { ...today, pausedUntil: today.now + 3600 };
  const faults: string[] = [];

  const main = await session.open({ shell: { responses: { get_snapshot: today } } });
  await main.locator(".today-card").waitFor();
  await settle(main);
  faults.push(...(await faultsIn(main, "today")));
  const cardHeights = () => main.locator(".card").evaluateAll((cards) => cards.map((c) => c.getBoundingClientRect().height));
  const unpausedHeights = await cardHeights();

  await emit(main, "hydrel://state", paused);
  await main.locator(".link").waitFor();
  await settle(main);
  faults.push(...(await faultsIn(main, "today, paused")));
  const pausedHeights = await cardHeights();
  if (pausedHeights.join() !== unpausedHeights.join())
    faults.push(`today: pausing changes the cards' heights from ${unpausedHeights} to ${pausedHeights}`);

  await main.getByRole("tab").nth(1).click();
  await main.locator(".setting").first().waitFor();
  await settle(main);
  faults.push(...(await faultsIn(main, "settings")));
  await screenshot(main, `language-${code}-settings`);
  const trigger = main.locator(".hydrel-language-trigger");
  const ownName = await trigger.innerText();
  expect(ownName).toBe(translations[code as keyof typeof translations].name);
  const font = await trigger.evaluate((el) => getComputedStyle(el).font);
  expect(await main.evaluate(missingGlyphs, [ownName, font] as [string, string]), `glyphs missing in ${ownName}`).toEqual([]);

  const island = await session.open({ shell: { responses: { get_snapshot: today, reminder_pending: "remind" } }, query: "view=reminder", width: 400, height: 180 });
  await island.locator('.island[data-phase="open"]').waitFor();
  await settle(island);
  faults.push(...(await faultsIn(island, "island")));
  await screenshot(island, `language-${code}-island`);

  await main.context().close();
  await island.context().close();
  expect(faults).toEqual([]);
});
