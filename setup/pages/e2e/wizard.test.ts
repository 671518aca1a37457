import type { Page } from "playwright-core";
import { afterAll, beforeAll, describe, expect, test } from "vitest";
import { startSession, type Session } from "../../../shared/pages/e2e/browser";
import { calls, defaultFolder, heading, openInstaller, primary, settleApply } from "./installer";

let session: Session;
beforeAll(async () => {
  session = await startSession();
});
afterAll(() => session?.close());

// The done step comes after the progress display's minimum time (5.2 s, or 4 s when removing).
const h1 = (page: Page, name: string | RegExp) => page.getByRole("heading", { level: 1, name }).waitFor({ timeout: 10_000 });
const indicator = (page: Page) => page.locator("header [role=img]").last().getAttribute("aria-label");
const filledDrops = (page: Page) =>
  page.locator("header .drop").evaluateAll((drops) =>
    drops.filter((d) => getComputedStyle(d.lastElementChild!).clipPath.includes("inset(0")).length,
  );
const closes = (page: Page) => calls(page, "window.close").then((c) => c.length);

describe("a first installation", () => {
  test("in German: language, welcome, consent, choices, progress and done, with every choice sent", async () => {
    const page = await openInstaller(session, { locale: "de-DE" });
    await h1(page, "Wähle deine Sprache");
    expect(await page.getByRole("radio", { checked: true }).innerText()).toContain("Deutsch");
    expect(await indicator(page)).toBe("#1/6");
    expect(await page.locator("main").getAttribute("lang")).toBe("de");

    await primary(page).click();
    const welcome = page.getByRole("heading", { level: 1, name: "Willkommen bei Hydrel." });
    await welcome.waitFor();
    expect(await welcome.locator("em").innerText()).toBe("Hydrel.");
    await primary(page).click();

    // The consent switch gates the step, both ways.
    const consent = page.getByRole("switch");
    await expect.poll(() => primary(page).isDisabled()).toBe(true);
    await consent.click();
    expect(await consent.getAttribute("aria-checked")).toBe("true");
    expect(await primary(page).isDisabled()).toBe(false);
    await consent.click();
    expect(await primary(page).isDisabled()).toBe(true);
    await consent.click();
    await primary(page).click();

    // The choices: defaults, a change, and back and forth keeps them.
    await page.getByRole("switch", { name: /Desktop/ }).click();
    expect(await page.getByRole("button", { name: /Erinnern alle · 45 min/ }).count()).toBe(1);
    expect(await page.getByRole("button", { name: /Tagesziel · 8 Gläser/ }).count()).toBe(1);
    expect(await page.getByTitle(defaultFolder).innerText()).toBe(defaultFolder);
    await page.getByRole("button", { name: "Rückgängig" }).click();
    await page.getByRole("button", { name: "Rückgängig" }).click();
    await h1(page, /Willkommen/);
    await primary(page).click();
    await primary(page).click();
    expect(await page.getByRole("switch", { name: /Desktop/ }).getAttribute("aria-checked")).toBe("true");

    await primary(page).click();
    await page.getByRole("status").waitFor();
    expect(await page.getByRole("button", { name: "Schließen" }).isDisabled()).toBe(true);
    expect(await page.locator("footer button").count()).toBe(0);
    await page.keyboard.press("Escape");
    expect(await closes(page)).toBe(0);
    expect((await calls(page, "apply"))[0].args).toEqual({
      options: { delay: 45, goal: 8, language: "de", startup: true, shortcut: true, erase: false },
    });

    await settleApply(page);
    await h1(page, "Hydrel ist bereit!");
    await page.getByText("Erinnerungsintervall · 45 min.", { exact: true }).waitFor();
    expect(await indicator(page)).toBe("#6/6");
    await expect.poll(() => filledDrops(page)).toBe(6);

    await primary(page).click();
    await expect.poll(() => closes(page)).toBe(1);
    expect(await calls(page, "launch")).toHaveLength(1);
  });

  test("a launch that fails shows the banner and keeps the done step usable", async () => {
    const page = await openInstaller(session, { failures: { launch: 1 } });
    for (const button of ["Continue", "Get started"]) await page.getByRole("button", { name: button }).click();
    await page.getByRole("switch").click();
    await primary(page).click();
    await primary(page).click();
    await settleApply(page);
    await h1(page, "Hydrel is ready!");
    await primary(page).click();
    await expect.poll(() => page.getByRole("alert").innerText()).toContain("Couldn’t finish. Check the folder and try again.");
    expect(await closes(page)).toBe(0);
    await page.getByRole("button", { name: "Later" }).click();
    expect(await closes(page)).toBe(1);
  });
});

describe("a reinstallation over kept data", () => {
  test("Arabic, 120 minutes and 5 glasses are offered in their sorted places and selected", async () => {
    const page = await openInstaller(session, { settings: { language: "ar", intervalMin: 120, goal: 5 } });
    await page.getByRole("radio", { checked: true, name: /العربية/ }).waitFor();
    expect(await page.getByRole("radiogroup").getAttribute("dir")).toBe("ltr");
    expect(await page.locator("main h1").first().evaluate((h) => getComputedStyle(h).direction)).toBe("rtl");

    await primary(page).click();
    await primary(page).click();
    await page.getByRole("switch").click();
    await primary(page).click();
    // "تثبيت Hydrel" reads from the right, although the footer is laid out left to right.
    expect(await primary(page).locator("[dir=auto]").evaluate((l) => getComputedStyle(l).direction)).toBe("rtl");
    const options = async (trigger: number) => {
      await page.locator(".hydrel-pick").nth(trigger).click();
      await page.locator("dialog[open]").waitFor();
      const all = await page.locator("dialog[open] [role=option]").evaluateAll((o) =>
        o.map((e) => [e.textContent!.replace("✓", "").trim(), e.getAttribute("aria-selected")]),
      );
      await page.keyboard.press("Escape");
      await page.locator("dialog[open]").waitFor({ state: "detached" }).catch(() => {});
      return all;
    };
    const minutes = await options(0);
    expect(minutes.map(([t]) => t)).toEqual(["30 د", "45 د", "60 د", "90 د", "120 د"]);
    expect(minutes.find(([, s]) => s === "true")?.[0]).toBe("120 د");
    const glasses = await options(1);
    expect(glasses.map(([t]) => t!.split(" ")[0])).toEqual(["4", "5", "6", "8", "10", "12"]);
    expect(glasses.find(([, s]) => s === "true")?.[0]).toMatch(/^5 /);
    // Escape with a list open closed only the list.
    expect(await closes(page)).toBe(0);
  });
});

describe("errors", () => {
  test.each([
    ["installed", "Uninstall Hydrel → Install Hydrel"],
    ["Folder not empty", "Couldn’t finish. Check the folder and try again. (Folder not empty)"],
  ])("an apply rejected with %s returns to the choices with the banner", async (x, banner) => {
    const page = await openInstaller(session);
    for (const button of ["Continue", "Get started"]) await page.getByRole("button", { name: button }).click();
    await page.getByRole("switch").click();
    await primary(page).click();
    await primary(page).click();
    await page.getByRole("status").waitFor();
    await settleApply(page, x);
    await h1(page, /Find your/);
    expect(await page.getByRole("alert").innerText()).toContain(banner);
    await page.getByRole("alert").getByRole("button").click();
    expect(await page.getByRole("alert").count()).toBe(0);
  });

  test("browse: a choice replaces the folder, a cancel changes nothing, a failure shows the bare banner", async () => {
    const page = await openInstaller(session, { failures: { browse: 1 } });
    for (const button of ["Continue", "Get started"]) await page.getByRole("button", { name: button }).click();
    await page.getByRole("switch").click();
    await primary(page).click();
    const browse = page.getByRole("button", { name: "Browse" });
    await browse.click();
    await expect.poll(() => page.getByRole("alert").innerText()).toContain("Couldn’t finish. Check the folder and try again.");
    expect(await page.getByRole("alert").innerText()).not.toContain("(");
    await page.evaluate(() => ((window as any).__fakeShell.responses.browse = null));
    await browse.click();
    await expect.poll(() => calls(page, "browse").then((c) => c.length)).toBe(2);
    expect(await page.getByTitle(defaultFolder).count()).toBe(1);
    await page.evaluate(() => ((window as any).__fakeShell.responses.browse = "/data/apps/Hydrel"));
    await browse.click();
    await page.getByTitle("/data/apps/Hydrel").waitFor();
    expect(await primary(page).isDisabled()).toBe(false);

    // A long path is cut at its start: its end stays in sight.
    const long = `/data/${"very-long-folder-name/".repeat(6)}Hydrel`;
    await page.evaluate((path) => ((window as any).__fakeShell.responses.browse = path), long);
    await browse.click();
    const edges = await page.getByTitle(long).evaluate((path) => {
      const [box, text] = [path.getBoundingClientRect(), path.firstElementChild!.getBoundingClientRect()];
      return { cut: path.scrollWidth > path.clientWidth, endShown: Math.abs(text.right - box.right) < 1, startHidden: text.left < box.left };
    });
    expect(edges).toEqual({ cut: true, endShown: true, startHidden: true });
  });

  test("initial rejected: the failure view on a white page, whose × closes the window", async () => {
    const page = await session.open({ width: 760, height: 600, shell: { failures: { initial: 1 } } });
    await page.getByText("Hydrel · command initial failed").waitFor();
    expect(await page.evaluate(() => getComputedStyle(document.body).backgroundColor)).toBe("rgb(255, 255, 255)");
    expect(await page.locator("main").count()).toBe(0);
    await page.getByRole("button", { name: "×" }).click();
    expect(await closes(page)).toBe(1);
  });
});

describe("Escape and the language list", () => {
  test("Escape closes from the language step and from welcome", async () => {
    const page = await openInstaller(session);
    await page.keyboard.press("Escape");
    expect(await closes(page)).toBe(1);
    await primary(page).click();
    await h1(page, /Welcome/);
    await page.keyboard.press("Escape");
    expect(await closes(page)).toBe(2);
  });

  test.each([
    ["ko", true],
    ["en", false],
  ])("with %s selected the list scrolls to it only when it is out of sight (%s)", async (code, scrolls) => {
    const page = await openInstaller(session, { settings: { language: code } });
    const list = page.getByRole("radiogroup");
    const place = await list.evaluate((box) => {
      const row = box.querySelector<HTMLElement>("[aria-checked=true]")!;
      return { top: box.scrollTop, middle: row.offsetTop + row.offsetHeight / 2 - box.scrollTop, height: box.clientHeight };
    });
    if (scrolls) expect(place.middle).toBeCloseTo(place.height / 2, 0);
    else expect(place.top).toBe(0);
  });

  test("arrows wrap, Home and End jump, and picking Arabic turns the step right to left", async () => {
    const page = await openInstaller(session, { settings: { language: "ar" } });
    const checked = () => page.getByRole("radio", { checked: true }).locator("[lang=en]").innerText();
    // Arabic headings get their taller line (1.28 × 38 px) on this step too.
    expect(await heading(page).evaluate((h) => getComputedStyle(h).lineHeight)).toBe("48.64px");
    await page.getByRole("radio", { checked: true }).focus();
    await page.keyboard.press("ArrowUp");
    expect(await checked()).toBe("Vietnamese");
    await page.keyboard.press("ArrowDown");
    expect(await checked()).toBe("Arabic");
    await page.keyboard.press("End");
    expect(await checked()).toBe("Vietnamese");
    await page.keyboard.press("Home");
    expect(await checked()).toBe("Arabic");
    await page.getByRole("radio", { name: /English/ }).click();
    await h1(page, "Choose your language");
    expect(await page.locator("main").getAttribute("lang")).toBe("en");
    expect(await heading(page).evaluate((h) => getComputedStyle(h).direction)).toBe("ltr");
  });
});

describe("an uninstall", () => {
  test("starts at the confirmation, reaches the language list and back, and ends on goodbye with the data kept", async () => {
    const page = await openInstaller(session, { remove: true });
    const confirmation = page.getByRole("heading", { level: 1, name: "Uninstall Hydrel ?" });
    expect(await confirmation.locator("em").evaluate((em) => em.textContent)).toBe(" ?");
    expect(await page.getByRole("button", { name: "Undo" }).count()).toBe(0);
    expect(await indicator(page)).toBe("#1/3");
    await expect.poll(() => filledDrops(page)).toBe(2);

    await page.getByRole("button", { name: "English" }).click();
    await h1(page, "Choose your language");
    await page.getByRole("radio", { name: /Deutsch/ }).click();
    await primary(page).click();
    await h1(page, "Hydrel deinstallieren ?");

    await primary(page).click();
    await page.getByRole("status").waitFor();
    expect((await calls(page, "apply"))[0].args).toEqual({
      options: { delay: 45, goal: 8, language: "de", startup: true, shortcut: false, erase: false },
    });
    await settleApply(page, "running");
    await h1(page, "Hydrel deinstallieren ?");
    expect(await page.getByRole("alert").innerText()).toContain("Beende Hydrel");

    await primary(page).click();
    await settleApply(page);
    await h1(page, /Danke/);
    await expect.poll(() => filledDrops(page)).toBe(0);
    expect(await page.locator("footer button").count()).toBe(1);
    await primary(page).click();
    expect(await closes(page)).toBe(1);
  });
});

describe("the window", () => {
  test("a press on the header's own surface drags the window; its buttons and drops keep theirs", async () => {
    const page = await openInstaller(session);
    const drags = () => calls(page, "window.startDragging").then((c) => c.length);
    const header = (await page.locator("header").boundingBox())!;
    await page.mouse.move(header.x + 200, header.y + header.height / 2);
    await page.mouse.down();
    await page.mouse.up();
    expect(await drags()).toBe(1);
    await page.locator("header [role=img]").last().click();
    await page.getByRole("button", { name: "Close" }).click();
    expect(await drags()).toBe(1);
    expect(await closes(page)).toBe(1);
  });

  test("with reduced motion the steps do not slide, the water is still and rays and rain stand", async () => {
    const page = await openInstaller(session, { reducedMotion: "reduce" });
    await primary(page).click();
    const screenShift = () =>
      page.locator("main section > div").first().locator("> div").last().evaluate((s) => new DOMMatrix(getComputedStyle(s).transform).m41);
    expect(await screenShift()).toBe(0);
    await h1(page, /Welcome/);
    const wave = () => page.locator(".wave-front").getAttribute("d");
    const first = await wave();
    await page.waitForTimeout(300);
    expect(await wave()).toBe(first);
    const rays = page.locator("main button[aria-label=Hydrel] svg").last();
    expect(await rays.evaluate((r) => getComputedStyle(r).animationName)).toBe("none");
  });
});
