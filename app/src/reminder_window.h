#pragma once
#include <cstdint>
#include <string_view>

#include "shell/app.h"
#include "shell/window.h"

namespace app_lib {

inline constexpr const char* kReminderWindowLabel = "reminder";
inline constexpr std::string_view kKindRemind = "remind";
inline constexpr std::string_view kKindLogged = "logged";

// A floating-point pixel value as a signed 32-bit integer: limited to the range, truncated toward
// zero, not-a-number as 0.
std::int32_t saturating_pixel(double value);

// Top centre of the monitor's work area for a window 400 logical pixels wide.
shell::PhysicalPoint reminder_position(const shell::Monitor& monitor);

// Stores the pending kind, then places, raises and shows the window "reminder" and sends it
// "hydrel://<kind>". Reports no failure.
void show_reminder(shell::App& app, std::string_view kind);

}  // namespace app_lib
