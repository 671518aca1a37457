// A stand-in for the real page until its build lands: it shows today's count from the
// snapshot, follows hydrel://state, and logs a glass.
const shell = window.__SHELL__;
const view = new URLSearchParams(location.search).get("view");
const $ = (id) => document.getElementById(id);

const show = (snapshot) => {
  $("today").textContent = String(snapshot.today);
  $("goal").textContent = String(snapshot.settings.goal);
  $("status").textContent = "Today's glasses";
};

if (view === "reminder") document.body.classList.add("reminder");

if (!shell) {
  $("status").textContent = "No shell bridge on this page.";
} else {
  shell.listen("hydrel://state", show);
  const fetchSnapshot = (delay) =>
    shell.invoke("get_snapshot").then(show, () => setTimeout(() => fetchSnapshot(Math.min(delay * 2, 2000)), delay));
  fetchSnapshot(100);
  $("log").addEventListener("click", () => {
    shell
      .invoke("drink")
      .then(() => view === "reminder" && shell.invoke("hide_reminder"))
      .catch((error) => ($("status").textContent = String(error)));
  });
  $("hide").addEventListener("click", () => shell.window.hide());
  if (view === "reminder") {
    shell.listen("hydrel://remind", () => ($("status").textContent = "Time for a glass"));
    shell.listen("hydrel://logged", () => ($("status").textContent = "Logged"));
  }
}
