/* The widgets Lexora's GTK backend makes for each kind of control, built directly, in its look: a
 * form is a top-level window holding a vertical box with the menu bar above a GtkFixed; each
 * control is placed in the GtkFixed of its parent at its stored bounds. Shared by the GTK peers. */
#ifndef LEXBENCH_GTK_WIDGETS_H
#define LEXBENCH_GTK_WIDGETS_H

#include <gtk/gtk.h>
#include <string.h>

#include <string>

#include "vcl/Look.h"

/* The look the GTK backend gives every window (platform/gtk/GtkBackend.cpp, LookCss and
 * UseUnhintedText): its font, unhinted, and the borders and paddings of each kind of control,
 * from the same constants, so that a peer's widgets draw what the backend's draw. */
static inline std::string px(int pixels) {
  /* Whole pixels only: 3 gives "3px". A negative difference would give a length CSS refuses as a
     padding, so the insets passed in must be at least the border width. */
  return std::to_string(pixels) + "px";
}

/* Emission hook that runs for a widget as it joins or leaves a window's tree. `params[0]` holds
   the emitting widget and `options` is the pointer handed over at registration. */
static inline gboolean set_unhinted(GSignalInvocationHint*, guint, const GValue* params,
                                    gpointer options) {
  gtk_widget_set_font_options(GTK_WIDGET(g_value_get_object(&params[0])),
                              static_cast<const cairo_font_options_t*>(options));
  /* TRUE keeps the hook installed for the widgets still to come; FALSE would remove it after the
     first one. */
  return TRUE;
}

/* Call it after gtk_init, which opens the default screen, and before any widget is built: the hook
   sees only the hierarchy changes that happen after it is added. */
static inline void use_the_look(void) {
  using namespace lexora::look;
  /* Not destroyed here, because the hook keeps this pointer and reads it at each later emission. */
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  g_signal_add_emission_hook(g_signal_lookup("hierarchy-changed", GTK_TYPE_WIDGET), 0,
                             &set_unhinted, options, NULL);
  const std::string border = "border-width: " + px(kBorderWidth) + ";";
  /* CSS min-width leaves out the border, so both sides are taken off: a box of 13 with a border of
     1 would need 11px. */
  const std::string box = px(kCheckBoxSize - 2 * kBorderWidth);
  /* The insets count from a control's outer edge, so the border is subtracted to get the padding.
     The zero minimums matter because a size request can only enlarge a widget: a theme's taller
     minimum would override a 22-pixel row. The combobox rules are more specific than the plain
     entry and button rules and so win over them. */
  const std::string css =
      "* { font-family: \"" + std::string(kFontFamily) + "\"; font-size: " + px(kFontPixels) +
      "; }\nentry, button { min-height: 0; min-width: 0; " + border + " }\nentry { padding: 0 " +
      px(kEditInset - kBorderWidth) + "; }\nbutton { padding: " + px(kButtonInset - kBorderWidth) +
      "; }\ncombobox entry { border-right-width: 0; }\ncombobox button { padding: 0; }\n"
      "checkbutton { padding: 0; }\ncheckbutton check { min-width: " +
      box + "; min-height: " + box + "; " + border + " padding: 0; margin: 0 " + px(kCheckGap) +
      " 0 0; }\n"
      "scrolledwindow.frame, frame > border { " +
      border + " }\nframe > label { margin: 0 " + px(kGroupCaptionInset) +
      "; }\nlist { padding: " + px(kListTop - kBorderWidth) +
      " 0 0 0; }\nlist row { min-height: " + px(kListItemHeight) + "; padding: 0 " +
      px(kListInset - kBorderWidth) + "; }\nmenubar { min-height: " + px(kMenuBarHeight) +
      "; padding: 0; }\nmenubar > menuitem { min-height: 0; padding: 0 " + px(kMenuItemPadding) +
      "; }\n";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css.c_str(), -1, NULL);
  /* Added to the screen, the style reaches every window on it; application priority puts it above
     the theme's own rules. */
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  /* The screen holds its own reference to the provider. */
  g_object_unref(provider);
}

/* The pointers are borrowed: the window owns the box, which owns the client area, so all three end
   with the window. */
typedef struct {
  GtkWidget* window;
  GtkWidget* box;
  GtkFixed* client;
} form;

/* The window itself stays hidden, so that the caller can fill it and its first frame shows the
   finished form. */
static inline form make_form(const char* title, int width, int height) {
  form f;
  f.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(f.window), title);
  gtk_window_set_default_size(GTK_WINDOW(f.window), width, height);
  f.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(f.window), f.box);
  f.client = GTK_FIXED(gtk_fixed_new());
  /* Packed from the end so that a menu bar packed later from the start still lands above it;
     expanding, it takes all the height the bar leaves. */
  gtk_box_pack_end(GTK_BOX(f.box), GTK_WIDGET(f.client), TRUE, TRUE, 0);
  gtk_widget_show(GTK_WIDGET(f.client));
  gtk_widget_show(f.box);
  return f;
}

/* Last step of each control builder. GtkFixed gives a child its minimum size, so the control
   measures w by h unless its content needs more. */
static inline GtkWidget* place(GtkFixed* parent, GtkWidget* outer, int x, int y, int w, int h,
                               const char* hint) {
  gtk_widget_set_size_request(outer, w, h);
  if (hint && *hint) gtk_widget_set_tooltip_text(outer, hint);
  gtk_fixed_put(parent, outer, x, y);
  gtk_widget_show(outer);
  return outer;
}

/* A label in an event box; returns the label. */
static inline GtkWidget* add_label(GtkFixed* parent, int x, int y, int w, int h, const char* text,
                                   const char* hint) {
  GtkWidget* outer = gtk_event_box_new();
  /* The event box receives events but paints no background of its own. */
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(outer), FALSE);
  GtkWidget* label = gtk_label_new(NULL);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  /* Ellipsizing lowers the label's minimum width, so a long translation is cut with dots instead
     of widening the control. */
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  gtk_container_add(GTK_CONTAINER(outer), label);
  gtk_widget_show(label);
  gtk_label_set_text_with_mnemonic(GTK_LABEL(label), text);
  place(parent, outer, x, y, w, h, hint);
  return label;
}

/* A push button or a check box with a label of its own; returns the label. */
static inline GtkWidget* add_button(GtkFixed* parent, int check, int x, int y, int w, int h,
                                    const char* text, const char* hint) {
  GtkWidget* button = check ? gtk_check_button_new() : gtk_button_new();
  GtkWidget* label = gtk_label_new(NULL);
  gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
  /* The underlined letter acts on the button: "_Save" answers to Alt+S. */
  gtk_label_set_mnemonic_widget(GTK_LABEL(label), button);
  if (check) gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_container_add(GTK_CONTAINER(button), label);
  gtk_widget_show(label);
  gtk_label_set_text_with_mnemonic(GTK_LABEL(label), text);
  place(parent, button, x, y, w, h, hint);
  return label;
}

static inline GtkWidget* add_entry(GtkFixed* parent, int x, int y, int w, int h, const char* text,
                                   const char* hint) {
  GtkWidget* entry = gtk_entry_new();
  /* The entry's default minimum width would otherwise exceed a narrow `w`. */
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
  gtk_entry_set_text(GTK_ENTRY(entry), text);
  return place(parent, entry, x, y, w, h, hint);
}

/* Items: one per line of `items`. */
static inline GtkWidget* add_combo(GtkFixed* parent, int x, int y, int w, int h, const char* text,
                                   const char* items, const char* hint) {
  GtkWidget* combo = gtk_combo_box_text_new_with_entry();
  GtkEntry* entry = GTK_ENTRY(gtk_bin_get_child(GTK_BIN(combo)));
  gtk_entry_set_width_chars(entry, 1);
  /* "Personal\nWork\nIdeas" gives three items; an empty string gives none, and a trailing newline
     adds an empty one. */
  gchar** each = g_strsplit(items, "\n", -1);
  for (gchar** item = each; *item; ++item)
    gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(combo), *item);
  g_strfreev(each);
  /* Set as free text, not by index, so it need not match an item. */
  gtk_entry_set_text(entry, text);
  return place(parent, combo, x, y, w, h, hint);
}

static inline GtkWidget* add_list(GtkFixed* parent, int x, int y, int w, int h, const char* items,
                                  const char* hint) {
  GtkWidget* scrolled = gtk_scrolled_window_new(NULL, NULL);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  /* Without horizontal scrolling the rows' minimum width would widen the list, which is why their
     labels are ellipsized. */
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER,
                                 GTK_POLICY_AUTOMATIC);
  GtkWidget* list = gtk_list_box_new();
  gtk_container_add(GTK_CONTAINER(scrolled), list);
  gtk_widget_show(list);
  gchar** each = g_strsplit(items, "\n", -1);
  for (gchar** item = each; *item; ++item) {
    GtkWidget* label = gtk_label_new(*item);
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_widget_show(label);
    /* The list box wraps each label in a row of its own, which the "list row" style matches; -1
       appends, keeping the order of `items`. */
    gtk_list_box_insert(GTK_LIST_BOX(list), label, -1);
  }
  g_strfreev(each);
  return place(parent, scrolled, x, y, w, h, hint);
}

static inline GtkWidget* add_memo(GtkFixed* parent, int x, int y, int w, int h, const char* text,
                                  const char* hint) {
  GtkWidget* scrolled = gtk_scrolled_window_new(NULL, NULL);
  /* The shadow gives the scrolled window its "frame" class, on which the border rule of the style
     depends. */
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
  GtkWidget* view = gtk_text_view_new();
  gtk_text_view_set_wrap_mode(GTK_TEXT_VIEW(view), GTK_WRAP_WORD_CHAR);
  /* The same inset as an entry's padding, set on the view because the text's distance from the
     edge is a property here. */
  const int margin = lexora::look::kEditInset - lexora::look::kBorderWidth;
  gtk_text_view_set_left_margin(GTK_TEXT_VIEW(view), margin);
  gtk_text_view_set_right_margin(GTK_TEXT_VIEW(view), margin);
  gtk_text_view_set_top_margin(GTK_TEXT_VIEW(view), margin);
  gtk_text_view_set_bottom_margin(GTK_TEXT_VIEW(view), margin);
  gtk_container_add(GTK_CONTAINER(scrolled), view);
  gtk_widget_show(view);
  gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text, -1);
  return place(parent, scrolled, x, y, w, h, hint);
}

/* A frame's client area: an event box holding a GtkFixed of its own. */
static inline GtkFixed* add_panel(GtkFixed* parent, int x, int y, int w, int h) {
  GtkWidget* outer = gtk_event_box_new();
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(outer), FALSE);
  GtkWidget* fixed = gtk_fixed_new();
  gtk_container_add(GTK_CONTAINER(outer), fixed);
  gtk_widget_show(fixed);
  place(parent, outer, x, y, w, h, NULL);
  /* Children go into the inner GtkFixed, so their positions count from the panel's corner: a label
     at 8, 8 in a panel at 12, 232 appears at 20, 240 of the parent. */
  return GTK_FIXED(fixed);
}

/* A menu item with a mnemonic, appended to `shell`; a check item when `check` >= 0. */
static inline GtkWidget* add_item(GtkWidget* shell, const char* text, const char* hint, int check) {
  GtkWidget* item = check >= 0 ? gtk_check_menu_item_new() : gtk_menu_item_new();
  gtk_menu_item_set_use_underline(GTK_MENU_ITEM(item), TRUE);
  gtk_menu_item_set_label(GTK_MENU_ITEM(item), text);
  /* Zero makes an unticked check item, a positive value a ticked one. */
  if (check > 0) gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
  if (hint && *hint) gtk_widget_set_tooltip_text(item, hint);
  gtk_menu_shell_append(GTK_MENU_SHELL(shell), item);
  gtk_widget_show(item);
  return item;
}

/* The menu needs no show call, since GTK pops it up when its item is opened. The result serves as
   the `shell` of further add_item calls. */
static inline GtkWidget* add_submenu(GtkWidget* item) {
  GtkWidget* menu = gtk_menu_new();
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), menu);
  return menu;
}

static inline GtkWidget* add_menu_bar(form* f) {
  GtkWidget* bar = gtk_menu_bar_new();
  /* Without expansion the bar keeps its natural height. */
  gtk_box_pack_start(GTK_BOX(f->box), bar, FALSE, FALSE, 0);
  gtk_widget_show(bar);
  return bar;
}

#endif
