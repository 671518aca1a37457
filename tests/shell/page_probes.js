// Function bodies that the shell tests run inside a page (each starts at its "// @probe" line;
// its arguments arrive as named variables).

// @probe shell_ready
return typeof window.__SHELL__ === "object" && document.readyState !== "loading";

// @probe location
return location.href;

// @probe fetch_status
const response = await fetch(path);
return { status: response.status, type: (await response.blob()).type };

// @probe invoke
try {
  return { value: await window.__SHELL__.invoke(command, JSON.parse(args)) };
} catch (error) {
  return { error };
}

// @probe shell_op
const [group, name] = op.split(".");
try {
  return { value: (await window.__SHELL__[group][name]()) ?? null };
} catch (error) {
  return { error };
}

// @probe record_events
window.__events = [];
await window.__SHELL__.listen(event, (payload) => window.__events.push(payload));
return true;

// @probe events
return window.__events ?? null;

// @probe invoke_keys
// The member names of the answer and of each recorded event, as the page sees them, in order.
const keys = (value) => [Object.keys(value), Object.keys(value.a)];
const answer = await window.__SHELL__.invoke(command, {});
return { answer: keys(answer), events: window.__events.map(keys) };

// @probe invoke_and_count_events
// How many events had arrived when the answer came.
await window.__SHELL__.invoke(command, {});
return window.__events.length;

// @probe navigate
location.href = url;
return true;

// @probe open_window
return window.open(url) === null;

// @probe call_from_sandboxed_frame
// A frame of an opaque origin posts straight to the message port and reports the outcome.
return await new Promise((resolve) => {
  window.addEventListener("message", (event) => resolve(event.data), { once: true });
  const frame = document.createElement("iframe");
  frame.setAttribute("sandbox", "allow-scripts");
  frame.srcdoc = `<script>
    const port = window.webkit?.messageHandlers?.hydrelShell;
    if (window.__SHELL__) parent.postMessage("has __SHELL__", "*");
    else if (!port) parent.postMessage("no port", "*");
    else port.postMessage({ op: "invoke", command: "echo", args: {} }).then(
      (answer) => parent.postMessage("answer " + answer, "*"),
      (error) => parent.postMessage("error " + error, "*"));
  </` + `script>`;
  document.body.appendChild(frame);
  setTimeout(() => resolve("no report"), 5000);
});

// @probe set_shape
try {
  return { value: (await window.__SHELL__.window.setShape(JSON.parse(rects))) ?? null };
} catch (error) {
  return { error };
}

// @probe invoke_many_from_workers
// `count` calls at once, each answered on a worker thread in its own way; those whose answer is
// not their own.
const ways = ["resolve", "reject", "text", "twice", "none"];
const expected = (n, how) =>
  ({
    resolve: { value: { n } },
    reject: { error: `no ${n}` },
    text: { value: { n } },
    twice: { value: { n } },
    none: { error: "the call ended without an answer" },
  })[how];
const calls = Array.from({ length: Number(count) }, (_, n) => {
  const how = ways[n % ways.length];
  return window.__SHELL__
    .invoke("from_worker", { n, how })
    .then((value) => ({ value }), (error) => ({ error }))
    .then((got) => ({ n, how, got }));
});
const wrong = (await Promise.all(calls)).filter(
  ({ n, how, got }) => JSON.stringify(got) !== JSON.stringify(expected(n, how)));
return { calls: calls.length, wrong: wrong.length, first: wrong.slice(0, 3) };
