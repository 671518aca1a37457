import { AnimatePresence, motion, useReducedMotion, useSpring } from "motion/react";
import { useEffect, useRef, useState } from "react";
import { usePageVisible } from "../lib/usePageVisible";
import { ClipAndGradient, useSvgInstanceId } from "./svgDefs";
import { clampLevel, glassHeight, glassWidth, waterSurfaceY, waveAmplitude, wavePath } from "./wave";
import "./glass.css";

const outerPath = "M12,10 L24,152 Q25,162 35,162 L105,162 Q115,162 116,152 L128,10 Z";
const innerPath = "M17,14 L28.5,150 Q29.5,157 37,157 L103,157 Q110.5,157 111.5,150 L123,14 Z";
const ink = "#131316";

const levelSpring = { stiffness: 55, damping: 13 };
const mouthSpring = { type: "spring", stiffness: 300, damping: 18 } as const;
const bubbleEase = [0.22, 1, 0.36, 1] as const;

const sloshEnergy = 7;
const energyDecayPerFrame = 0.975;
const bubblesPerSlosh = 5;
const bubbleLifeMs = 1600;
const blinkPauseMs = 2600;
const blinkJitterMs = 3200;
const blinkLengthMs = 140;

interface Bubble {
  key: number;
  // Position in the list when the bubble came; its size, height and delay stay fixed from then on.
  index: number;
}

export interface WaterGlassProps {
  level: number;
  size?: number;
  slosh?: number;
  happy?: boolean;
  /** The installer's metallic glass: its own body and face colour, still water with reduced motion. */
  variant?: "app" | "installer";
}

// Below this level the installer's face is drawn white, to stay visible on the dark body.
const lowWaterLevel = 0.38;

export function WaterGlass({ level, size = 140, slosh = 0, happy = false, variant = "app" }: WaterGlassProps) {
  const installer = variant === "installer";
  const still = useReducedMotion() === true && installer;
  const id = useSvgInstanceId();
  const clipId = `in-${id}`;
  const gradientId = `w-${id}`;

  const target = clampLevel(level);
  const water = useSpring(target, levelSpring);
  useEffect(() => {
    water.set(target);
  }, [water, target]);

  const backWave = useRef<SVGPathElement>(null);
  const frontWave = useRef<SVGPathElement>(null);
  const energy = useRef(0);

  // The waves are written straight into the two paths on every frame, so they cost no render.
  useEffect(() => {
    if (still) return;
    const t0 = installer ? 0 : performance.now();
    let frame = 0;
    const draw = (now: number) => {
      const t = (now - t0) / 1000;
      energy.current *= energyDecayPerFrame;
      const l = water.get();
      const y = waterSurfaceY(l);
      const a = waveAmplitude(l, energy.current);
      backWave.current?.setAttribute("d", wavePath(y - 1.5, a * 0.9, t * 2.1 + 1.8, 0.055));
      frontWave.current?.setAttribute("d", wavePath(y, a, t * 2.8, 0.045));
      frame = requestAnimationFrame(draw);
    };
    frame = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(frame);
  }, [water, still, installer]);

  const bubbles = useBubbles(still ? 0 : slosh, energy, installer);
  const blinking = useBlinking(!still);

  const firstWave = wavePath(waterSurfaceY(target), 0, 0, 0.045);
  const stillY = waterSurfaceY(target);
  const backD = still ? wavePath(stillY - 1, 1, 1, 0.055) : firstWave;
  const frontD = still ? wavePath(stillY, 1, 0, 0.045) : firstWave;
  const face = installer && target < lowWaterLevel ? "#fff" : ink;

  return (
    <svg
      className="water-glass"
      width={size}
      height={(size * glassHeight) / glassWidth}
      viewBox={`0 0 ${glassWidth} ${glassHeight}`}
      aria-hidden="true"
    >
      <ClipAndGradient clipId={clipId} clipPath={innerPath} gradientId={gradientId} top="#5AA2FF" bottom="#2F7BF2" />
      {installer ? <MetalBody id={id} /> : <path d={outerPath} fill="#fff" />}
      <g clipPath={`url(#${clipId})`}>
        <path ref={backWave} className="wave-back" d={backD} fill="#B9E2FF" />
        <path ref={frontWave} className="wave-front" d={frontD} fill={`url(#${gradientId})`} />
        <AnimatePresence>
          {bubbles.map(({ key, index }) => (
            <motion.circle
              key={key}
              className="bubble"
              r={2 + (index % 3)}
              cx={40 + ((key * 37) % 60)}
              fill="#fff"
              initial={{ cy: 153, opacity: 0.9 }}
              animate={{ cy: 44 + (index % 4) * 10, opacity: 0 }}
              exit={{ opacity: 0 }}
              transition={{ duration: 1.1 + (index % 3) * 0.2, ease: bubbleEase, delay: index * 0.08 }}
            />
          ))}
        </AnimatePresence>
      </g>
      <g stroke="#fff" strokeOpacity={0.85} strokeWidth={5} strokeLinecap="round">
        <path d="M26,26 L34,128" />
        <path d="M33,22 L35,40" />
      </g>
      <g transform="translate(0,6)">
        {happy ? (
          <g stroke={face} strokeWidth={3.4} strokeLinecap="round" fill="none">
            <path d="M48,96 Q54,88 60,96" />
            <path d="M80,96 Q86,88 92,96" />
          </g>
        ) : (
          <g fill={face}>
            {[54, 86].map((cx) => (
              <motion.ellipse
                key={cx}
                cx={cx}
                cy={94}
                rx={4.2}
                initial={false}
                animate={{ ry: blinking ? 0.6 : 5.2 }}
                transition={{ duration: 0.08 }}
              />
            ))}
          </g>
        )}
        <g fill="#FF5C9D" fillOpacity={0.35}>
          <ellipse cx={44} cy={106} rx={6} ry={3.4} />
          <ellipse cx={96} cy={106} rx={6} ry={3.4} />
        </g>
        <motion.path
          className="mouth"
          stroke={face}
          strokeWidth={3.2}
          strokeLinecap="round"
          fill="none"
          initial={false}
          animate={{ d: happy ? "M61,104 Q70,115 79,104" : "M64,106 Q70,110 76,106" }}
          transition={mouthSpring}
        />
      </g>
      <path d={outerPath} fill="none" stroke={face} strokeWidth={3.4} strokeLinejoin="round" />
    </svg>
  );
}

const metalStops = [
  [0, "#f4fbff"],
  [0.13, "#9aadbf"],
  [0.36, "#526378"],
  [0.69, "#344457"],
  [0.88, "#8193a6"],
  [1, "#f4fbff"],
] as const;

// The installer's glass body and rim, drawn where the white body would be.
function MetalBody({ id }: { id: string }) {
  const bodyId = `body-${id}`;
  return (
    <>
      <defs>
        <linearGradient id={bodyId} x1="0" y1="0" x2="1" y2="0">
          {metalStops.map(([offset, colour]) => (
            <stop key={offset} offset={offset} stopColor={colour} />
          ))}
        </linearGradient>
      </defs>
      <path d={outerPath} fill={`url(#${bodyId})`} stroke="#e9f4ff" strokeWidth={2.6} />
      <ellipse cx={70} cy={10} rx={58} ry={4} fill="#556476" stroke="#f0f9ff" strokeWidth={3} />
    </>
  );
}

// Each new non-zero `slosh` (also the one the glass mounts with) swells the waves and lets a
// batch of bubbles rise; a batch leaves again after its life. With `replace`, a batch takes the
// place of the one before and only the newest removal is pending.
function useBubbles(slosh: number, energy: { current: number }, replace: boolean) {
  const [bubbles, setBubbles] = useState<Bubble[]>([]);
  const lastKey = useRef(-Infinity);
  const removals = useRef(new Set<ReturnType<typeof setTimeout>>());

  useEffect(() => {
    if (slosh === 0) return;
    energy.current = sloshEnergy;
    // Keys must stay unique even for two sloshes within the same few milliseconds.
    const base = Math.max(Date.now(), lastKey.current + 1);
    lastKey.current = base + bubblesPerSlosh - 1;
    const keys = Array.from({ length: bubblesPerSlosh }, (_, i) => base + i);
    if (replace) {
      for (const pending of removals.current) clearTimeout(pending);
      removals.current.clear();
      setBubbles(keys.map((key, index) => ({ key, index })));
    } else {
      setBubbles((shown) => [...shown, ...keys.map((key, i) => ({ key, index: shown.length + i }))]);
    }
    const removal = setTimeout(() => {
      removals.current.delete(removal);
      setBubbles((shown) => shown.filter((bubble) => !keys.includes(bubble.key)));
    }, bubbleLifeMs);
    removals.current.add(removal);
  }, [slosh, energy, replace]);

  useEffect(() => {
    const pending = removals.current;
    return () => {
      for (const removal of pending) clearTimeout(removal);
      pending.clear();
      setBubbles([]);
    };
  }, []);

  return bubbles;
}

// Blinks are only worth their timers while someone can see them.
function useBlinking(enabled: boolean): boolean {
  const [blinking, setBlinking] = useState(false);
  const visible = usePageVisible() && enabled;
  useEffect(() => {
    if (!visible) {
      setBlinking(false);
      return;
    }
    let timer: ReturnType<typeof setTimeout>;
    let reopen: ReturnType<typeof setTimeout> | undefined;
    const wait = () => {
      timer = setTimeout(() => {
        setBlinking(true);
        reopen = setTimeout(() => setBlinking(false), blinkLengthMs);
        wait();
      }, blinkPauseMs + Math.random() * blinkJitterMs);
    };
    wait();
    return () => {
      clearTimeout(timer);
      clearTimeout(reopen);
    };
  }, [visible]);
  return blinking;
}
