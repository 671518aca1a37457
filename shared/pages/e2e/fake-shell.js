// A stand-in for the native bridge, injected before the page's script runs (Playwright's
// addInitScript). It records every call and lets the test push events.
// Options come from window.__fakeShellOptions = { responses: { command: value }, autostart: bool,
// failures: { command or operation: how many calls fail } }, for example
// failures: { get_snapshot: 3, "autostart.enable": 1 }.
(() => {
  const options = window.__fakeShellOptions || {};
  const listeners = new Map();
  const fake = {
    calls: [],
    responses: { ...(options.responses || {}) },
    failures: { ...(options.failures || {}) },
    autostart: Boolean(options.autostart),
    emit(event, payload) {
      for (const handler of listeners.get(event) || []) handler(payload);
    },
    listenerCount(event) {
      return (listeners.get(event) || new Set()).size;
    },
  };
  const record = (entry) => fake.calls.push(entry);
  const failing = (name) => {
    if ((fake.failures[name] || 0) <= 0) return false;
    fake.failures[name] -= 1;
    return true;
  };
  // A window or autostart operation: recorded, then failed if asked, else `run` gives its result.
  const op = (name, run) => () => {
    record({ op: name });
    if (failing(name)) return Promise.reject(`${name} failed`);
    return Promise.resolve(run ? run() : undefined);
  };
  window.__fakeShell = fake;
  window.__SHELL__ = {
    invoke(command, args) {
      record({ command, args: args ?? {} });
      if (failing(command)) return Promise.reject(`command ${command} failed`);
      const r = fake.responses[command];
      return Promise.resolve(typeof r === "function" ? r(args) : r ?? null);
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return Promise.resolve(() => listeners.get(event).delete(handler));
    },
    window: {
      minimize: op("window.minimize"),
      hide: op("window.hide"),
      close: op("window.close"),
      startDragging: op("window.startDragging"),
      setShape(rects) {
        record({ op: "window.setShape", rects });
        return Promise.resolve();
      },
    },
    autostart: {
      isEnabled: op("autostart.isEnabled", () => fake.autostart),
      enable: op("autostart.enable", () => void (fake.autostart = true)),
      disable: op("autostart.disable", () => void (fake.autostart = false)),
    },
  };
})();
