#pragma once
// A private home with both registry hives inside it: the current-user hive at its default place
// under XDG_CONFIG_HOME, the local-machine hive in a folder of its own that a test can make
// read-only to see access refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "scoped_env.h"
#include "test_env.h"

namespace test_support {

class RegistrySandbox : public ::testing::Test {
 protected:
  std::filesystem::path config_home() const { return home_.root() / "config"; }
  std::filesystem::path hkcu_file() const { return config_home() / "hydrel-registry" / "HKCU.json"; }
  std::filesystem::path hklm_dir() const { return home_.root() / "system" / "registry"; }

  void TearDown() override {
    // A denied hive must be writable again for the home to be removed.
    std::error_code ignored;
    for (const auto& folder : {hklm_dir().parent_path(), hklm_dir()})
      std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ignored);
  }

  // The local-machine hive refuses every change, as for an unelevated program.
  void deny_local_machine() {
    std::filesystem::create_directories(hklm_dir());
    ASSERT_EQ(::chmod(hklm_dir().c_str(), 0555), 0);
  }

 private:
  fakes::PrivateHome home_;
  ScopedEnv hkcu_{"HYDREL_REGISTRY_HKCU_DIR", std::nullopt};
  ScopedEnv hklm_{"HYDREL_REGISTRY_HKLM_DIR", hklm_dir().string()};
};

}  // namespace test_support
