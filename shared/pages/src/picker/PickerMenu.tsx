import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { flushSync } from "react-dom";
import { englishLanguageName } from "../lib/i18n";
import { placeMenu, type MenuPlace } from "./placeMenu";
import "./picker.css";

// A value and the text shown for it.
export type PickerItem = readonly [value: string, text: string];

interface PickerMenuProps {
  value: string;
  label: string;
  items: readonly PickerItem[];
  onChange: (value: string) => void;
  bilingual?: boolean;
  light?: boolean;
}

const unplaced: MenuPlace = { top: 0, left: 0, width: 0, maxHeight: 0 };

const classes = (...names: (string | false)[]) => names.filter(Boolean).join(" ");

export function PickerMenu({ value, label, items, onChange, bilingual = false, light = false }: PickerMenuProps) {
  const trigger = useRef<HTMLButtonElement>(null);
  const dialog = useRef<HTMLDialogElement>(null);
  const [place, setPlace] = useState<MenuPlace>(unplaced);
  const [open, setOpen] = useState(false);
  const selectedText = items.find(([v]) => v === value)?.[1] ?? value;

  const measure = () => {
    const r = trigger.current!.getBoundingClientRect();
    return placeMenu(r, window.innerWidth, window.innerHeight, items.length, bilingual);
  };

  useEffect(() => {
    if (!open) return;
    const onResize = () => setPlace(measure());
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  });

  const options = () => Array.from(dialog.current?.querySelectorAll<HTMLButtonElement>("[role=option]") ?? []);

  const openMenu = () => {
    const menu = dialog.current;
    if (!menu || menu.open) return;
    flushSync(() => {
      setPlace(measure());
      setOpen(true);
    });
    menu.showModal();
    requestAnimationFrame(() => {
      const selected = menu.querySelector<HTMLButtonElement>("[aria-selected=true]");
      selected?.focus({ preventScroll: true });
      selected?.scrollIntoView({ block: "nearest" });
    });
  };

  const choose = (chosen: string) => {
    dialog.current?.close();
    onChange(chosen);
  };

  const onDialogClick = (event: MouseEvent<HTMLDialogElement>) => {
    if (event.target === event.currentTarget) event.currentTarget.close();
  };

  const onDialogKey = (event: KeyboardEvent<HTMLDialogElement>) => {
    event.stopPropagation();
    const list = options();
    const current = list.indexOf(document.activeElement as HTMLButtonElement);
    if (event.key === "Enter" && current === -1) {
      event.preventDefault();
      list[0]?.click();
    } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      if (list.length === 0) return;
      // With no option focused, down goes to the first option and up to the last.
      const next = event.key === "ArrowDown" ? current + 1 : (current === -1 ? 0 : current) - 1;
      list[(next + list.length) % list.length].focus();
    }
  };

  return (
    <>
      <button
        ref={trigger}
        type="button"
        className={classes("hydrel-pick", light && "light", bilingual && "hydrel-language-trigger")}
        aria-label={`${label} · ${selectedText}`}
        aria-haspopup="dialog"
        onClick={openMenu}
      >
        {selectedText}
        <svg width="13" height="13" viewBox="0 0 16 16" fill="none" aria-hidden="true">
          <path d="m3 6 5 5 5-5" stroke="currentColor" strokeWidth="1.7" />
        </svg>
      </button>
      <dialog
        ref={dialog}
        className={classes("hydrel-menu", light && "light", bilingual && "hydrel-languages")}
        aria-label={label}
        tabIndex={-1}
        style={place}
        onClick={onDialogClick}
        onKeyDown={onDialogKey}
        onClose={() => setOpen(false)}
      >
        <div className="hydrel-options" role="listbox" aria-label={label} dir={bilingual ? "ltr" : undefined}>
          {items.map(([itemValue, text]) => {
            const selected = itemValue === value;
            const option = {
              type: "button",
              role: "option",
              "aria-selected": selected,
              className: "hydrel-option",
              onClick: () => choose(itemValue),
            } as const;
            return bilingual ? (
              <button key={itemValue} {...option} lang={itemValue} dir="auto">
                <span className="hydrel-names">
                  <span>{text}</span>
                  <span className="hydrel-english" lang="en" dir="ltr">
                    {englishLanguageName(itemValue)}
                  </span>
                </span>
              </button>
            ) : (
              <button key={itemValue} {...option}>
                <span>{text}</span>
                {selected && (
                  <span className="hydrel-tick" aria-hidden="true">
                    ✓
                  </span>
                )}
              </button>
            );
          })}
        </div>
      </dialog>
    </>
  );
}
