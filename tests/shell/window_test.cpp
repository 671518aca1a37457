// Windows built from Hydrel's configuration carry its options into GTK.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "shell_fixture.h"
#include "x_shape.h"

namespace {

// Checks the main and reminder windows at three levels: the options GTK reports before anything is
// shown, the size and position after mapping, and the shape the X server holds after the reminder
// page sends set_shape. gtk_of links these levels, climbing from a window's web view to the
// toplevel that the GTK getters and x_shape need. Tests that show windows pump the main loop until
// they are mapped before measuring, and hide them at the end.
class WindowTest : public shell_test::ShellTest {
 protected:
  static GtkWindow* gtk_of(shell::gtk::WebWindow& w) {
    return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(w.web_view())));
  }
  static bool own_frame_extents(GtkWindow* w) {
    // The property lives on the GdkWindow, which exists only once the widget is realized.
    // Realizing does not show the window, so the later "visible" row still reads false.
    gtk_widget_realize(GTK_WIDGET(w));
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    // Only the presence of the property counts; the extents themselves are not compared.
    const bool found = gdk_property_get(gtk_widget_get_window(GTK_WIDGET(w)),
                                        gdk_atom_intern_static_string("_GTK_FRAME_EXTENTS"),
                                        gdk_atom_intern_static_string("CARDINAL"), 0, 16, FALSE, &type, &format,
                                        &length, &data);
    // g_free accepts null, so an absent property needs no branch of its own.
    g_free(data);
    return found;
  }
};

TEST_F(WindowTest, OptionsOfTheConfigurationReachTheToolkit) {
  GtkWindow* main = gtk_of(main_window());
  GtkWindow* reminder = gtk_of(reminder_window());
  // Each row pairs the expected value for both windows with one reader. The lambdas capture
  // nothing, so they convert to the same plain function pointer type as own_frame_extents.
  struct Row {
    const char* what;
    bool main, reminder;
    bool (*read)(GtkWindow*);
  } rows[] = {
      {"decorated", false, false, [](GtkWindow* w) -> bool { return gtk_window_get_decorated(w); }},
      {"resizable", false, false, [](GtkWindow* w) -> bool { return gtk_window_get_resizable(w); }},
      {"skip taskbar", false, true, [](GtkWindow* w) -> bool { return gtk_window_get_skip_taskbar_hint(w); }},
      {"focus on map", true, false, [](GtkWindow* w) -> bool { return gtk_window_get_focus_on_map(w); }},
      {"accepts focus", true, true, [](GtkWindow* w) -> bool { return gtk_window_get_accept_focus(w); }},
      {"closable", true, true, [](GtkWindow* w) -> bool { return gtk_window_get_deletable(w); }},
      {"frame extents that keep the compositor's shadow off", false, true, own_frame_extents},
      {"visible", false, false, [](GtkWindow* w) -> bool { return gtk_widget_get_visible(GTK_WIDGET(w)); }},
      {"rgba visual", false, true,
       [](GtkWindow* w) -> bool {
         // Without an RGBA visual on the screen the right side is null and the reminder's row
         // fails, so the test display has to offer one.
         return gtk_widget_get_visual(GTK_WIDGET(w)) == gdk_screen_get_rgba_visual(gtk_widget_get_screen(GTK_WIDGET(w)));
       }},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.read(main), row.main) << "main: " << row.what;
    EXPECT_EQ(row.read(reminder), row.reminder) << "reminder: " << row.what;
  }
  EXPECT_STREQ(gtk_window_get_title(main), "Hydrel");
  EXPECT_STREQ(gtk_window_get_title(reminder), "Hydrel reminder");

  GdkRGBA main_background{}, reminder_background{};
  webkit_web_view_get_background_color(main_window().web_view(), &main_background);
  webkit_web_view_get_background_color(reminder_window().web_view(), &reminder_background);
  // GTK keeps channels as fractions from 0 to 1. Scaled by 255, red must lie within half a step of
  // 0xF5, that is 244.5 to 245.5.
  EXPECT_NEAR(main_background.red * 255, 0xF5, 0.5);
  EXPECT_NEAR(main_background.blue * 255, 0xF3, 0.5);
  EXPECT_EQ(main_background.alpha, 1.0);
  EXPECT_EQ(reminder_background.alpha, 0.0);

  // Both pages share one web process.
  EXPECT_EQ(webkit_web_view_get_context(main_window().web_view()), webkit_web_view_get_context(reminder_window().web_view()));
}

TEST_F(WindowTest, ShownWindowsHaveTheirLogicalSizeAndMainIsCentred) {
  ASSERT_TRUE(main_window().show());
  ASSERT_TRUE(reminder_window().set_position({100, 0}));
  ASSERT_TRUE(reminder_window().show());
  GtkWindow* main = gtk_of(main_window());
  GtkWindow* reminder = gtk_of(reminder_window());
  ASSERT_TRUE(shell_test::pump_until([&] {
    return gtk_widget_get_mapped(GTK_WIDGET(main)) && gtk_widget_get_mapped(GTK_WIDGET(reminder));
  }));
  // The predicate never holds, so the loop keeps running for the time limit. Being mapped is not
  // enough: the events that settle size and position can arrive afterwards.
  shell_test::pump_until([] { return false; }, std::chrono::milliseconds(300));

  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(main, &width, &height);
  EXPECT_EQ(width, 380);
  EXPECT_EQ(height, 640);
  gtk_window_get_position(main, &x, &y);
  // On the 1280 by 800 test screen this gives x = 450, and y = 80 below.
  EXPECT_EQ(x, (1280 - 380) / 2);
  EXPECT_EQ(y, (800 - 640) / 2);

  gtk_window_get_size(reminder, &width, &height);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 180);
  gtk_window_get_position(reminder, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 0);

  auto monitor = reminder_window().current_monitor();
  // Tests the outer result first, then the monitor inside it, because the next line dereferences
  // both.
  ASSERT_TRUE(monitor && *monitor);
  EXPECT_EQ((*monitor)->full.width, 1280u);

  ASSERT_TRUE(main_window().hide());
  ASSERT_TRUE(reminder_window().hide());
}

using shell_test::ShapeKind;
using Rects = shell_test::ShapeRects;

TEST_F(WindowTest, TheReminderPageCutsItsWindowToTheIslandAndNothingElseMay) {
  GtkWindow* reminder = gtk_of(reminder_window());
  // Shown, as it is while the island moves.
  ASSERT_TRUE(reminder_window().show());
  ASSERT_TRUE(shell_test::pump_until([&] { return gtk_widget_get_mapped(GTK_WIDGET(reminder)); }));
  // The page itself starts with its island out of sight: the window takes no input.
  ASSERT_TRUE(shell_test::pump_until([&] { return shell_test::x_shape(reminder, ShapeKind::Input).empty(); }));
  // The Bounding expectations below hold only without a compositor, so the test stops here if one
  // is running.
  ASSERT_FALSE(gdk_screen_is_composited(gtk_widget_get_screen(GTK_WIDGET(reminder))));
  // In the fractional case the left edge 21.5 goes down to 21 and the right edge 31.5 up to 32,
  // giving width 11; vertically 0.25 to 10.25 becomes 0 to 11. Vectors compare in order, so the
  // two-rectangle case lists its upper band first.
  struct Case {
    const char* rects;
    Rects shape;
  } cases[] = {
      {R"([{"x":22,"y":0,"width":356,"height":148}])", {{22, 0, 356, 148}}},
      // Rounded outwards, so no edge of the island loses its clicks.
      {R"([{"x":21.5,"y":0.25,"width":10,"height":10}])", {{21, 0, 11, 11}}},
      {R"([{"x":10,"y":0,"width":20,"height":2},{"x":12,"y":2,"width":16,"height":2}])",
       {{10, 0, 20, 2}, {12, 2, 16, 2}}},
      // An island out of sight: nothing takes input, nothing is drawn.
      {R"([{"x":0,"y":0,"width":0,"height":0}])", {}},
      // The whole window again.
      {"[]", {{0, 0, 400, 180}}},
  };
  for (const auto& c : cases) {
    // The rectangles travel as JSON text, and success answers with a null value. Each call
    // replaces the previous shape, which is how "[]" restores the full window after the empty one.
    ASSERT_EQ(shell_test::probe(reminder_window(), "set_shape", {{"rects", c.rects}}), nlohmann::json({{"value", nullptr}}))
        << c.rects;
    EXPECT_EQ(shell_test::x_shape(reminder, ShapeKind::Input), c.shape) << c.rects;
    // No compositor here: the margin would be painted black, so the window is cut as well.
    EXPECT_EQ(shell_test::x_shape(reminder, ShapeKind::Bounding), c.shape) << c.rects;
  }

  // In turn: not an array, no width or height, a negative width, and arrays in place of objects.
  // Zero width was accepted above; negative is an error.
  for (const char* bad : {R"("all")", R"([{"x":1,"y":1}])", R"([{"x":1,"y":1,"width":-4,"height":2}])", R"([[1,2,3,4]])"}) {
    auto answer = shell_test::probe(reminder_window(), "set_shape", {{"rects", bad}});
    EXPECT_TRUE(answer.contains("error")) << bad << " " << answer;
  }
  // The last accepted case was "[]", so the full 400 by 180 shape shows that the refused calls
  // changed nothing.
  EXPECT_EQ(shell_test::x_shape(reminder, ShapeKind::Input), Rects({{0, 0, 400, 180}}));

  // These rectangles are well formed, so the refusal comes from the window asking, and the error
  // must name the call.
  auto refused = shell_test::probe(main_window(), "set_shape", {{"rects", R"([{"x":0,"y":0,"width":1,"height":1}])"}});
  ASSERT_TRUE(refused.contains("error")) << refused;
  EXPECT_NE(refused["error"].get<std::string>().find("window.setShape"), std::string::npos);
  ASSERT_TRUE(reminder_window().hide());
}

}  // namespace
