/*
 * Checks that the first start of an application becomes its instance and that a later start hands
 * over and ends. The test process usually plays the first instance, and run_role starts this same
 * binary again with a filter that picks the disabled role test, passing the app id and runtime
 * folder through environment variables. While the child runs, the parent keeps iterating the
 * default main context, since its listener is served from there. The fixture points
 * XDG_RUNTIME_DIR at a fresh folder, in which tests stage a stale socket, a held lock or an
 * unusable folder before acquiring.
 */
#include "../../shell/linux/single_instance.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include <gio/gio.h>

namespace fs = std::filesystem;

namespace {

constexpr const char* kRoleVariable = "HYDREL_SINGLE_INSTANCE_ROLE";
constexpr const char* kAppIdVariable = "HYDREL_SINGLE_INSTANCE_APP_ID";
constexpr const char* kRuntimeVariable = "HYDREL_SINGLE_INSTANCE_RUNTIME";
// Not a gtest flag, and last on the child's command line, so the first instance can recognise the
// arguments it is handed.
constexpr const char* kMarker = "--marker-of-the-second-start";

// ---- the other processes: this binary again, running one of the roles below

// A later start: it must hand over and be told to end. The binary's own test environment may
// give the process other folders, so the runtime folder of the first instance comes separately.
TEST(SingleInstanceRole, DISABLED_SecondStart) {
  const char* runtime = std::getenv(kRuntimeVariable);
  // Without the variables that run_role sets, this was started by hand along with other disabled
  // tests and has no first instance to talk to.
  if (std::getenv(kRoleVariable) == nullptr || runtime == nullptr) GTEST_SKIP();
  ::setenv("XDG_RUNTIME_DIR", runtime, 1);
  auto acquired = shell::gtk::single_instance_acquire(std::getenv(kAppIdVariable), [](auto, auto) {});
  // The outer result tells whether the attempt worked; the inner bool tells whether this process
  // became the instance. A second start must succeed and get false.
  ASSERT_TRUE(acquired) << acquired.error();
  EXPECT_FALSE(*acquired);
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs a writable string.
    std::string pattern = (fs::temp_directory_path() / "hydrel-si-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(runtime());
    ::chmod(runtime().c_str(), 0700);
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    // Copied before setenv, which may invalidate the pointer from getenv. Empty means the variable
    // was unset, and TearDown then unsets it again instead of leaving an empty value.
    saved_runtime_ = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
    static int counter = 0;  // ids stay short: a socket path has room for 107 bytes
    app_id_ = "test.si" + std::to_string(++counter);
  }
  void TearDown() override {
    if (saved_runtime_) ::setenv("XDG_RUNTIME_DIR", saved_runtime_->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  fs::path runtime() const { return root_ / "run"; }
  fs::path folder() const { return runtime() / app_id_; }

  // Runs this binary in one of the roles, in `cwd`, while the main loop serves this process's
  // own listener; gives the exit status.
  int run_role(const char* role, const fs::path& cwd) {
    // An absolute path, because the child starts in another folder, where a relative program name
    // would not be found.
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const std::string filter = std::string("--gtest_filter=SingleInstanceRole.DISABLED_") + role;
    const char* argv[] = {self.c_str(), filter.c_str(), "--gtest_also_run_disabled_tests", kMarker, nullptr};
    // A copy of the environment: the role variables reach the child without changing this process.
    gchar** env = g_get_environ();
    env = g_environ_setenv(env, kRoleVariable, role, TRUE);
    env = g_environ_setenv(env, kAppIdVariable, app_id_.c_str(), TRUE);
    env = g_environ_setenv(env, kRuntimeVariable, runtime().c_str(), TRUE);
    env = g_environ_setenv(env, "DESKTOP_STARTUP_ID", "test-launch_TIME42", TRUE);
    GPid pid = 0;
    GError* error = nullptr;
    // Without DO_NOT_REAP_CHILD GLib would reap the child itself, and the watch below could not
    // get its exit status.
    const bool spawned = g_spawn_async(cwd.c_str(), const_cast<gchar**>(argv), env, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                       nullptr, &pid, &error);
    g_strfreev(env);
    if (!spawned) {
      ADD_FAILURE() << error->message;
      g_error_free(error);
      // As a wait status, -1 has its low seven bits set, so WIFEXITED is false and the caller's
      // assertion fails.
      return -1;
    }
    // Holds no value until the child ends, which keeps "still running" apart from a status of 0.
    // It is the raw wait status, to be read with WIFEXITED and WEXITSTATUS.
    std::optional<int> status;
    g_child_watch_add(pid, [](GPid, gint wait_status, gpointer data) { *static_cast<std::optional<int>*>(data) = wait_status; },
                      &status);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!status && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
    if (!status) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << role << " did not end";
      return -1;
    }
    g_spawn_close_pid(pid);
    return *status;
  }

  // Lets the main loop run until the hand-off arrived or some seconds passed.
  void serve_until(const bool& done) {
    // The child may have ended before its message was dispatched here, so callers go on serving
    // after run_role returns. `done` is a reference, so the loop sees the handler's change.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE), g_usleep(1000);
  }

  fs::path root_;
  std::string app_id_;
  std::optional<std::string> saved_runtime_;
};

struct Received {
  // A flag of its own, since empty arguments or an empty folder could not be told from no
  // hand-off.
  bool done = false;
  std::vector<std::string> args;
  std::string cwd;
};

TEST_F(SingleInstanceTest, ASecondStartHandsItsArgumentsAndFolderToTheFirstAndEnds) {
  Received received;
  auto first = shell::gtk::single_instance_acquire(app_id_, [&](std::vector<std::string> args, std::string cwd) {
    received = {true, std::move(args), std::move(cwd)};
  });
  ASSERT_TRUE(first) << first.error();
  ASSERT_TRUE(*first);

  struct stat st {};
  ASSERT_EQ(::stat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  const auto started = std::chrono::steady_clock::now();
  // The child runs in root_, not in this process's folder, so the cwd checked below can only have
  // come from the child.
  const int status = run_role("SecondStart", root_);
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_LT(took, std::chrono::seconds(10)) << "the second start waited for the whole search";
  serve_until(received.done);
  ASSERT_TRUE(received.done);
  EXPECT_EQ(received.cwd, root_.string());
  ASSERT_FALSE(received.args.empty());
  EXPECT_EQ(received.args.back(), kMarker);
}

TEST_F(SingleInstanceTest, TheSocketOfACrashedInstanceDoesNotBlockTheNextStart) {
  // What a crash leaves: the socket file with nobody listening, and the lock file, unlocked.
  fs::create_directories(folder());
  ::chmod(folder().c_str(), 0700);
  ::close(::open((folder() / "lock").c_str(), O_RDWR | O_CREAT, 0600));
  // bind creates the socket file and close leaves it in place; as listen is never called, nobody
  // can connect to it.
  const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // With /tmp as the temporary folder and the id test.si2, this path is 41 characters long, well
  // within sun_path.
  std::strcpy(address.sun_path, (folder() / "socket").c_str());
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(stale);

  Received received;
  auto next = shell::gtk::single_instance_acquire(app_id_, [&](std::vector<std::string> args, std::string cwd) {
    received = {true, std::move(args), std::move(cwd)};
  });
  ASSERT_TRUE(next) << next.error();
  EXPECT_TRUE(*next);

  // Acquiring is not enough: a real second start shows that the new listener is reachable where
  // the stale file was.
  const int status = run_role("SecondStart", root_);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  serve_until(received.done);
  EXPECT_TRUE(received.done);
}

TEST_F(SingleInstanceTest, AnInstanceThatNeverAnswersLetsTheSecondStartEndAfterItsSearch) {
  // Someone holds the lock but serves nothing (an instance still starting, or hung).
  fs::create_directories(folder());
  ::chmod(folder().c_str(), 0700);
  // flock belongs to the open file description, so the lock also holds against another open of the
  // file in this same process, and no child is needed.
  const int holder = ::open((folder() / "lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);

  bool called = false;
  auto second = shell::gtk::single_instance_acquire(app_id_, [&](auto, auto) { called = true; });
  ::close(holder);
  ASSERT_TRUE(second) << second.error();
  // False although nobody answered: the caller must still end instead of becoming a second
  // instance beside the lock's holder.
  EXPECT_FALSE(*second);
  EXPECT_FALSE(called);
}

// No runtime folder, or none that is this user's own: the folder goes in the user's cache
// folder, which no other user can take first; what stood in the way is left alone.
TEST_F(SingleInstanceTest, WithoutAUsableRuntimeFolderTheCacheFolderServes) {
  struct Case {
    const char* what;
    void (*prepare)(const fs::path& runtime, const fs::path& folder);
  };
  // The first three cases spoil the runtime folder itself; the last three leave it usable and put
  // something in the place of the app's own folder inside it.
  const Case cases[] = {
      {"a runtime folder that is not there", [](const fs::path& runtime, const fs::path&) { fs::remove_all(runtime); }},
      {"a runtime folder that is a file",
       [](const fs::path& runtime, const fs::path&) {
         fs::remove_all(runtime);
         ::close(::open(runtime.c_str(), O_CREAT | O_WRONLY, 0600));
       }},
      {"no runtime folder", [](const fs::path&, const fs::path&) { ::unsetenv("XDG_RUNTIME_DIR"); }},
      {"a symbolic link",
       [](const fs::path&, const fs::path& folder) { fs::create_directory_symlink(folder.parent_path(), folder); }},
      {"another user's folder",
       [](const fs::path&, const fs::path& folder) {
         fs::create_directory(folder);
         // Giving a folder to another user needs root or CAP_CHOWN; without it this assertion
         // fails the test.
         ASSERT_EQ(::chown(folder.c_str(), ::getuid() + 1, ::getgid()), 0);
       }},
      {"a file", [](const fs::path&, const fs::path& folder) { ::close(::open(folder.c_str(), O_CREAT | O_WRONLY, 0600)); }},
  };
  const fs::path cache = std::getenv("XDG_CACHE_HOME");
  int n = 0;
  for (const auto& c : cases) {
    // An id for each case, such as test.si4c1 and test.si4c2, so a folder that one case left in
    // the cache cannot satisfy the next.
    const std::string app_id = app_id_ + "c" + std::to_string(++n);
    std::error_code ignored;
    fs::remove_all(runtime(), ignored);
    fs::create_directories(runtime());
    ::chmod(runtime().c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", runtime().c_str(), 1);
    c.prepare(runtime(), runtime() / app_id);
    // symlink_status looks at the link itself, not at its target. Where nothing can be found the
    // type is not_found, and that must stay so too.
    const auto left_alone = fs::symlink_status(runtime() / app_id, ignored).type();

    auto acquired = shell::gtk::single_instance_acquire(app_id, [](auto, auto) {});
    ASSERT_TRUE(acquired) << c.what << ": " << acquired.error();
    EXPECT_TRUE(*acquired) << c.what;
    struct stat st {};
    // lstat, so a symbolic link to a directory would not pass for a directory.
    ASSERT_EQ(::lstat((cache / app_id).c_str(), &st), 0) << c.what;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << c.what;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
    EXPECT_TRUE(fs::exists(cache / app_id / "socket")) << c.what;
    EXPECT_EQ(fs::symlink_status(runtime() / app_id, ignored).type(), left_alone) << c.what;
  }
}

}  // namespace
