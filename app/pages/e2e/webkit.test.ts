import { afterAll, beforeAll, expect, test } from "vitest";
import { snapshotWith, weekOf } from "./fixtures";
import { startWebKit, type WebKitSession } from "./webkit";

let webkit: WebKitSession;
beforeAll(async () => {
  webkit = await startWebKit();
}, 60_000);
afterAll(() => webkit?.close());

const settle = (ms: number) => `await new Promise((done) => setTimeout(done, ${ms}));`;

test("in WebKitGTK the main window shows the day, and the language menu opens and sends the choice", async () => {
  await webkit.open({ responses: { get_snapshot: snapshotWith({ today: 3, streak: 2, week: weekOf([1, 2, 3, 4, 5, 6, 3]) }) } });
  const today = await webkit.run<string[]>(`
    for (let i = 0; i < 100 && !document.querySelector(".today-card"); i++) ${settle(50)}
    return [document.querySelector(".big").innerText, document.querySelector(".today-sub").innerText,
            document.querySelector(".streak-pill").innerText, String(document.querySelectorAll(".day").length)];`);
  expect(today).toEqual(["3/8", "0.75 L today · 5 to go", "2 day streak", "7"]);

  // The menu is placed from the trigger's box at the click; its own layout box leaves out the
  // opening animation's transform.
  const menu = await webkit.run<unknown[]>(`
    document.querySelectorAll(".tab")[1].click();
    for (let i = 0; i < 100 && !document.querySelector(".hydrel-language-trigger"); i++) ${settle(50)}
    const button = document.querySelector(".hydrel-language-trigger");
    const trigger = button.getBoundingClientRect();
    button.click();
    for (let i = 0; i < 50 && document.activeElement.getAttribute("lang") !== "en"; i++) ${settle(100)}
    const dialog = document.querySelector("dialog");
    return [dialog.open, document.activeElement.getAttribute("lang"), dialog.offsetWidth,
            dialog.offsetTop - trigger.bottom, dialog.offsetLeft + dialog.offsetWidth - trigger.right];`);
  const [open, focused, width, gapBelow, rightEdges] = menu as [boolean, string, number, number, number];
  expect([open, focused, width]).toEqual([true, "en", 168]);
  // Layout boxes are whole pixels here.
  expect(Math.abs(gapBelow - 7)).toBeLessThanOrEqual(1);
  expect(Math.abs(rightEdges)).toBeLessThanOrEqual(1);
  await webkit.run(`${settle(600)}`);
  await webkit.screenshot("webkit-language-menu");

  const sent = await webkit.run<unknown[]>(`
    document.querySelector("dialog [lang=de]").click();
    ${settle(50)}
    return [document.querySelector("dialog").open,
            __fakeShell.calls.filter((c) => c.command === "update_settings").map((c) => c.args.settings.language),
            window.__pageErrors];`);
  expect(sent).toEqual([false, ["de"], []]);
});
