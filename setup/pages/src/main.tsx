import "@fontsource-variable/geist";
import "@fontsource-variable/instrument-sans";
import { createRoot } from "react-dom/client";

createRoot(document.getElementById("root")!).render(<main>Hydrel</main>);
