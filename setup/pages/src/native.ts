import { call, command } from "@shared/lib/shell";

// What `initial` answers.
export interface InitialInfo {
  remove: boolean;
  folder: string;
  settings: unknown;
}

export interface Native extends InitialInfo {
  invoke: <T = unknown>(name: string, args?: Record<string, unknown>) => Promise<T>;
  close: () => Promise<void>;
}

export interface Options {
  delay: number;
  goal: number;
  language: string;
  startup: boolean;
  shortcut: boolean;
  erase: boolean;
}

export const invoke = <T = unknown>(name: string, args: Record<string, unknown> = {}) => command<T>(name, args);

export const closeWindow = () => call((bridge) => bridge.window.close());

export const startDragging = () => call((bridge) => bridge.window.startDragging());

// The stored settings members the page reads; anything but an object counts as none.
export function storedSettings(settings: unknown): { language?: unknown; intervalMin?: unknown; goal?: unknown } {
  return settings !== null && typeof settings === "object" && !Array.isArray(settings) ? settings : {};
}

export const errorText = (error: unknown): string =>
  typeof error === "string" ? error : error instanceof Error ? error.message : String(error);
