import { useEffect, useRef, useState } from "react";
import { usePageVisible } from "@shared/lib/usePageVisible";

// The present in milliseconds since 1970, refreshed every `intervalMs` while the page is seen,
// and at once when it is seen again.
export function useNow(intervalMs = 15_000): number {
  const [now, setNow] = useState(() => Date.now());
  const visible = usePageVisible();
  const wasHidden = useRef(false);
  useEffect(() => {
    if (!visible) {
      wasHidden.current = true;
      return;
    }
    if (wasHidden.current) {
      wasHidden.current = false;
      setNow(Date.now());
    }
    const timer = setInterval(() => setNow(Date.now()), intervalMs);
    return () => clearInterval(timer);
  }, [intervalMs, visible]);
  return now;
}
