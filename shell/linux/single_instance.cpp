#include "single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include <gdk/gdk.h>
#include <gdk/gdkx.h>
#include <gio/gio.h>
#undef Status  // Xlib's, in the way of ours

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/unique_fd.h"
#include "tray_glib_ptr.h"

namespace shell::gtk {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kSearchTries = 40;
constexpr auto kSearchPause = std::chrono::milliseconds(25);
constexpr auto kAcknowledgementWait = std::chrono::seconds(10);
constexpr std::size_t kMessageLimit = 1 << 20;
constexpr char kAcknowledgement = '1';

using Fd = platform::UniqueFd;

std::unexpected<std::string> system_failure(const std::string& what) {
  return platform::fail(what + ": " + std::system_category().message(errno));
}

// A folder only this user can enter: created 0700, or an existing one that is a real folder of
// this user.
platform::Result<fs::path> private_folder_in(const fs::path& parent, const std::string& app_id) {
  const fs::path folder = parent / app_id;
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return system_failure(folder.string());
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return system_failure(folder.string());
  if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
    return platform::fail(folder.string() + " is not a private folder of this user");
  if ((st.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return system_failure(folder.string());
  return folder;
}

// In $XDG_RUNTIME_DIR; when that is unset or unusable, in the user's own cache folder, which no
// other user can take first (as a name in /tmp could be).
platform::Result<fs::path> private_folder(const std::string& app_id) {
  if (app_id.empty() || app_id == "." || app_id == ".." || app_id.find('/') != std::string::npos)
    return platform::fail("invalid application id: " + app_id);
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string runtime_error;
  if (runtime != nullptr && runtime[0] == '/') {
    auto folder = private_folder_in(runtime, app_id);
    if (folder) return folder;
    runtime_error = folder.error() + "; ";
  }
  auto cache = platform::cache_home();
  if (!cache) return platform::fail(runtime_error + "no cache folder: " + cache.error());
  if (auto made = platform::make_private_folder_tree(*cache); !made)
    return platform::fail(runtime_error + cache->string() + ": " + made.error());
  auto folder = private_folder_in(*cache, app_id);
  if (!folder) return platform::fail(runtime_error + folder.error());
  return folder;
}

platform::Result<sockaddr_un> socket_address(const fs::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.native().size() >= sizeof address.sun_path) return platform::fail("socket path too long: " + path.string());
  std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
  return address;
}

bool peer_is_this_user(int fd) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

// ---- the hand-off message: the working folder, the startup id, then the arguments, each
// ended by a NUL, so that any argument bytes pass unchanged.

struct HandOffMessage {
  std::string cwd;
  std::string startup_id;
  std::vector<std::string> args;
};

std::string encode(const HandOffMessage& message) {
  std::string bytes;
  for (const std::string* field : {&message.cwd, &message.startup_id}) bytes.append(*field).push_back('\0');
  for (const auto& arg : message.args) bytes.append(arg).push_back('\0');
  return bytes;
}

std::optional<HandOffMessage> decode(const std::string& bytes) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string::npos) return std::nullopt;  // cut short
    fields.emplace_back(bytes, start, end - start);
    start = end + 1;
  }
  if (fields.size() < 2) return std::nullopt;
  return HandOffMessage{fields[0], fields[1], std::vector<std::string>(fields.begin() + 2, fields.end())};
}

// ---- the second start

bool wait_for(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd entry{fd, events, 0};
    int ready = ::poll(&entry, 1, static_cast<int>(left));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

Fd find_running_instance(const sockaddr_un& address) {
  for (int attempt = 0; attempt < kSearchTries; ++attempt) {
    if (attempt > 0) std::this_thread::sleep_for(kSearchPause);
    Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) return Fd();
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  }
  return Fd();
}

// Hands the message over and waits for the acknowledgement; either can fail, and the second
// start ends all the same.
void hand_over(const sockaddr_un& address, const HandOffMessage& message) {
  Fd fd = find_running_instance(address);
  if (fd.get() < 0 || !peer_is_this_user(fd.get())) return;
  const auto deadline = Clock::now() + kAcknowledgementWait;
  const std::string bytes = encode(message);
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR && (errno != EAGAIN || !wait_for(fd.get(), POLLOUT, deadline))) {
      return;
    }
  }
  ::shutdown(fd.get(), SHUT_WR);
  char answer = 0;
  while (wait_for(fd.get(), POLLIN, deadline)) {
    ssize_t n = ::recv(fd.get(), &answer, 1, 0);
    if (n >= 0 || (errno != EINTR && errno != EAGAIN)) return;
  }
}

// ---- the running instance

struct Listener {
  Fd lock;  // held for the life of the process: it is what makes this the first instance
  GObjectPtr<GSocketService> service;
  HandOff on_second;
};

// One connection of a later start, read to its end before anything is done with it.
struct Incoming {
  Listener* listener;
  GObjectPtr<GSocketConnection> connection;
  std::string bytes;
};

void read_more(std::unique_ptr<Incoming> incoming);

void deliver(std::unique_ptr<Incoming> incoming) {
  auto message = decode(incoming->bytes);
  if (!message) return;
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(incoming->connection.get()));
  static const char ack = kAcknowledgement;
  // The connection stays open until the acknowledgement has gone out.
  g_output_stream_write_all_async(
      out, &ack, 1, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* stream, GAsyncResult* result, gpointer data) {
        GObjectPtr<GSocketConnection> connection(static_cast<GSocketConnection*>(data));
        g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, nullptr);
      },
      incoming->connection.release());
  // Lets the window that the callback shows take the foreground with the later start's
  // launch time, as the desktop's focus rules expect; a start without one leaves none behind.
  GdkDisplay* display = gdk_display_get_default();
  if (display != nullptr && GDK_IS_X11_DISPLAY(display))
    gdk_x11_display_set_startup_notification_id(display,
                                                message->startup_id.empty() ? nullptr : message->startup_id.c_str());
  incoming->listener->on_second(std::move(message->args), std::move(message->cwd));
}

void read_more(std::unique_ptr<Incoming> incoming) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(incoming->connection.get()));
  g_input_stream_read_bytes_async(
      in, 64 * 1024, G_PRIORITY_DEFAULT, nullptr,
      [](GObject* stream, GAsyncResult* result, gpointer data) {
        std::unique_ptr<Incoming> incoming(static_cast<Incoming*>(data));
        GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, nullptr);
        if (chunk == nullptr) return;  // a failed or timed-out read: drop the connection
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(chunk, &size));
        incoming->bytes.append(bytes, size);
        g_bytes_unref(chunk);
        if (size == 0) {
          deliver(std::move(incoming));
        } else if (incoming->bytes.size() <= kMessageLimit) {
          read_more(std::move(incoming));
        }
      },
      incoming.release());
}

gboolean on_incoming(GSocketService*, GSocketConnection* connection, GObject*, gpointer data) {
  GSocket* socket = g_socket_connection_get_socket(connection);
  if (!peer_is_this_user(g_socket_get_fd(socket))) return TRUE;  // dropped unanswered
  g_socket_set_timeout(socket, std::chrono::seconds(kAcknowledgementWait).count());
  auto incoming = std::make_unique<Incoming>();
  incoming->listener = static_cast<Listener*>(data);
  incoming->connection.reset(G_SOCKET_CONNECTION(g_object_ref(connection)));
  read_more(std::move(incoming));
  return TRUE;
}

platform::Status listen_for_later_starts(Listener& listener, const fs::path& path, const sockaddr_un& address) {
  ::unlink(path.c_str());  // left by an instance that ended without cleaning up
  Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (fd.get() < 0) return system_failure("socket");
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
    return system_failure(path.string());
  if (::listen(fd.get(), 16) != 0) return system_failure(path.string());

  GError* error = nullptr;
  GObjectPtr<GSocket> socket(g_socket_new_from_fd(fd.get(), &error));
  if (!socket) {
    return platform::fail(take_message(error));
  }
  fd.release();  // the GSocket owns it now
  listener.service.reset(g_socket_service_new());
  if (!g_socket_listener_add_socket(G_SOCKET_LISTENER(listener.service.get()), socket.get(), nullptr, &error)) {
    return platform::fail(take_message(error));
  }
  g_signal_connect(listener.service.get(), "incoming", G_CALLBACK(on_incoming), &listener);
  g_socket_service_start(listener.service.get());
  return {};
}

}  // namespace

platform::Result<bool> single_instance_acquire(const std::string& app_id, HandOff on_second) {
  // Listeners are kept until the process ends; asking twice for one id would hand over to itself.
  static std::set<std::string> acquired;
  if (acquired.contains(app_id)) return platform::fail("single instance already acquired: " + app_id);

  auto folder = private_folder(app_id);
  if (!folder) return platform::fail(folder.error());
  const fs::path socket_path = *folder / "socket";
  auto address = socket_address(socket_path);
  if (!address) return platform::fail(address.error());

  // The lock decides who is first; the kernel drops it when its holder ends however it ends,
  // so a socket left behind by a crash never counts.
  const fs::path lock_path = *folder / "lock";
  Fd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) return system_failure(lock_path.string());
  while (::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return system_failure(lock_path.string());
    std::error_code ec;
    const char* startup_id = std::getenv("DESKTOP_STARTUP_ID");
    hand_over(*address, HandOffMessage{fs::current_path(ec).string(), startup_id ? startup_id : "",
                                       platform::command_line_args()});
    return false;
  }

  auto listener = std::make_unique<Listener>();
  listener->lock = std::move(lock);
  listener->on_second = std::move(on_second);
  if (auto listening = listen_for_later_starts(*listener, socket_path, *address); !listening)
    return platform::fail(listening.error());
  (void)listener.release();  // serves later starts for the life of the process
  acquired.insert(app_id);
  return true;
}

}  // namespace shell::gtk
