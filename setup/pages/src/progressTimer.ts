export interface ProgressTimerOptions {
  remove: boolean;
  /** Read at every tick: whether `apply` has resolved. */
  applyDone: () => boolean;
  stage: () => Promise<unknown>;
  setPercent: (percent: number) => void;
  done: () => void;
  now?: () => number;
}

const tickMs = 100;
const firstCap = 8;

// Moves the shown percent while the work runs: never faster than one per 48 ms (36 ms when
// removing), never past the largest stage reported until `apply` resolved, and the done step no
// earlier than the minimum time. Returns the stop function.
export function startProgressTimer(o: ProgressTimerOptions): () => void {
  const now = o.now ?? (() => performance.now());
  const msPerPercent = o.remove ? 36 : 48;
  const minimumMs = o.remove ? 4000 : 5200;
  const t0 = now();
  let cap = firstCap;
  let inFlight = false;

  const timer = setInterval(() => {
    const elapsed = now() - t0;
    if (!o.applyDone() && !inFlight) {
      inFlight = true;
      o.stage()
        .then(
          (stage) => {
            if (typeof stage === "number") cap = Math.max(cap, stage);
          },
          () => {},
        )
        .finally(() => {
          inFlight = false;
        });
    }
    const finished = o.applyDone();
    o.setPercent(Math.min(Math.floor(elapsed / msPerPercent), finished ? 100 : cap));
    if (elapsed > minimumMs && finished) {
      clearInterval(timer);
      o.done();
    }
  }, tickMs);
  return () => clearInterval(timer);
}
