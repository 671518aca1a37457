import { describe, expect, test } from "vitest";
import { dictionaryFor } from "@shared/lib/i18n";
import { applyErrorText, offered, statusLine } from "./InstallerPage";

const en = dictionaryFor("en");

describe("the progress step's status line", () => {
  test.each([
    [false, false, 0, "Preparing the folder…"],
    [false, false, 33, "Preparing the folder…"],
    [false, false, 34, "Copying files…"],
    [false, false, 67, "Copying files…"],
    [false, false, 68, "Saving settings…"],
    [false, false, 100, "Saving settings…"],
    [true, false, 0, "Checking files…"],
    [true, false, 34, "Removing shortcuts…"],
    [true, false, 68, "Checking files…"],
    [true, true, 68, "Removing shortcuts…"],
  ])("remove %s, erase %s, at %s %% says %s", (remove, erase, percent, text) => {
    expect(statusLine(en, remove, erase, percent)).toBe(text);
  });
});

test.each([
  ["running", "Quit Hydrel from the tray, then try again."],
  ["installed", "Uninstall Hydrel → Install Hydrel"],
  ["Folder not empty", "Couldn’t finish. Check the folder and try again. (Folder not empty)"],
])("a failed apply with %s shows %s", (x, text) => {
  expect(applyErrorText(en, x)).toBe(text);
});

test.each([
  [[30, 45, 60, 90], 45, [30, 45, 60, 90]],
  [[30, 45, 60, 90], 120, [30, 45, 60, 90, 120]],
  [[4, 6, 8, 10, 12], 5, [4, 5, 6, 8, 10, 12]],
])("offered %j with %s stored gives %j", (choices, stored, items) => {
  expect(offered(choices, stored)).toEqual(items);
});
