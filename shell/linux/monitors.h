#pragma once
// Monitors and the pointer in physical pixels (logical × scale factor). Loop thread only.
#include <optional>
#include <utility>
#include <vector>

#include "platform/result.h"
#include "shell/window.h"

typedef struct _GdkMonitor GdkMonitor;

namespace shell::gtk {

Monitor describe_monitor(GdkMonitor* monitor);
platform::Result<std::vector<Monitor>> all_monitors();
platform::Result<std::optional<Monitor>> primary_monitor();
platform::Result<std::pair<double, double>> pointer_position();

}  // namespace shell::gtk
