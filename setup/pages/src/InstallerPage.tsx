import { AnimatePresence, MotionConfig, motion, useReducedMotion } from "motion/react";
import { useEffect, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { dropPath } from "@shared/glass/drop";
import { dictionaryFor, type Dictionary } from "@shared/lib/i18n";
import { PickerMenu, type PickerItem } from "@shared/picker/PickerMenu";
import { LanguageStep } from "./LanguageStep";
import { errorText as textOf, startDragging, storedSettings, type Native, type Options } from "./native";
import { cardSpring, EmphasisHeading, icons, InstallerGlass, Logo, StepDrop, StrokeIcon, SwitchRow, stepEase } from "./parts";
import { startProgressTimer } from "./progressTimer";
import s from "./installer.module.css";
import { minuteUnit } from "./texts";

const closeTarget = -2;
const languageStep = -1;

const storedNumber = (value: unknown, fallback: number) => (typeof value === "number" ? value : fallback);

// The offered numbers with the stored one in its sorted place.
export const offered = (choices: readonly number[], current: number): number[] =>
  [...new Set([...choices, current])].sort((a, b) => a - b);

export function applyErrorText(d: Dictionary, x: string): string {
  if (x === "running") return d.exitFirst;
  if (x === "installed") return `${d.remove} → ${d.install}`;
  return `${d.failed} (${x})`;
}

// The progress step's status line; it changes at 34 and at 68 percent.
export function statusLine(d: Dictionary, remove: boolean, erase: boolean, percent: number): string {
  const i = Math.min(2, Math.floor(percent / 34));
  return remove ? [d.check, d.clean, erase ? d.clean : d.check][i] : [d.busy, d.copy, d.save][i];
}

// The primary button's text key on each step; none during progress.
function primaryLabel(remove: boolean, step: number, inProgress: boolean): keyof Dictionary | null {
  if (inProgress) return null;
  if (step === languageStep) return "next";
  if (remove) return step === 0 ? "remove" : "close";
  return (["start", "next", "install"] as const)[step] ?? "open";
}

interface Nav {
  step: number;
  direction: 1 | -1;
}

export function InstallerPage({ native }: { native: Native }) {
  const stored = storedSettings(native.settings);
  const remove = native.remove;
  const [language, setLanguage] = useState(() => dictionaryFor(typeof stored.language === "string" ? stored.language : null).code);
  const [{ step, direction }, setNav] = useState<Nav>({ step: remove ? 0 : languageStep, direction: 1 });
  const [confirmed, setConfirmed] = useState(false);
  const [startup, setStartup] = useState(true);
  const [shortcut, setShortcut] = useState(false);
  const [erase, setErase] = useState(false);
  const [interval, setIntervalMinutes] = useState(() => storedNumber(stored.intervalMin, 45));
  const [goal, setGoal] = useState(() => storedNumber(stored.goal, 8));
  const [folder, setFolder] = useState(native.folder);
  const [percent, setPercent] = useState(0);
  const [glassTaps, setGlassTaps] = useState(0);
  const [errorText, setErrorText] = useState("");
  const applyDone = useRef(false);

  const doneStep = remove ? 2 : 4;
  const progressStep = doneStep - 1;
  const inProgress = step === progressStep;
  const unit = minuteUnit(language);
  const d = dictionaryFor(language);
  const reduce = useReducedMotion() === true;

  const goToStep = (t: number) => {
    if (t === closeTarget) {
      // The native side may refuse; the page then simply stays.
      native.close().catch(() => {});
      return;
    }
    setErrorText("");
    setNav((nav) => ({ step: t, direction: t < nav.step ? -1 : 1 }));
  };

  const runPrimary = () => {
    const t = remove && step === doneStep ? closeTarget : step + 1;
    if (!remove && t === doneStep + 1) {
      native
        .invoke("launch")
        .then(() => native.close())
        .catch(() => setErrorText(d.failed));
      return;
    }
    if (t === progressStep) {
      applyDone.current = false;
      const options: Options = { delay: interval, goal, language, startup, shortcut, erase };
      native.invoke("apply", { options }).then(
        () => {
          applyDone.current = true;
        },
        (x: unknown) => {
          goToStep(remove ? 0 : 2);
          setErrorText(applyErrorText(d, textOf(x)));
        },
      );
    }
    setPercent(0);
    goToStep(t);
  };

  const browse = () => {
    native.invoke<string | null>("browse").then(
      (chosen) => {
        if (typeof chosen === "string") setFolder(chosen);
      },
      () => setErrorText(d.failed),
    );
  };

  useEffect(() => {
    if (!inProgress) return;
    return startProgressTimer({
      remove,
      applyDone: () => applyDone.current,
      stage: () => native.invoke("stage"),
      setPercent,
      done: () => setNav((nav) => ({ ...nav, step: doneStep })),
    });
  }, [inProgress, remove, native, doneStep]);

  useEffect(() => {
    if (inProgress) return;
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" && !document.querySelector("dialog[open]")) goToStep(closeTarget);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [inProgress, native]);

  // Presses on the header itself move the window; its buttons and the drop row keep theirs.
  const onHeaderPress = (event: MouseEvent<HTMLElement>) => {
    if (event.button !== 0) return;
    const target = event.target as Element;
    if (target.closest("button") || target.closest(`.${s.drops}`)) return;
    event.preventDefault();
    startDragging().catch(() => {});
  };

  const primaryDisabled = !remove && ((step === 1 && !confirmed) || (step === 2 && folder.trim() === ""));
  const primaryKey = primaryLabel(remove, step, inProgress);
  const withArrow = !remove && step >= 0 && step <= 2;
  const showSecondary = !inProgress && !(remove && step === doneStep);

  const tapGlass = () => setGlassTaps((n) => n + 1);
  const glass = (props: { level: number; happy?: boolean; slosh?: number; size?: number }, beside?: ReactNode) => (
    <motion.button
      type="button"
      className={s.glass}
      aria-label="Hydrel"
      onClick={tapGlass}
      whileHover={{ scale: 1.04 }}
      whileTap={{ scale: 0.93, rotate: 6 }}
      transition={cardSpring}
    >
      <motion.div initial={{ y: reduce ? 0 : -16, scale: 0.94 }} animate={{ y: 0, scale: 1 }} transition={cardSpring}>
        <InstallerGlass level={props.level} happy={props.happy} slosh={props.slosh ?? glassTaps} size={props.size ?? 122} />
      </motion.div>
      {beside}
    </motion.button>
  );
  const progressSlosh = Math.floor(percent / 21);

  const content = (): ReactNode => {
    if (step === languageStep) return <LanguageStep code={language} change={setLanguage} />;
    if (inProgress) {
      const status = statusLine(d, remove, erase, percent);
      return (
        <>
          {remove
            ? glass({ level: 0.88 * (1 - percent / 100), slosh: progressSlosh })
            : glass({ level: percent / 100, slosh: progressSlosh }, <Rain />)}
          <h1>
            {remove ? d.removing : d.installing} <em>{percent} %</em>
          </h1>
          <p role="status">{status}</p>
        </>
      );
    }
    if (remove) {
      if (step === 0)
        return (
          <>
            {glass({ level: 0.88, size: 100 })}
            <h1>
              {d.remove}
              <em> ?</em>
            </h1>
            <p>{d.removed}</p>
            <div className={s.group}>
              <SwitchRow label={d.erase} on={erase} change={() => setErase((on) => !on)} />
            </div>
          </>
        );
      return (
        <>
          {glass({ level: 0 })}
          <EmphasisHeading text={d.bye} />
          <p>{erase ? d.deleted : d.kept}</p>
        </>
      );
    }
    switch (step) {
      case 0:
        return (
          <>
            {glass({ level: 0.61 }, <Rays />)}
            <h1>
              {d.welcome} <em>Hydrel.</em>
            </h1>
            <h2>{d.tag}</h2>
            <p>{d.lead}</p>
          </>
        );
      case 1:
        return (
          <>
            <EmphasisHeading text={d.before} />
            <div className={s.group}>
              <article className={s.article}>
                <strong>{d.account}</strong>
                <p>{d.info}</p>
                <strong>{d.local}</strong>
                <p>{d.privacy}</p>
              </article>
              <SwitchRow label={d.confirm} on={confirmed} change={() => setConfirmed((on) => !on)} />
            </div>
          </>
        );
      case 2: {
        const intervals: PickerItem[] = offered([30, 45, 60, 90], interval).map((n) => [String(n), `${n} ${unit}`]);
        const goals: PickerItem[] = offered([4, 6, 8, 10, 12], goal).map((n) => [String(n), `${n} ${d.glasses}`]);
        return (
          <>
            <EmphasisHeading text={d.rhythm} />
            <div className={s.group}>
              <SwitchRow label={d.startup} on={startup} change={() => setStartup((on) => !on)} />
              <SwitchRow label={d.shortcut} on={shortcut} change={() => setShortcut((on) => !on)} />
              <div className={s.row}>
                <span>{d.interval}</span>
                <PickerMenu label={d.interval} value={String(interval)} items={intervals} onChange={(v) => setIntervalMinutes(Number(v))} />
              </div>
              <div className={s.row}>
                <span>{d.goal}</span>
                <PickerMenu label={d.goal} value={String(goal)} items={goals} onChange={(v) => setGoal(Number(v))} />
              </div>
              <div className={s.row}>
                <span className={s.folder}>
                  <span>{d.folder}</span>
                  <span className={s.path} title={folder}>
                    {/* Set right to left only so that the cut falls at the start; the path itself reads left to right. */}
                    <bdi dir="ltr">{folder}</bdi>
                  </span>
                </span>
                <button type="button" className={s.browse} onClick={browse}>
                  <StrokeIcon path={icons.folder} />
                  {d.browse}
                </button>
              </div>
            </div>
          </>
        );
      }
      default:
        return (
          <>
            {glass({ level: 1, happy: true }, <Rays />)}
            <EmphasisHeading text={d.ready} />
            <p>
              {d.first} · {interval} {unit}.
            </p>
          </>
        );
    }
  };

  const drops = remove ? 3 : 6;
  const filled = (i: number) => (remove ? i < 2 - step : i <= step + 1);
  const position = remove ? step + 1 : step + 2;
  const offset = reduce ? 0 : 1;

  return (
    <MotionConfig reducedMotion="user">
      <main className={s.page} lang={language}>
        <motion.section
          className={s.window}
          initial={{ opacity: 0, scale: 0.96, y: 12 }}
          animate={{ opacity: 1, scale: 1, y: 0 }}
          transition={cardSpring}
        >
          <header className={s.header} onMouseDown={onHeaderPress}>
            {!remove && step >= 0 && step <= 2 ? (
              <button type="button" className={s.round} aria-label={d.undo} onClick={() => goToStep(step - 1)}>
                <StrokeIcon path={icons.back} />
              </button>
            ) : (
              <Logo />
            )}
            <div className={s.drops} role="img" aria-label={`#${position}/${drops}`}>
              {Array.from({ length: drops }, (_, i) => (
                <StepDrop key={i} filled={filled(i)} size={16} />
              ))}
            </div>
            <button
              type="button"
              className={s.round}
              aria-label={d.close}
              disabled={inProgress}
              onClick={() => goToStep(closeTarget)}
            >
              <StrokeIcon path={icons.close} />
            </button>
          </header>

          <div className={s.body}>
            <AnimatePresence mode="popLayout" custom={direction} initial={false}>
              <motion.div
                key={step}
                className={s.screen}
                dir={language === "ar" ? "rtl" : "ltr"}
                custom={direction}
                variants={{
                  enter: (dir: number) => ({ opacity: 0, x: 26 * dir * offset }),
                  shown: { opacity: 1, x: 0, transition: { duration: 0.32, ease: stepEase } },
                  leave: (dir: number) => ({ opacity: 0, x: -20 * dir * offset, transition: { duration: 0.14, ease: stepEase } }),
                }}
                initial="enter"
                animate="shown"
                exit="leave"
              >
                {content()}
              </motion.div>
            </AnimatePresence>
          </div>

          <footer className={s.footer}>
            {primaryKey && (
              <button type="button" className={s.primary} disabled={primaryDisabled} onClick={runPrimary}>
                {/* The footer stays left to right; a label mixing Arabic with "Hydrel" keeps its own order. */}
                <span dir="auto">{d[primaryKey]}</span>
                {withArrow && <StrokeIcon path={icons.forward} />}
              </button>
            )}
            {showSecondary && (
              <button type="button" className={s.cancel} onClick={() => goToStep(closeTarget)}>
                {!remove && step === doneStep ? d.later : d.cancel}
              </button>
            )}
          </footer>

          {remove && step === 0 && (
            <button type="button" className={s.lang} onClick={() => goToStep(languageStep)}>
              {d.name}
            </button>
          )}

          {errorText && (
            <div className={s.error} role="alert">
              <span>{errorText}</span>
              <button type="button" onClick={() => setErrorText("")}>
                ×
              </button>
            </div>
          )}
        </motion.section>
      </main>
    </MotionConfig>
  );
}

function Rays() {
  return (
    <svg className={s.rays} viewBox="0 0 220 140" aria-hidden="true">
      <path
        d="M37 39l-15-9m14 23-19 1m27-27-6-12M181 40l16-10m-14 23 19 1m-28-27 6-12"
        stroke="#64aaff"
        strokeWidth={4}
        strokeLinecap="round"
        fill="none"
      />
    </svg>
  );
}

function Rain() {
  return (
    <svg className={s.rain} viewBox="0 0 24 26" aria-hidden="true">
      <path d={dropPath} fill="#359aff" />
    </svg>
  );
}
