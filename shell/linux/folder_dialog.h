#pragma once
// The system's folder chooser (the desktop portal where one runs), modal to a window.
#include <functional>
#include <optional>
#include <string>

#include "platform/result.h"

typedef struct _GtkWindow GtkWindow;

namespace shell::gtk {

using FolderChoice = platform::Result<std::optional<std::string>>;

// Loop thread. Shows the chooser and returns at once; `done` runs once on the loop thread with
// the chosen folder's path, nullopt for a cancel, or an error.
void show_folder_chooser(GtkWindow* parent, std::function<void(FolderChoice)> done);

}  // namespace shell::gtk
