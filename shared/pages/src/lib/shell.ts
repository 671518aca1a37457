// The one module that talks to the native side through window.__SHELL__; each page wraps it
// in its own commands.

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
export function call<T>(run: (bridge: Shell) => Promise<T>): Promise<T> {
  try {
    return run(shell());
  } catch (error) {
    return Promise.reject(error);
  }
}

export const command = <T>(name: string, args: Record<string, unknown> = {}) =>
  call((bridge) => bridge.invoke<T>(name, args));
