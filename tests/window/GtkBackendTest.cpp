// The GTK backend in this process, on the X server of the test run: what the platform holds
// reaches the widgets, and what the toolkit reports (events synthesized on the server, or the
// signals a person's action emits) comes back as the platform's state and events.
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "QLexora.h"
#include "TempDir.h"
#include "vcl/FolderWatch.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/Widgets.h"

namespace {

// Every warning and critical message GLib and GTK log while a test runs.
std::vector<std::string> logged;

// Log writer installed for the whole suite. Answering "handled" also for the levels it drops keeps
// GLib from printing them elsewhere. The level is a bit mask that may carry further flags, so the
// severities are tested as bits and not by equality.
GLogWriterOutput Record(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
  if (!(level & (G_LOG_LEVEL_WARNING | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR)))
    return G_LOG_WRITER_HANDLED;
  std::string entry;
  // Domain and message are joined in the order the fields arrive, with a space after both, so a
  // failed expectation shows which library spoke.
  for (gsize i = 0; i < count; ++i)
    if (g_strcmp0(fields[i].key, "GLIB_DOMAIN") == 0 || g_strcmp0(fields[i].key, "MESSAGE") == 0)
      entry += std::string(static_cast<const char*>(fields[i].value)) + " ";
  logged.push_back(entry);
  return G_LOG_WRITER_HANDLED;
}

// Runs xdotool with `arguments` and waits for it; it talks to the X server, not to GTK.
void Xdotool(const std::vector<std::string>& arguments) {
  // The argument vector borrows the strings' memory. That holds because the call below is
  // synchronous and `arguments` outlives it. The closing null pointer marks the end of the list
  // for GLib.
  std::vector<gchar*> argv = {const_cast<gchar*>("xdotool")};
  for (const std::string& a : arguments) argv.push_back(const_cast<gchar*>(a.c_str()));
  argv.push_back(nullptr);
  gint status = 0;
  // A failed assertion in a helper leaves the helper and not the test calling it, so a test goes
  // on after a failed xdotool and shows up again at its next wait.
  ASSERT_TRUE(g_spawn_sync(nullptr, argv.data(), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr,
                           nullptr, nullptr, &status, nullptr));
  ASSERT_EQ(status, 0);
}

// Owner and parent are separate on purpose: a button may be owned by the form yet sit inside a
// panel. The parent is set last, so the control already has its name and bounds when it joins the
// window. Tests find its widget again by that name.
template <class T>
T* Make(TComponent* owner, const char* name, TWinControl* parent, int left = 8, int top = 8,
        int width = 120, int height = 24) {
  auto* c = new T(owner);
  c->SetName(name);
  c->SetBounds(left, top, width, height);
  c->SetParent(parent);
  return c;
}

// The GTK widget the backend made for a control: the one it gave the component's name.
GtkWidget* FindNamed(GtkWidget* root, const char* name) {
  // Depth-first search that returns the first match, or null. A submenu is attached to its menu
  // item and is not among the item's container children, so it is followed separately before the
  // children are walked.
  if (g_strcmp0(gtk_widget_get_name(root), name) == 0) return root;
  GtkWidget* found = nullptr;
  if (GTK_IS_MENU_ITEM(root))
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(root)))
      found = FindNamed(submenu, name);
  if (!found && GTK_IS_CONTAINER(root)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(root));
    for (GList* c = children; c && !found; c = c->next)
      found = FindNamed(GTK_WIDGET(c->data), name);
    // GTK hands over the list but not the widgets in it, so just the list is freed.
    g_list_free(children);
  }
  return found;
}

// Bridges the gap between an action on the X server and its effect here: the toolkit learns of it
// when the main loop runs, so a test has to pump events while it waits.
class Flush {
 public:
  // Runs the main loop until `done` holds, or fails after a few seconds.
  static bool Until(const std::function<bool()>& done) {
    // Monotonic time is in microseconds, so this is five seconds from now, whatever happens to the
    // wall clock.
    const gint64 deadline = g_get_monotonic_time() + 5 * G_USEC_PER_SEC;
    // The condition is tested before events are handled, so one that already holds returns at once
    // without running the loop.
    while (!done()) {
      if (g_get_monotonic_time() > deadline) return false;
      while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
      // A pause of two milliseconds leaves time for the X server and timers instead of spinning on
      // an empty queue.
      g_usleep(2000);
    }
    return true;
  }
};

// Descends through single-child containers, such as a button, to the label inside. The text is the
// one displayed, without mnemonic marks, so a caption "&Save" reads "Save". A widget with no label
// gives an empty string.
std::string LabelText(GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) return gtk_label_get_text(GTK_LABEL(widget));
  if (GTK_IS_BIN(widget))
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(widget))) return LabelText(child);
  return "";
}

// Direct children in menu order. Separators are recognised first because they carry no label and
// would otherwise look like an item with an empty caption.
std::vector<std::string> MenuLabels(GtkWidget* shell) {
  std::vector<std::string> labels;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* c = children; c; c = c->next)
    labels.push_back(GTK_IS_SEPARATOR_MENU_ITEM(c->data) ? "-" : LabelText(GTK_WIDGET(c->data)));
  g_list_free(children);
  return labels;
}

// Compares displayed text, so pass "Deutsch" and not a caption with "&". Submenus are not
// searched; with two equal labels the later one wins, and null means no match.
GtkWidget* ItemLabelled(GtkWidget* shell, const std::string& label) {
  GtkWidget* found = nullptr;
  GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
  for (GList* c = children; c; c = c->next)
    if (LabelText(GTK_WIDGET(c->data)) == label) found = GTK_WIDGET(c->data);
  g_list_free(children);
  return found;
}

// Records the names of the components that raised an event, in order, so that one comparison
// checks sender, sequence and number of events.
struct Events : TObject {
  void Happened(TObject* sender) { log.push_back(static_cast<TComponent*>(sender)->GetName()); }
  std::vector<std::string> log;
};

// A program's handler that fails, as one does when the disk is full.
struct Failing : TObject {
  // The message starts with the sender's name, so a report can be tied to its control: a button
  // named "Save" gives "Save: No space left on device".
  void Raise(TObject* sender) {
    throw EInOutError(static_cast<TComponent*>(sender)->GetName() + ": No space left on device");
  }
};

// Gives a test its own form and two collections, toolkit warnings and reported exceptions. Both
// must be empty when the test ends, so a test that provokes exceptions has to check and then clear
// `reported` itself.
class GtkBackend : public ::testing::Test {
 protected:
  // GLib lets a process set its log writer once, so this belongs to the suite and not to the
  // constructor. It comes before the backend is loaded so that messages from loading go through it
  // too.
  static void SetUpTestSuite() {
    g_log_set_writer_func(&Record, nullptr, nullptr);
    LoadWidgetBackend("Gtk", nullptr, nullptr);
  }
  static void TearDownTestSuite() { SetWidgetBackend(nullptr); }

  // `logged` is shared by the tests, so it is emptied before the form exists. The resize test
  // relies on the position 40, 40 given here.
  GtkBackend() {
    logged.clear();
    form = new TForm(Application);
    form->SetName("Form1");
    form->SetBounds(40, 40, 480, 360);
    Application->SetOnException([this](const std::exception& e) { reported.push_back(e.what()); });
  }
  // The form goes first, so that warnings from tearing down its widgets are still counted below.
  // The hook captures `this` and must be removed before the fixture is gone. A test that deleted
  // the form itself leaves a null pointer, which delete accepts.
  ~GtkBackend() override {
    delete form;
    Flush::Until([] { return true; });
    Application->SetOnException(nullptr);
    EXPECT_EQ(logged, std::vector<std::string>{}) << "warnings from the toolkit";
    EXPECT_EQ(reported, std::vector<std::string>{}) << "exceptions no test looked at";
  }

 public:
  // Public because the timeout callbacks reach it through a plain GtkBackend pointer, where a
  // derived test has no protected access. The window is looked up anew on each call instead of
  // being cached.
  GtkWidget* Window() const {
    return gtk_widget_get_toplevel(FindInWindows(form->GetName().c_str()));
  }

 protected:
  // Searches every toplevel GTK knows of. A popup menu lives in a toplevel of its own, so its
  // items cannot be found from the form's window.
  static GtkWidget* FindInWindows(const char* name) {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* w = windows; w && !found; w = w->next) found = FindNamed(GTK_WIDGET(w->data), name);
    g_list_free(windows);
    return found;
  }
  // A missing widget is recorded as a failure but the null is still returned, so the caller's GTK
  // call on it may fail as well; read the first failure.
  GtkWidget* Named(const char* name) const {
    GtkWidget* widget = FindNamed(Window(), name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  // Mapping finishes through events after Show returns. Clicks and window coordinates make sense
  // only once the window is mapped.
  void ShowAndWait() {
    form->Show();
    ASSERT_TRUE(Flush::Until([&] { return gtk_widget_get_mapped(Window()); }));
  }
  // Clicks the middle of `widget` with a pointer event on the X server.
  void ClickOn(GtkWidget* widget, int button = 1) {
    // An unmapped widget has no place on the screen to click at.
    ASSERT_TRUE(Flush::Until([&] { return gtk_widget_get_mapped(widget); }));
    GtkAllocation a;
    gtk_widget_get_allocation(widget, &a);
    int x = 0, y = 0, originX = 0, originY = 0;
    // The middle is taken in window coordinates and then shifted by the window's origin on the
    // screen. For a 120 by 24 button the pointer goes 60, 12 from its corner.
    gtk_widget_translate_coordinates(widget, Window(), a.width / 2, a.height / 2, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(Window()), &originX, &originY);
    // Moving and clicking go in one xdotool run, and --sync holds the click back until the pointer
    // has arrived. The click is merely queued for GTK when this returns, so callers follow it with
    // Flush::Until.
    Xdotool({"mousemove", "--sync", std::to_string(originX + x), std::to_string(originY + y),
             "click", std::to_string(button)});
  }

  // Created by the constructor and deleted by the destructor. The event recorder below outlives
  // it, since members are destroyed after the destructor's body, so handlers stay valid while the
  // form is torn down.
  TForm* form;
  Events events;
  std::vector<std::string> reported;  // what the application's exception hook got
};

}  // namespace

// Covers two paths: state stored before the window is shown, and changes made while it is showing.
TEST_F(GtkBackend, TheWidgetsShowThePlatformsStateAndFollowItsChanges) {
  form->SetCaption("Notes");
  auto* group = Make<TGroupBox>(form, "Group", form, 8, 8, 300, 200);
  group->SetCaption("&General");
  auto* check = Make<TCheckBox>(form, "Check", group, 12, 24);
  check->SetCaption("Save &automatically");
  check->SetHint("Every minute");
  auto* combo = Make<TComboBox>(form, "Combo", group, 12, 60);
  combo->GetItems()->SetCommaText("Small,Medium,Large");
  combo->SetText("Medium");
  auto* memo = Make<TMemo>(form, "Memo", form, 8, 220, 300, 80);
  memo->GetLines()->SetText("one\ntwo\n");
  auto* button = Make<TButton>(form, "Button", form, 320, 8);
  // A doubled "&" stands for one visible ampersand, and the single one before C makes that letter
  // the mnemonic. The label must read "Fish & Chips" with the key c.
  button->SetCaption("Fish && &Chips");
  ShowAndWait();

  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(Window())), "Notes");
  EXPECT_EQ(LabelText(Named("Button")), "Fish & Chips");
  EXPECT_EQ(gtk_label_get_mnemonic_keyval(GTK_LABEL(gtk_bin_get_child(GTK_BIN(Named("Button"))))),
            GDK_KEY_c);
  EXPECT_EQ(LabelText(Named("Check")), "Save automatically");
  // GTK returns a copy of the tooltip, which the caller frees.
  gchar* tip = gtk_widget_get_tooltip_text(Named("Check"));
  EXPECT_STREQ(tip, "Every minute");
  g_free(tip);
  GtkWidget* entry = gtk_bin_get_child(GTK_BIN(Named("Combo")));
  EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(entry)), "Medium");

  // Placed inside the group box at its stored place, below the form's own origin.
  int x = 0, y = 0;
  // Translating the check box's corner 0, 0 into the group box's coordinates must give back the
  // 12, 24 passed to Make, with no offset from the group's frame or caption.
  gtk_widget_translate_coordinates(Named("Check"), Named("Group"), 0, 0, &x, &y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 24);

  // The checks after these changes run without pumping events, so the setters have to reach the
  // widgets before they return.
  check->SetCaption("Save every &minute");
  check->SetChecked(true);
  group->SetEnabled(false);
  memo->GetLines()->SetText("three\n");
  combo->GetItems()->SetCommaText("Klein,Mittel");
  button->SetVisible(false);
  button->SetLeft(330);
  form->SetCaption("Notizen");
  EXPECT_EQ(LabelText(Named("Check")), "Save every minute");
  EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Named("Check"))));
  // Sensitivity counts the ancestors, so the check box reports disabled although only the group
  // box was switched off.
  EXPECT_FALSE(gtk_widget_is_sensitive(Named("Check"))) << "disabled with its group box";
  // The widget bearing the memo's name is a container around the text view, hence the step to its
  // child.
  GtkTextBuffer* buffer =
      gtk_text_view_get_buffer(GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(Named("Memo")))));
  GtkTextIter start, end;
  gtk_text_buffer_get_bounds(buffer, &start, &end);
  gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
  // The line end after the last line is not shown: "three\n" is one line, and the view holds no
  // empty second one.
  EXPECT_STREQ(text, "three");
  g_free(text);
  GtkTreeModel* model = gtk_combo_box_get_model(GTK_COMBO_BOX(Named("Combo")));
  // Two rows rather than five: new items replace the old ones. A null iterator asks for the number
  // of top-level rows.
  EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 2);
  EXPECT_FALSE(gtk_widget_get_visible(Named("Button")));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(Window())), "Notizen");
}

// Clicks and keys go through the X server; the other actions call the GTK function that emits the
// same signals. The log is not cleared in between, because the last check compares the whole
// sequence.
TEST_F(GtkBackend, WhatAPersonDoesInTheWindowComesBackAsThePlatformsStateAndEvents) {
  auto* button = Make<TButton>(form, "Button", form, 8, 8);
  button->SetCaption("Press");
  button->SetOnClick(TNotifyEvent(&events, &Events::Happened));
  auto* check = Make<TCheckBox>(form, "Check", form, 8, 40);
  check->SetCaption("Tick");
  check->SetOnClick(TNotifyEvent(&events, &Events::Happened));
  auto* edit = Make<TEdit>(form, "Edit", form, 8, 80);
  edit->SetOnChange(TNotifyEvent(&events, &Events::Happened));
  auto* combo = Make<TComboBox>(form, "Combo", form, 8, 120);
  combo->GetItems()->SetCommaText("Red,Green");
  combo->SetOnChange(TNotifyEvent(&events, &Events::Happened));
  auto* memo = Make<TMemo>(form, "Memo", form, 8, 160, 200, 60);
  memo->SetOnChange(TNotifyEvent(&events, &Events::Happened));
  // No handler is attached here, so selecting a row changes the list's index but adds nothing to
  // the log.
  auto* list = Make<TListBox>(form, "List", form, 220, 8, 100, 100);
  list->GetItems()->SetCommaText("a,b,c");
  ShowAndWait();

  ClickOn(Named("Button"));
  ASSERT_TRUE(Flush::Until([&] { return !events.log.empty(); }));
  EXPECT_EQ(events.log, std::vector<std::string>{"Button"});
  ClickOn(Named("Check"));
  ASSERT_TRUE(Flush::Until([&] { return check->GetChecked(); }));

  ClickOn(Named("Edit"));
  // Keys go to whatever has the focus, so typing before the entry has it would lose letters.
  ASSERT_TRUE(Flush::Until([&] { return gtk_widget_has_focus(Named("Edit")); }));
  Xdotool({"type", "hi"});
  ASSERT_TRUE(Flush::Until([&] { return edit->GetText() == "hi"; })) << edit->GetText();

  gtk_combo_box_set_active(GTK_COMBO_BOX(Named("Combo")), 1);  // what choosing from the list does
  // Needs no wait: the signal is emitted inside the call above, so index and text are already up
  // to date.
  EXPECT_EQ(combo->GetItemIndex(), 1);
  EXPECT_EQ(combo->GetText(), "Green");
  ClickOn(gtk_bin_get_child(GTK_BIN(Named("Combo"))));
  // End puts the cursor behind "Green" whatever the click did to it, so the three letters are
  // appended and give "Greenish".
  Xdotool({"key", "End", "type", "ish"});
  ASSERT_TRUE(Flush::Until([&] { return combo->GetText() == "Greenish"; })) << combo->GetText();
  EXPECT_EQ(combo->GetItemIndex(), -1) << "a typed text is no item";
  GtkTextBuffer* buffer =
      gtk_text_view_get_buffer(GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(Named("Memo")))));
  // A single insertion of two lines counts as one change. The length -1 means the text runs to its
  // terminating zero.
  gtk_text_buffer_insert_at_cursor(buffer, "first\nsecond", -1);  // what typing does
  EXPECT_EQ(memo->GetLines()->Items(), (std::vector<AnsiString>{"first", "second"}));
  // The list box sits two containers below the widget that carries the control's name.
  GtkWidget* box = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(Named("List")))));
  gtk_list_box_select_row(GTK_LIST_BOX(box), gtk_list_box_get_row_at_index(GTK_LIST_BOX(box), 2));
  EXPECT_EQ(list->GetItemIndex(), 2);

  // Nine entries: one click each for button and check box, two for "h" and "i", one for choosing
  // "Green" plus three for "i", "s" and "h", and one for the memo. Filling the items during setup
  // adds none.
  std::vector<std::string> expected = {"Button", "Check", "Edit",  "Edit", "Combo",
                                       "Combo",  "Combo", "Combo", "Memo"};
  EXPECT_EQ(events.log, expected) << "one event per action; typing sends one change a key";
}

// Resizing the window as a person does: the form takes the new outer size, the window stays where
// it is and at the size it was given, and a right-to-left form's controls keep their distance
// from its new right edge. Client area: width - 2*4 by height - 2*4 - 22.
TEST_F(GtkBackend, AResizedWindowGivesTheFormItsSizeWithoutMovingIt) {
  form->SetBiDiMode(TBiDiMode::bdRightToLeft);
  form->SetCaption("Resized");
  auto* button = Make<TButton>(form, "Button", form, 20, 30, 100, 24);
  ShowAndWait();
  int x = 0, y = 0;
  // Taken before resizing, to compare with the place afterwards.
  gdk_window_get_origin(gtk_widget_get_window(Window()), &x, &y);
  // The anchored pattern matches the caption set above and no longer title containing it; %@
  // passes the windows found on to the resize command.
  Xdotool({"search", "--name", "^Resized$", "windowsize", "--sync", "%@", "600", "400"});
  // The size given to xdotool is the client area: 600 + 2*4 = 608 wide, and 400 + 2*4 + 22 = 430
  // high for the form.
  ASSERT_TRUE(Flush::Until([&] { return form->GetWidth() == 608; })) << form->GetWidth();
  EXPECT_EQ(form->GetHeight(), 430);
  EXPECT_EQ(form->GetLeft(), 40);
  EXPECT_EQ(form->GetTop(), 40);
  EXPECT_EQ(button->GetLeft(), 20) << "stored bounds stay the designed ones";
  // Mirrored, the button's left distance of 20 counts from the right edge: 600 - 20 - 100 = 480.
  // The new allocation comes with a later layout pass, hence the wait.
  ASSERT_TRUE(Flush::Until([&] {
    GtkAllocation a;
    gtk_widget_get_allocation(Named("Button"), &a);
    return a.x == 600 - 20 - 100;
  }));
  // Lets outstanding events be handled first, so that a resize or move sent back to the window in
  // answer would show in the values read next.
  Flush::Until([] { return !gtk_events_pending(); });
  int w = 0, h = 0, nowX = 0, nowY = 0;
  gtk_window_get_size(GTK_WINDOW(Window()), &w, &h);
  gdk_window_get_origin(gtk_widget_get_window(Window()), &nowX, &nowY);
  EXPECT_EQ(std::make_pair(w, h), std::make_pair(600, 400)) << "the window keeps its new size";
  EXPECT_EQ(std::make_pair(nowX, nowY), std::make_pair(x, y)) << "and its place";
}

// Follows a language change from the files through the component to the widgets, then rebuilds the
// menu, deletes the component and empties the menu.
TEST_F(GtkBackend, TheLanguageMenuIsTheWindowsMenuBarAndActivatingAnItemSwitches) {
  TempDir dir;
  // The section is the form's name and the key a component's name with its property, so these
  // files reach the controls through the names "Form1", "Save" and "LanguageMenu".
  WriteWholeFile(dir.File("en.lng"), "[Language]\nLanguage=English\n[Form1]\nSave.Caption=&Save\n");
  WriteWholeFile(dir.File("de.lng"),
                 "[Language]\nLanguage=Deutsch\n[Form1]\nSave.Caption=&Speichern\n"
                 "LanguageMenu.Caption=&Sprache\n");
  auto* menu = new TMainMenu(form);
  auto* languages = new TMenuItem(form);
  languages->SetName("LanguageMenu");
  languages->SetCaption("&Language");
  menu->GetItems()->Add(languages);
  // An item without a caption must still take its place in the bar; it appears as the empty string
  // in the labels below.
  auto* empty = new TMenuItem(form);
  empty->SetName("Empty");
  empty->SetCaption("");
  menu->GetItems()->Add(empty);
  auto* save = Make<TButton>(form, "Save", form);
  save->SetCaption("&Save");
  auto* lexora = new TQLexora(form);
  lexora->SetMenuItem(languages);
  lexora->SetDirectory(dir.Folder());
  ShowAndWait();

  GtkWidget* bar = gtk_widget_get_parent(Named("LanguageMenu"));
  ASSERT_TRUE(GTK_IS_MENU_BAR(bar));
  EXPECT_EQ(MenuLabels(bar), (std::vector<std::string>{"Language", ""}));
  GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(Named("LanguageMenu")));
  ASSERT_NE(submenu, nullptr);
  std::vector<std::string> labels = MenuLabels(submenu);
  // Sorted so that the check does not depend on the order in which the files are found.
  std::sort(labels.begin(), labels.end());
  EXPECT_EQ(labels, (std::vector<std::string>{"Deutsch", "English"}));
  GtkWidget* deutsch = ItemLabelled(submenu, "Deutsch");

  gtk_menu_item_activate(GTK_MENU_ITEM(deutsch));  // what a click on it emits
  // Activation is synchronous, so both captions are already in the new language, including that of
  // the menu the item belongs to.
  EXPECT_EQ(LabelText(Named("Save")), "Speichern");
  EXPECT_EQ(LabelText(Named("LanguageMenu")), "Sprache");

  // A rebuilt menu (a language file added) replaces the items in place.
  WriteWholeFile(dir.File("fr.lng"),
                 "[Language]\nLanguage=Fran\xc3\xa7"
                 "ais\n");
  lexora->scanDirectory();
  // Fetched again, since the pointer from before the rebuild need not be the current submenu.
  submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(Named("LanguageMenu")));
  EXPECT_EQ(MenuLabels(submenu).size(), 3u);
  // The literal is split because a hex escape swallows following hex digits, and the "a" of "ais"
  // is one.
  EXPECT_NE(ItemLabelled(submenu,
                         "Fran\xc3\xa7"
                         "ais"),
            nullptr);

  // After the component is gone its items are still there, and choosing one does nothing.
  GtkWidget* english = ItemLabelled(submenu, "English");
  ASSERT_NE(english, nullptr);
  // The extra reference keeps the widget valid for the call after the delete, even if the menu
  // were to drop it.
  g_object_ref(english);
  delete lexora;
  gtk_menu_item_activate(GTK_MENU_ITEM(english));
  // Still German: had the orphaned item worked, the button would read "Save" again.
  EXPECT_EQ(LabelText(Named("Save")), "Speichern");
  g_object_unref(english);

  languages->Clear();
  EXPECT_EQ(gtk_menu_item_get_submenu(GTK_MENU_ITEM(Named("LanguageMenu"))), nullptr)
      << "an item whose sub-items are gone can be clicked again";
}

TEST_F(GtkBackend, MenuItemsFollowInsertsMovesChecksAndSeparators) {
  auto* menu = new TMainMenu(form);
  auto* file = new TMenuItem(form);
  file->SetName("FileMenu");
  file->SetCaption("&File");
  menu->GetItems()->Add(file);
  // Indexes used below: 0 is Open, 1 the separator, 2 Exit.
  std::vector<TMenuItem*> items;
  for (const char* caption : {"&Open", "-", "E&xit"}) {
    items.push_back(new TMenuItem(form));
    items.back()->SetCaption(caption);
    file->Add(items.back());
  }
  ShowAndWait();
  // This pointer is used for the rest of the test, so changes have to be made inside the existing
  // submenu and not by building a new one.
  GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(Named("FileMenu")));
  EXPECT_EQ(MenuLabels(submenu), (std::vector<std::string>{"Open", "-", "Exit"}));

  auto* save = new TMenuItem(form);
  save->SetCaption("&Save");
  // The order becomes Open, Save, separator, Exit. The next line inserts an item that is already
  // in the menu, which moves it instead of doubling it: Exit, Open, Save, separator.
  file->Insert(1, save);
  file->Insert(0, items[2]);
  items[0]->SetChecked(true);
  EXPECT_EQ(MenuLabels(submenu), (std::vector<std::string>{"Exit", "Open", "Save", "-"}));
  // Looked up after the change, because a checked item is another widget class than a plain one.
  // Open is now at index 1.
  GList* children = gtk_container_get_children(GTK_CONTAINER(submenu));
  GtkWidget* open = GTK_WIDGET(g_list_nth_data(children, 1));
  g_list_free(children);
  ASSERT_TRUE(GTK_IS_CHECK_MENU_ITEM(open));
  EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(open)));
  // Two ways out of the menu: Remove detaches the separator and leaves it alive, so the test
  // deletes it at the end, while deleting Save must take it out of the menu by itself.
  file->Remove(items[1]);
  delete save;
  EXPECT_EQ(MenuLabels(submenu), (std::vector<std::string>{"Exit", "Open"}));
  delete items[1];
}

TEST_F(GtkBackend, AClickOnACheckItemLeavesTheMarkToChecked) {
  // GTK toggled the mark of a clicked check item itself: a program that marks the item chosen
  // (and so leaves a checked item checked) saw the mark vanish.
  auto* menu = new TMainMenu(form);
  auto* view = new TMenuItem(form);
  view->SetCaption("&View");
  menu->GetItems()->Add(view);
  auto* item = new TMenuItem(form);
  item->SetName("WrapItem");
  item->SetCaption("&Wrap");
  item->SetOnClick(TNotifyEvent(&events, &Events::Happened));
  view->Add(item);
  item->SetChecked(true);
  ShowAndWait();
  // Checked comes first, so the second pass also covers turning a check item back into a plain
  // one.
  for (bool checked : {true, false}) {
    SCOPED_TRACE(checked ? "checked" : "unchecked");
    item->SetChecked(checked);
    events.log.clear();
    // The handler records the click and leaves Checked alone, so the mark must be the same before
    // and after.
    gtk_menu_item_activate(GTK_MENU_ITEM(FindInWindows("WrapItem")));
    EXPECT_EQ(events.log, std::vector<std::string>{"WrapItem"});
    EXPECT_EQ(item->GetChecked(), checked);
    // Searched again rather than kept, because the widget's class follows the checked state.
    GtkWidget* widget = FindInWindows("WrapItem");
    EXPECT_EQ(GTK_IS_CHECK_MENU_ITEM(widget), checked);
    if (checked) {
      EXPECT_TRUE(gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)));
    }
  }
}

TEST_F(GtkBackend, APopupMenuOpensOnItsControlsRightClick) {
  auto* popup = new TPopupMenu(form);
  auto* copy = new TMenuItem(form);
  copy->SetCaption("&Copy");
  copy->SetOnClick(TNotifyEvent(&events, &Events::Happened));
  copy->SetName("CopyItem");
  popup->GetItems()->Add(copy);
  auto* label = Make<TLabel>(form, "Label", form, 20, 20, 200, 30);
  label->SetCaption("Right-click me");
  label->SetPopupMenu(popup);
  ShowAndWait();
  // The menu has no name to search for, so it is reached through its item.
  GtkWidget* menu = gtk_widget_get_parent(FindInWindows("CopyItem"));
  ASSERT_TRUE(GTK_IS_MENU(menu));
  // Establishes that the menu is closed, so that the mapping seen later is due to the right click.
  EXPECT_FALSE(gtk_widget_get_mapped(menu));
  ClickOn(Named("Label"), 3);
  EXPECT_TRUE(Flush::Until([&] { return gtk_widget_get_mapped(menu); }));
  // Takes the open menu down, and with it its grab on the pointer, before the form is destroyed.
  gtk_menu_shell_deactivate(GTK_MENU_SHELL(menu));
}

// Run blocks, so the closing is scheduled beforehand by a timer that fires inside its loop. Should
// closing not end Run, this test hangs instead of failing.
TEST_F(GtkBackend, ClosingTheMainFormsWindowEndsRun) {
  ASSERT_EQ(Application->GetMainForm(), form);
  g_timeout_add(
      50,
      [](gpointer self) -> gboolean {
        // What the window manager's close button does.
        gtk_window_close(GTK_WINDOW(static_cast<GtkBackend*>(self)->Window()));
        return G_SOURCE_REMOVE;
      },
      this);
  Application->Run();
  EXPECT_FALSE(form->GetShowing());
  // The window is hidden and not destroyed, which is why it can still be found here.
  EXPECT_FALSE(gtk_widget_get_visible(Window()));
}

// Extreme captions, positions and sizes. Apart from two text checks, the verdict comes from the
// fixture's destructor, which fails the test if the toolkit logged a warning.
TEST_F(GtkBackend, OddFormsShowWithoutWarnings) {
  const std::string longText(20000, 'W');
  form->SetCaption("");
  auto* panel = Make<TPanel>(form, "Panel", form, 10, 10, 100, 60);
  panel->SetCaption(longText);
  Make<TButton>(form, "Outside", panel, 500, 700)->SetCaption("far away");
  Make<TButton>(form, "Negative", panel, -50, -40, -10, -5)->SetCaption(longText);
  Make<TEdit>(form, "Zero", form, 0, 0, 0, 0)->SetText(longText);
  Make<TLabel>(form, "Broken", form, 10, 100)->SetCaption("bad \xff\xfe bytes &");
  Make<TCheckBox>(form, "Empty", form, 10, 130)->SetCaption("");
  Make<TComboBox>(form, "NoItems", form, 10, 160, 0, 0);
  // The text contains no comma, so the list gets a single item of 20000 letters in a control of
  // one by one.
  Make<TListBox>(form, "Tiny", form, 10, 190, 1, 1)->GetItems()->SetCommaText(longText);
  Make<TMemo>(form, "BigMemo", form, 10, 220, 2, 2)->SetText(longText + "\n" + longText);
  auto* menu = new TMainMenu(form);
  (void)menu;  // a menu without items
  auto* frame = new TFrame(form);
  frame->SetName("Frame");
  frame->SetBounds(-20, 300, 50000, 3);
  frame->SetParent(form);
  // Owned by the frame and not by the form, unlike the other controls here.
  Make<TGroupBox>(frame, "Group", frame, 0, 0, 10, 10)->SetCaption("");
  ShowAndWait();
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(Window())), "");
  // A "&" at the end marks nothing and is not shown, as in previews and checks.
  EXPECT_EQ(LabelText(Named("Broken")), "bad \xef\xbf\xbd\xef\xbf\xbd bytes ");
  // Handles the outstanding layout and drawing events, so that warnings they cause are logged
  // before the destructor looks.
  Flush::Until([] { return !gtk_events_pending(); });
}

TEST_F(GtkBackend, ADestroyedFormLeavesNoWidgetBehind) {
  auto* menu = new TMainMenu(form);
  auto* file = new TMenuItem(form);
  file->SetCaption("&File");
  menu->GetItems()->Add(file);
  auto* open = new TMenuItem(form);
  open->SetCaption("&Open");
  file->Add(open);
  auto* popup = new TPopupMenu(form);
  auto* copy = new TMenuItem(form);
  copy->SetName("PopupItem");
  popup->GetItems()->Add(copy);
  auto* panel = Make<TPanel>(form, "Panel", form, 8, 8, 300, 200);
  Make<TLabel>(form, "Label", panel)->SetPopupMenu(popup);
  Make<TButton>(form, "Button", panel, 8, 40);
  Make<TMemo>(form, "Memo", form, 8, 220, 200, 60)->SetText("a\nb\n");
  Make<TComboBox>(form, "Combo", form, 220, 220)->GetItems()->SetCommaText("x,y");
  Make<TListBox>(form, "List", form, 320, 8, 100, 100)->GetItems()->SetCommaText("a,b");
  ShowAndWait();

  // Every widget the form's peers made, each watched until it is freed: its data is dropped
  // when the object is finalized (a weak reference would tell of its destruction only).
  static int alive = 0;
  // A std::function, because the lambda calls itself by name.
  std::function<void(GtkWidget*)> watch = [&](GtkWidget* widget) {
    ++alive;
    // The callback has to be a plain function without captures, which is why the counter is
    // static. Should a widget be visited twice, replacing its data runs the old callback, so it
    // still counts once.
    g_object_set_data_full(G_OBJECT(widget), "lexora-test-watch", &alive,
                           [](gpointer) { --alive; });
    if (GTK_IS_MENU_ITEM(widget))
      if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) watch(submenu);
    if (GTK_IS_CONTAINER(widget)) {
      GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
      for (GList* c = children; c; c = c->next) watch(GTK_WIDGET(c->data));
      g_list_free(children);
    }
  };
  watch(Window());
  // Watched separately, since the popup menu is not reached from the form's window.
  watch(gtk_widget_get_parent(FindInWindows("PopupItem")));  // the popup menu
  // Guards the final check: if the walk had found next to nothing, a count of zero at the end
  // would prove nothing.
  ASSERT_GT(alive, 20);
  // Leaves null behind, so that the fixture's destructor does not delete the form a second time.
  delete std::exchange(form, nullptr);
  // Some widgets may be released only once the main loop runs, so the count is given time to fall
  // to zero.
  EXPECT_TRUE(Flush::Until([] { return alive == 0; })) << alive << " widgets still alive";
}

// The exception has to stop before it unwinds through GTK's C code: it is reported to the
// application's hook, and later clicks work as before.
TEST_F(GtkBackend, AClickWhoseHandlerRaisesIsReportedAndTheWindowGoesOn) {
  Failing failing;
  auto* save = Make<TButton>(form, "Save", form, 8, 8);
  save->SetCaption("Save");
  save->SetOnClick(TNotifyEvent(&failing, &Failing::Raise));
  auto* other = Make<TButton>(form, "Other", form, 8, 40);
  other->SetCaption("Other");
  other->SetOnClick(TNotifyEvent(&events, &Events::Happened));
  ShowAndWait();

  ClickOn(Named("Save"));
  ASSERT_TRUE(Flush::Until([&] { return !reported.empty(); }));
  EXPECT_EQ(reported, std::vector<std::string>{"Save: No space left on device"});
  // A second button shows that events still arrive after the report, and clicking Save again shows
  // that its handler survives its own exception.
  ClickOn(Named("Other"));
  ASSERT_TRUE(Flush::Until([&] { return !events.log.empty(); }));
  EXPECT_EQ(events.log, std::vector<std::string>{"Other"});
  ClickOn(Named("Save"));
  ASSERT_TRUE(Flush::Until([&] { return reported.size() == 2; }));
  EXPECT_TRUE(gtk_widget_get_mapped(Window()));

  // The program's own call is no event dispatch: the exception reaches the caller.
  EXPECT_THROW(save->Click(), EInOutError);
  // Still two: an exception that reaches the caller is not reported to the hook as well.
  EXPECT_EQ(reported.size(), 2u);

  // Application->Run's loop goes on after the report too, until the window is closed.
  g_timeout_add(
      50,
      [](gpointer self) -> gboolean {
        auto* test = static_cast<GtkBackend*>(self);
        // The handler raises during this call, yet the callback continues to the next line,
        // because the exception is dealt with inside the signal's handler. Closing the window then
        // ends Run.
        gtk_button_clicked(GTK_BUTTON(FindNamed(test->Window(), "Save")));
        gtk_window_close(GTK_WINDOW(test->Window()));
        return G_SOURCE_REMOVE;
      },
      this);
  Application->Run();
  EXPECT_EQ(reported.size(), 3u);
  EXPECT_FALSE(form->GetShowing());
  // These exceptions were expected; left in place they would fail the check in the destructor.
  reported.clear();
}

// Runs a table of event sources whose handlers all throw. Each must deliver exactly its own
// message to the hook and leave the main loop working.
TEST_F(GtkBackend, EveryKindOfEventThatRunsTheProgramsCodeReportsWhatItRaises) {
  Failing failing;
  const TNotifyEvent fail(&failing, &Failing::Raise);
  Make<TButton>(form, "Button", form, 8, 8)->SetOnClick(fail);
  Make<TCheckBox>(form, "Check", form, 8, 40)->SetOnClick(fail);
  Make<TEdit>(form, "Edit", form, 8, 72)->SetOnChange(fail);
  Make<TMemo>(form, "Memo", form, 8, 104, 120, 60)->SetOnChange(fail);
  auto* combo = Make<TComboBox>(form, "Combo", form, 8, 176);
  combo->GetItems()->SetCommaText("Red,Green");
  combo->SetOnChange(fail);
  // Has no items, so the change can come from typed text alone, apart from the combo box above
  // that covers choosing.
  Make<TComboBox>(form, "Typed", form, 8, 208)->SetOnChange(fail);
  auto* list = Make<TListBox>(form, "List", form, 200, 8, 100, 100);
  list->GetItems()->SetCommaText("a,b,c");
  list->SetOnClick(fail);
  auto* menu = new TMainMenu(form);
  auto* file = new TMenuItem(form);
  file->SetCaption("&File");
  menu->GetItems()->Add(file);
  auto* open = new TMenuItem(form);
  open->SetName("Open");
  open->SetCaption("&Open");
  open->SetOnClick(fail);
  file->Add(open);
  ShowAndWait();

  // Declared before the watcher, so the folder outlives it if an assertion ends the test early.
  TempDir dir;
  std::unique_ptr<TFolderWatcher> watcher;
  // Keeps the timer or descriptor watch alive after the lambda that started it returns. The
  // descriptor's entry replaces the timer's.
  std::unique_ptr<TLoopSource> source;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const std::string full = ": No space left on device";
  // One row per event source: its name for the trace, the action that sets it off, and the message
  // the hook must receive.
  struct Kind {
    const char* name;
    std::function<void()> act;
    std::string message;
  } kinds[] = {
      {"a click on a button", [&] { gtk_button_clicked(GTK_BUTTON(Named("Button"))); },
       "Button" + full},
      {"a toggled check box", [&] { gtk_button_clicked(GTK_BUTTON(Named("Check"))); },
       "Check" + full},
      {"a text typed into an edit", [&] { gtk_entry_set_text(GTK_ENTRY(Named("Edit")), "x"); },
       "Edit" + full},
      {"a text typed into a memo",
       [&] {
         GtkWidget* view = gtk_bin_get_child(GTK_BIN(Named("Memo")));
         gtk_text_buffer_insert_at_cursor(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), "x", -1);
       },
       "Memo" + full},
      {"an item chosen in a combo box",
       [&] { gtk_combo_box_set_active(GTK_COMBO_BOX(Named("Combo")), 1); }, "Combo" + full},
      {"a text typed into a combo box",
       [&] { gtk_entry_set_text(GTK_ENTRY(gtk_bin_get_child(GTK_BIN(Named("Typed")))), "x"); },
       "Typed" + full},
      {"a row selected in a list box",
       [&] {
         GtkWidget* box = gtk_bin_get_child(GTK_BIN(gtk_bin_get_child(GTK_BIN(Named("List")))));
         gtk_list_box_select_row(GTK_LIST_BOX(box),
                                 gtk_list_box_get_row_at_index(GTK_LIST_BOX(box), 1));
       },
       "List" + full},
      {"a menu item chosen", [&] { gtk_menu_item_activate(GTK_MENU_ITEM(FindInWindows("Open"))); },
       "Open" + full},
      {"a timer",
       [&] {
         source = GetWidgetBackend()->StartTimer(0, [] { throw std::runtime_error("late"); });
       },
       "late"},
      {"a watched descriptor",
       [&] {
         // Throws the byte it read as the message, so the report proves which write woke it: "?"
         // in the table and "!" afterwards. Reading also empties the pipe, so the same byte does
         // not wake it again.
         source = GetWidgetBackend()->WatchDescriptor(pipeEnds[0], [&] {
           char byte;
           if (read(pipeEnds[0], &byte, 1) == 1) throw std::runtime_error(std::string(1, byte));
         });
         ASSERT_EQ(write(pipeEnds[1], "?", 1), 1);
       },
       "?"},
      {"a changed file in a watched folder",
       [&] {
         watcher = std::make_unique<TFolderWatcher>(dir.Folder(),
                                                    [&](const std::vector<TFolderEvent>& events) {
                                                      // The message is built from the reported file name,
                                                      // so "de.lng" in front shows that the event names
                                                      // the file just written.
                                                      throw EInOutError(events.front().Name + full);
                                                    });
         WriteWholeFile(dir.File("de.lng"), "[Language]\n");
       },
       "de.lng" + full},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.name);
    // Drops the previous row's message, so that exactly one entry is expected below.
    reported.clear();
    kind.act();
    // Signals emitted directly have been reported by now; the timer, the descriptor and the folder
    // need the loop to run.
    EXPECT_TRUE(Flush::Until([&] { return !reported.empty(); }));
    EXPECT_EQ(reported, std::vector<std::string>{kind.message});
    // The main loop goes on: a later event is handled.
    bool later = false;
    // The returned handle is held until the end of the pass, so the timer still exists while the
    // loop waits for it.
    auto timer = GetWidgetBackend()->StartTimer(0, [&] { later = true; });
    EXPECT_TRUE(Flush::Until([&] { return later; }));
  }
  // A watched descriptor stays watched after its handler raised.
  reported.clear();
  // `source` still holds the descriptor's watch here, because the folder row after it uses
  // `watcher` instead.
  ASSERT_EQ(write(pipeEnds[1], "!", 1), 1);
  EXPECT_TRUE(Flush::Until([&] { return !reported.empty(); }));
  EXPECT_EQ(reported, std::vector<std::string>{"!"});
  reported.clear();
  // The watch ends before its descriptor is closed, so the loop is not left polling a closed or
  // reused number.
  source.reset();
  watcher.reset();
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}
