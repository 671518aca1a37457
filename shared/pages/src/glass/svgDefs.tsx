import { useId } from "react";

// An id usable inside url(#…) references: React's ids carry characters that do not belong there.
export function useSvgInstanceId(): string {
  return useId().replace(/[^A-Za-z0-9_-]/g, "");
}

interface ClipAndGradientProps {
  clipId: string;
  clipPath: string;
  gradientId: string;
  top: string;
  bottom: string;
}

// A clip path of one shape and a vertical gradient from `top` to `bottom`.
export function ClipAndGradient({ clipId, clipPath, gradientId, top, bottom }: ClipAndGradientProps) {
  return (
    <defs>
      <clipPath id={clipId}>
        <path d={clipPath} />
      </clipPath>
      <linearGradient id={gradientId} x1="0" y1="0" x2="0" y2="1">
        <stop offset="0" stopColor={top} />
        <stop offset="1" stopColor={bottom} />
      </linearGradient>
    </defs>
  );
}
