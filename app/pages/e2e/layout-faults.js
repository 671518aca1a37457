// Layout rules that hold in every language, as the body of a function that runs inside a page
// (the Chromium tests and the real program under WebDriver both send it as it is) and returns
// the faults it finds. Plain script, so that every engine runs it unchanged.
const faults = [];
const name = (el) =>
  `${el.tagName.toLowerCase()}${el.className && typeof el.className === "string" ? "." + el.className.trim().split(/\s+/).join(".") : ""} "${(el.textContent ?? "").trim().slice(0, 24)}"`;
const visible = (el) => {
  const box = el.getBoundingClientRect();
  return box.width > 0 && box.height > 0 && getComputedStyle(el).visibility !== "hidden";
};
const textRects = (el) => {
  const range = document.createRange();
  range.selectNodeContents(el);
  return [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0);
};
// Rects on one line overlap vertically; a rect that starts below the line's bottom begins another.
const lineCount = (rects) => {
  let lines = 0;
  let bottom = -Infinity;
  for (const r of [...rects].sort((a, b) => a.top - b.top)) {
    if (r.top >= bottom - 2) lines += 1;
    bottom = Math.max(bottom, r.bottom);
  }
  return lines;
};
const inside = (inner, outer, slack = 1) =>
  inner.left >= outer.left - slack &&
  inner.right <= outer.right + slack &&
  inner.top >= outer.top - slack &&
  inner.bottom <= outer.bottom + slack;

for (const button of document.querySelectorAll("button")) {
  if (!visible(button) || !(button.textContent ?? "").trim()) continue;
  const rects = textRects(button);
  if (lineCount(rects) > 1) faults.push(`${name(button)} breaks onto ${lineCount(rects)} lines`);
  const box = button.getBoundingClientRect();
  if (rects.some((r) => !inside(r, box))) faults.push(`${name(button)}: its text spills out of it`);
}

// Cards, and the island, hold everything inside them (the island's ears flare out by design).
for (const card of document.querySelectorAll(".card, .island")) {
  if (!visible(card)) continue;
  const box = card.getBoundingClientRect();
  for (const el of card.querySelectorAll("*")) {
    // Inside a drawing only the drawing's own box counts: its shapes are clipped to it.
    if (el.closest(".ear") || (el instanceof SVGElement && !(el instanceof SVGSVGElement)) || !visible(el)) continue;
    if (!inside(el.getBoundingClientRect(), box)) faults.push(`${name(el)} spills out of ${name(card)}`);
  }
}

// The settings view scrolls by design; the today view must fit.
for (const view of document.querySelectorAll(".view:has(.today-card)")) {
  if (view.scrollHeight > view.clientHeight) faults.push(`${name(view)} is ${view.scrollHeight - view.clientHeight} px taller than its window`);
}
const island = document.querySelector(".island");
if (island && island.getBoundingClientRect().bottom > innerHeight) faults.push("the island is taller than its window");

// A value in a right-to-left script reads from the right, whatever order the controls keep.
for (const value of document.querySelectorAll("output")) {
  const text = value.textContent ?? "";
  if (!/[\u0590-\u08ff]/.test(text)) continue;
  const chars = [...text].map((_, i) => {
    const range = document.createRange();
    range.setStart(value.firstChild, i);
    range.setEnd(value.firstChild, i + 1);
    return range.getBoundingClientRect();
  });
  if (chars[0].left < chars[chars.length - 1].left) faults.push(`${name(value)} reads left to right`);
}
return faults;
