import "@fontsource-variable/geist";
import "./styles.css";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { ReminderIsland } from "./island/ReminderIsland";
import { MainWindow } from "./main-window/MainWindow";

const view = new URLSearchParams(window.location.search).get("view");

createRoot(document.getElementById("root")!).render(
  <StrictMode>{view === "reminder" ? <ReminderIsland /> : <MainWindow />}</StrictMode>,
);
