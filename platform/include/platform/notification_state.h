#pragma once
#include <functional>

#include "platform/result.h"

namespace platform {

// The user's notification state, numbered as the Windows QUNS values:
// 1 not present, 2 busy, 3 full-screen (Direct3D), 4 presentation, 5 accepts notifications,
// 6 quiet time, 7 a full-screen app. On Linux: 3 while the active window is full screen, else 5.
Result<int> user_notification_state();

void set_user_notification_state_for_testing(std::function<Result<int>()> source);

}  // namespace platform
