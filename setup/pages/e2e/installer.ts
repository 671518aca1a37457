// Opens the installer page against the fake bridge with what `initial` answers, and gives the
// test the hands of the native side: `apply` waits until the test settles it.
import type { Page } from "playwright-core";
import { shellCalls, type Session } from "../../../shared/pages/e2e/browser";

export const defaultFolder = "/home/person/.local/share/Programs/Hydrel";

export interface InstallerOptions {
  remove?: boolean;
  settings?: unknown;
  folder?: string;
  locale?: string;
  reducedMotion?: "reduce" | "no-preference";
  responses?: Record<string, unknown>;
  failures?: Record<string, number>;
}

export async function openInstaller(session: Session, o: InstallerOptions = {}): Promise<Page> {
  const page = await session.open({
    width: 760,
    height: 600,
    locale: o.locale ?? "en-US",
    reducedMotion: o.reducedMotion,
    shell: {
      responses: {
        initial: { folder: o.folder ?? defaultFolder, remove: o.remove ?? false, settings: o.settings ?? null },
        stage: 66,
        ...o.responses,
      },
      failures: o.failures,
    },
  });
  await page.evaluate(() => {
    const fake = (window as any).__fakeShell;
    fake.responses.apply = () =>
      new Promise((resolve, reject) => {
        (window as any).__apply = { resolve, reject };
      });
  });
  await page.locator("main section").waitFor();
  return page;
}

// Settles the pending `apply`: null resolves it, a text rejects it with that text.
export async function settleApply(page: Page, rejection: string | null = null): Promise<void> {
  await page.waitForFunction(() => (window as any).__apply !== undefined);
  await page.evaluate((x) => {
    const pending = (window as any).__apply;
    (window as any).__apply = undefined;
    if (x === null) pending.resolve(null);
    else pending.reject(x);
  }, rejection);
}

export const calls = (page: Page, name: string) =>
  shellCalls(page).then((all) => all.filter((c) => c.command === name || c.op === name));

export const primary = (page: Page) => page.locator("footer button").first();
export const heading = (page: Page) => page.locator("main h1").first();
