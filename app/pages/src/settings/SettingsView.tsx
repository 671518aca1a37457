import { useEffect, useState, type ReactNode } from "react";
import { autostart, inShell, nativeApi } from "../lib/bridge";
import { formatDue, formatHour, formatLitres } from "../lib/format";
import { dictionaryFor } from "@shared/lib/i18n";
import { labelsFor } from "../lib/labels";
import type { Settings, Snapshot } from "../lib/snapshot";
import { LanguagePicker } from "./LanguagePicker";
import { stepGlassSize } from "./stepGlassSize";
import { Stepper, StepperFrame } from "./Stepper";
import { Switch } from "./Switch";
import "./settings.css";

const ignoreFailure = () => {};

function Setting({ label, hint, children }: { label: string; hint?: ReactNode; children: ReactNode }) {
  return (
    <div className="setting">
      <div className="setting-text">
        <span className="setting-label">{label}</span>
        {hint && <span className="setting-hint">{hint}</span>}
      </div>
      {children}
    </div>
  );
}

// Start at log-on: asked once per mount; a failed change puts the switch back.
function useStartAtLogOn(): [boolean, (on: boolean) => void] {
  const [on, setOn] = useState(false);
  useEffect(() => {
    if (!inShell()) return;
    let mounted = true;
    autostart.isEnabled().then((enabled) => mounted && setOn(enabled === true), ignoreFailure);
    return () => {
      mounted = false;
    };
  }, []);
  const change = (next: boolean) => {
    setOn(next);
    (next ? autostart.enable() : autostart.disable()).catch(() => setOn(!next));
  };
  return [on, change];
}

export function SettingsView({ snap }: { snap: Snapshot }) {
  const { settings } = snap;
  const dict = dictionaryFor(settings.language);
  const labels = labelsFor(dict.code);
  const [startAtLogOn, setStartAtLogOn] = useStartAtLogOn();

  // The whole record goes back; the native side clamps it and the next state event shows it.
  const saveSettings = (changes: Partial<Settings>) => {
    nativeApi.updateSettings({ ...settings, ...changes }).catch(ignoreFailure);
  };

  return (
    <>
      <section className="card group">
        <Setting label={dict.language}>
          <LanguagePicker light code={dict.code} change={(language) => saveSettings({ language })} />
        </Setting>
        <Setting label={dict.interval}>
          <Stepper
            value={settings.intervalMin}
            min={15}
            max={180}
            step={15}
            format={(minutes) => formatDue(minutes * 60, 0)}
            onChange={(intervalMin) => saveSettings({ intervalMin })}
          />
        </Setting>
        <Setting label={dict.goal} hint={<bdi dir="ltr">{formatLitres(settings.goal, settings.glassMl)} L</bdi>}>
          <Stepper
            value={settings.goal}
            min={3}
            max={16}
            step={1}
            format={(goal) => `${goal} ${dict.glasses}`}
            onChange={(goal) => saveSettings({ goal })}
          />
        </Setting>
        <Setting label={labels.glassSize}>
          <StepperFrame
            text={`${settings.glassMl} ml`}
            onDecrease={() => saveSettings({ glassMl: stepGlassSize(settings.glassMl, -1) })}
            onIncrease={() => saveSettings({ glassMl: stepGlassSize(settings.glassMl, 1) })}
          />
        </Setting>
      </section>

      <section className="card group">
        <Setting label={dict.from}>
          <Stepper
            value={settings.startHour}
            min={0}
            max={23}
            step={1}
            format={formatHour}
            onChange={(startHour) => saveSettings({ startHour })}
          />
        </Setting>
        <Setting label={dict.until}>
          <Stepper
            value={settings.endHour}
            min={1}
            max={24}
            step={1}
            format={formatHour}
            onChange={(endHour) => saveSettings({ endHour })}
          />
        </Setting>
        <Setting label={labels.stopAtGoal} hint={labels.stopAtGoalHint}>
          <Switch
            on={settings.stopWhenGoalReached}
            onChange={(stopWhenGoalReached) => saveSettings({ stopWhenGoalReached })}
          />
        </Setting>
        <Setting label={labels.followCursor} hint={labels.followCursorHint}>
          <Switch
            on={settings.monitorMode === "cursor"}
            onChange={(on) => saveSettings({ monitorMode: on ? "cursor" : "primary" })}
          />
        </Setting>
      </section>

      <section className="card group">
        <Setting label={dict.sound} hint={dict.code === "en" ? "A soft drop, never an alarm" : undefined}>
          <Switch on={settings.sound} onChange={(sound) => saveSettings({ sound })} />
        </Setting>
        <Setting label={dict.startup}>
          <Switch on={startAtLogOn} onChange={setStartAtLogOn} />
        </Setting>
      </section>

      <footer className="settings-footer">
        <button type="button" className="footer-link" onClick={() => nativeApi.previewReminder().catch(ignoreFailure)}>
          {dict.preview}
        </button>
        <button type="button" className="footer-link" onClick={() => nativeApi.quit().catch(ignoreFailure)}>
          {dict.quit}
        </button>
      </footer>
    </>
  );
}
