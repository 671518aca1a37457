import { useEffect, useState } from "react";
import { nativeApi, onAppEvent } from "./bridge";
import type { Snapshot } from "./snapshot";
import { sleep } from "./timing";

const firstRetryMs = 100;
const longestRetryMs = 2000;

// The latest snapshot, or null until one arrives. The first fetch is retried with back-off for as
// long as it fails (the native side may not be ready yet); every state event replaces it.
export function useSnapshot(): Snapshot | null {
  const [snapshot, setSnapshot] = useState<Snapshot | null>(null);

  useEffect(() => {
    let mounted = true;
    const fetchFrom = async (delay: number) => {
      for (;;) {
        try {
          const result = await nativeApi.snapshot();
          if (mounted) setSnapshot(result);
          return;
        } catch {
          if (!mounted) return;
          await sleep(delay);
          if (!mounted) return;
          delay = Math.min(delay * 2, longestRetryMs);
        }
      }
    };
    void fetchFrom(firstRetryMs);
    const unlisten = onAppEvent<Snapshot>("state", setSnapshot);
    return () => {
      mounted = false;
      unlisten();
    };
  }, []);

  return snapshot;
}
