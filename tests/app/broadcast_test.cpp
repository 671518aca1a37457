/*
 * Runs broadcast_state against a fake app and reads back what it leaves: the tray tooltip, the
 * four menu texts and the state event for the pages. A test first puts a state under management,
 * then builds as much of the tray as it needs, then broadcasts. The order matters, since
 * build_tray writes the pause entry into that state and ends by clearing the recorded calls, so
 * the events counted later come from the broadcast alone.
 */
#include <gtest/gtest.h>

#include "app_fixture.h"
#include "broadcast.h"
#include "snapshot.h"
#include "tray_icon.h"
#include "tray_menu.h"

namespace {

using app_lib::Data;
using fakes::kNow;

class BroadcastTest : public fakes::AppFixture {
 protected:
  // The tray as the setup leaves it: icon, the five entries, TrayItems and the pause item.
  void build_tray(bool with_items = true, bool with_pause = true) {
    entries = *app_lib::create_tray_entries(app);
    ASSERT_TRUE(app_lib::create_tray_icon(app, *app_lib::build_tray_menu(app, entries)));
    if (with_items) app_lib::manage_tray_items(app, entries.drink, entries.open, entries.quit);
    // The pause entry has its own slot in the state, apart from the other entries, so a test can
    // leave out either one.
    if (with_pause) *state().pauseItem.lock() = entries.pause;
    app.clear_calls();
  }
  std::vector<std::string> labels() {
    std::vector<std::string> texts;
    for (const char* id : {"drink", "open", "pause", "quit"}) texts.push_back(app.item(id)->text());
    return texts;
  }

  app_lib::TrayMenuEntries entries;
};

TEST_F(BroadcastTest, TooltipLabelsInTheUsersLanguageAndTheStateEventToEveryPage) {
  struct Case {
    const char* language;
    std::int64_t paused_for;  // pausedUntil - now
    std::vector<std::string> labels;
  };
  const std::vector<std::string> english = {"Log a glass", "Open Hydrel", "Pause for 1 hour", "Quit Hydrel"};
  const Case cases[] = {
      {"en", 0, english},
      {"de", 0, {"Glas eintragen", "Hydrel öffnen", "1 Stunde pausieren", "Hydrel beenden"}},
      {"de", 60, {"Glas eintragen", "Hydrel öffnen", "Weiter", "Hydrel beenden"}},
      {"xx", 0, english},                                            // no entry: the English one
      {"en", 1, {"Log a glass", "Open Hydrel", "Resume", "Quit Hydrel"}},
      {"en", -1, english},                                           // the pause is over
  };
  manage();
  build_tray();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.paused_for));
    Data data;
    data.settings.language = c.language;
    data.history[fakes::day_key(0)] = 3;
    // Zero is stored as a plain 0, not as kNow + 0. A pause that ends exactly at kNow is a
    // different input and has its own test below.
    data.pausedUntil = c.paused_for == 0 ? 0 : kNow + c.paused_for;
    set_data(data);
    app.clear_calls();

    app_lib::broadcast_state(app);

    // Three glasses from today's history over the default goal of 8. The text is the same for
    // every language in the table.
    EXPECT_EQ(app.tray()->tooltip(), "Hydrel \u00b7 3/8");
    EXPECT_EQ(labels(), c.labels);
    const auto events = app.emits();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].label, "");
    EXPECT_EQ(events[0].event, "hydrel://state");
    // The payload is compared as text with a snapshot built from the same state, so a change in
    // member order or formatting fails here too.
    EXPECT_EQ(events[0].payload, app_lib::snapshot_to_json(app_lib::build_snapshot(state())));
  }
}

TEST_F(BroadcastTest, PauseEndingExactlyNowReadsPause) {
  Data data;
  // The boundary itself: a pause counts only while pausedUntil is later than now. With kNow + 1
  // the entry reads Resume, as a case above shows.
  data.pausedUntil = kNow;
  manage(data);
  build_tray();
  app_lib::broadcast_state(app);
  EXPECT_EQ(app.item("pause")->text(), "Pause for 1 hour");
  EXPECT_EQ(app.tray()->tooltip(), "Hydrel \u00b7 0/8");
}

TEST_F(BroadcastTest, EachMissingOrFailingPartIsSkippedAndTheRestStillRuns) {
  Data data;
  data.settings.language = "de";
  manage(data);
  build_tray(/*with_items=*/false, /*with_pause=*/false);
  app.tray()->fail_set_tooltip = true;
  app_lib::broadcast_state(app);
  // The language is German, but the entries keep the English texts they were created with, because
  // the state holds no handle to them.
  EXPECT_EQ(labels(), (std::vector<std::string>{"Log a glass", "Open Hydrel", "Pause for 1 hour", "Quit Hydrel"}));
  EXPECT_EQ(app.emits_of("hydrel://state").size(), 1u);

  app.tray()->fail_set_tooltip = false;
  app_lib::manage_tray_items(app, entries.drink, entries.open, entries.quit);
  *state().pauseItem.lock() = entries.pause;
  // The marker text must be set before the failure is switched on; it then proves that the failing
  // entry kept its old text while the three others changed.
  entries.drink->set_text("unchanged");
  app.item("drink")->fail_set_text = true;
  app_lib::broadcast_state(app);
  EXPECT_EQ(labels(), (std::vector<std::string>{"unchanged", "Hydrel öffnen", "1 Stunde pausieren", "Hydrel beenden"}));
  EXPECT_EQ(app.tray()->tooltip(), "Hydrel \u00b7 0/8");
}

TEST_F(BroadcastTest, WithoutATrayIconThePagesStillHearOfTheChange) {
  manage();
  app_lib::broadcast_state(app);
  EXPECT_EQ(app.emits_of("hydrel://state").size(), 1u);
}

}  // namespace
