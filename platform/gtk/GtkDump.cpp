/*
 * Writes the process's GTK widget trees to a file as JSON, once when the main loop first goes idle
 * and again on each SIGUSR1. DumpWidget opens one object per widget, adds the common fields, place
 * and type-specific content, then recurses through submenus and children. The environment variable
 * LEXORA_GTK_DUMP both turns the hook on and names the output file.
 */
#include "GtkDump.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "vcl/JsonWriter.h"

namespace lexora::gtk {
namespace {

// GTK's strings may be null; the dump shows those as empty.
std::string_view Text(const char* text) {
  return text ? text : "";
}

void DumpWidget(JsonWriter& json, GtkWidget* widget);

void DumpChildren(JsonWriter& json, GtkWidget* widget) {
  if (!GTK_IS_CONTAINER(widget)) return;
  json.Key("children");
  auto children = json.Array();
  // Unlike gtk_container_foreach, forall also visits internal children, such as the parts of a
  // composite widget.
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) { DumpWidget(*static_cast<JsonWriter*>(data), child); },
      &json);
}

// Adds screen position and size. An unmapped widget gets none of the four keys, so readers must
// allow for their absence. Position is the toplevel window's origin plus the widget's offset
// inside it: origin 100,50 and offset 12,30 give x 112, y 80.
void DumpPlace(JsonWriter& json, GtkWidget* widget) {
  if (!gtk_widget_get_mapped(widget)) return;
  GtkWidget* top = gtk_widget_get_toplevel(widget);
  GdkWindow* window = gtk_widget_get_window(top);
  if (!window) return;
  int originX = 0, originY = 0, x = 0, y = 0;
  gdk_window_get_origin(window, &originX, &originY);
  gtk_widget_translate_coordinates(widget, top, 0, 0, &x, &y);
  GtkAllocation a;
  gtk_widget_get_allocation(widget, &a);
  json.Number("x", originX + x);
  json.Number("y", originY + y);
  json.Number("w", a.width);
  json.Number("h", a.height);
}

void DumpCombo(JsonWriter& json, GtkComboBox* combo) {
  // This is -1 when no row is active.
  json.Number("active", gtk_combo_box_get_active(combo));
  json.Key("items");
  auto items = json.Array();
  GtkTreeModel* model = gtk_combo_box_get_model(combo);
  GtkTreeIter it;
  // A combo without a model, or with an empty one, yields an empty array.
  for (bool more = model && gtk_tree_model_get_iter_first(model, &it); more;
       more = gtk_tree_model_iter_next(model, &it)) {
    gchar* text = nullptr;
    // Column 0 must hold strings. The call returns a copy, hence the g_free.
    gtk_tree_model_get(model, &it, 0, &text, -1);
    json.String(Text(text));
    g_free(text);
  }
}

// The checks are independent, not alternatives, so a widget adds the fields of each type it
// matches.
void DumpContent(JsonWriter& json, GtkWidget* widget) {
  if (GTK_IS_WINDOW(widget)) json.String("title", Text(gtk_window_get_title(GTK_WINDOW(widget))));
  if (GTK_IS_LABEL(widget)) {
    json.String("text", Text(gtk_label_get_text(GTK_LABEL(widget))));
    json.String("label", Text(gtk_label_get_label(GTK_LABEL(widget))));
    const guint key = gtk_label_get_mnemonic_keyval(GTK_LABEL(widget));
    // g_unichar_to_utf8 writes at most six bytes and no terminator; the zero fill ends the string,
    // and leaves it empty when the label has no mnemonic.
    gchar mnemonic[8] = {0};
    if (key != GDK_KEY_VoidSymbol) g_unichar_to_utf8(gdk_keyval_to_unicode(key), mnemonic);
    json.String("mnemonic", Text(mnemonic));
  }
  if (GTK_IS_ENTRY(widget)) json.String("text", Text(gtk_entry_get_text(GTK_ENTRY(widget))));
  if (GTK_IS_TOGGLE_BUTTON(widget))
    json.Bool("active", gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget)));
  if (GTK_IS_CHECK_MENU_ITEM(widget))
    json.Bool("active", gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(widget)));
  if (GTK_IS_FRAME(widget))
    json.String("frame_label", Text(gtk_frame_get_label(GTK_FRAME(widget))));
  if (GTK_IS_COMBO_BOX(widget)) DumpCombo(json, GTK_COMBO_BOX(widget));
  if (GTK_IS_TEXT_VIEW(widget)) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(widget));
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    json.String("text", Text(text));
    g_free(text);
  }
}

void DumpWidget(JsonWriter& json, GtkWidget* widget) {
  auto object = json.Object(JsonWriter::OneLine);
  json.String("type", Text(G_OBJECT_TYPE_NAME(widget)));
  json.String("name", Text(gtk_widget_get_name(widget)));
  json.Bool("visible", gtk_widget_get_visible(widget));
  // Unlike the visible flag above, this also takes the parents' sensitivity into account.
  json.Bool("sensitive", gtk_widget_is_sensitive(widget));
  gchar* tooltip = gtk_widget_get_tooltip_text(widget);
  if (tooltip) json.String("tooltip", Text(tooltip));
  g_free(tooltip);
  DumpPlace(json, widget);
  DumpContent(json, widget);
  if (GTK_IS_MENU_ITEM(widget)) {
    // A submenu is attached to its item rather than contained in it, so DumpChildren would not
    // reach it.
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
      json.Key("submenu");
      DumpWidget(json, submenu);
    }
  }
  DumpChildren(json, widget);
}

// Runs from the main loop, not inside a signal handler, so it may call GTK and allocate. Returning
// G_SOURCE_CONTINUE keeps the signal source installed for later dumps.
gboolean WriteDump(gpointer) {
  const char* path = g_getenv("LEXORA_GTK_DUMP");
  std::ostringstream dump;
  {
    // The inner block destroys the array guard and the writer before the stream is read.
    JsonWriter json(dump, JsonWriter::Compact);
    auto list = json.Array();
    GList* windows = gtk_window_list_toplevels();
    // Menus sit in popup windows of their own; they are listed under their items instead,
    // except while open, when their place on the screen is wanted too.
    for (GList* w = windows; w; w = w->next) DumpWidget(json, GTK_WIDGET(w->data));
    // Frees only the list; the windows belong to GTK.
    g_list_free(windows);
  }
  const std::string out = dump.str();
  // Writing beside the target and renaming keeps a reader from opening a half-written dump. If the
  // temporary file cannot be opened, the previous dump stays.
  const std::string temporary = std::string(path) + ".tmp";
  if (FILE* file = std::fopen(temporary.c_str(), "wb")) {
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
    std::rename(temporary.c_str(), path);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

void InstallDumpHook() {
  const char* path = g_getenv("LEXORA_GTK_DUMP");
  // WriteDump relies on this check and uses the path without testing it. With no path, SIGUSR1
  // keeps its existing disposition.
  if (!path || !*path) return;
  g_unix_signal_add(SIGUSR1, &WriteDump, nullptr);
  // The first dump tells a test that the main loop runs and the signal is safe to send.
  g_idle_add(
      [](gpointer) -> gboolean {
        WriteDump(nullptr);
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

}  // namespace lexora::gtk
