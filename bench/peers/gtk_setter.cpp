/* The toolkit's own cost of a language switch: the widgets of bench/WindowSwitch.cpp's form
 * (N controls, labels, buttons, check boxes and edits in turn, 110 x 22 each, in a window with
 * a menu bar) built directly, shown, and given the same new texts with gtk_*_set_* calls, then
 * the main loop run until the window has painted them (gtk_wait.h), as the benchmark's switch is
 * timed.
 *   gtk_setter CONTROLS REPS   prints "ns <elapsed> push <the sets alone>" per switch; the texts
 * alternate between "Wort i" and "Text i" */
#include <stdio.h>
#include <stdlib.h>

#include <time.h>

#include "gtk_wait.h"
#include "gtk_widgets.h"

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  gtk_init(&argc, &argv);
  use_the_look();
  const int controls = atoi(argv[1]), reps = atoi(argv[2]);
  form f = make_form("Bench", 1000 - 8, 800 - 8 - 22);
  gtk_widget_set_name(f.window, "Bench");  // the backend names each widget after its component
  GtkWidget* bar = add_menu_bar(&f);
  GtkWidget* language = add_item(bar, "_Language", NULL, -1);
  gtk_widget_set_name(language, "LanguageMenu");
  GtkWidget* menu = add_submenu(language);
  GtkWidget* items[2] = {add_item(menu, "Deutsch", NULL, 0), add_item(menu, "English", NULL, 1)};
  GtkWidget** shown = static_cast<GtkWidget**>(malloc(sizeof *shown * (size_t)controls));
  char text[64];
  for (int i = 0; i < controls; ++i) {
    const int x = (i % 8) * 120, y = (i / 8) * 3 % 760;
    snprintf(text, sizeof text, "Text %d", i);
    shown[i] = i % 4 == 3   ? add_entry(f.client, x, y, 110, 22, text, NULL)
               : i % 4 == 0 ? add_label(f.client, x, y, 110, 22, text, NULL)
                            : add_button(f.client, i % 4 == 2, x, y, 110, 22, text, NULL);
    snprintf(text, sizeof text, "C%d", i);
    gtk_widget_set_name(i % 4 == 3 ? shown[i] : gtk_widget_get_parent(shown[i]), text);
  }
  gtk_widget_show(f.window);
  until_painted(f.window);
  for (int r = 0; r < reps; ++r) {
    const char* word = r % 2 == 0 ? "Wort" : "Text";
    until_frame_due();
    long long start = now_ns();
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(items[r % 2]), TRUE);
    gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(items[1 - r % 2]), FALSE);
    for (int i = 0; i < controls; ++i) {
      snprintf(text, sizeof text, "%s %d", word, i);
      if (i % 4 == 3)
        gtk_entry_set_text(GTK_ENTRY(shown[i]), text);
      else
        gtk_label_set_text_with_mnemonic(GTK_LABEL(shown[i]), text);
    }
    const long long pushed = now_ns();
    until_painted(f.window);
    printf("ns %lld push %lld\n", now_ns() - start, pushed - start);
    fflush(stdout);
  }
  return 0;
}
