/*
 * Opens the native folder chooser without blocking. show_folder_chooser puts the dialog and the
 * callback into a heap record, and the response signal hands that record to on_response, which
 * turns the answer into a FolderChoice and frees both.
 */
#include "folder_dialog.h"

#include <gtk/gtk.h>

namespace shell::gtk {
namespace {

struct Pending {
  GtkFileChooserNative* dialog;
  std::function<void(FolderChoice)> done;
};

void on_response(GtkNativeDialog*, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  // Any response other than accept, such as a cancel, keeps this empty optional, which is a
  // success and not an error.
  FolderChoice choice = std::optional<std::string>();
  if (response == GTK_RESPONSE_ACCEPT) {
    g_autofree char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(pending->dialog));
    if (path)
      choice = std::optional<std::string>(path);
    else
      choice = platform::fail("the chosen folder has no path in the file system");
  }
  // The callback is moved out first so that the dialog and the record are already gone when it
  // runs.
  auto done = std::move(pending->done);
  g_object_unref(pending->dialog);
  delete pending;
  done(std::move(choice));
}

}  // namespace

void show_folder_chooser(GtkWindow* parent, std::function<void(FolderChoice)> done) {
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // Only folders of the file system: a location without a local path cannot be installed into.
  gtk_file_chooser_set_local_only(GTK_FILE_CHOOSER(dialog), TRUE);
  auto* pending = new Pending{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace shell::gtk
