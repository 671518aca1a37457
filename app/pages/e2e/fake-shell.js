// A stand-in for the native bridge, injected before the page's script runs (Playwright's
// addInitScript). It records every call and lets the test push events.
// Options come from window.__fakeShellOptions = { responses: { command: value }, autostart: bool }.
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
  window.__fakeShell = fake;
  window.__SHELL__ = {
    invoke(command, args) {
      record({ command, args: args ?? {} });
      if ((fake.failures[command] || 0) > 0) {
        fake.failures[command] -= 1;
        return Promise.reject(`command ${command} failed`);
      }
      const r = fake.responses[command];
      return Promise.resolve(typeof r === "function" ? r(args) : r ?? null);
    },
    listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event).add(handler);
      return Promise.resolve(() => listeners.get(event).delete(handler));
    },
    window: {
      minimize: () => (record({ op: "window.minimize" }), Promise.resolve()),
      hide: () => (record({ op: "window.hide" }), Promise.resolve()),
      close: () => (record({ op: "window.close" }), Promise.resolve()),
      startDragging: () => (record({ op: "window.startDragging" }), Promise.resolve()),
    },
    autostart: {
      isEnabled: () => (record({ op: "autostart.isEnabled" }), Promise.resolve(fake.autostart)),
      enable: () => (record({ op: "autostart.enable" }), (fake.autostart = true), Promise.resolve()),
      disable: () => (record({ op: "autostart.disable" }), (fake.autostart = false), Promise.resolve()),
    },
  };
})();
