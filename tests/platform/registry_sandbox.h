#pragma once
// A private home with both registry hives inside it: the current-user hive at its default place
// under XDG_CONFIG_HOME, the local-machine hive in a folder of its own that a test can make
// read-only to see access refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

class RegistrySandbox : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "hydrel-registry-test-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    set("HOME", (root_ / "home").string());
    set("XDG_CONFIG_HOME", config_home().string());
    set("XDG_DATA_HOME", (root_ / "data").string());
    set("XDG_RUNTIME_DIR", (root_ / "runtime").string());
    set("HYDREL_REGISTRY_HKCU_DIR", std::nullopt);
    set("HYDREL_REGISTRY_HKLM_DIR", hklm_dir().string());
    std::filesystem::create_directories(root_ / "home");
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
    std::error_code ignored;
    for (const auto& folder : {hklm_dir().parent_path(), hklm_dir()})
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
  }

  std::filesystem::path config_home() const { return root_ / "config"; }
  std::filesystem::path hkcu_file() const { return config_home() / "hydrel-registry" / "HKCU.json"; }
  std::filesystem::path hklm_dir() const { return root_ / "system" / "registry"; }

  // The local-machine hive refuses every change, as for an unelevated program.
  void deny_local_machine() {
    std::filesystem::create_directories(hklm_dir());
    ASSERT_EQ(::chmod(hklm_dir().c_str(), 0555), 0);
  }

 private:
  void set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    if (value) ::setenv(name, value->c_str(), 1);
    else ::unsetenv(name);
  }

  std::filesystem::path root_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace test_support
