import { useSyncExternalStore } from "react";

// Both windows keep their page loaded while hidden; timers that only change what is drawn
// wait for the page to be seen again (the web view reports a hidden window as hidden).
function subscribe(onChange: () => void): () => void {
  document.addEventListener("visibilitychange", onChange);
  return () => document.removeEventListener("visibilitychange", onChange);
}

const pageVisible = () => document.visibilityState !== "hidden";

export function usePageVisible(): boolean {
  return useSyncExternalStore(subscribe, pageVisible, () => true);
}
