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

  const menu = await webkit.run<unknown[]>(`
    document.querySelectorAll(".tab")[1].click();
    for (let i = 0; i < 100 && !document.querySelector(".hydrel-language-trigger"); i++) ${settle(50)}
    ${settle(1000)}
    document.querySelector(".hydrel-language-trigger").click();
    ${settle(400)}
    const dialog = document.querySelector("dialog");
    const trigger = document.querySelector(".hydrel-language-trigger").getBoundingClientRect();
    const box = dialog.getBoundingClientRect();
    return [dialog.open, box.top - trigger.bottom, box.right - trigger.right, document.activeElement.getAttribute("lang")];`);
  // WebKit lays the dialog out on whole pixels.
  const [open, gapBelow, rightEdges, focused] = menu;
  expect([open, focused]).toEqual([true, "en"]);
  expect(Math.abs((gapBelow as number) - 7)).toBeLessThanOrEqual(1);
  expect(Math.abs(rightEdges as number)).toBeLessThanOrEqual(1);
  await webkit.screenshot("webkit-language-menu");

  const sent = await webkit.run<unknown[]>(`
    document.querySelector("dialog [lang=de]").click();
    ${settle(50)}
    return [document.querySelector("dialog").open,
            __fakeShell.calls.filter((c) => c.command === "update_settings").map((c) => c.args.settings.language),
            window.__pageErrors];`);
  expect(sent).toEqual([false, ["de"], []]);
});
