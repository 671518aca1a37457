import { act, cleanup, render } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { InstallerGlass } from "./parts";

beforeEach(() => {
  vi.useFakeTimers();
  MotionGlobalConfig.skipAnimations = true;
});
afterEach(() => {
  cleanup();
  MotionGlobalConfig.skipAnimations = false;
  vi.useRealTimers();
});

const bubbles = (container: HTMLElement) => container.querySelectorAll("circle.bubble").length;
const pass = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

describe("the installer's glass", () => {
  test.each([
    [0, "#fff"],
    [0.37, "#fff"],
    [0.38, "#131316"],
    [1, "#131316"],
  ])("at level %s its face and outline are %s", (level, colour) => {
    const { container } = render(<InstallerGlass level={level} />);
    const paths = container.querySelectorAll("svg > path");
    expect(paths[paths.length - 1].getAttribute("stroke")).toBe(colour);
    expect(container.querySelector(".mouth")!.getAttribute("stroke")).toBe(colour);
    for (const eye of container.querySelectorAll("ellipse[cy='94']")) expect(eye.parentElement!.getAttribute("fill")).toBe(colour);
  });

  test("its body is the metallic gradient of its own instance, with the rim before the water", () => {
    const { container } = render(<InstallerGlass level={0.5} />);
    const body = container.querySelector("linearGradient[id^=body-]")!;
    expect([...body.querySelectorAll("stop")].map((s) => s.getAttribute("stop-color"))).toEqual([
      "#f4fbff", "#9aadbf", "#526378", "#344457", "#8193a6", "#f4fbff",
    ]);
    expect(container.querySelector(`path[fill="url(#${body.id})"]`)!.getAttribute("stroke")).toBe("#e9f4ff");
    const rim = container.querySelector("ellipse[rx='58']")!;
    expect(rim.compareDocumentPosition(container.querySelector(".wave-back")!) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  test("a second slosh replaces the bubbles, and its own leave 1.6 s after it", async () => {
    const { container, rerender } = render(<InstallerGlass level={0.5} slosh={1} />);
    await pass(800);
    rerender(<InstallerGlass level={0.5} slosh={2} />);
    // The earlier batch fades out at once.
    await pass(50);
    expect(bubbles(container)).toBe(5);
    await pass(800);
    expect(bubbles(container)).toBe(5);
    await pass(800);
    expect(bubbles(container)).toBe(0);
  });

  test("going away cancels the pending removal", async () => {
    const { unmount } = render(<InstallerGlass level={0.5} slosh={1} />);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
