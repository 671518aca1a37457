import { motion } from "motion/react";

interface SwitchProps {
  on: boolean;
  onChange: (on: boolean) => void;
}

export function Switch({ on, onChange }: SwitchProps) {
  return (
    <button type="button" className="switch" role="switch" aria-checked={on} data-on={on} onClick={() => onChange(!on)}>
      <motion.span layout className="switch-knob" transition={{ type: "spring", stiffness: 500, damping: 32 }} />
    </button>
  );
}
