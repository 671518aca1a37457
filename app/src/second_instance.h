#pragma once
#include <string>
#include <vector>

#include "shell/app.h"

namespace app_lib {

// A later start handed over: bring the main window forward; its arguments play no part.
void on_second_instance(shell::App& app, const std::vector<std::string>& args, const std::string& cwd);

}  // namespace app_lib
