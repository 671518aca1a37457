import "@fontsource-variable/geist";
import "@fontsource-variable/instrument-sans";
import "./global.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { InstallerPage } from "./InstallerPage";
import { closeWindow, errorText, invoke, type InitialInfo } from "./native";

const root = createRoot(document.getElementById("root")!);

invoke<InitialInfo>("initial").then(
  (info) =>
    root.render(
      <StrictMode>
        <InstallerPage native={{ remove: info.remove, folder: info.folder, settings: info.settings, invoke, close: closeWindow }} />
      </StrictMode>,
    ),
  (error: unknown) => {
    document.body.style.background = "white";
    root.render(
      <div>
        Hydrel · {errorText(error)}
        <button type="button" onClick={() => void closeWindow().catch(() => {})}>
          ×
        </button>
      </div>,
    );
  },
);
