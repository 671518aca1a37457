// Where the island is drawn, as the rectangles the reminder window may take clicks in (and, on a
// screen without a compositor, the only part of the window that is drawn).
import { useCallback, useEffect, useRef } from "react";
import { ownWindow, type ShapeRect } from "../lib/bridge";

export interface IslandBox {
  width: number;
  height: number;
  // The vertical offset; the island is centred horizontally.
  y: number;
  // Of the two bottom corners.
  radius: number;
}

// The ears flare 12 px to each side at the top; a quarter disc of this radius is cut from each.
const earSize = 12;
const earCut = 11.75;

// A shape with no area: the window takes no clicks and, uncomposited, draws nothing.
const nothing: ShapeRect[] = [{ x: 0, y: 0, width: 0, height: 0 }];

// One band per pixel row where the outline curves, merged where rows are alike.
export function islandShape(box: IslandBox, windowWidth: number, windowHeight: number): ShapeRect[] {
  const left = (windowWidth - box.width) / 2;
  const radius = Math.max(0, Math.min(box.radius, box.width / 2, box.height));
  const rects: ShapeRect[] = [];
  for (let row = 0; row < Math.ceil(box.height); row += 1) {
    const top = box.y + row;
    const height = Math.min(1, box.height - row);
    if (top + height <= 0 || top >= windowHeight) continue;
    const centre = row + height / 2;
    let inset = 0;
    const intoCorner = centre - (box.height - radius);
    if (intoCorner > 0) inset = radius - Math.sqrt(Math.max(0, radius * radius - intoCorner * intoCorner));
    else if (centre < earSize) {
      const above = earSize - centre;
      inset = -(earSize - Math.sqrt(Math.max(0, earCut * earCut - above * above)));
    }
    const band = { x: left + inset, y: Math.max(0, top), width: box.width - 2 * inset, height: top + height - Math.max(0, top) };
    const last = rects[rects.length - 1];
    if (last && last.x === band.x && last.width === band.width && Math.abs(last.y + last.height - band.y) < 1e-9)
      last.height += band.height;
    else rects.push(band);
  }
  return rects.length > 0 ? rects : nothing;
}

const readNumber = (value: unknown, fallback: number) => {
  const n = typeof value === "number" ? value : Number.parseFloat(String(value));
  return Number.isFinite(n) ? n : fallback;
};

// Follows the island's animated box (motion's onUpdate) and tells the shell at most once a frame.
export function useIslandShape(resting: IslandBox): (latest: Record<string, unknown>) => void {
  const box = useRef(resting);
  const frame = useRef(0);
  const sent = useRef("");

  const send = useCallback(() => {
    frame.current = 0;
    const rects = islandShape(box.current, window.innerWidth, window.innerHeight);
    const text = JSON.stringify(rects);
    if (text === sent.current) return;
    sent.current = text;
    ownWindow.setShape(rects).catch(() => {});
  }, []);

  const schedule = useCallback(() => {
    if (frame.current === 0) frame.current = requestAnimationFrame(send);
  }, [send]);

  // The first drawing does not animate, so it reports nothing of its own.
  useEffect(() => {
    send();
    return () => cancelAnimationFrame(frame.current);
  }, [send]);

  return useCallback(
    (latest) => {
      const current = box.current;
      box.current = {
        width: readNumber(latest.width, current.width),
        height: readNumber(latest.height, current.height),
        y: readNumber(latest.y, current.y),
        radius: readNumber(latest.borderBottomLeftRadius, current.radius),
      };
      schedule();
    },
    [schedule],
  );
}
