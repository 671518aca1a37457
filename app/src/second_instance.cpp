/*
 * Answers a later start of the program by showing the main window.
 */
#include "second_instance.h"

#include "main_window.h"

namespace app_lib {

void on_second_instance(shell::App& app, const std::vector<std::string>& /*args*/, const std::string& /*cwd*/) {
  show_main_window(app);
}

}  // namespace app_lib
