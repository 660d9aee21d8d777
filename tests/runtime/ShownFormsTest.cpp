// Language switches on forms bound to a widget backend: what reaches the peers.
#include <gtest/gtest.h>

#include "QLexora.h"
#include "RecordingBackend.h"
#include "TempDir.h"
#include "vcl/StdCtrls.h"

using lexora_test::BackendInstalled;
using Log = std::vector<std::string>;

namespace {

// Shows a form in English with a German file beside it. Tests switch language through the
// generated menu items and read from the backend log what reached the peers.
class ShownForms : public ::testing::Test {
 protected:
  ShownForms() {
    WriteWholeFile(dir.File("en.lng"),
                   "[Language]\nLanguage=English\n[Form1]\nForm1.Caption=Notes\n"
                   "Save.Caption=&Save\nSave.Hint=Save it\nKinds.Items=Red,Green\n");
    // Save.Hint matches en.lng on purpose, so a switch has one text that must not be pushed.
    WriteWholeFile(dir.File("de.lng"),
                   "[Language]\nLanguage=Deutsch\n[Form1]\nForm1.Caption=Notizen\n"
                   "Save.Caption=&Speichern\nSave.Hint=Save it\nKinds.Items=Rot,Gr\xc3\xbcn\n");
    form = new TForm(Application);
    form->SetName("Form1");
    auto* menu = new TMainMenu(form);
    languageMenu = new TMenuItem(form);
    languageMenu->SetName("LanguageMenu");
    menu->GetItems()->Add(languageMenu);
    save = new TButton(form);
    save->SetName("Save");
    save->SetParent(form);
    kinds = new TComboBox(form);
    kinds->SetName("Kinds");
    kinds->SetParent(form);
    lexora = new TQLexora(form);
    // The menu item comes before the directory, because SetDirectory scans at once and can only
    // fill a menu it already knows.
    lexora->SetMenuItem(languageMenu);
    lexora->SetDirectory(dir.Folder());
    lexora->SetLanguage("en.lng");
    form->Show();
    // Drops what building and showing the form logged, so each test starts from an empty log.
    backend.Take();
  }
  // Runs before the members are destroyed, so peers released with the form still have a backend to
  // log into.
  ~ShownForms() override { delete form; }

  // Finds an item by the Language value of its file, such as "Deutsch" for de.lng, not by file
  // name.
  TMenuItem* LanguageItem(const char* caption) {
    for (int i = 0; i < languageMenu->Count(); ++i)
      if (languageMenu->Items(i)->GetCaption() == caption) return languageMenu->Items(i);
    ADD_FAILURE() << "no item " << caption;
    return nullptr;
  }

  TempDir dir;
  BackendInstalled installed;
  // Must stay below installed, since members are initialised in declaration order.
  lexora_test::RecordingBackend& backend = *installed.backend;
  TForm* form;
  TMenuItem* languageMenu;
  TButton* save;
  TComboBox* kinds;
  TQLexora* lexora;
};

}  // namespace

TEST_F(ShownForms, TheGeneratedItemsAreBoundAndActivatingOneSwitchesWhatThePeersShow) {
  TMenuItem* deutsch = LanguageItem("Deutsch");
  ASSERT_NE(deutsch->GetPeer(), nullptr);
  deutsch->Click();  // what the peer of the item does when a person activates it
  Log log = backend.Take();
  // Sorted so that the test does not depend on the order in which components are updated.
  std::sort(log.begin(), log.end());
  EXPECT_EQ(log, (Log{"Form1 Caption", "Kinds Items", "Save Caption"}))
      << "only what differs is pushed: the hint is the same in both files";
  EXPECT_EQ(save->GetCaption(), "&Speichern");
}

TEST_F(ShownForms, ReapplyingTheLanguageShownPushesNothing) {
  LanguageItem("Deutsch")->Click();
  backend.Take();
  lexora->ReadLng();
  EXPECT_EQ(backend.Take(), Log{});
  LanguageItem("Deutsch")->Click();
  EXPECT_EQ(backend.Take(), Log{});
}

TEST_F(ShownForms, ARescanRebuildsTheBoundLanguageItems) {
  // The literal is split because the "a" of "ais" is a hex digit and would otherwise be read as
  // part of the \xa7 escape.
  WriteWholeFile(dir.File("fr.lng"),
                 "[Language]\nLanguage=Fran\xc3\xa7"
                 "ais\n");
  lexora->scanDirectory();
  Log log = backend.Take();
  // Generated items have no name, so they log under their class: two released for en and de, three
  // bound once fr joins them.
  EXPECT_EQ(std::count(log.begin(), log.end(), "TMenuItem released"), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "TMenuItem bound"), 3);
  for (int i = 0; i < languageMenu->Count(); ++i)
    EXPECT_NE(languageMenu->Items(i)->GetPeer(), nullptr);
}

TEST_F(ShownForms, AGeneratedItemActivatedAfterTheComponentIsGoneDoesNothing) {
  TMenuItem* deutsch = LanguageItem("Deutsch");
  // The item stays in the form's menu after this, so its click must cope without the component.
  delete lexora;
  backend.Take();
  deutsch->Click();
  EXPECT_EQ(backend.Take(), Log{});
  EXPECT_EQ(form->GetCaption(), "Notes");
}
