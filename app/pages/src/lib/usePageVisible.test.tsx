import { act, cleanup, render, renderHook } from "@testing-library/react";
import { Profiler } from "react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { WaterGlass } from "@shared/glass/WaterGlass";
import { useNow } from "./useNow";

let state: DocumentVisibilityState = "visible";

function setVisibility(next: DocumentVisibilityState) {
  state = next;
  act(() => {
    document.dispatchEvent(new Event("visibilitychange"));
  });
}

beforeEach(() => {
  vi.useFakeTimers();
  state = "visible";
  vi.spyOn(document, "visibilityState", "get").mockImplementation(() => state);
  MotionGlobalConfig.skipAnimations = true;
});
afterEach(() => {
  cleanup();
  MotionGlobalConfig.skipAnimations = false;
  vi.restoreAllMocks();
  vi.useRealTimers();
});

const pass = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe("useNow while the page is hidden", () => {
  test("stops refreshing, refreshes at once when seen again, then at its interval", async () => {
    const start = Date.now();
    const { result } = renderHook(() => useNow(15_000));
    await pass(15_000);
    expect(result.current).toBe(start + 15_000);

    setVisibility("hidden");
    await pass(60_000);
    expect(result.current).toBe(start + 15_000);
    expect(vi.getTimerCount()).toBe(0);

    setVisibility("visible");
    expect(result.current).toBe(start + 75_000);
    await pass(15_000);
    expect(result.current).toBe(start + 90_000);
  });

  test("a page that starts hidden refreshes once it is seen", async () => {
    state = "hidden";
    const start = Date.now();
    const { result } = renderHook(() => useNow());
    await pass(30_000);
    expect(result.current).toBe(start);
    setVisibility("visible");
    expect(result.current).toBe(start + 30_000);
  });
});

describe("the glass while the page is hidden", () => {
  test("it does not render, and closes and opens its eyes within one wait once seen", async () => {
    vi.spyOn(Math, "random").mockReturnValue(0.5); // each wait 4.2 s
    let commits = 0;
    render(
      <Profiler id="glass" onRender={() => (commits += 1)}>
        <WaterGlass level={0.5} />
      </Profiler>,
    );
    setVisibility("hidden");
    await pass(100);
    commits = 0;
    await pass(60_000);
    expect(commits).toBe(0);

    setVisibility("visible");
    commits = 0;
    // In steps: one act commits its updates together.
    for (let ms = 0; ms < 6_000; ms += 100) await pass(100);
    expect(commits).toBeGreaterThanOrEqual(2);
  });
});
