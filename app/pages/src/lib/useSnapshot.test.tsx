import { act, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, expect, test, vi } from "vitest";
import type { Shell } from "./bridge";
import type { Snapshot } from "./snapshot";
import { useSnapshot } from "./useSnapshot";

const snapshot = (today: number) => ({ today }) as unknown as Snapshot;

// A bridge whose get_snapshot fails `failures` times, and that records when it was asked.
function shellFailing(failures: number) {
  const attempts: number[] = [];
  const handlers = new Map<string, (payload: unknown) => void>();
  const start = Date.now();
  let stopped = 0;
  window.__SHELL__ = {
    invoke: () => {
      attempts.push(Date.now() - start);
      return attempts.length > failures ? Promise.resolve(snapshot(5)) : Promise.reject("not ready");
    },
    listen: (event: string, handler: (payload: unknown) => void) => {
      handlers.set(event, handler);
      return Promise.resolve(() => {
        stopped += 1;
        handlers.delete(event);
      });
    },
  } as unknown as Shell;
  return { attempts, emit: (event: string, payload: unknown) => handlers.get(event)?.(payload), stopped: () => stopped };
}

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
  delete window.__SHELL__;
});

test("a failing fetch is retried at 0, 100, 300, 700 and 1500 ms", async () => {
  const shell = shellFailing(4);
  const { result } = renderHook(() => useSnapshot());
  await act(() => vi.advanceTimersByTimeAsync(5000));
  expect(shell.attempts).toEqual([0, 100, 300, 700, 1500]);
  expect(result.current?.today).toBe(5);
});

test("the waits double up to 2 s and stay there", async () => {
  const shell = shellFailing(Infinity);
  renderHook(() => useSnapshot());
  await act(() => vi.advanceTimersByTimeAsync(9100));
  const waits = shell.attempts.slice(1).map((at, i) => at - shell.attempts[i]);
  expect(waits).toEqual([100, 200, 400, 800, 1600, 2000, 2000, 2000]);
});

test("a state event before the first answer is shown at once, and replaces what is held", async () => {
  const shell = shellFailing(Infinity);
  const { result } = renderHook(() => useSnapshot());
  await act(() => vi.advanceTimersByTimeAsync(0));
  expect(result.current).toBeNull();
  act(() => shell.emit("hydrel://state", snapshot(2)));
  expect(result.current?.today).toBe(2);
  act(() => shell.emit("hydrel://state", snapshot(3)));
  expect(result.current?.today).toBe(3);
});

test("after unmount no retry runs and the state subscription is stopped", async () => {
  const shell = shellFailing(Infinity);
  const { unmount } = renderHook(() => useSnapshot());
  await act(() => vi.advanceTimersByTimeAsync(150));
  unmount();
  const asked = shell.attempts.length;
  await vi.advanceTimersByTimeAsync(10_000);
  expect(shell.attempts.length).toBe(asked);
  expect(shell.stopped()).toBe(1);
});
