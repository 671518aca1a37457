import { act, cleanup, render } from "@testing-library/react";
import { MotionGlobalConfig } from "motion/react";
import { afterEach, beforeEach, describe, expect, test, vi } from "vitest";
import { WaterGlass } from "./WaterGlass";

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

describe("water glass slosh", () => {
  test.each([
    [3, 5],
    [0, 0],
  ])("mounted with slosh %s it shows %s bubbles at once", (slosh, shown) => {
    const { container } = render(<WaterGlass level={0.5} slosh={slosh} />);
    expect(bubbles(container)).toBe(shown);
  });

  test("two sloshes within 1.6 s show both batches, and each leaves 1.6 s after it came", async () => {
    const { container, rerender } = render(<WaterGlass level={0.5} slosh={1} />);
    await pass(800);
    rerender(<WaterGlass level={0.5} slosh={2} />);
    expect(bubbles(container)).toBe(10);
    await pass(850);
    expect(bubbles(container)).toBe(5);
    await pass(800);
    expect(bubbles(container)).toBe(0);
  });

  test("every bubble has its own key, even for sloshes in the same millisecond", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { container, rerender } = render(<WaterGlass level={0.5} slosh={1} />);
    rerender(<WaterGlass level={0.5} slosh={2} />);
    expect(bubbles(container)).toBe(10);
    expect(errors).not.toHaveBeenCalled();
    errors.mockRestore();
  });
});

describe("water glass drawing", () => {
  test("two glasses on one page never share their clip path or gradient", () => {
    const { container } = render(
      <>
        <WaterGlass level={0.2} />
        <WaterGlass level={0.8} />
      </>,
    );
    const ids = [...container.querySelectorAll("clipPath, linearGradient")].map((node) => node.id);
    expect(new Set(ids).size).toBe(4);
    for (const id of ids) expect(id).toMatch(/^(in|w)-[A-Za-z0-9_-]+$/);
  });
});

describe("the installer's variant", () => {
  test.each([
    [0, "#fff"],
    [0.37, "#fff"],
    [0.38, "#131316"],
    [1, "#131316"],
  ])("at level %s its face and outline are %s", (level, colour) => {
    const { container } = render(<WaterGlass variant="installer" level={level} />);
    const paths = container.querySelectorAll("svg > path");
    expect(paths[paths.length - 1].getAttribute("stroke")).toBe(colour);
    expect(container.querySelector(".mouth")!.getAttribute("stroke")).toBe(colour);
    for (const eye of container.querySelectorAll("ellipse[cy='94']")) expect(eye.parentElement!.getAttribute("fill")).toBe(colour);
  });

  test("its body is the metallic gradient of its own instance, with the rim before the water", () => {
    const { container } = render(<WaterGlass variant="installer" level={0.5} />);
    const body = container.querySelector("linearGradient[id^=body-]")!;
    expect([...body.querySelectorAll("stop")].map((s) => s.getAttribute("stop-color"))).toEqual([
      "#f4fbff", "#9aadbf", "#526378", "#344457", "#8193a6", "#f4fbff",
    ]);
    expect(container.querySelector(`path[fill="url(#${body.id})"]`)!.getAttribute("stroke")).toBe("#e9f4ff");
    const rim = container.querySelector("ellipse[rx='58']")!;
    expect(rim.compareDocumentPosition(container.querySelector(".wave-back")!) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
  });

  test("a second slosh replaces the bubbles, and its own leave 1.6 s after it", async () => {
    const { container, rerender } = render(<WaterGlass variant="installer" level={0.5} slosh={1} />);
    await pass(800);
    rerender(<WaterGlass variant="installer" level={0.5} slosh={2} />);
    // The earlier batch fades out at once.
    await pass(50);
    expect(bubbles(container)).toBe(5);
    await pass(800);
    expect(bubbles(container)).toBe(5);
    await pass(800);
    expect(bubbles(container)).toBe(0);
  });

  test("going away cancels the pending removal", async () => {
    const { unmount } = render(<WaterGlass variant="installer" level={0.5} slosh={1} />);
    unmount();
    expect(vi.getTimerCount()).toBe(0);
  });
});
