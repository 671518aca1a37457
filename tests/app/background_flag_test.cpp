/*
 * Checks that the background flag is recognised only as one whole, exact argument, both in lists
 * given directly and in the process's own arguments.
 */
#include <gtest/gtest.h>

#include "background_flag.h"
#include "platform/process.h"

namespace {

TEST(BackgroundFlag, OnlyTheExactArgumentCounts) {
  struct Case {
    std::vector<std::string> args;
    bool background;
  };
  // The case with an explicit length of 14 holds the 12 characters of the flag, a NUL and an x; a
  // comparison that stopped at the NUL would wrongly match it.
  const Case cases[] = {
      {{"Hydrel"}, false},
      {{}, false},
      {{"Hydrel", "--background"}, true},
      {{"Hydrel", "--welcome", "--background"}, true},
      {{"--background"}, true},  // even in the program name's place
      {{"Hydrel", "--Background"}, false},
      {{"Hydrel", "--BACKGROUND"}, false},
      {{"Hydrel", "--background2"}, false},
      {{"Hydrel", "--background="}, false},
      {{"Hydrel", "-background"}, false},
      {{"Hydrel", " --background"}, false},
      {{"Hydrel", std::string("--background\0x", 14)}, false},
      {{"Hydrel", "--welcome"}, false},
  };
  for (const Case& c : cases) {
    std::string shown;
    // The brackets make a leading space visible in a failure message.
    for (const auto& a : c.args) shown += "[" + a + "]";
    EXPECT_EQ(app_lib::has_background_flag(c.args), c.background) << shown;
  }
}

TEST(BackgroundFlag, ReadsTheProcessArguments) {
  const std::vector<std::string> real = platform::command_line_args();
  ASSERT_FALSE(real.empty());
  EXPECT_NE(real[0].find("hydrel_tests"), std::string::npos);
  EXPECT_FALSE(app_lib::has_background_flag());

  platform::set_command_line_args_for_testing(std::vector<std::string>{"Hydrel", "--background"});
  EXPECT_TRUE(app_lib::has_background_flag());
  // Takes the override away, so that later tests see the real arguments again.
  platform::set_command_line_args_for_testing(std::nullopt);
  EXPECT_EQ(platform::command_line_args(), real);
}

}  // namespace
