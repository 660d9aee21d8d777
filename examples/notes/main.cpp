// The Notes example: a desktop program whose forms are restored from their stored form files;
// the main form's TQLexora switches every window between the languages of its folder.
//
//   notes_example [--watch] [EXAMPLE_FOLDER]
//
// --watch follows the language folder and applies a language file again as soon as it is
// saved. `lexora demo` goes through the same forms and languages without a window.
#include <iostream>

#include "NotesWindow.h"
#include "vcl/StoredForms.h"
#include "vcl/SysUtils.h"
#include "vcl/Widgets.h"

#ifndef NOTES_EXAMPLE_DIR
#define NOTES_EXAMPLE_DIR "."
#endif

namespace {

struct Options {
  AnsiString folder = NOTES_EXAMPLE_DIR;
  bool watch = false;
};

// false, when an argument is not one of these.
bool ReadOptions(int argc, char** argv, Options& options) {
  int folders = 0;
  for (int i = 1; i < argc; ++i) {
    const AnsiString arg = argv[i];
    if (arg == "--watch") {
      options.watch = true;
    } else if (arg.rfind('-', 0) == 0 || folders++ > 0) {
      std::cerr << "notes_example: unexpected argument '" << arg
                << "'; usage: notes_example [--watch] [EXAMPLE_FOLDER]\n";
      return false;
    } else {
      options.folder = arg;
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    LoadWidgetBackend("Gtk", &argc, &argv);
  } catch (const Exception& e) {
    std::cerr << "notes_example: cannot open a window: " << e.Message() << "\n"
              << "notes_example: the example needs the GTK backend (built when libgtk-3-dev is "
                 "installed) and a display; `lexora demo` shows it without a window\n";
    return 2;
  }
  Options options;
  if (!ReadOptions(argc, argv, options)) return 2;
  try {
    // The stored Directory 'lang/' is relative to the application's folder.
    SetCurrentDir(options.folder);
    auto* main = dynamic_cast<TForm*>(ReadComponentFromFile("forms/MainForm.form", Application));
    if (!main) throw EReadError("forms/MainForm.form: not a form");
    ReadComponentFromFile("forms/NotesData.form", Application);
    {
      NotesWindow window(main, dynamic_cast<TQLexora*>(main->FindComponent("Lexora1")));
      window.RestoreLanguage();
      if (options.watch) window.Watch();
      Application->Run();
      window.KeepLanguage();
    }
    Application->DestroyComponents();  // the window first: it listens to Lexora1
    SetWidgetBackend(nullptr);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "notes_example: " << e.what() << "\n";
    return 1;
  }
}
