import { afterEach, describe, expect, test, vi } from "vitest";
import { nativeApi, onAppEvent, type Shell } from "./bridge";

// A bridge whose subscriptions resolve only when the test says so.
function deferredShell() {
  const pending: Array<() => void> = [];
  const listeners = new Set<string>();
  const invoke = vi.fn((_command: string, _args?: Record<string, unknown>) => Promise.resolve(null));
  const shell = {
    invoke,
    listen: (event: string) =>
      new Promise((resolve) => {
        pending.push(() => {
          listeners.add(event);
          resolve(() => listeners.delete(event));
        });
      }),
  } as unknown as Shell;
  window.__SHELL__ = shell;
  return { invoke, listeners, resolveAll: () => pending.splice(0).forEach((run) => run()) };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  delete window.__SHELL__;
});

describe("onAppEvent", () => {
  test("unsubscribing before the subscription resolves leaves no listener behind", async () => {
    const shell = deferredShell();
    const unsubscribe = onAppEvent("state", () => {});
    unsubscribe();
    shell.resolveAll();
    await settle();
    expect(shell.listeners.size).toBe(0);
  });

  test("unsubscribing after the subscription resolved stops it", async () => {
    const shell = deferredShell();
    const unsubscribe = onAppEvent("remind", () => {});
    shell.resolveAll();
    await settle();
    expect([...shell.listeners]).toEqual(["hydrel://remind"]);
    unsubscribe();
    expect(shell.listeners.size).toBe(0);
  });

  test("a failed or impossible subscription is ignored", async () => {
    window.__SHELL__ = { listen: () => Promise.reject("refused") } as unknown as Shell;
    expect(() => onAppEvent("state", () => {})()).not.toThrow();
    delete window.__SHELL__;
    expect(() => onAppEvent("state", () => {})()).not.toThrow();
    await settle();
  });
});

describe("nativeApi", () => {
  test("passes a method's argument as the one member of the argument object", async () => {
    const shell = deferredShell();
    await nativeApi.snooze(10);
    await nativeApi.pause(0);
    await nativeApi.hideReminder();
    expect(shell.invoke.mock.calls).toEqual([
      ["snooze", { minutes: 10 }],
      ["pause", { minutes: 0 }],
      ["hide_reminder", {}],
    ]);
  });

  test("without a bridge a call rejects rather than throws", async () => {
    await expect(nativeApi.drink()).rejects.toBeTruthy();
  });
});
