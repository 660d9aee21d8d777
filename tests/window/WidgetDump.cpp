// The window tests' view of the real widgets, a GTK module that only they load
// (GTK_MODULES=/path/to/liblexora_widget_dump.so): with LEXORA_GTK_DUMP=FILE set, the signal
// SIGUSR1 makes the main loop write every top-level window's widget tree to FILE as JSON
// (written to FILE.tmp, then renamed, so a reader never sees half of it). Each widget gives its
// GTK type, its name (the component's), what it shows (title, label text, entry text, combo
// items, memo text, check state, tooltip, sensitivity, visibility, text direction) and, when it is
// on the screen, its place in root-window coordinates; menu items list their sub-menu under
// "submenu". The first dump is written unasked once the main loop runs.
#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/JsonWriter.h"

namespace {

using lexora::JsonWriter;

// GTK's strings may be null; the dump shows those as empty.
std::string_view Text(const char* text) {
  return text ? text : "";
}

void DumpWidget(JsonWriter& json, GtkWidget* widget);

void DumpChildren(JsonWriter& json, GtkWidget* widget) {
  if (!GTK_IS_CONTAINER(widget)) return;
  json.Key("children");
  auto children = json.Array();
  gtk_container_forall(
      GTK_CONTAINER(widget),
      [](GtkWidget* child, gpointer data) { DumpWidget(*static_cast<JsonWriter*>(data), child); },
      &json);
}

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

// The pixels a text takes in the widget's own font, as its layout would be without a width to
// fit or an ellipsis.
int NaturalWidth(PangoLayout* shown) {
  PangoLayout* layout = pango_layout_copy(shown);
  pango_layout_set_width(layout, -1);
  pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_NONE);
  int width = 0;
  pango_layout_get_pixel_size(layout, &width, nullptr);
  g_object_unref(layout);
  return width;
}

int WidthIn(GtkWidget* widget, const char* text) {
  PangoLayout* layout = gtk_widget_create_pango_layout(widget, text);
  const int width = NaturalWidth(layout);
  g_object_unref(layout);
  return width;
}

// How much of its text a label, an entry or a text view shows: the text's natural size, and for
// a label whether it is cut with an ellipsis, for an entry the room it has (relative to the
// entry), for a text view the height of its wrapped lines and of its room.
void DumpTextMetrics(JsonWriter& json, GtkWidget* widget) {
  if (GTK_IS_LABEL(widget)) {
    PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(widget));
    json.Number("text_w", NaturalWidth(layout));
    json.Bool("ellipsized", pango_layout_is_ellipsized(layout));
  }
  if (GTK_IS_ENTRY(widget)) {
    json.Number("text_w", NaturalWidth(gtk_entry_get_layout(GTK_ENTRY(widget))));
    GdkRectangle area;
    gtk_entry_get_text_area(GTK_ENTRY(widget), &area);
    json.Number("area_w", area.width);
  }
  if (GTK_IS_TEXT_VIEW(widget)) {
    GtkTextView* view = GTK_TEXT_VIEW(widget);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(gtk_text_view_get_buffer(view), &end);
    int y = 0, height = 0;
    gtk_text_view_get_line_yrange(view, &end, &y, &height);
    GdkRectangle visible;
    gtk_text_view_get_visible_rect(view, &visible);
    json.Number("text_h", y + height);
    json.Number("room_h", visible.height - gtk_text_view_get_top_margin(view) -
                              gtk_text_view_get_bottom_margin(view));
  }
}

void DumpCombo(JsonWriter& json, GtkComboBox* combo) {
  json.Number("active", gtk_combo_box_get_active(combo));
  std::vector<std::string> items;
  GtkTreeModel* model = gtk_combo_box_get_model(combo);
  GtkTreeIter it;
  for (bool more = model && gtk_tree_model_get_iter_first(model, &it); more;
       more = gtk_tree_model_iter_next(model, &it)) {
    gchar* text = nullptr;
    gtk_tree_model_get(model, &it, 0, &text, -1);
    items.push_back(text ? text : "");
    g_free(text);
  }
  json.Key("items");
  {
    auto list = json.Array();
    for (const std::string& item : items) json.String(item);
  }
  // Each item's width as the entry shows it once chosen.
  GtkWidget* entry = gtk_bin_get_child(GTK_BIN(combo));
  if (!entry) return;
  json.Key("item_w");
  auto widths = json.Array();
  for (const std::string& item : items) json.Number(WidthIn(entry, item.c_str()));
}

void DumpContent(JsonWriter& json, GtkWidget* widget) {
  if (GTK_IS_WINDOW(widget)) json.String("title", Text(gtk_window_get_title(GTK_WINDOW(widget))));
  if (GTK_IS_LABEL(widget)) {
    json.String("text", Text(gtk_label_get_text(GTK_LABEL(widget))));
    json.String("label", Text(gtk_label_get_label(GTK_LABEL(widget))));
    const guint key = gtk_label_get_mnemonic_keyval(GTK_LABEL(widget));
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
  json.Bool("rtl", gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL);
  json.Bool("sensitive", gtk_widget_is_sensitive(widget));
  gchar* tooltip = gtk_widget_get_tooltip_text(widget);
  if (tooltip) json.String("tooltip", Text(tooltip));
  g_free(tooltip);
  DumpPlace(json, widget);
  DumpContent(json, widget);
  DumpTextMetrics(json, widget);
  if (GTK_IS_MENU_ITEM(widget)) {
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) {
      json.Key("submenu");
      DumpWidget(json, submenu);
    }
  }
  DumpChildren(json, widget);
}

gboolean WriteDump(gpointer) {
  const char* path = g_getenv("LEXORA_GTK_DUMP");
  std::ostringstream dump;
  {
    JsonWriter json(dump, JsonWriter::Compact);
    auto list = json.Array();
    GList* windows = gtk_window_list_toplevels();
    // Menus sit in popup windows of their own; they are listed under their items instead,
    // except while open, when their place on the screen is wanted too.
    for (GList* w = windows; w; w = w->next) DumpWidget(json, GTK_WIDGET(w->data));
    g_list_free(windows);
  }
  const std::string out = dump.str();
  const std::string temporary = std::string(path) + ".tmp";
  if (FILE* file = std::fopen(temporary.c_str(), "wb")) {
    std::fwrite(out.data(), 1, out.size(), file);
    std::fclose(file);
    std::rename(temporary.c_str(), path);
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  const char* path = g_getenv("LEXORA_GTK_DUMP");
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
