import { motion } from "motion/react";
import { dropPath } from "@shared/glass/drop";
import { WaterGlass, type WaterGlassProps } from "@shared/glass/WaterGlass";
import s from "./installer.module.css";

export const cardSpring = { type: "spring", stiffness: 420, damping: 34, mass: 0.9 } as const;
export const stepEase = [0.23, 1, 0.32, 1] as const;

// A heading whose part after the "~" is emphasised.
export function EmphasisHeading({ text }: { text: string }) {
  const at = text.indexOf("~");
  if (at < 0) return <h1>{text}</h1>;
  return (
    <h1>
      {text.slice(0, at)}
      <em>{text.slice(at + 1)}</em>
    </h1>
  );
}

export function SwitchRow({ label, on, change }: { label: string; on: boolean; change: () => void }) {
  return (
    <button type="button" role="switch" aria-checked={on} className={s.row} onClick={change}>
      <span>{label}</span>
      <span className={s.switch}>
        <motion.span className={s.knob} initial={false} animate={{ x: on ? 18 : 0 }} transition={cardSpring} />
      </span>
    </button>
  );
}

export function StepDrop({ filled, size }: { filled: boolean; size: number }) {
  return (
    <svg className="drop" width={size} height={size * 1.08} viewBox="0 0 24 26" aria-hidden="true">
      <path d={dropPath} fill="#26262b" />
      <motion.path
        d={dropPath}
        fill="#2f8cff"
        initial={false}
        animate={{ clipPath: filled ? "inset(0% 0 0 0)" : "inset(100% 0 0 0)" }}
        transition={{ type: "spring", stiffness: 120, damping: 16 }}
      />
    </svg>
  );
}

// The word mark; its "l" carries the drop like the dot of an i.
export function Logo() {
  return (
    <span className="logo" role="img" aria-label="Hydrel">
      hydre
      <span className="logo-i">
        l
        <svg viewBox="0 0 24 26" aria-hidden="true">
          <path d={dropPath} fill="#2f8cff" />
        </svg>
      </span>
    </span>
  );
}

export const icons = {
  back: "M14.5 5 7.5 12l7 7",
  close: "M6 6l12 12M18 6 6 18",
  folder: "M2 7V5a1 1 0 0 1 1-1h6l3 3h9a1 1 0 0 1 1 1v11H2V7Z",
  forward: "M4 12h16m-7-7 7 7-7 7",
} as const;

export function StrokeIcon({ path }: { path: string }) {
  return (
    <svg
      width={18}
      height={18}
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.85}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
    >
      <path d={path} />
    </svg>
  );
}

export function InstallerGlass(props: Omit<WaterGlassProps, "variant">) {
  return <WaterGlass {...props} variant="installer" />;
}
