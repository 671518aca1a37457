// Body of the function the native side calls to deliver one event; `event` and `payload` (JSON
// text) arrive as arguments.
if (window.__SHELL_EMIT__) window.__SHELL_EMIT__(event, payload);
