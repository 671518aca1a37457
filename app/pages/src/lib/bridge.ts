// The one module that talks to the native side through window.__SHELL__.
import type { Settings, Snapshot } from "./snapshot";

export type Unlisten = () => void;

// CSS pixels of the page.
export interface ShapeRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface Shell {
  invoke<T = unknown>(command: string, args?: Record<string, unknown>): Promise<T>;
  listen(event: string, handler: (payload: unknown) => void): Promise<Unlisten>;
  window: {
    minimize(): Promise<void>;
    hide(): Promise<void>;
    close(): Promise<void>;
    startDragging(): Promise<void>;
    // The reminder window's only.
    setShape(rects: ShapeRect[]): Promise<void>;
  };
  autostart: {
    isEnabled(): Promise<boolean>;
    enable(): Promise<void>;
    disable(): Promise<void>;
  };
}

declare global {
  interface Window {
    __SHELL__?: Shell;
  }
}

export const dragRegionAttribute = "data-shell-drag-region";

export function inShell(): boolean {
  return typeof window !== "undefined" && window.__SHELL__ !== undefined;
}

function shell(): Shell {
  const bridge = window.__SHELL__;
  if (!bridge) throw "the native bridge is missing";
  return bridge;
}

// A missing bridge behaves like a failing call, never like a thrown error.
function call<T>(run: (bridge: Shell) => Promise<T>): Promise<T> {
  try {
    return run(shell());
  } catch (error) {
    return Promise.reject(error);
  }
}

export type ReminderKind = "remind" | "logged" | null;

const command = <T>(name: string, args: Record<string, unknown> = {}) =>
  call((bridge) => bridge.invoke<T>(name, args));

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
