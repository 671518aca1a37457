#pragma once
// What the installer's commands share: the managed Session, the busy flag and the progress stage.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>

namespace shell {
class App;
class Window;
struct WindowEvent;
}  // namespace shell

namespace setup {

struct Session {
  Session(std::filesystem::path folder, bool remove) : folder(std::move(folder)), remove(remove) {}
  std::mutex folder_mutex;
  std::filesystem::path folder;  // behind folder_mutex
  const bool remove;             // fixed at start-up
};

// The managed Session; its absence is a broken invariant.
Session& session(shell::App& app);

// True exactly while an apply call runs its worker.
std::atomic<bool>& busy_flag();

// 0, then 10, 32, 66, 92 as an apply advances; never reset.
std::atomic<std::uint8_t>& progress_stage();
inline void set_stage(std::uint8_t stage) { progress_stage().store(stage, std::memory_order_relaxed); }

// The handler of every window's events: refuses a close request while an apply runs.
void prevent_close_while_busy(shell::App& app, shell::Window& window, const shell::WindowEvent& event);

}  // namespace setup
