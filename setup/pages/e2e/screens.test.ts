// Every step of both modes, as pictures to look at (test-artifacts/setup/).
import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, test } from "vitest";
import { screenshot, startSession, type Session } from "../../../shared/pages/e2e/browser";
import { openInstaller, primary, settleApply } from "./installer";

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(() => session?.close());

// Lets the step slide and the glass's drop-in end before the picture.
const shot = async (page: Page, name: string) => {
  await page.waitForTimeout(700);
  await screenshot(page, name);
};

describe.each(["en", "ar", "de"])("%s", (language) => {
  test("install", async () => {
    const page = await openInstaller(session, { settings: { language } });
    await shot(page, `install-${language}-0-language`);
    await primary(page).click();
    await shot(page, `install-${language}-1-welcome`);
    await primary(page).click();
    await page.getByRole("switch").click();
    await shot(page, `install-${language}-2-before`);
    await primary(page).click();
    await shot(page, `install-${language}-3-rhythm`);
    await page.locator(".hydrel-pick").first().click();
    await shot(page, `install-${language}-3-rhythm-picker`);
    await page.keyboard.press("Escape");
    await primary(page).click();
    await page.waitForTimeout(1500);
    await shot(page, `install-${language}-4-progress`);
    await settleApply(page);
    await page.getByRole("heading", { level: 1, name: /Hydrel/ }).locator("em").waitFor({ timeout: 10_000 });
    await page.waitForFunction(() => document.querySelectorAll("footer button").length > 0, null, { timeout: 10_000 });
    await shot(page, `install-${language}-5-done`);
  });

  test("uninstall", async () => {
    const page = await openInstaller(session, { remove: true, settings: { language } });
    await shot(page, `uninstall-${language}-0-confirmation`);
    await page.getByRole("switch").click();
    await primary(page).click();
    await page.waitForTimeout(1800);
    await shot(page, `uninstall-${language}-1-progress`);
    await settleApply(page, language === "en" ? "running" : null);
    if (language === "en") {
      await page.getByRole("alert").waitFor();
      await shot(page, `uninstall-${language}-0-confirmation-error`);
      await page.locator("section > button").last().click();
      await shot(page, `uninstall-${language}-language`);
      return;
    }
    await page.waitForFunction(() => document.querySelectorAll("footer button").length === 1, null, { timeout: 10_000 });
    await shot(page, `uninstall-${language}-2-done`);
  });
});
