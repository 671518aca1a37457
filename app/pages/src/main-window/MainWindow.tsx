import { AnimatePresence, motion } from "motion/react";
import { useState } from "react";
import { dragRegionAttribute, ownWindow } from "../lib/bridge";
import { dictionaryFor } from "@shared/lib/i18n";
import { viewEase } from "../lib/timing";
import { useSnapshot } from "../lib/useSnapshot";
import { SettingsView } from "../settings/SettingsView";
import { TodayView } from "./TodayView";
import "./main-window.css";

type Tab = "today" | "settings";
const tabs: readonly Tab[] = ["today", "settings"];
const dragRegion = { [dragRegionAttribute]: "" };
const ignoreFailure = () => {};

export function MainWindow() {
  const [tab, setTab] = useState<Tab>("today");
  const snap = useSnapshot();
  const dict = dictionaryFor(snap?.settings.language);

  return (
    <div className="app" lang={dict.code}>
      <header className="titlebar" {...dragRegion}>
        <div className="logo">
          <span className="logo-dot" />
          Hydrel
        </div>
        <div className="titlebar-spacer" {...dragRegion} />
        <button
          type="button"
          className="icon-btn"
          aria-label="Minimize"
          onClick={() => ownWindow.minimize().catch(ignoreFailure)}
        >
          <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
            <path d="M2 6h8" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" />
          </svg>
        </button>
        <button
          type="button"
          className="icon-btn"
          aria-label={dict.close}
          onClick={() => ownWindow.hide().catch(ignoreFailure)}
        >
          <svg width="12" height="12" viewBox="0 0 12 12" aria-hidden="true">
            <path d="M3 3l6 6M9 3l-6 6" stroke="currentColor" strokeWidth="1.6" strokeLinecap="round" />
          </svg>
        </button>
      </header>

      <nav className="tabs" role="tablist">
        {tabs.map((name) => (
          <button
            key={name}
            type="button"
            role="tab"
            className="tab"
            aria-selected={tab === name}
            data-active={tab === name}
            onClick={() => setTab(name)}
          >
            {tab === name && (
              <motion.span
                layoutId="pill"
                className="tab-pill"
                transition={{ type: "spring", stiffness: 500, damping: 38 }}
              />
            )}
            <span className="tab-label">{dict[name]}</span>
          </button>
        ))}
      </nav>

      <main className="content" dir={dict.code === "ar" ? "rtl" : "ltr"}>
        <AnimatePresence mode="popLayout" initial={false}>
          {snap && (
            <motion.div
              key={tab}
              className="view"
              initial={{ opacity: 0, y: 10, filter: "blur(4px)" }}
              animate={{ opacity: 1, y: 0, filter: "blur(0px)" }}
              exit={{ opacity: 0, y: -6, filter: "blur(4px)" }}
              transition={{ duration: 0.3, ease: viewEase }}
            >
              {tab === "today" ? <TodayView snap={snap} /> : <SettingsView snap={snap} />}
            </motion.div>
          )}
        </AnimatePresence>
      </main>
    </div>
  );
}
