/*
 * Decides whether a window may perform a shell operation, by exact string matching against two
 * constant tables. check_permission turns the operation into the permission it needs, then asks
 * grants() about each permission held by the capabilities that name the window. What is not found
 * is refused: an unknown operation, a window that no capability names, or a permission that no
 * held set leads to.
 */
#include "permissions.h"

#include <algorithm>
#include <string>
#include <utility>

namespace shell {
namespace {

using Pair = std::pair<std::string_view, std::string_view>;

// Shell operations reachable from a page and the permission each needs.
constexpr Pair kOperations[] = {
    {"event.listen", "core:event:allow-listen"},
    {"window.minimize", "core:window:allow-minimize"},
    {"window.hide", "core:window:allow-hide"},
    {"window.close", "core:window:allow-close"},
    {"window.startDragging", "core:window:allow-start-dragging"},
    {"window.setShape", "core:window:allow-set-shape"},
    {"autostart.isEnabled", "autostart:allow-is-enabled"},
    {"autostart.enable", "autostart:allow-enable"},
    {"autostart.disable", "autostart:allow-disable"},
};

// Default sets and what they contain. The window defaults hold only queries, none of the
// operations above; the event defaults hold listening.
constexpr Pair kSets[] = {
    {"core:default", "core:app:default"},
    {"core:default", "core:event:default"},
    {"core:default", "core:image:default"},
    {"core:default", "core:menu:default"},
    {"core:default", "core:path:default"},
    {"core:default", "core:resources:default"},
    {"core:default", "core:tray:default"},
    {"core:default", "core:webview:default"},
    {"core:default", "core:window:default"},
    {"core:event:default", "core:event:allow-listen"},
    {"core:event:default", "core:event:allow-unlisten"},
    {"core:event:default", "core:event:allow-emit"},
    {"core:event:default", "core:event:allow-emit-to"},
    {"autostart:default", "autostart:allow-enable"},
    {"autostart:default", "autostart:allow-disable"},
    {"autostart:default", "autostart:allow-is-enabled"},
};

// Depth-first search through kSets. For example, "core:default" reaches "core:event:default" at
// depth 1 and "core:event:allow-listen" at depth 2, which matches.
bool grants(std::string_view held, std::string_view wanted, int depth = 0) {
  if (held == wanted) return true;
  // Ends the recursion should kSets ever contain a cycle; the present sets nest only two levels,
  // well within the limit.
  if (depth > 4) return false;
  return std::any_of(std::begin(kSets), std::end(kSets), [&](const Pair& member) {
    return member.first == held && grants(member.second, wanted, depth + 1);
  });
}

}  // namespace

std::string_view permission_for(std::string_view operation) {
  for (const auto& [name, permission] : kOperations)
    if (name == operation) return permission;
  // The empty view is how check_permission recognises an unknown operation, so no table entry may
  // have an empty permission.
  return {};
}

platform::Status check_permission(std::span<const Capability> capabilities, std::string_view window_label,
                                  std::string_view operation) {
  std::string_view wanted = permission_for(operation);
  if (wanted.empty()) return platform::fail("unknown shell operation " + std::string(operation));
  // Several capabilities may name the same window: their permissions add up, and the first one
  // that grants ends the search.
  for (const Capability& capability : capabilities) {
    if (std::find(capability.windows.begin(), capability.windows.end(), window_label) == capability.windows.end())
      continue;
    for (const std::string& held : capability.permissions)
      if (grants(held, wanted)) return {};
  }
  return platform::fail(std::string(operation) + " not allowed in window " + std::string(window_label) +
                        ": it needs the permission " + std::string(wanted));
}

}  // namespace shell
