import { motion } from "motion/react";
import { dropPath } from "@shared/glass/drop";
import { ClipAndGradient, useSvgInstanceId } from "@shared/glass/svgDefs";
import "./drop.css";

const emptyColours = { dark: "#26262b", light: "#e9e9e5" } as const;

export interface DropIconProps {
  filled: boolean;
  size?: number;
  /** Seconds before the fill animates. */
  delay?: number;
  /** Stands for the next glass: bobs and is outlined while not filled. */
  current?: boolean;
  tone?: keyof typeof emptyColours;
}

export function DropIcon({ filled, size = 18, delay = 0, current = false, tone = "dark" }: DropIconProps) {
  const id = useSvgInstanceId();
  const clipId = `d-${id}`;
  const gradientId = `g-${id}`;
  const waiting = current && !filled;

  return (
    <motion.svg
      className="drop-icon"
      width={size}
      height={size * 1.08}
      viewBox="0 0 24 26"
      aria-hidden="true"
      animate={waiting ? { y: [0, -2, 0] } : { y: 0 }}
      transition={
        waiting ? { duration: 1.4, ease: "easeInOut", repeat: Infinity } : { duration: 0.2 }
      }
    >
      <ClipAndGradient clipId={clipId} clipPath={dropPath} gradientId={gradientId} top="#8FD0FF" bottom="#2F7BF2" />
      <path d={dropPath} fill={emptyColours[tone]} />
      <g clipPath={`url(#${clipId})`}>
        <motion.rect
          x={0}
          width={24}
          height={26}
          fill={`url(#${gradientId})`}
          initial={false}
          animate={{ attrY: filled ? 0 : 26 }}
          transition={{ type: "spring", stiffness: 120, damping: 16, delay }}
        />
        <motion.ellipse
          cx={9}
          cy={15}
          rx={2}
          ry={3.2}
          fill="#fff"
          initial={false}
          animate={{ opacity: filled ? 0.55 : 0 }}
          transition={{ delay: delay + 0.15 }}
        />
      </g>
      {waiting && <path d={dropPath} fill="none" stroke="#5AA2FF" strokeOpacity={0.7} strokeWidth={1.4} />}
    </motion.svg>
  );
}
