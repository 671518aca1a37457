import { motion } from "motion/react";
import { useLayoutEffect, useRef, type KeyboardEvent } from "react";
import { dictionaryFor, englishLanguageName, sortedLanguages } from "@shared/lib/i18n";
import { EmphasisHeading } from "./parts";
import s from "./installer.module.css";
import { headingFor } from "./texts";

const keyMoves: Record<string, (at: number, count: number) => number> = {
  ArrowUp: (at, count) => (at - 1 + count) % count,
  ArrowDown: (at, count) => (at + 1) % count,
  Home: () => 0,
  End: (_, count) => count - 1,
};

export function LanguageStep({ code, change }: { code: string; change: (code: string) => void }) {
  const list = useRef<HTMLDivElement>(null);

  // Once per visit: a selected row below the visible part is brought to the middle.
  useLayoutEffect(() => {
    const box = list.current;
    const row = box?.querySelector<HTMLElement>("[aria-checked=true]");
    if (!box || !row) return;
    if (row.offsetTop + row.offsetHeight > box.clientHeight) {
      box.scrollTop = Math.max(0, row.offsetTop - box.clientHeight / 2 + row.offsetHeight / 2);
    }
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const move = keyMoves[event.key];
    if (!move) return;
    event.preventDefault();
    const rows = Array.from(list.current!.querySelectorAll<HTMLButtonElement>("[role=radio]"));
    const from = rows.indexOf((event.target as Element).closest("[role=radio]") as HTMLButtonElement);
    const target = rows[move(from === -1 ? rows.findIndex((r) => r.tabIndex === 0) : from, rows.length)];
    target.focus();
    target.click();
  };

  return (
    <div className={s.languageStep}>
      <EmphasisHeading text={headingFor(code)} />
      <div
        ref={list}
        className={s.languageList}
        role="radiogroup"
        aria-label={dictionaryFor(code).language}
        dir="ltr"
        onKeyDown={onKeyDown}
      >
        {sortedLanguages.map((entry) => {
          const selected = entry.code === code;
          return (
            <button
              key={entry.code}
              type="button"
              role="radio"
              aria-checked={selected}
              tabIndex={selected ? 0 : -1}
              className={s.language}
              onClick={() => change(entry.code)}
            >
              <span className={s.names}>
                <span className={s.own} lang={entry.code} dir="auto">
                  {entry.name}
                </span>
                <span className={s.english} lang="en" dir="ltr">
                  {englishLanguageName(entry.code)}
                </span>
              </span>
              {selected && (
                <svg width={19} height={19} viewBox="0 0 20 20" fill="none" aria-hidden="true">
                  <motion.path
                    d="M3 10.5 8 15 17 5.5"
                    stroke="#72afff"
                    strokeWidth={1.8}
                    strokeLinecap="round"
                    strokeLinejoin="round"
                    initial={{ pathLength: 0 }}
                    animate={{ pathLength: 1 }}
                    transition={{ duration: 0.18 }}
                  />
                </svg>
              )}
            </button>
          );
        })}
      </div>
    </div>
  );
}
