// The island's timelines. They only drive view state and commands through `IslandControls`, so
// the component stays a drawing of the current phase.

export type IslandPhase = "hidden" | "pill" | "open" | "done";
export type IslandTone = "drop" | "gulp";

export const islandAutoHideMs = 30_000;
export const laterSnoozeMinutes = 10;

export interface IslandControls {
  setPhase(phase: IslandPhase): void;
  raiseOpenCount(): void;
  raiseSlosh(): void;
  setPillFilled(filled: boolean): void;
  /** Plays the tone if sound is on at this moment. */
  tone(kind: IslandTone): void;
  drink(): Promise<unknown>;
  snooze(minutes: number): Promise<unknown>;
  hideReminder(): Promise<unknown>;
  sleep(ms: number): Promise<void>;
}

export interface IslandSequences {
  showIsland(): Promise<void>;
  showLogged(): Promise<void>;
  drinkFromIsland(): Promise<void>;
  /** Later and the automatic hide. */
  snoozeIsland(): Promise<void>;
}

export function createIslandSequences(c: IslandControls): IslandSequences {
  let sequenceRunning = false;

  // A failed step still lets the island go away: a shown reminder window that never hides
  // would sit on top of the screen.
  const settle = (call: () => Promise<unknown>) => call().catch(() => undefined);

  const hideIsland = async (step?: () => Promise<unknown>) => {
    sequenceRunning = true;
    c.setPhase("pill");
    await c.sleep(380);
    c.setPhase("hidden");
    await c.sleep(420);
    if (step) await settle(step);
    await settle(c.hideReminder);
    sequenceRunning = false;
  };

  return {
    async showIsland() {
      sequenceRunning = true;
      c.setPillFilled(false);
      c.raiseOpenCount();
      c.setPhase("pill");
      await c.sleep(320);
      c.setPhase("open");
      c.tone("drop");
      await c.sleep(300);
      c.raiseSlosh();
      sequenceRunning = false;
    },

    async showLogged() {
      sequenceRunning = true;
      c.setPillFilled(true);
      c.setPhase("pill");
      c.tone("gulp");
      await c.sleep(1600);
      await hideIsland();
    },

    async drinkFromIsland() {
      if (sequenceRunning) return;
      c.setPhase("done");
      c.raiseSlosh();
      c.tone("gulp");
      try {
        await c.drink();
      } catch {
        // The glass was not counted: give the buttons back rather than pretend it was.
        c.setPhase("open");
        return;
      }
      await c.sleep(1700);
      c.setPillFilled(true);
      await hideIsland();
    },

    snoozeIsland: () => hideIsland(() => c.snooze(laterSnoozeMinutes)),
  };
}
