#pragma once
// A small registry with the Windows semantics the programs rely on: two hives of keys with
// case-insensitive names (kept in the case they were created with) holding typed values.
//
// Each hive is one JSON file, replaced atomically on every change:
//   current user   $HYDREL_REGISTRY_HKCU_DIR, default $XDG_CONFIG_HOME/hydrel-registry (0700, file 0600)
//   local machine  $HYDREL_REGISTRY_HKLM_DIR, default /var/lib/hydrel-registry (readable by all)
// A change is allowed only when the permission bits of the hive's folder (or, while it does not
// exist, of its nearest existing parent) grant the effective user write access. Root gets no
// exception: a read-only hive folder refuses everyone, as the local-machine hive refuses an
// unelevated program on Windows. The current user's hive folder, and every folder on the way to
// it, must be out of other users' reach, or the hive is neither read nor changed; neither hive is
// ever written through a symbolic link.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/unique_fd.h"

namespace platform::registry {

enum class Hive { CurrentUser, LocalMachine };

enum class Type { String, ExpandString, MultiString, Dword, Binary };  // REG_SZ .. REG_BINARY

// Only the member that belongs to the type is used.
struct Value {
  Type type = Type::String;
  std::string text;                // String, ExpandString (UTF-8)
  std::vector<std::string> texts;  // MultiString
  std::uint32_t dword = 0;         // Dword
  std::vector<std::uint8_t> bytes; // Binary

  static Value string(std::string text);
  static Value expand_string(std::string text);
  static Value multi_string(std::vector<std::string> texts);
  static Value number(std::uint32_t dword);
  static Value binary(std::vector<std::uint8_t> bytes);

  bool is_text() const { return type == Type::String || type == Type::ExpandString; }
  bool operator==(const Value&) const = default;
};

// The system's texts for the two failures callers tell apart.
inline constexpr std::string_view kAccessDenied = "Access is denied.";
inline constexpr std::string_view kNotFound = "The system cannot find the file specified.";
// A key path or a text the hive cannot hold (a text that is not UTF-8).
inline constexpr std::string_view kInvalidParameter = "The parameter is incorrect.";

// Whether the error is the hive's report that its file cannot be read as a hive at all.
bool is_damaged_hive_error(Hive hive, std::string_view error);

// The current user's hive folder, opened once: names in it are reached through `fd`, so that what
// was checked is what is used. No descriptor while the folder does not exist (unless made with
// `create`).
struct HiveFolder {
  std::filesystem::path path;
  UniqueFd fd;
};

// The hive folder when it is safe to keep the user's records in: the folder and the folders on the
// way to it are out of other users' reach (platform/trusted_path.h), and neither the hive nor its
// lock is a symbolic link. Otherwise the text that refuses it.
Result<HiveFolder> user_hive_folder(bool create = false);

// Key paths are backslash-separated below the hive ("SOFTWARE\\Microsoft"); "" is the hive itself.
Result<bool> key_exists(Hive hive, std::string_view key);
// Creates the key and any missing parent; an existing key is left as it is.
Status create_key(Hive hive, std::string_view key);
// Deletes the key with everything below it; kNotFound when it is not there.
Status delete_key(Hive hive, std::string_view key);

// kNotFound when the key or the value is not there. The value name "" is the key's default value.
Result<Value> get_value(Hive hive, std::string_view key, std::string_view name);
// Creates the key when it is missing.
Status set_value(Hive hive, std::string_view key, std::string_view name, const Value& value);
// kNotFound when the key or the value is not there.
Status delete_value(Hive hive, std::string_view key, std::string_view name);

}  // namespace platform::registry
