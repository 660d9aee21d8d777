/* The start-up peer: a GTK program that builds the widgets of the Notes example's main form
 * (examples/notes/forms/MainForm.form: the same controls, bounds and texts) with each text from
 * gettext, and shows the window.   gtk_form LOCALEDIR
 * The catalogue is LOCALEDIR/<locale>/LC_MESSAGES/notes.mo, made with msgfmt from the PO that
 * `lexora export` writes of the example's German translation: each message's context is the
 * language file's "Section/Key", its id the English text. The end point is reported by the
 * start-up probe (bench/StartupProbe.cpp) loaded as a GTK module, as for the example. */
#include <libintl.h>
#include <locale.h>
#include <stdlib.h>

#include "gtk_widgets.h"

#define DOMAIN "notes"

/* pgettext: the context ("Section/Key" of the language file) and the id joined by EOT, as
 * msgfmt stores a message with a context. */
static const char* tr_in(const char* section, const char* key, const char* id) {
  char* joined = g_strconcat(section, "/", key, "\004", id, NULL);
  const char* text = dgettext(DOMAIN, joined);
  const char* shown = text == joined ? id : text;
  g_free(joined);
  return shown;
}

static const char* tr(const char* key, const char* id) {
  return tr_in("MainForm", key, id);
}

static const char* tr_frame(const char* key, const char* id) {
  return tr_in("AuthorFrame", key, id);
}

/* The form's "&" marks the mnemonic where GTK's "_" does. */
static char* mnemonic(const char* text) {
  char* copy = g_strdup(text);
  for (char* c = copy; *c; ++c)
    if (*c == '&') *c = '_';
  return copy;
}

static GtkWidget* item(GtkWidget* shell, const char* context, const char* id, const char* hint_id) {
  char* text = mnemonic(tr(context, id));
  char hint_context[64];
  g_snprintf(hint_context, sizeof hint_context, "%.*s.Hint", (int)(strchr(context, '.') - context),
             context);
  GtkWidget* made = add_item(shell, text, hint_id ? tr(hint_context, hint_id) : NULL, -1);
  g_free(text);
  return made;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  gtk_init(&argc, &argv); /* sets the locale from the environment */
  use_the_look();
  bindtextdomain(DOMAIN, argv[1]);
  bind_textdomain_codeset(DOMAIN, "UTF-8");

  form f = make_form(tr("MainForm.Caption", "Lexora Notes"), 520 - 8, 380 - 8 - 22);
  gtk_widget_set_tooltip_text(f.window, tr("MainForm.Hint", "Write and file short notes"));
  gtk_window_move(GTK_WINDOW(f.window), 120, 80);
  GtkWidget* bar = add_menu_bar(&f);
  GtkWidget* file = add_submenu(item(bar, "FileMenu.Caption", "&File", NULL));
  item(file, "FileNew.Caption", "&New note", "Start an empty note");
  item(file, "FileOptions.Caption", "&Options...", NULL);
  item(file, "FileAbout.Caption", "&About...", NULL);
  item(file, "FileExit.Caption", "E&xit", NULL);
  GtkWidget* languages = add_submenu(item(bar, "LanguageMenu.Caption", "&Language", NULL));
  const char* names[] = {"Deutsch", "English", "Français", "Русский"};
  for (int i = 0; i < 4; ++i) add_item(languages, names[i], NULL, i == 0);

  GtkFixed* c = f.client;
  char* title = mnemonic(tr("TitleLabel.Caption", "Title:"));
  add_label(c, 12, 14, 80, 16, title, NULL);
  g_free(title);
  add_entry(c, 100, 10, 240, 24, tr("TitleEdit.Text", "Untitled note"),
            tr("TitleEdit.Hint", "The note's title"));
  add_combo(c, 350, 10, 150, 24, tr("CategoryCombo.Text", "Personal"),
            tr("CategoryCombo.Items", "Personal\nWork\nIdeas"),
            tr("CategoryCombo.Hint", "Where the note is filed"));
  add_list(c, 12, 44, 120, 120, tr("TagList.Items", "Urgent\nLater\nSomeday maybe"),
           tr("TagList.Hint", "Pick a tag"));
  add_memo(c, 140, 44, 360, 180, tr("BodyMemo.Lines", "Type your note here."),
           tr("BodyMemo.Hint", "The text of the note"));
  GtkFixed* frame = add_panel(c, 12, 232, 488, 60);
  char* author = mnemonic(tr_frame("NameLabel.Caption", "Author:"));
  add_label(frame, 8, 8, 80, 16, author, NULL);
  g_free(author);
  add_entry(frame, 96, 4, 200, 24, "", tr_frame("NameEdit.Hint", "Who wrote the note"));
  char* signed_text = mnemonic(tr_frame("SignedCheck.Caption", "Sign the note"));
  add_button(frame, 1, 304, 6, 170, 20, signed_text, NULL);
  g_free(signed_text);

  /* The note count, as the example shows it: the plural form for 0 in German is the second. */
  char* status = g_strdup_printf(tr_in("Messages", "NoteCount[1]", "%d notes"), 0);
  add_label(c, 12, 302, 290, 16, status, NULL);
  g_free(status);
  char* save = mnemonic(tr("SaveButton.Caption", "&Save"));
  add_button(c, 0, 316, 296, 88, 28, save, tr("SaveButton.Hint", "Save the note"));
  g_free(save);
  char* cancel = mnemonic(tr("CancelButton.Caption", "Cancel"));
  add_button(c, 0, 412, 296, 88, 28, cancel, tr("CancelButton.Hint", "Discard the changes"));
  g_free(cancel);

  gtk_widget_show(f.window);
  g_signal_connect(f.window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  gtk_main();
  return 0;
}
