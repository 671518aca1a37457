#pragma once
// The argument record of the apply command.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/result.h"

namespace setup {

struct Options {
  bool startup = false;     // write the Run value
  bool shortcut = false;    // create the desktop shortcut
  std::uint32_t delay = 0;  // minutes between reminders, checked by the install
  std::uint32_t goal = 0;   // glasses per day, checked by the install
  std::string language;
  bool erase = false;  // the uninstall also deletes the state file
};

// Every member required; also the array form of six values in this order. The error is the
// reader's complaint.
platform::Result<Options> read_options(const nlohmann::json& value);

}  // namespace setup
