// Drives the built page in WebKitGTK, the engine Hydrel shows it in: MiniBrowser under WebKit's
// own WebDriver, on a private Xvfb display and session bus, with the fake bridge put into the
// page document by the server (WebDriver has no way to run a script before the page's own).
import { spawn, type ChildProcess } from "node:child_process";
import { mkdir, rm, writeFile } from "node:fs/promises";
import { createServer as createNetServer, type AddressInfo } from "node:net";
import { join } from "node:path";
import { artifactsDir, privateHome, readFakeShell, requireDist, serveDist, serverUrl, type FakeShellOptions } from "../../../shared/pages/e2e/browser";

const miniBrowser = "/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser";

export interface WebKitSession {
  // Loads the page with the fake bridge set up with `shell`; `query` without "?".
  open(shell: FakeShellOptions, query?: string): Promise<void>;
  run<T>(script: string): Promise<T>;
  screenshot(name: string): Promise<void>;
  close(): Promise<void>;
}

const freePort = () =>
  new Promise<number>((done, fail) => {
    const probe = createNetServer();
    probe.once("error", fail);
    probe.listen(0, "127.0.0.1", () => {
      const { port } = probe.address() as AddressInfo;
      probe.close(() => done(port));
    });
  });

// The first line a child writes on the given stream.
function firstLine(child: ChildProcess, stream: NodeJS.ReadableStream, what: string): Promise<string> {
  return new Promise((done, fail) => {
    let text = "";
    stream.on("data", (chunk: Buffer) => {
      text += chunk.toString();
      const end = text.indexOf("\n");
      if (end >= 0) done(text.slice(0, end).trim());
    });
    child.once("exit", (code) => fail(new Error(`${what} ended (${code}) before it was ready`)));
  });
}

export async function startWebKit(): Promise<WebKitSession> {
  await requireDist();
  const fakeShell = await readFakeShell();
  const { home, env } = await privateHome();
  const children: ChildProcess[] = [];
  let options: FakeShellOptions = {};
  // The options go first, then the fake bridge, both before the page's own script.
  const server = await serveDist((html) =>
    html.replace(
      "<head>",
      `<head><script>window.__fakeShellOptions=${JSON.stringify(options)};window.__pageErrors=[];` +
        `addEventListener("error",(e)=>__pageErrors.push(String(e.message)));` +
        `addEventListener("unhandledrejection",(e)=>__pageErrors.push(String(e.reason)));</script>` +
        `<script>${fakeShell}</script>`,
    ),
  );
  const close = async () => {
    for (const child of children.reverse()) child.kill();
    await new Promise((done) => server.close(done));
    await rm(home, { recursive: true, force: true });
  };

  try {
    const xvfb = spawn("Xvfb", ["-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1024x768x24"], {
      env,
      stdio: ["ignore", "ignore", "ignore", "pipe"],
    });
    children.push(xvfb);
    const display = `:${await firstLine(xvfb, xvfb.stdio[3] as NodeJS.ReadableStream, "Xvfb")}`;
    const bus = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], { env, stdio: ["ignore", "pipe", "ignore"] });
    children.push(bus);
    const busAddress = await firstLine(bus, bus.stdout!, "dbus-daemon");
    const port = await freePort();
    const driver = spawn("WebKitWebDriver", [`--port=${port}`], {
      env: { ...env, DISPLAY: display, DBUS_SESSION_BUS_ADDRESS: busAddress },
      stdio: "ignore",
    });
    children.push(driver);

    const base = `http://127.0.0.1:${port}`;
    const request = async (method: string, path: string, body?: unknown) => {
      const response = await fetch(base + path, {
        method,
        headers: { "content-type": "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
      const answer = (await response.json()) as { value: any };
      if (!response.ok) throw new Error(`WebDriver ${method} ${path}: ${JSON.stringify(answer.value)}`);
      return answer.value;
    };
    for (let tries = 0; ; tries += 1) {
      try {
        await request("GET", "/status");
        break;
      } catch (error) {
        if (tries > 50) throw error;
        await new Promise((done) => setTimeout(done, 100));
      }
    }
    const { sessionId } = await request("POST", "/session", {
      capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary: miniBrowser, args: ["--automation"] } } },
    });
    const session = `/session/${sessionId}`;
    const run = <T>(script: string): Promise<T> => request("POST", `${session}/execute/async`, {
      script: `const done = arguments[arguments.length - 1]; Promise.resolve((async () => { ${script} })()).then(done, (e) => done({ scriptError: String(e) }));`,
      args: [],
    });

    return {
      async open(shell, query) {
        options = shell;
        await request("POST", `${session}/url`, { url: `${serverUrl(server)}index.html${query ? `?${query}` : ""}` });
      },
      run,
      async screenshot(name) {
        const png: string = await request("GET", `${session}/screenshot`);
        await mkdir(artifactsDir, { recursive: true });
        await writeFile(join(artifactsDir, `${name}.png`), Buffer.from(png, "base64"));
      },
      async close() {
        await request("DELETE", session).catch(() => {});
        await close();
      },
    };
  } catch (error) {
    await close();
    throw error;
  }
}
