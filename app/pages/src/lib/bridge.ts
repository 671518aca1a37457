// The application's commands and window calls over the shared shell bridge.
import { call, command, type ShapeRect, type Unlisten } from "@shared/lib/shell";
import type { Settings, Snapshot } from "./snapshot";

export {
  dragRegionAttribute,
  inShell,
  type ShapeRect,
  type Shell,
  type Unlisten,
} from "@shared/lib/shell";

export type ReminderKind = "remind" | "logged" | null;

export const nativeApi = {
  snapshot: () => command<Snapshot>("get_snapshot"),
  drink: () => command<void>("drink"),
  undo: () => command<void>("undo"),
  snooze: (minutes: number) => command<void>("snooze", { minutes }),
  pause: (minutes: number) => command<void>("pause", { minutes }),
  hideReminder: () => command<void>("hide_reminder"),
  reminderPending: () => command<ReminderKind>("reminder_pending"),
  previewReminder: () => command<void>("preview_reminder"),
  updateSettings: (settings: Settings) => command<void>("update_settings", { settings }),
  quit: () => command<void>("quit"),
};

export const ownWindow = {
  minimize: () => call((bridge) => bridge.window.minimize()),
  hide: () => call((bridge) => bridge.window.hide()),
  setShape: (rects: ShapeRect[]) => call((bridge) => bridge.window.setShape(rects)),
};

export const autostart = {
  isEnabled: () => call((bridge) => bridge.autostart.isEnabled()),
  enable: () => call((bridge) => bridge.autostart.enable()),
  disable: () => call((bridge) => bridge.autostart.disable()),
};

// Returns at once; a stop function that arrives after the caller has already unsubscribed is
// called on arrival, so no listener is left behind.
export function onAppEvent<T = unknown>(name: string, handler: (payload: T) => void): Unlisten {
  let dropped = false;
  let stop: Unlisten | undefined;
  call((bridge) => bridge.listen(`hydrel://${name}`, (payload) => handler(payload as T))).then(
    (unlisten) => {
      if (dropped) unlisten();
      else stop = unlisten;
    },
    () => {},
  );
  return () => {
    dropped = true;
    stop?.();
    stop = undefined;
  };
}
