// Windows built from Hydrel's configuration carry its options into GTK.
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <webkit2/webkit2.h>

#include "shell_fixture.h"

namespace {

class WindowTest : public shell_test::ShellTest {
 protected:
  static GtkWindow* gtk_of(shell::gtk::WebWindow& w) {
    return GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(w.web_view())));
  }
  static bool own_frame_extents(GtkWindow* w) {
    gtk_widget_realize(GTK_WIDGET(w));
    GdkAtom type = GDK_NONE;
    gint format = 0, length = 0;
    guchar* data = nullptr;
    const bool found = gdk_property_get(gtk_widget_get_window(GTK_WIDGET(w)),
                                        gdk_atom_intern_static_string("_GTK_FRAME_EXTENTS"),
                                        gdk_atom_intern_static_string("CARDINAL"), 0, 16, FALSE, &type, &format,
                                        &length, &data);
    g_free(data);
    return found;
  }
};

TEST_F(WindowTest, OptionsOfTheConfigurationReachTheToolkit) {
  GtkWindow* main = gtk_of(main_window());
  GtkWindow* reminder = gtk_of(reminder_window());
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
  shell_test::pump_until([] { return false; }, std::chrono::milliseconds(300));

  int width = 0, height = 0, x = 0, y = 0;
  gtk_window_get_size(main, &width, &height);
  EXPECT_EQ(width, 380);
  EXPECT_EQ(height, 640);
  gtk_window_get_position(main, &x, &y);
  EXPECT_EQ(x, (1280 - 380) / 2);
  EXPECT_EQ(y, (800 - 640) / 2);

  gtk_window_get_size(reminder, &width, &height);
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 180);
  gtk_window_get_position(reminder, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 0);

  auto monitor = reminder_window().current_monitor();
  ASSERT_TRUE(monitor && *monitor);
  EXPECT_EQ((*monitor)->full.width, 1280u);

  ASSERT_TRUE(main_window().hide());
  ASSERT_TRUE(reminder_window().hide());
}

}  // namespace
