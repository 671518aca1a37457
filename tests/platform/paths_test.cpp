/*
 * Checks how the platform layer derives a user's folders from the environment and, for the desktop
 * folder, from the user-dirs file as well. The cases put variables in place with ScopedEnv, ask
 * for a folder while those guards live, and compare the path or the error text. When no absolute
 * base folder can be found, the expected answer is the error "unknown path", not a guess.
 */
#include "platform/paths.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "scoped_env.h"
#include "test_env.h"

namespace {

using test_support::ScopedEnv;
using Value = std::optional<std::string>;

TEST(Paths, UserFoldersFollowTheXdgRules) {
  struct Row {
    Value xdg_data, xdg_config, home;
    Value data, config;  // nullopt: "unknown path"
  };
  // A relative XDG value counts as unset: "relative/data" with HOME "/h" gives
  // "/h/.local/share/app.id". Data and config fail separately, so without HOME the fifth row still
  // has a data folder.
  const Row rows[] = {
      {"/x/data", "/x/config", "/h", "/x/data/app.id", "/x/config"},
      {std::nullopt, std::nullopt, "/h", "/h/.local/share/app.id", "/h/.config"},
      {"", "", "/h", "/h/.local/share/app.id", "/h/.config"},
      {"relative/data", "relative", "/h", "/h/.local/share/app.id", "/h/.config"},
      {"/x/data", std::nullopt, std::nullopt, "/x/data/app.id", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, std::nullopt, "relative/home", std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    ScopedEnv data("XDG_DATA_HOME", row.xdg_data), config("XDG_CONFIG_HOME", row.xdg_config), home("HOME", row.home);
    auto got_data = platform::app_data_dir("app.id");
    auto got_config = platform::config_home();
    const std::string where = row.home.value_or("(no HOME)") + " " + row.xdg_data.value_or("(no XDG_DATA_HOME)");
    if (row.data) EXPECT_EQ(got_data, std::filesystem::path(*row.data)) << where;
    else EXPECT_EQ(test_support::error_of(got_data), "unknown path") << where;
    if (row.config) EXPECT_EQ(got_config, std::filesystem::path(*row.config)) << where;
    else EXPECT_EQ(test_support::error_of(got_config), "unknown path") << where;
  }
}

TEST(Paths, TemporaryFolderIsTmpdirOrTmp) {
  {
    ScopedEnv tmp("TMPDIR", "/var/tmp/x");
    EXPECT_EQ(platform::temp_dir(), "/var/tmp/x");
  }
  ScopedEnv tmp("TMPDIR", std::nullopt);
  EXPECT_EQ(platform::temp_dir(), "/tmp");
}

TEST(Paths, CurrentExeIsThisProgram) {
  auto exe = platform::current_exe();
  ASSERT_TRUE(exe);
  EXPECT_TRUE(exe->is_absolute());
  // Compares the files, not their spelling, because the name the program was started by may be
  // relative.
  EXPECT_TRUE(std::filesystem::equivalent(*exe, program_invocation_name));
}

}  // namespace

TEST(Paths, TheDesktopFolderComesFromTheEnvironmentTheUserDirsFileOrHome) {
  fakes::PrivateHome home;
  const std::filesystem::path dirs = home.root() / "config" / "user-dirs.dirs";
  std::filesystem::create_directories(dirs.parent_path());
  const std::filesystem::path home_dir = home.root();
  {
    ScopedEnv desktop("XDG_DESKTOP_DIR", "/srv/desk");
    EXPECT_EQ(platform::desktop_dir(), std::filesystem::path("/srv/desk"));
  }
  ScopedEnv desktop("XDG_DESKTOP_DIR", std::nullopt);
  EXPECT_EQ(platform::desktop_dir(), home_dir / "Desktop");
  // The temporary stream closes at the end of this statement, so the text is on disk before
  // desktop_dir reads it.
  std::ofstream(dirs) << "# written by xdg-user-dirs\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  EXPECT_EQ(platform::desktop_dir(), home_dir / "Schreibtisch");
  // The file's entry starts with $HOME, so without HOME it leads nowhere either.
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(test_support::error_of(platform::desktop_dir()), "unknown path");
}
