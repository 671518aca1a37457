import { AnimatePresence, motion, useSpring } from "motion/react";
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
}

export function WaterGlass({ level, size = 140, slosh = 0, happy = false }: WaterGlassProps) {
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
    const t0 = performance.now();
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
  }, [water]);

  const bubbles = useBubbles(slosh, energy);
  const blinking = useBlinking();

  const firstWave = wavePath(waterSurfaceY(target), 0, 0, 0.045);

  return (
    <svg
      className="water-glass"
      width={size}
      height={(size * glassHeight) / glassWidth}
      viewBox={`0 0 ${glassWidth} ${glassHeight}`}
      aria-hidden="true"
    >
      <ClipAndGradient clipId={clipId} clipPath={innerPath} gradientId={gradientId} top="#5AA2FF" bottom="#2F7BF2" />
      <path d={outerPath} fill="#fff" />
      <g clipPath={`url(#${clipId})`}>
        <path ref={backWave} className="wave-back" d={firstWave} fill="#B9E2FF" />
        <path ref={frontWave} className="wave-front" d={firstWave} fill={`url(#${gradientId})`} />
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
          <g stroke={ink} strokeWidth={3.4} strokeLinecap="round" fill="none">
            <path d="M48,96 Q54,88 60,96" />
            <path d="M80,96 Q86,88 92,96" />
          </g>
        ) : (
          <g fill={ink}>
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
          stroke={ink}
          strokeWidth={3.2}
          strokeLinecap="round"
          fill="none"
          initial={false}
          animate={{ d: happy ? "M61,104 Q70,115 79,104" : "M64,106 Q70,110 76,106" }}
          transition={mouthSpring}
        />
      </g>
      <path d={outerPath} fill="none" stroke={ink} strokeWidth={3.4} strokeLinejoin="round" />
    </svg>
  );
}

// Each new non-zero `slosh` (also the one the glass mounts with) swells the waves and lets a
// batch of bubbles rise; a batch leaves again after its life.
function useBubbles(slosh: number, energy: { current: number }) {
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
    setBubbles((shown) => [...shown, ...keys.map((key, i) => ({ key, index: shown.length + i }))]);
    const removal = setTimeout(() => {
      removals.current.delete(removal);
      setBubbles((shown) => shown.filter((bubble) => !keys.includes(bubble.key)));
    }, bubbleLifeMs);
    removals.current.add(removal);
  }, [slosh, energy]);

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
function useBlinking(): boolean {
  const [blinking, setBlinking] = useState(false);
  const visible = usePageVisible();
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
