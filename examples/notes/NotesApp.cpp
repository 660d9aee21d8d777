// The Notes example as an application uses Lexora: its forms are restored from their stored
// form files, the main form's TQLexora switches languages, and the application asks it for
// messages, translates a form it creates later and writes a language file of its own.
//
// Run from anywhere: notes_example [EXAMPLE_FOLDER [SNAPSHOT.lng]]
#include <iostream>
#include <memory>

#include "QLexora.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/StoredForms.h"
#include "vcl/SysUtils.h"

#ifndef NOTES_EXAMPLE_DIR
#define NOTES_EXAMPLE_DIR "."
#endif

namespace {

TQLexora* FindLexora(TComponent* form) {
  for (int i = 0; i < form->ComponentCount(); ++i)
    if (auto* lexora = dynamic_cast<TQLexora*>(form->Components(i))) return lexora;
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // The stored Directory 'lang/' is relative to the application's folder.
    SetCurrentDir(argc > 1 ? argv[1] : NOTES_EXAMPLE_DIR);
    TComponent* main = ReadComponentFromFile("forms/MainForm.form", Application);
    ReadComponentFromFile("forms/OptionsForm.form", Application);
    TQLexora* lexora = FindLexora(main);

    TMenuItem* menu = lexora->GetMenuItem();
    std::cout << "Languages:";
    for (int i = 0; i < menu->Count(); ++i)
      std::cout << " [" << menu->Items(i)->GetCaption() << "]";
    std::cout << "\n";

    // The user picks the third language of the menu.
    menu->Items(2)->Click();
    std::cout << "Language file: " << lexora->GetLanguage() << "\n";
    std::cout << "Main form: " << static_cast<TForm*>(main)->GetCaption() << "\n";

    // Messages are looked up by identifier; the identifier comes back when there is no text.
    std::cout << lexora->Message("Welcome") << "\n";
    std::cout << lexora->Message("NotTranslatedYet") << "\n";

    // A form created later keeps its texts until the application translates it.
    std::unique_ptr<TComponent> about(ReadComponentFromFile("forms/AboutForm.form", nullptr));
    auto* aboutForm = static_cast<TForm*>(about.get());
    std::cout << "About form before: " << aboutForm->GetCaption() << "\n";
    lexora->TranslateForm(aboutForm);
    std::cout << "About form after: " << aboutForm->GetCaption() << "\n";

    // A language file written from the running application (every component it owns).
    if (argc > 2) {
      lexora->SaveToIni(argv[2]);
      std::cout << "Wrote " << argv[2] << "\n";
    }
    Application->DestroyComponents();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "notes_example: " << e.what() << "\n";
    return 1;
  }
}
