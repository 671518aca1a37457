// The event loop: the setup runs once on its first event, an exit request from any thread ends
// it with its code, and a failed setup stops the process with the setup's error.
#include <gtest/gtest.h>

#include <thread>

#include "shell/builder.h"

namespace {

std::unique_ptr<shell::App> build_bare_app(shell::SetupCallback setup) {
  auto builder = shell::make_builder();
  builder->setup(std::move(setup));
  shell::AppContext context;
  context.product_name = "Hydrel";
  context.identifier = "app.hydrel.test";
  auto app = builder->build(std::move(context));
  if (!app) ADD_FAILURE() << app.error();
  return app ? std::move(*app) : nullptr;
}

TEST(AppRun, TheSetupRunsOnceOnTheLoopAndAnExitFromAnotherThreadEndsItWithItsCode) {
  int setups = 0;
  bool setup_on_loop = false;
  std::thread exiter;
  auto app = build_bare_app([&](shell::App& a) {
    ++setups;
    setup_on_loop = a.on_loop_thread();
    a.run_on_loop([&a, &exiter] { exiter = std::thread([&a] { a.app_exit(7); }); });
    return platform::Status{};
  });
  ASSERT_TRUE(app);
  EXPECT_EQ(shell::app_run(*app), 7);
  exiter.join();
  EXPECT_EQ(setups, 1);
  EXPECT_TRUE(setup_on_loop);
}

TEST(AppRunDeathTest, AFailedSetupIsAFatalStopWithItsError) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        auto app = build_bare_app([](shell::App&) { return platform::Status(platform::fail("unknown path")); });
        shell::app_run(*app);
      },
      testing::ExitedWithCode(101), "Failed to setup app: error encountered during setup hook: unknown path");
}

}  // namespace
