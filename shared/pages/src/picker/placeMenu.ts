export interface MenuPlace {
  top: number;
  left: number;
  width: number;
  maxHeight: number;
}

export interface TriggerRect {
  top: number;
  bottom: number;
  right: number;
  width: number;
}

const optionHeight = 39;

// Where the menu of a trigger at `r` goes in a window of `W` × `H`: below the trigger when it fits,
// else above; its right edge on the trigger's, 12 px inside the window on both sides.
export function placeMenu(r: TriggerRect, W: number, H: number, itemCount: number, bilingual: boolean): MenuPlace {
  const width = bilingual ? Math.min(W - 24, 168) : Math.min(W - 24, Math.max(156, r.width));
  const maxHeight = Math.min(bilingual ? 228 : itemCount * optionHeight + 12, Math.max(r.top, H - r.bottom) - 16);
  const top = H - r.bottom < maxHeight + 10 ? r.top - maxHeight - 7 : r.bottom + 7;
  const left = Math.min(W - width - 12, Math.max(12, r.right - width));
  return { top, left, width, maxHeight };
}
