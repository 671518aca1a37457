/*
 * Starts real programs detached from the test and checks their folder, arguments and parent, and
 * that a start that fails is reported to the caller. The started shell leaves its findings in a
 * file, which the test polls for because it has no child to wait on.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/files.h"
#include "scoped_env.h"
#include "test_env.h"

namespace {

TEST(SpawnDetached, TheProgramRunsInItsFolderBelongsToNobodyHereAndAFailedStartIsAnError) {
  fakes::PrivateHome home;
  const std::filesystem::path out = home.root() / "out";
  // The rename makes "out" appear only once complete, so the poll below cannot read half a line.
  ASSERT_TRUE(platform::spawn_detached("/bin/sh", {"-c", "echo \"$PPID $(pwd) $1\" > out.tmp && mv out.tmp out", "sh", "arg one"},
                                       home.root()));
  platform::Result<std::string> text = platform::fail("not yet");
  // Gives up after 500 tries of 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && !(text = platform::read_file_bytes(out)); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(text) << text.error();
  EXPECT_NE(text->substr(0, text->find(' ')), std::to_string(::getpid()));
  EXPECT_EQ(text->substr(text->find(' ') + 1), home.root().string() + " arg one\n");
  // The middle process was collected, and the program is not our child.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);

  EXPECT_EQ(test_support::error_of(platform::spawn_detached(home.root() / "missing", {})), "No such file or directory");
  EXPECT_EQ(test_support::error_of(platform::spawn_detached("/bin/true", {}, home.root() / "missing")),
            "No such file or directory");
}

}  // namespace
