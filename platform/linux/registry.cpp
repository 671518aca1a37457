/*
 * Keeps each hive as a tree of keys that lives in memory for one call only: a lookup parses the
 * whole JSON file, and a change parses it, edits the tree and writes it all back. Key paths are
 * split and bounded before any file is touched. Lookups go through load, which takes no lock,
 * because the file is replaced by a rename and a reader sees either the old text or the new.
 * Changes go through change_hive, which holds a lock file from the read to the write and runs a
 * callback on the tree in between. Both reach the files through the descriptor that open_folder
 * has checked.
 */
#include "platform/registry.h"

#include "platform/unique_fd.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "permission_bits.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/trusted_path.h"

namespace platform::registry {

// Each maker fills only the member of its type and leaves the rest at their defaults. The
// defaulted operator== compares all members, so a stray text in a Dword would make two equal
// numbers differ.
Value Value::string(std::string text) { return Value{.type = Type::String, .text = std::move(text)}; }
Value Value::expand_string(std::string text) { return Value{.type = Type::ExpandString, .text = std::move(text)}; }
Value Value::multi_string(std::vector<std::string> texts) {
  return Value{.type = Type::MultiString, .texts = std::move(texts)};
}
Value Value::number(std::uint32_t dword) { return Value{.type = Type::Dword, .dword = dword}; }
Value Value::binary(std::vector<std::uint8_t> bytes) { return Value{.type = Type::Binary, .bytes = std::move(bytes)}; }

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Bounds far beyond any hive these programs write (Windows allows 512 levels, but the hive's
// indented text grows with the square of the depth), so that a hostile file can neither exhaust
// the stack nor stall the event loop; writes keep within both, so that a hive this code wrote is
// never "damaged".
constexpr std::size_t kMaxKeyDepth = 128;
// Depth counts from 0 at the root object, so a key at level 128 opens at 256. Its list of values,
// an entry, the entry's data list and the strings in that list take 257 to 260, which is the 4.
constexpr std::size_t kMaxJsonDepth = 2 * kMaxKeyDepth + 4;  // a key and its list of subkeys per level
constexpr std::uintmax_t kMaxHiveBytes = 1 << 20;

struct Entry {
  std::string name;
  Value value;
};

// The vectors do not keep names unique; make_key and set_value do, by searching before they add.
// If a file holds two names that match, the first is the one found.
struct Key {
  std::string name;
  std::vector<Key> keys;
  std::vector<Entry> values;
};

// Windows compares key and value names without regard to case.
bool same_name(std::string_view a, std::string_view b) {
  // Only A to Z are folded, byte by byte ('A' 65 becomes 97). Bytes of non-ASCII UTF-8 letters
  // must match exactly.
  auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; };
  // The sizes are compared first because this form of std::equal reads as many bytes of b as a
  // has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Serves both subkeys and values, as both have a name; gives the first match, or end().
template <class Items>
auto find_named(Items& items, std::string_view name) {
  return std::find_if(items.begin(), items.end(), [&](const auto& item) { return same_name(item.name, name); });
}

// "A\\B" gives {"A", "B"} and "" gives no parts, which means the hive itself. A leading, trailing
// or doubled backslash leaves an empty part and is refused, and so is a 129th part.
Result<std::vector<std::string>> split_path(std::string_view key) {
  std::vector<std::string> parts;
  if (key.empty()) return parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = key.find('\\', start);
    std::string_view part = key.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part.empty() || parts.size() == kMaxKeyDepth) return fail(std::string(kInvalidParameter));
    parts.emplace_back(part);
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The result points into the tree: adding to or erasing from the list that holds the key can
// invalidate it. With no parts it is the root, so only a missing key gives null.
Key* find_key(Key& root, const std::vector<std::string>& parts) {
  Key* key = &root;
  for (const auto& part : parts) {
    auto it = find_named(key->keys, part);
    if (it == key->keys.end()) return nullptr;
    key = &*it;
  }
  return key;
}

// Missing parts are added with the case given here, while existing ones keep theirs. Callers pass
// parts from split_path, which keeps the depth within what read_hive accepts.
Key& make_key(Key& root, const std::vector<std::string>& parts) {
  Key* key = &root;
  for (const auto& part : parts) {
    auto it = find_named(key->keys, part);
    if (it == key->keys.end()) {
      key->keys.push_back(Key{.name = part});
      // Taken after push_back, since growing the list may move the keys in it.
      key = &key->keys.back();
    } else {
      key = &*it;
    }
  }
  return *key;
}

// ---- the hive's text form

constexpr std::pair<Type, std::string_view> kTypeNames[] = {
    {Type::String, "REG_SZ"},     {Type::ExpandString, "REG_EXPAND_SZ"}, {Type::MultiString, "REG_MULTI_SZ"},
    {Type::Dword, "REG_DWORD"},   {Type::Binary, "REG_BINARY"},
};

// A new Type needs a row in the table, a case in value_data and a branch in value_from_json;
// without the row it would be written under the fallback name.
std::string_view type_name(Type type) {
  for (const auto& [t, name] : kTypeNames)
    if (t == type) return name;
  return "REG_SZ";
}

json value_data(const Value& value) {
  switch (value.type) {
    case Type::String:
    case Type::ExpandString: return value.text;
    case Type::MultiString: return value.texts;
    case Type::Dword: return value.dword;
    // Two lower-case digits per byte, high half first: 0x2f becomes "2f". value_from_json accepts
    // no upper-case digits.
    case Type::Binary: {
      static constexpr char digits[] = "0123456789abcdef";
      std::string hex;
      for (std::uint8_t b : value.bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
      }
      return hex;
    }
  }
  return nullptr;
}

// Empty names and lists are left out, so an empty hive is written as {}. Text that is not UTF-8
// passes through here and throws only in dump.
json key_to_json(const Key& key) {
  json out = json::object();
  if (!key.name.empty()) out["name"] = key.name;
  if (!key.values.empty()) {
    json& values = out["values"] = json::array();
    for (const auto& entry : key.values)
      values.push_back({{"name", entry.name}, {"type", type_name(entry.value.type)}, {"data", value_data(entry.value)}});
  }
  if (!key.keys.empty()) {
    json& keys = out["keys"] = json::array();
    for (const auto& sub : key.keys) keys.push_back(key_to_json(sub));
  }
  return out;
}

// The json accessors throw on a wrong type; the caller turns that into "damaged".
Value value_from_json(const json& entry) {
  const std::string type = entry.at("type").get<std::string>();
  const json& data = entry.at("data");
  if (type == "REG_SZ") return Value::string(data.get<std::string>());
  if (type == "REG_EXPAND_SZ") return Value::expand_string(data.get<std::string>());
  if (type == "REG_MULTI_SZ") return Value::multi_string(data.get<std::vector<std::string>>());
  if (type == "REG_DWORD") {
    // Checked before the conversion, which would silently cut a larger number down to 32 bits. A
    // negative number or a fraction is not stored as unsigned and is refused too; 4294967295 is
    // the largest accepted.
    if (!data.is_number_unsigned() || data.get<std::uint64_t>() > 0xffffffffu) throw std::runtime_error("bad REG_DWORD");
    return Value::number(data.get<std::uint32_t>());
  }
  if (type == "REG_BINARY") {
    const std::string hex = data.get<std::string>();
    // The loop reads digits in pairs, so an odd count would take it past the last digit.
    if (hex.size() % 2 != 0) throw std::runtime_error("bad REG_BINARY");
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < hex.size(); i += 2) {
      auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        throw std::runtime_error("bad REG_BINARY");
      };
      bytes.push_back(static_cast<std::uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    }
    return Value::binary(std::move(bytes));
  }
  // Fails the whole read. Skipping the entry would drop it from the file at the next change, which
  // writes back only what is in the tree.
  throw std::runtime_error("unknown value type " + type);
}

// A missing name or list reads as empty, matching what key_to_json leaves out. Other members are
// ignored and so are not written back. The recursion is bounded by the depth check made while
// parsing.
Key key_from_json(const json& in) {
  Key key;
  key.name = in.value("name", std::string());
  // get_ref throws unless the member is an array; looping over the json itself would also accept
  // an object or a single value.
  if (auto it = in.find("values"); it != in.end())
    for (const auto& entry : it->get_ref<const json::array_t&>())
      key.values.push_back(Entry{entry.at("name").get<std::string>(), value_from_json(entry)});
  if (auto it = in.find("keys"); it != in.end())
    for (const auto& sub : it->get_ref<const json::array_t&>()) key.keys.push_back(key_from_json(sub));
  return key;
}

// ---- where the hives live

struct HiveFiles {
  fs::path folder;
  fs::path file;  // full paths, for messages; reached through the folder's descriptor
  fs::path lock;
  mode_t folder_mode;
  // Set on the hive file after every write; the lock file gets it only when it is created, less
  // the umask.
  mode_t file_mode;
};

// Only works out paths and touches nothing on disk. The environment is read on each call, and an
// empty variable counts as unset: with the user's variable at /tmp/h the files are
// /tmp/h/HKCU.json and /tmp/h/HKCU.lock.
Result<HiveFiles> locate(Hive hive) {
  const bool user = hive == Hive::CurrentUser;
  fs::path folder;
  const char* override = std::getenv(user ? "HYDREL_REGISTRY_HKCU_DIR" : "HYDREL_REGISTRY_HKLM_DIR");
  if (override != nullptr && *override != '\0') {
    folder = override;
  } else if (user) {
    auto config = config_home();
    if (!config) return fail(config.error());
    folder = *config / "hydrel-registry";
  } else {
    folder = "/var/lib/hydrel-registry";
  }
  const char* stem = user ? "HKCU" : "HKLM";
  return HiveFiles{.folder = folder,
                   .file = folder / (std::string(stem) + ".json"),
                   .lock = folder / (std::string(stem) + ".lock"),
                   .folder_mode = static_cast<mode_t>(user ? 0700 : 0755),
                   .file_mode = static_cast<mode_t>(user ? 0600 : 0644)};
}

// Folds the three refusals into the one text callers compare with; a read-only file system counts
// as a refusal.
std::unexpected<std::string> system_failure(int code) {
  if (code == EACCES || code == EPERM || code == EROFS) return fail(std::string(kAccessDenied));
  return fail(std::system_category().message(code));
}

// Judged from the permission bits alone, so that root is refused by a read-only hive as well.
bool write_allowed(fs::path folder) {
  struct stat st {};
  // While the folder is missing, its parent is judged instead: without /var/lib/hydrel-registry,
  // the bits of /var/lib decide. Any other error, or no name left to strip, refuses.
  while (::stat(folder.c_str(), &st) != 0) {
    if (errno != ENOENT || !folder.has_relative_path()) return false;
    folder = folder.parent_path();
  }
  return bits_allow_writing(st);
}

// is_damaged_hive_error recognises damage by this very text, so read_hive must build its messages
// from it.
std::string damaged_prefix(const HiveFiles& files) { return "The registry file " + files.file.string() + " is damaged: "; }

// The hive's folder, opened once, so that every name in it is reached through the folder that was
// checked: a swap of the folder afterwards changes nothing. Whoever else could change the user's
// hive folder, or one on the way to it, could put their own hive or run record there. An invalid
// descriptor: the folder does not exist (yet).
Result<UniqueFd> open_folder(const HiveFiles& files, Hive hive) {
  UniqueFd fd(::open(files.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // Saved at once, as later calls may overwrite errno. Only ENOENT is passed on as an invalid
  // descriptor; anything else, such as a file in the folder's place, is an error.
  const int opened = fd.valid() ? 0 : errno;
  if (opened != 0 && opened != ENOENT) return system_failure(opened);
  if (hive != Hive::CurrentUser) return fd;
  // Runs even when the folder is missing, so that callers about to create it first learn whether
  // the way to it is safe.
  if (auto trusted = check_trusted_path(files.folder); !trusted) return fail(trusted.error());
  if (!fd.valid()) return fd;
  // The name may have led elsewhere when it was opened: what was opened must pass by itself.
  if (auto own = check_own_folder(fd.get(), files.folder); !own) return fail(own.error());
  return fd;
}

Result<Key> read_hive(const HiveFiles& files, int folder) {
  auto damaged = [&](const std::string& why) { return fail(damaged_prefix(files) + why); };
  const std::string too_large = "larger than " + std::to_string(kMaxHiveBytes) + " bytes";
  // A missing folder or file is an empty hive, not an error, so lookups in it end in kNotFound. A
  // file that exists but is empty is not valid JSON and counts as damaged.
  if (folder < 0) return Key{};
  // Never blocks on a FIFO put in its place.
  UniqueFd fd(::openat(folder, files.file.filename().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT) return Key{};
    return system_failure(errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return system_failure(errno);
  if (!S_ISREG(st.st_mode)) return damaged("not a regular file");
  if (static_cast<std::uintmax_t>(st.st_size) > kMaxHiveBytes) return damaged(too_large);
  auto bytes = read_all(fd.get());
  if (!bytes) return fail(bytes.error());
  // Measured again because the file may have grown after fstat.
  if (bytes->size() > kMaxHiveBytes) return damaged(too_large);
  try {
    const auto bounded = [](int depth, json::parse_event_t, json&) {
      // Throwing stops the parse at the first element that is too deep, before key_from_json
      // recurses over the result.
      if (static_cast<std::size_t>(depth) > kMaxJsonDepth) throw std::runtime_error("nested too deep");
      return true;
    };
    return key_from_json(json::parse(*bytes, bounded));
  } catch (const std::exception& e) {
    return damaged(e.what());
  }
}

Status make_hive_folder(const HiveFiles& files) {
  if (auto made = make_folder_tree(files.folder, files.folder_mode); !made) {
    // make_folder_tree reports only text, so the refusal has to be recognised by comparing it with
    // the system's wording.
    if (made.error() == std::system_category().message(EACCES)) return fail(std::string(kAccessDenied));
    return made;
  }
  return {};
}

// The hive is written only as a file of its own: a link would have it written into the file the
// link names.
Status check_no_links(const HiveFiles& files, int folder) {
  // With no folder there is nothing to check; names that do not exist pass as well.
  if (folder < 0) return {};
  for (const fs::path& path : {files.file, files.lock}) {
    struct stat st {};
    if (::fstatat(folder, path.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
      return fail("The registry file " + path.string() + " is a symbolic link");
  }
  return {};
}

// Reads the hive, applies the change and writes the whole hive back, under the hive's lock so
// that two programs changing it at once lose nothing.
Status change_hive(Hive hive, const std::function<Status(Key&)>& change) {
  auto files = locate(hive);
  if (!files) return fail(files.error());
  auto folder = open_folder(*files, hive);
  if (!folder) return fail(folder.error());
  // Asked before the folder is made, so a refused change leaves no new folder behind.
  if (!write_allowed(files->folder)) return fail(std::string(kAccessDenied));
  if (!folder->valid()) {
    if (auto made = make_hive_folder(*files); !made) return made;
    // Opening again repeats the checks on the folder that is there now, whoever made it.
    folder = open_folder(*files, hive);  // made just now, or by another meanwhile
    if (!folder) return fail(folder.error());
    if (!folder->valid()) return system_failure(ENOENT);
  }
  if (auto plain = check_no_links(*files, folder->get()); !plain) return plain;

  // The lock is a file of its own because each write replaces the hive file: a lock on the old
  // file would not hold back a program that opens the new one.
  int fd = ::openat(folder->get(), files->lock.filename().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK,
                    files->file_mode);
  if (fd < 0) return system_failure(errno);
  UniqueFd lock(fd);  // closing releases the lock
  struct stat st {};
  if (::fstat(fd, &st) != 0) return system_failure(errno);
  if (!S_ISREG(st.st_mode)) return fail("The registry file " + files->lock.string() + " is not a regular file");
  // Waits without a time limit. Each call opens the lock file anew, so threads of one process
  // exclude each other too, and a change callback that changed the same hive would wait for itself
  // forever.
  while (::flock(fd, LOCK_EX) != 0)
    if (errno != EINTR) return system_failure(errno);

  // Must come after the lock, or a change written in between would be overwritten. A damaged hive
  // ends the call here, so it is not replaced by an empty one.
  auto root = read_hive(*files, folder->get());
  if (!root) return fail(root.error());
  // A callback that fails, for example with kNotFound, leaves the hive file as it was, though the
  // folder and the lock file may have been created by now.
  if (auto changed = change(*root); !changed) return changed;

  std::string text;
  try {
    text = key_to_json(*root).dump(1, '\t');
  } catch (const std::exception&) {
    return fail(std::string(kInvalidParameter));  // a text that is not UTF-8
  }
  text += '\n';
  // Counts the final newline, so the size matches what read_hive measures: 1048576 bytes pass in
  // both places, 1048577 in neither.
  if (text.size() > kMaxHiveBytes) return fail("The registry file " + files->file.string() + " would grow too large");
  const fs::path name = files->file.filename();
  if (auto written = replace_file_atomic_at(folder->get(), name, text); !written) {
    if (written.error() == std::system_category().message(EACCES)) return fail(std::string(kAccessDenied));
    return written;
  }
  // A first write leaves the file with the temporary's mode 0600, and later ones keep the old
  // mode; without this step a new local-machine hive would be unreadable to other users.
  if (::fchmodat(folder->get(), name.c_str(), files->file_mode, 0) != 0) return system_failure(errno);
  return {};
}

Result<Key> load(Hive hive) {
  auto files = locate(hive);
  if (!files) return fail(files.error());
  auto folder = open_folder(*files, hive);
  if (!folder) return fail(folder.error());
  return read_hive(*files, folder->get());
}

std::unexpected<std::string> not_found() { return fail(std::string(kNotFound)); }

}  // namespace

// Rebuilds the prefix from the current paths and ignores the reason after it. False when the hive
// cannot be located.
bool is_damaged_hive_error(Hive hive, std::string_view error) {
  auto files = locate(hive);
  return files && error.starts_with(damaged_prefix(*files));
}

Result<HiveFolder> user_hive_folder(bool create) {
  auto files = locate(Hive::CurrentUser);
  if (!files) return fail(files.error());
  auto folder = open_folder(*files, Hive::CurrentUser);
  if (!folder) return fail(folder.error());
  // Without `create`, a missing folder is a success with an invalid descriptor, so callers must
  // test it before use.
  if (create && !folder->valid()) {
    if (auto made = make_hive_folder(*files); !made) return fail(made.error());
    folder = open_folder(*files, Hive::CurrentUser);
    if (!folder) return fail(folder.error());
  }
  if (auto plain = check_no_links(*files, folder->get()); !plain) return fail(plain.error());
  return HiveFolder{files->folder, std::move(*folder)};
}

Result<bool> key_exists(Hive hive, std::string_view key) {
  auto parts = split_path(key);
  if (!parts) return fail(parts.error());
  auto root = load(hive);
  if (!root) return fail(root.error());
  // The path "" gives true even when the hive has no file yet, since the root is always there.
  return find_key(*root, *parts) != nullptr;
}

// The hive is rewritten even when the key already exists, so the call needs write access either
// way.
Status create_key(Hive hive, std::string_view key) {
  auto parts = split_path(key);
  if (!parts) return fail(parts.error());
  return change_hive(hive, [&](Key& root) -> Status {
    make_key(root, *parts);
    return {};
  });
}

Status delete_key(Hive hive, std::string_view key) {
  auto parts = split_path(key);
  if (!parts) return fail(parts.error());
  if (parts->empty()) return fail(std::string(kAccessDenied));  // the hive itself
  // Copied before pop_back destroys it. "A\\B\\C" leaves the parent path {"A", "B"} and the leaf
  // "C"; for a single name the parent is the root.
  const std::string leaf = parts->back();
  parts->pop_back();
  return change_hive(hive, [&](Key& root) -> Status {
    Key* parent = find_key(root, *parts);
    if (parent == nullptr) return not_found();
    auto it = find_named(parent->keys, leaf);
    if (it == parent->keys.end()) return not_found();
    parent->keys.erase(it);
    return {};
  });
}

Result<Value> get_value(Hive hive, std::string_view key, std::string_view name) {
  auto parts = split_path(key);
  if (!parts) return fail(parts.error());
  auto root = load(hive);
  if (!root) return fail(root.error());
  Key* found = find_key(*root, *parts);
  if (found == nullptr) return not_found();
  auto it = find_named(found->values, name);
  if (it == found->values.end()) return not_found();
  // Copied out, as the tree ends with this call.
  return it->value;
}

Status set_value(Hive hive, std::string_view key, std::string_view name, const Value& value) {
  auto parts = split_path(key);
  if (!parts) return fail(parts.error());
  return change_hive(hive, [&](Key& root) -> Status {
    Key& target = make_key(root, *parts);
    // An existing value is replaced whole, so its type may change along with its data.
    auto it = find_named(target.values, name);
    if (it == target.values.end())
      target.values.push_back(Entry{std::string(name), value});
    else
      it->value = value;  // the name keeps the case it was first written with, as on Windows
    return {};
  });
}

Status delete_value(Hive hive, std::string_view key, std::string_view name) {
  auto parts = split_path(key);
  if (!parts) return fail(parts.error());
  return change_hive(hive, [&](Key& root) -> Status {
    Key* found = find_key(root, *parts);
    if (found == nullptr) return not_found();
    auto it = find_named(found->values, name);
    if (it == found->values.end()) return not_found();
    // The key stays, even when this was its last value.
    found->values.erase(it);
    return {};
  });
}

}  // namespace platform::registry
