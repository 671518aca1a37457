import { AnimatePresence, motion } from "motion/react";
import { useEffect, useMemo, useRef, useState } from "react";
import { DropIcon } from "../glass/DropIcon";
import { WaterGlass } from "@shared/glass/WaterGlass";
import { nativeApi, onAppEvent } from "../lib/bridge";
import { dropRow } from "../lib/dropRow";
import { dictionaryFor, type Dictionary } from "@shared/lib/i18n";
import { progress } from "../lib/progress";
import { sleep } from "../lib/timing";
import { playTone } from "../lib/tone";
import { useSnapshot } from "../lib/useSnapshot";
import { createIslandSequences, islandAutoHideMs, type IslandPhase } from "./islandSequences";
import { useIslandShape } from "./windowShape";
import "./island.css";

const islandShapes: Record<IslandPhase, { width: number; height: number; radius: number }> = {
  hidden: { width: 150, height: 30, radius: 15 },
  pill: { width: 168, height: 34, radius: 17 },
  open: { width: 356, height: 148, radius: 30 },
  done: { width: 356, height: 148, radius: 30 },
};

const islandSpring = { type: "spring", stiffness: 420, damping: 34, mass: 0.9 } as const;

// Above the window's top edge, so a hidden island shows nothing.
const hiddenLift = 60;

export function ReminderIsland() {
  const snapshot = useSnapshot();
  const [phase, setPhase] = useState<IslandPhase>("hidden");
  const [openCount, setOpenCount] = useState(0);
  const [slosh, setSlosh] = useState(0);
  const [hovered, setHovered] = useState(false);
  const [pillFilled, setPillFilled] = useState(false);

  // Read when a tone is due, not when the sequence started.
  const soundOn = useRef(true);
  useEffect(() => {
    soundOn.current = snapshot?.settings.sound ?? true;
  }, [snapshot]);

  const sequences = useMemo(
    () =>
      createIslandSequences({
        setPhase,
        raiseOpenCount: () => setOpenCount((n) => n + 1),
        raiseSlosh: () => setSlosh((n) => n + 1),
        setPillFilled,
        tone: (kind) => {
          if (soundOn.current) playTone(kind);
        },
        drink: nativeApi.drink,
        snooze: nativeApi.snooze,
        hideReminder: nativeApi.hideReminder,
        sleep,
      }),
    [],
  );

  useEffect(() => {
    let mounted = true;
    const stopRemind = onAppEvent("remind", () => void sequences.showIsland());
    const stopLogged = onAppEvent("logged", () => void sequences.showLogged());
    // An event sent before this page listened is still pending on the native side.
    nativeApi.reminderPending().then(
      (kind) => {
        if (!mounted) return;
        if (kind === "remind") void sequences.showIsland();
        else if (kind === "logged") void sequences.showLogged();
      },
      () => {},
    );
    return () => {
      mounted = false;
      stopRemind();
      stopLogged();
    };
  }, [sequences]);

  // Out of sight the island cannot be under the pointer, and a hidden window gets no leave event.
  useEffect(() => {
    if (phase === "hidden") setHovered(false);
  }, [phase]);

  useEffect(() => {
    if (phase !== "open" || hovered) return;
    const timer = setTimeout(() => void sequences.snoozeIsland(), islandAutoHideMs);
    return () => clearTimeout(timer);
  }, [phase, hovered, openCount, sequences]);

  const goal = snapshot?.settings.goal ?? 8;
  const today = snapshot?.today ?? 0;
  const dictionary = dictionaryFor(snapshot?.settings.language);
  const shape = islandShapes[phase];
  const panel = phase === "open" || phase === "done";
  const lift = phase === "hidden" ? -(shape.height + hiddenLift) : 0;
  const reshapeWindow = useIslandShape({ width: shape.width, height: shape.height, y: lift, radius: shape.radius });

  return (
    <div className="island-stage">
      <motion.div
        className="island"
        data-phase={phase}
        initial={false}
        animate={{
          width: shape.width,
          height: shape.height,
          borderBottomLeftRadius: shape.radius,
          borderBottomRightRadius: shape.radius,
          y: lift,
        }}
        transition={islandSpring}
        onUpdate={reshapeWindow}
        onHoverStart={() => setHovered(true)}
        onHoverEnd={() => setHovered(false)}
      >
        <span className="ear ear-l" />
        <span className="ear ear-r" />
        <AnimatePresence initial={false} mode="popLayout">
          {panel ? (
            <motion.div
              key="open"
              className="island-open"
              initial={{ opacity: 0, scale: 0.92, filter: "blur(6px)" }}
              animate={{ opacity: 1, scale: 1, filter: "blur(0px)", transition: { delay: 0.08, duration: 0.3 } }}
              exit={{ opacity: 0, scale: 0.94, filter: "blur(6px)", transition: { duration: 0.16 } }}
            >
              <IslandPanel
                done={phase === "done"}
                today={today}
                goal={goal}
                slosh={slosh}
                dictionary={dictionary}
                onLater={() => void sequences.snoozeIsland()}
                onDrink={() => void sequences.drinkFromIsland()}
              />
            </motion.div>
          ) : (
            <motion.div
              key="pill"
              className="island-pill"
              initial={{ opacity: 0, filter: "blur(4px)" }}
              animate={{ opacity: 1, filter: "blur(0px)", transition: { delay: 0.1 } }}
              exit={{ opacity: 0, filter: "blur(4px)", transition: { duration: 0.12 } }}
            >
              <DropIcon filled={pillFilled} size={15} delay={0.15} />
              <span className="island-count">
                {today}/{goal}
              </span>
            </motion.div>
          )}
        </AnimatePresence>
      </motion.div>
    </div>
  );
}

interface IslandPanelProps {
  done: boolean;
  today: number;
  goal: number;
  slosh: number;
  dictionary: Dictionary;
  onLater(): void;
  onDrink(): void;
}

const lineMotion = {
  initial: { opacity: 0, y: 6 },
  animate: { opacity: 1, y: 0 },
  exit: { opacity: 0, y: -6 },
  transition: { duration: 0.18 },
};

function IslandPanel({ done, today, goal, slosh, dictionary, onLater, onDrink }: IslandPanelProps) {
  const row = dropRow(goal);
  return (
    <>
      <div className="island-top">
        <div className="island-glass">
          <WaterGlass level={progress(today, goal)} size={40} slosh={slosh} happy={done} />
        </div>
        <div className="island-text" lang={dictionary.code} dir={dictionary.code === "ar" ? "rtl" : "ltr"}>
          <AnimatePresence initial={false} mode="wait">
            <motion.div key={done ? "done" : "open"} {...lineMotion}>
              <div className="island-title">{done ? dictionary.nice : dictionary.break}</div>
              <div className="island-sub">
                {today}/{goal} · {dictionary.today}
              </div>
            </motion.div>
          </AnimatePresence>
        </div>
        {!done && (
          <div className="island-actions">
            <button type="button" className="i-later" onClick={onLater}>
              {dictionary.later}
            </button>
            <button type="button" className="i-drink" onClick={onDrink}>
              {dictionary.drink}
            </button>
          </div>
        )}
      </div>
      <div className="drops" aria-label={`${today}/${goal} ${dictionary.glasses}`}>
        {Array.from({ length: row.drops }, (_, i) => (
          <DropIcon
            key={i}
            filled={i < today}
            current={!done && i === today}
            delay={done && i === today - 1 ? 0.05 : 0}
            size={22}
          />
        ))}
        {row.more > 0 && <span className="island-sub drops-more">+{row.more}</span>}
      </div>
    </>
  );
}
