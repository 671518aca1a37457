#pragma once
// Options of the web process that the program's pages run in, set before it starts.

namespace shell::gtk {

// Called once, before the toolkit starts and before any other thread runs.
void set_web_process_options();

}  // namespace shell::gtk
