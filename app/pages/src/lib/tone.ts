// Short synthesised chirps; a missing or refused audio device plays nothing.

export type ToneKind = "drop" | "gulp";

interface Voice {
  from: number;
  to: number;
  offset: number;
}

const voices = (kind: ToneKind): Voice[] =>
  kind === "drop"
    ? [{ from: 880, to: 1320, offset: 0 }]
    : [
        { from: 420, to: 760, offset: 0 },
        { from: 520, to: 980, offset: 0.11 },
      ];

let context: AudioContext | undefined;

export function playTone(kind: ToneKind): void {
  try {
    context ??= new AudioContext();
    // A context made outside a user gesture may start suspended.
    if (context.state === "suspended") context.resume().catch(() => {});
    const t0 = context.currentTime;
    for (const voice of voices(kind)) {
      const s = t0 + voice.offset;
      const oscillator = context.createOscillator();
      const gain = context.createGain();
      oscillator.type = "sine";
      oscillator.frequency.setValueAtTime(voice.from, s);
      oscillator.frequency.exponentialRampToValueAtTime(voice.to, s + 0.09);
      gain.gain.setValueAtTime(0.0001, s);
      gain.gain.exponentialRampToValueAtTime(0.18, s + 0.015);
      gain.gain.exponentialRampToValueAtTime(0.0001, s + 0.16);
      oscillator.connect(gain).connect(context.destination);
      oscillator.start(s);
      oscillator.stop(s + 0.2);
    }
  } catch {
    // no tone
  }
}
