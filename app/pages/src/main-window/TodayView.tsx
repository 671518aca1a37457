import { motion } from "motion/react";
import { useState, type ReactNode } from "react";
import { DropIcon } from "../glass/DropIcon";
import { WaterGlass } from "@shared/glass/WaterGlass";
import { nativeApi } from "../lib/bridge";
import { dropRow } from "../lib/dropRow";
import { formatDue, formatLitres } from "../lib/format";
import { dictionaryFor } from "@shared/lib/i18n";
import { labelsFor } from "../lib/labels";
import { progress } from "../lib/progress";
import type { Snapshot } from "../lib/snapshot";
import { viewEase } from "../lib/timing";
import { playTone } from "../lib/tone";
import { useNow } from "../lib/useNow";
import { weekdayLabel } from "./weekdayLabel";

const ignoreFailure = () => {};

export function TodayView({ snap }: { snap: Snapshot }) {
  const [logs, setLogs] = useState(0);
  const now = useNow();
  const { settings, today, week, streak } = snap;
  const { goal } = settings;
  const dict = dictionaryFor(settings.language);
  const labels = labelsFor(dict.code);
  const reached = today >= goal;
  const paused = snap.pausedUntil * 1000 > now;
  const litres = formatLitres(today, settings.glassMl);
  const due = formatDue(snap.nextDue, now);
  const row = dropRow(goal);

  // The litres and times are written the same in every language, so they keep left to right
  // inside right-to-left text.
  let subline: ReactNode;
  if (dict.code === "en") subline = reached ? "Goal reached. Well done." : `${litres} L today · ${goal - today} to go`;
  else subline = reached ? dict.nice : <><bdi dir="ltr">{litres} L</bdi> · {dict.today}</>;

  const logGlass = () => {
    setLogs((n) => n + 1);
    if (settings.sound) playTone("gulp");
    nativeApi.drink().catch(ignoreFailure);
  };

  return (
    <>
      <section className="card today-card">
        <WaterGlass size={92} level={progress(today, goal)} slosh={logs} happy={reached} />
        {/* The count's own box would otherwise let a right-to-left layout put the goal first. */}
        <div className="big" dir="ltr">
          <motion.span key={today} className="big-count" initial={{ opacity: 0, y: 10 }} animate={{ opacity: 1, y: 0 }}>
            {today}
          </motion.span>
          <span className="big-goal">/{goal}</span>
        </div>
        <p className={reached ? "today-sub done" : "today-sub"}>{subline}</p>
        {streak >= 2 && (
          <span className="streak-pill">
            {streak} {labels.dayStreak}
          </span>
        )}
        <div className="drops-row">
          {Array.from({ length: row.drops }, (_, i) => (
            <DropIcon key={i} tone="light" size={18} filled={i < today} current={i === today} />
          ))}
          {row.more > 0 && <span className="muted drops-more">+{row.more}</span>}
        </div>
        <div className="today-actions">
          <button type="button" className="btn btn-dark" onClick={logGlass}>
            + {dict.log}
          </button>
          {today > 0 && (
            <button type="button" className="undo" onClick={() => nativeApi.undo().catch(ignoreFailure)}>
              {dict.undo}
            </button>
          )}
        </div>
      </section>

      <section className="card">
        <div className="row">
          <span className="muted">
            {paused && "⏸ "}
            {dict.due}
          </span>
          {paused ? (
            <button type="button" className="link" onClick={() => nativeApi.pause(0).catch(ignoreFailure)}>
              {dict.resume}
            </button>
          ) : (
            <span className="next-right">
              <bdi className="next-due" dir="ltr">
                {due === "now" ? "0 min" : due}
              </bdi>
              <button
                type="button"
                className="pause-mini"
                title="Pause reminders for 1 hour"
                onClick={() => nativeApi.pause(60).catch(ignoreFailure)}
              >
                Pause 1h
              </button>
            </span>
          )}
        </div>
        <div className="week" dir="ltr">
          {week.map((entry, i) => {
            const fill = progress(entry.count, goal);
            return (
              <div key={entry.date} className="day" title={`${entry.count} ${dict.glasses}`}>
                <div className="day-bar">
                  <motion.div
                    className={fill >= 1 ? "day-fill full" : "day-fill"}
                    initial={{ height: 0 }}
                    animate={{ height: `${fill * 100}%` }}
                    transition={{ duration: 0.6, ease: viewEase, delay: i * 0.03 }}
                  />
                </div>
                <span className={i === week.length - 1 ? "day-label today" : "day-label"}>
                  {weekdayLabel(entry.date, dict.code)}
                </span>
              </div>
            );
          })}
        </div>
      </section>
    </>
  );
}
