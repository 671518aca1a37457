// window.__SHELL__: the page's only way to the native side. Calls go to the script message
// handler "hydrelShell", which answers with a JSON envelope; events come back through
// window.__SHELL_EMIT__, which the native side calls.
(() => {
  const port = window.webkit?.messageHandlers?.hydrelShell;
  if (!port || window.__SHELL__) return;
  // Frames share the message port; only this script knows the token, so calls from any other
  // frame are refused.
  const token = "@BRIDGE_TOKEN@";

  const call = async (message) => {
    let text;
    try {
      text = await port.postMessage({ ...message, token });
    } catch (error) {
      throw String(error?.message ?? error);
    }
    const answer = JSON.parse(text);
    if (answer.ok) return answer.value;
    throw answer.error;
  };

  const listeners = new Map();
  const listen = async (event, handler) => {
    await call({ op: "event.listen", event });
    if (!listeners.has(event)) listeners.set(event, new Set());
    const entry = { handler };
    listeners.get(event).add(entry);
    return () => listeners.get(event)?.delete(entry);
  };

  const emit = (event, payloadText) => {
    const entries = listeners.get(event);
    if (!entries || entries.size === 0) return;
    const payload = JSON.parse(payloadText);
    for (const { handler } of [...entries]) {
      try {
        handler(payload);
      } catch (error) {
        console.error(error);
      }
    }
  };

  const op = (name) => () => call({ op: name });
  const shell = Object.freeze({
    invoke: (command, args) => call({ op: "invoke", command, args: args ?? {} }),
    listen,
    window: Object.freeze({
      minimize: op("window.minimize"),
      hide: op("window.hide"),
      close: op("window.close"),
      startDragging: op("window.startDragging"),
      setShape: (rects) => call({ op: "window.setShape", rects }),
    }),
    autostart: Object.freeze({
      isEnabled: op("autostart.isEnabled"),
      enable: op("autostart.enable"),
      disable: op("autostart.disable"),
    }),
  });
  const fixed = (value) => ({ value, writable: false, enumerable: false, configurable: false });
  Object.defineProperty(window, "__SHELL__", fixed(shell));
  Object.defineProperty(window, "__SHELL_EMIT__", fixed(emit));

  // Pressing a drag region with the primary button moves the window; controls inside the
  // region keep their own clicks.
  const interactive = "button, a, input, select, textarea, [role=button], [contenteditable]";
  document.addEventListener(
    "mousedown",
    (event) => {
      if (event.button !== 0 || !(event.target instanceof Element)) return;
      const region = event.target.closest("[data-shell-drag-region]");
      if (!region) return;
      const control = event.target.closest(interactive);
      if (control && region.contains(control)) return;
      event.preventDefault();
      shell.window.startDragging().catch(() => {});
    },
    true,
  );
})();
