interface StepperFrameProps {
  text: string;
  onDecrease: () => void;
  onIncrease: () => void;
}

// Minus, value, plus: the look that every stepping row shares.
export function StepperFrame({ text, onDecrease, onIncrease }: StepperFrameProps) {
  return (
    <div className="stepper">
      <button type="button" aria-label="Decrease" onClick={onDecrease}>
        −
      </button>
      <output>{text}</output>
      <button type="button" aria-label="Increase" onClick={onIncrease}>
        +
      </button>
    </div>
  );
}

interface StepperProps {
  value: number;
  onChange: (value: number) => void;
  min: number;
  max: number;
  step: number;
  format: (value: number) => string;
}

// A press at a bound sends the unchanged value again.
export function Stepper({ value, onChange, min, max, step, format }: StepperProps) {
  return (
    <StepperFrame
      text={format(value)}
      onDecrease={() => onChange(Math.max(min, value - step))}
      onIncrease={() => onChange(Math.min(max, value + step))}
    />
  );
}
