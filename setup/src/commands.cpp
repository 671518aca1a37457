/*
 * Answers the setup page's calls by name. initial, stage and launch do their work on the calling
 * thread, while apply and browse hand the slow part to a thread of their own and answer from
 * there. The session holds the folder that browse changes under folder_mutex and the other
 * commands read; busy_flag turns away a second apply, or a browse, while an apply is running.
 */
#include "commands.h"

#include <exception>
#include <string>

#include "folder_picker.h"
#include "install.h"
#include "install_location.h"
#include "install_paths.h"
#include "installer_state.h"
#include "options.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "shell/command_args.h"
#include "state_document.h"

namespace setup {
namespace {

using Reply = std::shared_ptr<shell::CommandReply>;
using nlohmann::json;

constexpr std::size_t kWorkerStack = 8 * 1024 * 1024;

// Returns a copy so that the lock is held just for the read and a later browse cannot change the
// value under its user.
std::filesystem::path folder_copy(Session& session) {
  std::lock_guard lock(session.folder_mutex);
  return session.folder;
}

void initial(shell::App& app, const Reply& reply) {
  Session& s = session(app);
  // Stays null when the state document cannot be read, is not an object or has no settings, so the
  // page still gets its answer.
  json settings = nullptr;
  if (auto document = read_state_document(state_file_path()); document && document->is_object()) {
    if (auto member = document->find("settings"); member != document->end()) settings = *member;
  }
  reply->resolve(json{{"folder", folder_copy(s).string()}, {"remove", s.remove}, {"settings", std::move(settings)}});
}

// Runs `body` on a thread of its own; a body that throws answers `panic`. When no thread can be
// started, `undo` runs and the call is rejected with the system's text.
void on_worker(const std::string& name, const Reply& reply, std::function<void(const Reply&)> body,
               const std::string& panic, std::function<void()> undo = {}) {
  // The callables and the reply are captured by value, because on_worker returns while the thread
  // may still be running.
  auto started = platform::thread_spawn_with_stack(name, kWorkerStack, [reply, body, panic, undo] {
    try {
      body(reply);
    } catch (...) {
      if (undo) undo();
      reply->reject(panic);
    }
  });
  if (!started) {
    if (undo) undo();
    reply->reject(started.error());
  }
}

void apply(shell::App& app, const shell::CommandCall& call, const Reply& reply) {
  auto arg = call.args.is_object() ? call.args.find("options") : call.args.end();
  if (!call.args.is_object() || arg == call.args.end()) return reply->reject(shell::missing_key("options", call.name));
  auto options = read_options(*arg);
  if (!options) return reply->reject(shell::invalid_args("options", call.name, options.error()));

  // exchange sets the flag and tells its former value in one step, so of two calls arriving
  // together just one goes on. From here each way out must clear it, which is why on_worker is
  // given an undo.
  if (busy_flag().exchange(true)) return reply->reject("busy");
  set_stage(10);
  Session& s = session(app);
  // Folder and mode are fixed before the thread starts, so the worker needs no lock.
  const std::filesystem::path folder = folder_copy(s);
  const bool remove = s.remove;
  on_worker(
      "apply", reply,
      [folder, options = *options, remove](const Reply& answer) {
        platform::Status done = apply_worker(folder, options, remove);
        // Cleared before the answer, so that a page that calls apply again on receiving it is not
        // told "busy".
        busy_flag().store(false);
        if (done)
          answer->resolve(nullptr);
        else
          answer->reject(done.error());
      },
      "error", [] { busy_flag().store(false); });
}

void browse(shell::App& app, const shell::CommandCall& call, const Reply& reply) {
  Session& s = session(app);
  if (s.remove || busy_flag().load()) return reply->reject("busy");
  std::shared_ptr<shell::Window> window = app.find_window(call.window_label);
  if (!window) return reply->reject("window " + call.window_label + " not found");
  on_worker(
      "browse", reply,
      [&app, &s, window](const Reply& answer) {
        auto chosen = pick_folder(app, *window);
        if (!chosen) return answer->reject(chosen.error());
        // An empty choice is a cancelled dialog: the page gets null and the session keeps its
        // folder.
        if (!*chosen) return answer->resolve(nullptr);
        {
          std::lock_guard lock(s.folder_mutex);
          s.folder = **chosen;
        }
        answer->resolve((*chosen)->string());
      },
      "dialog");
}

void launch(shell::App& app, const Reply& reply) {
  Session& s = session(app);
  // Held to the end, so that the folder compared with the recorded location is the same one the
  // program is started from.
  std::lock_guard lock(s.folder_mutex);
  if (s.remove) return reply->reject("not installed");
  auto recorded = read_install_location(kUninstallKey);
  if (!recorded || !same_path(*recorded, s.folder)) return reply->reject("not installed");
  auto started = platform::spawn_detached(s.folder / kProgramFile, {"--welcome"});
  if (!started) return reply->reject(started.error());
  reply->resolve(nullptr);
}

}  // namespace

bool dispatch_installer_command(shell::App& app, const shell::CommandCall& call, Reply reply) {
  if (call.name == "initial") {
    initial(app, reply);
  } else if (call.name == "stage") {
    reply->resolve(progress_stage().load(std::memory_order_relaxed));
  } else if (call.name == "apply") {
    apply(app, call, reply);
  } else if (call.name == "browse") {
    browse(app, call, reply);
  } else if (call.name == "launch") {
    launch(app, reply);
  } else {
    // The reply is left unanswered for a name that is not handled here.
    return false;
  }
  return true;
}

}  // namespace setup
