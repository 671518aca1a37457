import { cleanup, render } from "@testing-library/react";
import { afterEach, beforeAll, expect, test, vi } from "vitest";
import { wavePath } from "./wave";
import { WaterGlass } from "./WaterGlass";

// The system's reduced-motion preference, before motion first asks for it.
beforeAll(() => {
  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: query.includes("reduce"),
    media: query,
    addEventListener() {},
    removeEventListener() {},
    addListener() {},
    removeListener() {},
  }));
});
afterEach(cleanup);

test("with reduced motion the installer's water is still: two fixed waves, no frames, no bubbles, no blinks", () => {
  const frames = vi.spyOn(window, "requestAnimationFrame");
  vi.useFakeTimers();
  const { container, rerender } = render(<WaterGlass variant="installer" level={0.5} slosh={2} />);
  const y = 157 - 0.5 * 133;
  expect(container.querySelector(".wave-back")!.getAttribute("d")).toBe(wavePath(y - 1, 1, 1, 0.055));
  expect(container.querySelector(".wave-front")!.getAttribute("d")).toBe(wavePath(y, 1, 0, 0.045));
  expect(container.querySelectorAll("circle.bubble")).toHaveLength(0);
  expect(frames.mock.calls.filter(([f]) => f.name === "draw")).toHaveLength(0);
  expect(vi.getTimerCount()).toBe(0);

  rerender(<WaterGlass variant="installer" level={1.4} slosh={3} />);
  expect(container.querySelector(".wave-front")!.getAttribute("d")).toBe(wavePath(157 - 133, 1, 0, 0.045));
  vi.useRealTimers();
});
