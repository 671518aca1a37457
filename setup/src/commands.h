#pragma once
// The installer's five commands: initial, stage, apply, browse, launch.
#include <memory>

#include "shell/app.h"

namespace setup {

bool dispatch_installer_command(shell::App& app, const shell::CommandCall& call,
                                std::shared_ptr<shell::CommandReply> reply);

}  // namespace setup
