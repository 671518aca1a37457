// Shared harness of the browser tests: serves the built page on 127.0.0.1, drives Debian's
// Chromium with the fake bridge (fake-shell.js) in place of the native one.
import { mkdir, mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { basename, dirname, extname, join, normalize, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { chromium, type Browser, type BrowserContext, type Page } from "playwright-core";

// The page under test is the one whose folder the tests run in (app/pages or setup/pages).
const pagesDir = process.cwd();
const distDir = join(pagesDir, "dist");
const fakeShellPath = fileURLToPath(new URL("fake-shell.js", import.meta.url));
export const artifactsDir = resolve(pagesDir, "../../test-artifacts", basename(dirname(pagesDir)));
const chromiumPath = process.env.HYDREL_CHROMIUM ?? "/usr/bin/chromium";

export interface FakeShellOptions {
  responses?: Record<string, unknown>;
  failures?: Record<string, number>;
  autostart?: boolean;
}

export interface PageOptions {
  shell?: FakeShellOptions;
  // The page address's query, without "?", e.g. "view=reminder".
  query?: string;
  width?: number;
  height?: number;
  locale?: string;
  reducedMotion?: "reduce" | "no-preference";
  // Installs Playwright's fake clock at this time (ms since 1970) before the page loads; the test
  // then moves time with page.clock.
  clockAt?: number;
}

export interface Call {
  command?: string;
  args?: Record<string, unknown>;
  op?: string;
}

export interface Session {
  url: string;
  open(options?: PageOptions): Promise<Page>;
  close(): Promise<void>;
}

const contentTypes: Record<string, string> = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".svg": "image/svg+xml",
  ".woff2": "font/woff2",
  ".json": "application/json",
};

// Serves dist/ on 127.0.0.1 at a free port; `page` may rewrite the page document on its way out.
export function serveDist(page: (html: string) => string = (html) => html): Promise<Server> {
  const server = createServer(async (request, response) => {
    const path = decodeURIComponent(new URL(request.url ?? "/", "http://page").pathname);
    const file = normalize(join(distDir, path === "/" ? "index.html" : path));
    if (!file.startsWith(distDir + sep)) {
      response.writeHead(404).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { "content-type": contentTypes[extname(file)] ?? "application/octet-stream" });
      response.end(extname(file) === ".html" ? page(body.toString("utf8")) : body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((done, fail) => {
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => done(server));
  });
}

export const serverUrl = (server: Server) => `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;

export async function requireDist(): Promise<void> {
  try {
    await readFile(join(distDir, "index.html"));
  } catch {
    throw new Error(`${distDir} is missing: run \`npm run build\` first`);
  }
}

export const readFakeShell = () => readFile(fakeShellPath, "utf8");

// A private home with its XDG folders, so that no browser touches the user's own files.
export async function privateHome(): Promise<{ home: string; env: Record<string, string> }> {
  const home = await mkdtemp(join(tmpdir(), "hydrel-pages-"));
  const env = {
    PATH: process.env.PATH ?? "/usr/bin:/bin",
    HOME: home,
    XDG_CONFIG_HOME: join(home, ".config"),
    XDG_CACHE_HOME: join(home, ".cache"),
    XDG_DATA_HOME: join(home, ".local/share"),
    XDG_RUNTIME_DIR: join(home, "runtime"),
    TMPDIR: home,
  };
  await Promise.all(
    [env.XDG_CONFIG_HOME, env.XDG_CACHE_HOME, env.XDG_DATA_HOME, env.XDG_RUNTIME_DIR].map((d) =>
      mkdir(d, { recursive: true, mode: 0o700 }),
    ),
  );
  return { home, env };
}

// Starts the server and the browser; the browser gets a private home and XDG folders.
export async function startSession(): Promise<Session> {
  await requireDist();
  const fakeShell = await readFakeShell();
  const { home, env } = await privateHome();
  const server = await serveDist();
  const url = serverUrl(server);
  let browser: Browser;
  try {
    browser = await chromium.launch({ executablePath: chromiumPath, headless: true, env });
  } catch (error) {
    server.close();
    await rm(home, { recursive: true, force: true });
    throw error;
  }
  const contexts: BrowserContext[] = [];

  return {
    url,
    async open(options: PageOptions = {}) {
      const context = await browser.newContext({
        viewport: { width: options.width ?? 380, height: options.height ?? 640 },
        locale: options.locale ?? "en-US",
        reducedMotion: options.reducedMotion ?? "no-preference",
        deviceScaleFactor: 2,
      });
      contexts.push(context);
      // Nothing may come from anywhere but the page's own server.
      await context.route(/.*/, (route) =>
        route.request().url().startsWith(url) ? route.continue() : route.abort(),
      );
      const page = await context.newPage();
      await page.addInitScript((shell) => {
        (window as unknown as { __fakeShellOptions: unknown }).__fakeShellOptions = shell;
      }, options.shell ?? {});
      await page.addInitScript({ content: fakeShell });
      if (options.clockAt !== undefined) await page.clock.install({ time: options.clockAt });
      await page.goto(options.query ? `${url}index.html?${options.query}` : `${url}index.html`);
      return page;
    },
    async close() {
      for (const context of contexts) await context.close().catch(() => {});
      await browser.close();
      await new Promise((done) => server.close(done));
      await rm(home, { recursive: true, force: true });
    },
  };
}

export function shellCalls(page: Page): Promise<Call[]> {
  return page.evaluate(() => (window as unknown as { __fakeShell: { calls: Call[] } }).__fakeShell.calls);
}

export function commandCalls(page: Page, command: string): Promise<Call[]> {
  return shellCalls(page).then((calls) => calls.filter((call) => call.command === command));
}

export function emit(page: Page, event: string, payload: unknown): Promise<void> {
  return page.evaluate(
    ([name, value]) => (window as unknown as { __fakeShell: { emit(e: string, p: unknown): void } }).__fakeShell.emit(name as string, value),
    [event, payload] as const,
  );
}

// Sets what a command answers from now on.
export function respond(page: Page, command: string, value: unknown): Promise<void> {
  return page.evaluate(
    ([name, result]) => {
      (window as unknown as { __fakeShell: { responses: Record<string, unknown> } }).__fakeShell.responses[name as string] = result;
    },
    [command, value] as const,
  );
}

// Writes a PNG under test-artifacts/pages/ and gives its path.
export async function screenshot(page: Page, name: string): Promise<string> {
  await mkdir(artifactsDir, { recursive: true });
  const path = join(artifactsDir, `${name}.png`);
  await page.screenshot({ path, animations: "disabled" });
  return path;
}
