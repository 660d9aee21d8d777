/*
 * Drives TQLexora against language files written to a temporary folder and checks its language
 * list, menu, messages and the texts of live components. The usual path is SetDirectory, then a
 * switch through SetLanguage or a click on a scanned menu item, then a look at messages or
 * captions. A scan yields the list of display names, the menu items and a map from display name to
 * file name, which a click consults. With a menu item set, SetDirectory scans at once; without one
 * the scan waits until its result is needed. Tests that count file access install a probe and read
 * its log.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "QLexora.h"
#include "TempDir.h"
#include "ThrownMessage.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/FileSystem.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

namespace {

// `body` must open with a section header of its own, or its keys would become part of [Language].
AnsiString LanguageFile(const AnsiString& displayName, const AnsiString& body = "") {
  return "[Language]\nLanguage=" + displayName + "\n" + body;
}

std::vector<AnsiString> Captions(const TMenuItem* item) {
  std::vector<AnsiString> captions;
  for (int i = 0; i < item->Count(); ++i) captions.push_back(item->Items(i)->GetCaption());
  return captions;
}

// Forms owned by the application object for the length of one test.
class QLexoraTest : public ::testing::Test {
 protected:
  // Switches and saves walk the components that Application owns, so one left behind would leak
  // into the next test. This runs after the test's local variables are gone.
  ~QLexoraTest() override {
    for (TComponent* c : created) delete c;
  }
  template <class T>
  T* AppOwned(const char* name) {
    // Application as owner is what lets a switch or a save find the component. A test must not
    // delete it itself, because the fixture's destructor does; children owned by a form go with
    // that form and are not recorded.
    auto* c = new T(Application);
    c->SetName(name);
    created.push_back(c);
    return c;
  }
  void Lang(const AnsiString& file, const AnsiString& bytes) {
    WriteWholeFile(dir.File(file), bytes);
  }

  TempDir dir;
  std::vector<TComponent*> created;
};

TEST_F(QLexoraTest, AFreshComponentIsIdleAndReadsOnlyDefaults) {
  lexora::FaultInjectingFileOps probe;
  lexora::ScopedFileOps use(probe);
  TQLexora lexora(nullptr);
  EXPECT_EQ(lexora.GetLanguage(), "");
  EXPECT_EQ(lexora.GetLanguages()->Count(), 0);
  EXPECT_EQ(lexora.GetMenuItem(), nullptr);
  EXPECT_EQ(lexora.Message("Hello"), "Hello");
  EXPECT_TRUE(probe.Log().empty()) << "touches no file, not even the empty name";
}

TEST_F(QLexoraTest, AnEmptyDirectoryMeansTheExecutablesFolderOnlyAtRunTime) {
  TQLexora lexora(nullptr);
  AnsiString exeFolder = ExtractFilePath(Application->GetExeName());
  ASSERT_FALSE(exeFolder.empty());
  EXPECT_EQ(exeFolder.back(), '/');
  EXPECT_EQ(lexora.GetDirectory(), exeFolder);
  // At design time the empty directory is reported as it is, without the executable's folder in
  // its place.
  lexora.SetDesigning(true);
  EXPECT_EQ(lexora.GetDirectory(), "");
}

TEST_F(QLexoraTest, ScanningListsDisplayNamesInSearchOrder) {
  Lang("a.lng", LanguageFile("English"));
  Lang("b.lng", LanguageFile("Deutsch"));
  Lang("c.lng", LanguageFile("English"));   // same name: listed twice, mapped to c.lng
  Lang("d.lng", "[Messages]\nHi=Hello\n");  // no header
  Lang("e.lng", LanguageFile(""));          // an empty display name
  Lang("f.lng", LanguageFile("english"));   // differs only in letter case
  Lang("ignored.txt", LanguageFile("Never"));
  std::filesystem::create_directory(dir.File("folder.lng"));
  TMenuItem menu(nullptr);
  TQLexora lexora(nullptr);
  lexora.SetMenuItem(&menu);
  lexora.SetDirectory(dir.Folder());
  // The order is that of the file names, a.lng to folder.lng; ignored.txt does not match the
  // search. A file without a display name and a folder both become "Unknown", but a Language key
  // that is present and empty keeps its empty name.
  const std::vector<AnsiString> expected = {"English", "Deutsch", "English", "Unknown",
                                            "",        "english", "Unknown"};
  EXPECT_EQ(lexora.GetLanguages()->Items(), expected);
  EXPECT_EQ(Captions(&menu), expected);
  // Automatic hotkeys would put an ampersand into the caption, and the caption is the key by which
  // a click finds the file.
  for (int i = 0; i < menu.Count(); ++i) EXPECT_EQ(menu.Items(i)->GetAutoHotkeys(), maManual);

  // The list keeps both "English" entries, but the map holds one file per name, so the item made
  // for a.lng opens c.lng. Names are matched with their letter case: "english" leads to f.lng.
  menu.Items(0)->Click();
  EXPECT_EQ(lexora.GetLanguage(), "c.lng");  // the later file with that name
  menu.Items(3)->Click();
  EXPECT_EQ(lexora.GetLanguage(), "folder.lng");  // the later "Unknown"
  menu.Items(4)->Click();
  EXPECT_EQ(lexora.GetLanguage(), "e.lng");
  menu.Items(5)->Click();
  EXPECT_EQ(lexora.GetLanguage(), "f.lng");
}

TEST_F(QLexoraTest, AScanListsEntriesOfEveryKindAndReadsOnlyRegularFilesWithoutAHang) {
  Lang("a.lng", LanguageFile("English"));
  Lang(".hidden.lng", LanguageFile("Hidden"));
  // Opening a FIFO for reading blocks until a writer appears, and /dev/zero, linked below, never
  // ends. A scan that opened either as a language file would hang instead of failing.
  ASSERT_EQ(mkfifo(dir.File("fifo.lng").c_str(), 0600), 0);
  std::filesystem::create_directory(dir.File("folder.lng"));
  std::filesystem::create_symlink("a.lng", dir.File("link.lng"));
  std::filesystem::create_symlink("/dev/zero", dir.File("zero.lng"));
  std::filesystem::create_symlink("missing.lng", dir.File("dangling.lng"));
  TQLexora lexora(nullptr);
  lexora.SetDirectory(dir.Folder());
  // By file name the entries are .hidden, a, dangling, fifo, folder, link and zero. The link to a
  // regular file is followed, giving the second "English"; the dangling one is still listed, as
  // "Unknown".
  const std::vector<AnsiString> expected = {"Hidden",  "English", "Unknown", "Unknown",
                                            "Unknown", "English", "Unknown"};
  EXPECT_EQ(lexora.GetLanguages()->Items(), expected);
}

TEST_F(QLexoraTest, EveryScanRebuildsTheMenuFromScratch) {
  Lang("en.lng", LanguageFile("English"));
  TMenuItem parent(nullptr);
  auto* menu = new TMenuItem(nullptr);
  parent.Add(menu);
  menu->Add(new TMenuItem(nullptr));  // an item of the application's own
  TQLexora lexora(nullptr);
  lexora.SetMenuItem(menu);
  lexora.SetDirectory(dir.Folder());
  // SetDirectory has already scanned, as the menu was set first. This second scan would leave two
  // "English" items if it added to the menu without clearing it.
  lexora.scanDirectory();
  EXPECT_EQ(Captions(menu), std::vector<AnsiString>{"English"});
  EXPECT_EQ(menu->Items(0)->GetOwner(), &parent);  // owned by the parent of MenuItem

  // A folder that does not exist still counts as a scan with no results, so the old entries must
  // go from both the menu and the list.
  lexora.SetDirectory(dir.File("missing/"));
  EXPECT_EQ(menu->Count(), 0);
  EXPECT_EQ(lexora.GetLanguages()->Count(), 0);
}

TEST_F(QLexoraTest, WithoutAMenuItemTheScanFillsOnlyTheListAndALaterScanBuildsTheItems) {
  Lang("en.lng", LanguageFile("English"));
  TQLexora lexora(nullptr);
  lexora.SetDirectory(dir.Folder());
  EXPECT_EQ(lexora.GetLanguages()->Items(), std::vector<AnsiString>{"English"});
  TMenuItem menu(nullptr);
  // Setting the menu item builds nothing by itself, even though the languages are already known;
  // items appear with the next scan.
  lexora.SetMenuItem(&menu);
  EXPECT_EQ(menu.Count(), 0);
  lexora.scanDirectory();
  EXPECT_EQ(Captions(&menu), std::vector<AnsiString>{"English"});
}

TEST_F(QLexoraTest, WithoutAMenuItemTheFolderIsListedOnlyOnceItsLanguagesAreAskedFor) {
  Lang("de.lng", LanguageFile("Deutsch", "[Messages]\nHi=Hallo\n"));
  lexora::FaultInjectingFileOps probe;
  lexora::ScopedFileOps use(probe);
  // Counts the directory openings logged so far, which is the number of scans that reached the
  // disk.
  auto listings = [&] {
    return std::count(probe.Log().begin(), probe.Log().end(), lexora::FileOp::OpenDir);
  };
  TQLexora lexora(nullptr);
  lexora.SetDirectory(dir.Folder());
  lexora.SetLanguage("de.lng");
  EXPECT_EQ(lexora.Message("Hi"), "Hallo");
  EXPECT_EQ(listings(), 0) << "a first message needs no list of the languages";
  // This file is written after SetDirectory and must still be listed, which proves that the folder
  // is read at the first GetLanguages and not before.
  Lang("en.lng", LanguageFile("English"));  // there when the languages are first asked for
  EXPECT_EQ(lexora.GetLanguages()->Items(), (std::vector<AnsiString>{"Deutsch", "English"}));
  // The second request is answered from the finished scan, so the count of listings checked next
  // stays at one.
  EXPECT_EQ(lexora.GetLanguages()->Count(), 2);
  EXPECT_EQ(listings(), 1);
}

// Whatever would show the scan SetDirectory left to be made finds it made, as SetDirectory would
// have made it: into no menu item, and under the languages an application assigns.
TEST_F(QLexoraTest, ALeftScanIsMadeBeforeAnythingThatWouldShowIt) {
  Lang("de.lng", LanguageFile("Deutsch"));
  // Each action meets a scan that is still pending. A menu item set at that point stays empty,
  // because the pending scan is made before the item takes effect; only the explicit rescan fills
  // it. Assigned languages replace the scanned list, so the scan must come first or it would
  // overwrite them later.
  const struct {
    const char* what;
    std::function<void(TQLexora&, TMenuItem&)> act;
    std::vector<AnsiString> languages;
    int menuItems;
  } cases[] = {
      {"a menu item set",
       [](TQLexora& l, TMenuItem& menu) { l.SetMenuItem(&menu); },
       {"Deutsch"},
       0},
      {"languages assigned",
       [](TQLexora& l, TMenuItem&) {
         TStringList replacement;
         replacement.Add("Other");
         l.SetLanguages(&replacement);
       },
       {"Other"},
       0},
      {"a rescan",
       [](TQLexora& l, TMenuItem& menu) {
         l.SetMenuItem(&menu);
         l.scanDirectory();
       },
       {"Deutsch"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMenuItem menu(nullptr);
    TQLexora lexora(nullptr);
    lexora.SetDirectory(dir.Folder());
    c.act(lexora, menu);
    EXPECT_EQ(lexora.GetLanguages()->Items(), c.languages);
    EXPECT_EQ(menu.Count(), c.menuItems);
    // The scanned names must also be in the map, which the list does not show: "Deutsch" has to
    // lead to de.lng even after "Other" has replaced the visible list.
    TMenuItem own(nullptr);  // a click on an item of the application's own
    own.SetCaption("Deutsch");
    lexora.SelectLanguage(&own);
    EXPECT_EQ(lexora.GetLanguage(), "de.lng") << "the scanned languages are kept";
    lexora.SetMenuItem(nullptr);
  }
  // Here SelectLanguage is the first call that needs the scan, with no GetLanguages before it to
  // trigger one.
  TQLexora selecting(nullptr);
  selecting.SetDirectory(dir.Folder());
  TMenuItem own(nullptr);
  own.SetCaption("Deutsch");
  selecting.SelectLanguage(&own);
  EXPECT_EQ(selecting.GetLanguage(), "de.lng");
}

TEST_F(QLexoraTest, ReplacingTheMenuItemClearsTheOldOne) {
  TMenuItem first(nullptr), second(nullptr);
  first.Add(new TMenuItem(nullptr));
  second.Add(new TMenuItem(nullptr));
  TQLexora lexora(nullptr);
  lexora.SetMenuItem(&first);
  // Without a check for the same item, the clearing of the old menu would empty `first` here.
  lexora.SetMenuItem(&first);  // the same item: nothing happens
  EXPECT_EQ(first.Count(), 1);
  // Only the item being replaced is cleared. The new one keeps what it holds until a scan, so
  // `second` still has its own entry.
  lexora.SetMenuItem(&second);
  EXPECT_EQ(first.Count(), 0);
  EXPECT_EQ(second.Count(), 1);
  lexora.SetMenuItem(nullptr);
  EXPECT_EQ(second.Count(), 0);
}

TEST_F(QLexoraTest, SelectingALanguageSwitchesEveryFormOfTheApplication) {
  // The section is the form's name and each key starts with a component's name. The form uses its
  // own name as well, so its caption is Main.Caption inside [Main].
  Lang("de.lng", LanguageFile("Deutsch",
                              "[Main]\nMain.Caption=Hauptfenster\nOK.Caption=Gut\n"
                              "[Options]\nOptions.Caption=Optionen\n"));
  auto* main = AppOwned<TForm>("Main");
  auto* ok = new TButton(main);
  ok->SetName("OK");
  auto* options = AppOwned<TForm>("Options");
  TMenuItem menu(nullptr);
  // The form owns this component, so it is destroyed in the fixture's destructor, after the local
  // `menu` has gone. That works because a destroyed menu item is forgotten by the component that
  // refers to it.
  auto* lexora = new TQLexora(main);
  lexora->SetMenuItem(&menu);
  lexora->SetDirectory(dir.Folder());
  menu.Items(0)->Click();
  EXPECT_EQ(lexora->GetLanguage(), "de.lng");
  EXPECT_EQ(lexora->GetDirectory(), dir.Folder());
  EXPECT_EQ(main->GetCaption(), "Hauptfenster");
  EXPECT_EQ(ok->GetCaption(), "Gut");
  EXPECT_EQ(options->GetCaption(), "Optionen");
}

TEST_F(QLexoraTest, OnlyMenuItemsWhoseCaptionIsAKnownDisplayNameSelect) {
  Lang("de.lng", LanguageFile("Deutsch"));
  TMenuItem menu(nullptr);
  TQLexora lexora(nullptr);
  lexora.SetMenuItem(&menu);
  lexora.SetDirectory(dir.Folder());
  // The caption is looked up at the moment of the click, not remembered from the scan, so a
  // renamed item no longer finds its file.
  menu.Items(0)->SetCaption("Renamed");
  menu.Items(0)->Click();
  EXPECT_EQ(lexora.GetLanguage(), "");
  // A matching caption is not enough: the sender must be a menu item, or the call leaves the
  // language as it was.
  TButton notAMenuItem(nullptr);
  notAMenuItem.SetCaption("Deutsch");
  lexora.SelectLanguage(&notAMenuItem);
  EXPECT_EQ(lexora.GetLanguage(), "");
  TMenuItem own(nullptr);  // an item of the application's own bound to the handler
  own.SetCaption("Deutsch");
  own.SetOnClick(TNotifyEvent(&lexora, &TQLexora::SelectLanguage));
  own.Click();
  EXPECT_EQ(lexora.GetLanguage(), "de.lng");
}

TEST_F(QLexoraTest, MessagesComeFromTheOpenLanguageFile) {
  Lang("de.lng", LanguageFile("Deutsch", "[Messages]\nGreeting=Hallo\nEmpty=\n"));
  TQLexora lexora(nullptr);
  lexora.SetDirectory(dir.Folder());
  EXPECT_EQ(lexora.Message("Greeting"), "Greeting");  // the open file is still the empty name
  lexora.SetLanguage("de.lng");
  EXPECT_EQ(lexora.Message("Greeting"), "Hallo");
  // A key that is present without text yields the empty text; only an absent key falls back to the
  // id.
  EXPECT_EQ(lexora.Message("Empty"), "");
  EXPECT_EQ(lexora.Message("Missing"), "Missing");
  lexora.SetLanguage("missing.lng");
  EXPECT_EQ(lexora.Message("Greeting"), "Greeting");
}

TEST_F(QLexoraTest, AMessageIdAsLiteralViewOrAnsiStringYieldsTheSameText) {
  Lang("de.lng", LanguageFile("Deutsch", "[Messages]\nGreeting=Hallo\nEmpty=\n"));
  TQLexora lexora(nullptr);
  lexora.SetDirectory(dir.Folder());
  lexora.SetLanguage("de.lng");
  // The second case differs from the file's key in letter case only. A missing id comes back as it
  // was passed in, whichever overload is used.
  const std::pair<const char*, const char*> cases[] = {
      {"Greeting", "Hallo"}, {"GREETING", "Hallo"}, {"Empty", ""}, {"Missing", "Missing"}};
  for (const auto& [id, text] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(lexora.Message(id), text);
    EXPECT_EQ(lexora.Message(std::string_view(id)), text);
    EXPECT_EQ(lexora.Message(AnsiString(id)), text);
  }
}

// Messages asked for many times in no order, as an application asks for them, answer as the
// file says, through a switch of language, a write to the open file and its rewrite on disk.
TEST_F(QLexoraTest, MessagesAskedForOftenInNoOrderAnswerAsTheFileSays) {
  constexpr int kMessages = 300;
  auto messages = [](const AnsiString& tag) {
    AnsiString body = "[Messages]\n";
    for (int i = 0; i < kMessages; ++i)
      body += "Id" + std::to_string(i) + "=" + tag + std::to_string(i) + "\n";
    // The later id7 line must lose to the earlier Id7, because the first of several equal keys
    // counts and case is ignored. In the file, Lines holds the characters \^one\ntwo, which are
    // read back as "one", a line break and "two".
    return body + "id7=a later line of a key already seen\nEmpty=\nLines=\\^one\\ntwo\n";
  };
  Lang("de.lng", LanguageFile("Deutsch", messages("de")));
  Lang("fr.lng", LanguageFile("Francais", messages("fr")));
  TQLexora lexora(nullptr);
  lexora.SetDirectory(dir.Folder());
  auto expectAll = [&](const AnsiString& tag, int rounds) {
    for (int round = 0; round < rounds; ++round) {
      for (int n = 0; n < kMessages; ++n) {
        // 7919 shares no factor with 300, so each round asks for every id exactly once, in
        // scattered order, and `round` shifts the start. In round 0, n = 1 gives 7919 % 300 = 119,
        // which is odd and is asked for as "ID119".
        const int i = (n * 7919 + round * 31) % kMessages;  // no order
        const std::string id = (i % 2 ? "ID" : "id") + std::to_string(i);
        ASSERT_EQ(lexora.Message(id.c_str()), tag + std::to_string(i)) << id;
      }
      ASSERT_EQ(lexora.Message("EMPTY"), "");
      ASSERT_EQ(lexora.Message("Lines"), "one\ntwo");
      ASSERT_EQ(lexora.Message("Missing"), "Missing");
      // A key ends at the first equals sign, so this id can match no line and must not be mistaken
      // for Id1.
      ASSERT_EQ(lexora.Message("Id1="), "Id1=");
    }
  };
  lexora.SetLanguage("de.lng");
  expectAll("de", 10);
  lexora.SetLanguage("fr.lng");
  expectAll("fr", 10);
  {
    TIniFile sameFile(dir.File("fr.lng"));  // shares the open file's document
    // The write is visible through the component at once, without UpdateFile, so a text already
    // looked up must not be served from before the write. The original value is put back for the
    // next full check.
    sameFile.WriteString("Messages", "id5", "written");
    EXPECT_EQ(lexora.Message("Id5"), "written");
    sameFile.WriteString("Messages", "id5", "fr5");
  }
  expectAll("fr", 10);
  Lang("fr.lng", LanguageFile("Francais", messages("new ")));
  // The name is unchanged but the file on disk is new. Setting the language again must drop the
  // texts of the earlier contents.
  lexora.SetLanguage("fr.lng");
  expectAll("new ", 10);
  lexora.SetLanguage("de.lng");
  expectAll("de", 1);
}

TEST_F(QLexoraTest, SwitchingToAMissingFileOrReassigningLeavesOrRestoresTexts) {
  Lang("de.lng", LanguageFile("Deutsch", "[Main]\nMain.Caption=Haupt\n"));
  auto* main = AppOwned<TForm>("Main");
  main->SetCaption("Main");
  TQLexora lexora(nullptr);
  lexora.SetDirectory(dir.Folder());
  // A file that does not exist offers no texts, so the captions stay as they are instead of being
  // emptied.
  lexora.SetLanguage("missing.lng");
  EXPECT_EQ(main->GetCaption(), "Main");
  lexora.SetLanguage("de.lng");
  main->SetCaption("changed by the application");
  lexora.SetLanguage("de.lng");  // the same value switches again
  EXPECT_EQ(main->GetCaption(), "Haupt");
}

TEST_F(QLexoraTest, TranslateFormUsesTheOpenFileOnAFormTheApplicationDoesNotOwn) {
  Lang("de.lng", LanguageFile("Deutsch", "[Later]\nLater.Caption=Spaeter\n"));
  TQLexora lexora(nullptr);
  lexora.SetDirectory(dir.Folder());
  lexora.SetLanguage("de.lng");
  // With no owner, the form is not among Application's components and the switch above cannot
  // reach it. TranslateForm applies the file that is already open.
  TForm later(nullptr);
  later.SetName("Later");
  lexora.TranslateForm(&later);
  EXPECT_EQ(later.GetCaption(), "Spaeter");
}

TEST_F(QLexoraTest, ReadLngAppliesFormsOnlyWhileSaveToIniWritesEveryApplicationComponent) {
  auto* form = AppOwned<TForm>("MainForm");
  form->SetCaption("Main");
  auto* loose = AppOwned<TButton>("Loose");  // owned by the application, not a form
  loose->SetCaption("loose");
  TQLexora lexora(nullptr);
  AnsiString saved = dir.File("base.lng");
  lexora.SaveToIni(saved);
  TIniFile check(saved);
  // The target had no display name, so the save enters the file's own name, without its folder.
  EXPECT_EQ(check.ReadString("Language", "Language", "?"), "base.lng");
  EXPECT_EQ(check.ReadString("MainForm", "MainForm.Caption", ""), "Main");
  EXPECT_EQ(check.ReadString("Loose", "Loose.Caption", ""), "loose");

  Lang("de.lng", LanguageFile("Deutsch",
                              "[MainForm]\nMainForm.Caption=Haupt\n"
                              "[Loose]\nLoose.Caption=lose\n"));
  lexora.SetDirectory(dir.Folder());
  lexora.SetLanguage("de.lng");
  EXPECT_EQ(form->GetCaption(), "Haupt");
  // The file does hold a text for Loose, and saving did write one, but a switch applies texts to
  // forms and what they own. A component directly under Application that is not a form keeps its
  // caption.
  EXPECT_EQ(loose->GetCaption(), "loose");
}

TEST_F(QLexoraTest, SavingTheWorkedExampleGivesTheDocumentedBytes) {
  auto* form = AppOwned<TForm>("Form1");
  form->SetCaption("Main window");
  auto* button = new TButton(form);
  button->SetName("Button1");
  button->SetCaption("OK");
  auto* list = new TListBox(form);
  list->SetName("ListBox1");
  list->SetHint("Pick a colour");
  list->GetItems()->Add("Red");
  list->GetItems()->Add("Dark blue");
  TQLexora lexora(nullptr);
  lexora.SaveToIni(dir.File("english.lng"));
  // The display name comes first, then one section per application component, with the form's own
  // keys ahead of those of its children. An empty button hint is still written, while the form has
  // no Hint line. List items are joined by commas, and "Dark blue" needs quotes because of its
  // space.
  EXPECT_EQ(ReadWholeFile(dir.File("english.lng")),
            "[Language]\n"
            "Language=english.lng\n"
            "[Form1]\n"
            "Form1.Caption=Main window\n"
            "Button1.Caption=OK\n"
            "Button1.Hint=\n"
            "ListBox1.Hint=Pick a colour\n"
            "ListBox1.Items=Red,\"Dark blue\"\n");
}

TEST_F(QLexoraTest, SaveToIniKeepsAnExistingDisplayNameAndEverythingItDoesNotWrite) {
  struct Case {
    AnsiString before;
    AnsiString displayName;
  };
  // The cases are no file, a file with a display name and a file with an empty one. An empty name
  // is treated like a missing one and replaced by the file name; a real one such as "Deutsch"
  // survives the save.
  const Case cases[] = {
      {"", "target.lng"},
      {LanguageFile("Deutsch", "[Messages]\nBye=Tschuess\n"), "Deutsch"},
      {LanguageFile("", "[Messages]\nBye=Tschuess\n"), "target.lng"},
  };
  auto* form = AppOwned<TForm>("SaveForm");
  form->SetCaption("Now");
  TQLexora lexora(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    AnsiString target = dir.File("target.lng");
    std::filesystem::remove(target);
    // Gone names no live component. Its key sits in the very section the save writes to and must
    // remain, so a save merges into a section and does not replace it.
    if (!c.before.empty()) WriteWholeFile(target, c.before + "[SaveForm]\nGone.Caption=old\n");
    // Another language is selected first, to show further down that saving to a file does not make
    // that file the current language.
    lexora.SetLanguage("x.lng");
    lexora.SaveToIni(target);
    TIniFile check(target);
    EXPECT_EQ(check.ReadString("Language", "Language", "?"), c.displayName);
    EXPECT_EQ(check.ReadString("SaveForm", "SaveForm.Caption", ""), "Now");
    if (!c.before.empty()) {
      EXPECT_EQ(check.ReadString("Messages", "Bye", ""), "Tschuess");
      EXPECT_EQ(check.ReadString("SaveForm", "Gone.Caption", ""), "old");
    }
    EXPECT_EQ(lexora.GetLanguage(), "x.lng");
  }
}

TEST_F(QLexoraTest, ASaveThatCannotBeWrittenRaisesAndKeepsTheOldFile) {
  AppOwned<TForm>("Failing")->SetCaption("new");
  // A folder with the target's name makes the write fail. The error has to name the target, and
  // the folder must still be there afterwards.
  std::filesystem::create_directory(dir.File("taken.lng"));
  TQLexora lexora(nullptr);
  const std::string message =
      ThrownMessage<EInOutError>([&] { lexora.SaveToIni(dir.File("taken.lng")); });
  EXPECT_NE(message.find("taken.lng"), AnsiString::npos) << message;
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("taken.lng")));
}

TEST_F(QLexoraTest, ADirectoryWithoutTrailingSeparatorIsJoinedAsItStands) {
  // "<dir>/lang" + "*.lng" searches <dir> for names starting with "lang", and each entry is
  // then opened as "<dir>/lang" + its name.
  std::filesystem::create_directory(dir.File("lang"));
  WriteWholeFile(dir.File("lang/de.lng"), LanguageFile("Inside"));
  Lang("langde.lng", LanguageFile("Prefixed", "[Messages]\nHi=Servus\n"));
  Lang("langlangde.lng", LanguageFile("Doubled"));
  TQLexora lexora(nullptr);
  lexora.SetDirectory(dir.File("lang"));
  // The search finds langde.lng and langlangde.lng. The first is opened as "lang" + "langde.lng",
  // which is the file called "Doubled"; the second leads to langlanglangde.lng, which does not
  // exist, hence "Unknown".
  EXPECT_EQ(lexora.GetLanguages()->Items(), (std::vector<AnsiString>{"Doubled", "Unknown"}));
  // The same joining applies here: "lang" + "de.lng" opens langde.lng beside the folder, not the
  // de.lng inside it.
  lexora.SetLanguage("de.lng");
  EXPECT_EQ(lexora.Message("Hi"), "Servus");
}

TEST_F(QLexoraTest, ARelativeDirectoryIsScannedLikeTheAbsoluteOneLookingAtTheCurrentFolderOnce) {
  std::filesystem::create_directory(dir.File("lang"));
  for (const char* name : {"de", "en", "fr"})
    WriteWholeFile(dir.File("lang/") + name + ".lng", LanguageFile(name));
  Lang("langxx.lng", LanguageFile("Prefixed"));
  Lang("langlangxx.lng", LanguageFile("Doubled"));  // "lang" + "langxx.lng"
  const std::filesystem::path before = std::filesystem::current_path();
  // The current folder belongs to the whole process, so it has to be restored before the test
  // ends. The checks in between use EXPECT, which lets the test run on to that point.
  std::filesystem::current_path(dir.Path());
  TQLexora lexora(nullptr);
  for (const char* folder : {"lang/", "./lang/", "lang"}) {
    SCOPED_TRACE(folder);
    lexora::FaultInjectingFileOps probe;
    lexora::ScopedFileOps use(probe);
    lexora.SetDirectory(folder);
    // The probe is new in each pass, so the counts cover a single SetDirectory: the path is
    // resolved exactly once, without a separate query for the current folder.
    const auto& log = probe.Log();
    EXPECT_EQ(std::count(log.begin(), log.end(), lexora::FileOp::RealPath), 1);
    EXPECT_EQ(std::count(log.begin(), log.end(), lexora::FileOp::GetCwd), 0);
  }
  // The last folder of the loop, "lang" without a separator, is in force. The search finds
  // langlangxx.lng, then langxx.lng; with "lang" in front the first names no file and the second
  // opens "Doubled".
  EXPECT_EQ(lexora.GetLanguages()->Items(), (std::vector<AnsiString>{"Unknown", "Doubled"}));
  lexora.SetDirectory("./lang/");
  // The scan is still pending when the current folder changes. It must list the folder meant at
  // SetDirectory, so the relative path has to be resolved in that call and not when the scan runs.
  std::filesystem::current_path(before);
  EXPECT_EQ(lexora.GetLanguages()->Items(), (std::vector<AnsiString>{"de", "en", "fr"}));
}

TEST_F(QLexoraTest, AssigningLanguagesCopiesTheListAndKeepsTheMap) {
  Lang("de.lng", LanguageFile("Deutsch"));
  TMenuItem menu(nullptr);
  TQLexora lexora(nullptr);
  lexora.SetMenuItem(&menu);
  lexora.SetDirectory(dir.Folder());
  TStringList replacement;
  replacement.Add("Other");
  // The list object is kept and only its contents change, so a pointer obtained earlier stays
  // valid after an assignment.
  TStrings* own = lexora.GetLanguages();
  lexora.SetLanguages(&replacement);
  EXPECT_EQ(lexora.GetLanguages(), own);
  EXPECT_EQ(own->Items(), std::vector<AnsiString>{"Other"});
  // The map still holds "Deutsch" although the list now shows only "Other", so items built by the
  // scan keep working.
  menu.Items(0)->Click();
  EXPECT_EQ(lexora.GetLanguage(), "de.lng");
}

TEST_F(QLexoraTest, ADestroyedMenuItemIsForgottenInsteadOfLeftDangling) {
  Lang("de.lng", LanguageFile("Deutsch"));
  auto* menu = new TMenuItem(nullptr);
  TQLexora lexora(nullptr);
  lexora.SetMenuItem(menu);
  lexora.SetDirectory(dir.Folder());
  // Deleting the menu item also removes the reference held by the component, which then goes on as
  // if none had been set: the next scan fills the list alone.
  delete menu;
  EXPECT_EQ(lexora.GetMenuItem(), nullptr);
  lexora.scanDirectory();  // would touch the freed item otherwise
  EXPECT_EQ(lexora.GetLanguages()->Count(), 1);
}

TEST_F(QLexoraTest, ItemsThatOutliveTheComponentDoNothingWhenClicked) {
  Lang("de.lng", LanguageFile("Deutsch"));
  TMenuItem menu(nullptr);
  auto* lexora = new TQLexora(nullptr);
  lexora->SetMenuItem(&menu);
  lexora->SetDirectory(dir.Folder());
  TMenuItem* survivor = menu.Items(0);
  // The destructor leaves the items in the menu, which belongs to the application, but unbinds
  // their click handlers. A handler left bound would call into the destroyed component.
  delete lexora;
  ASSERT_EQ(menu.Count(), 1);
  EXPECT_FALSE(survivor->GetOnClick());
  survivor->Click();
}

TEST_F(QLexoraTest, AClickHandlerThatRescansDestroysTheClickedItemSafely) {
  Lang("de.lng", LanguageFile("Deutsch"));
  struct TRescanner : TComponent {
    using TComponent::TComponent;
    TQLexora* lexora = nullptr;
    // Setting the directory to its present value still starts a scan, and it runs at once because
    // a menu item is set. That destroys the item whose Click is still on the call stack.
    void Rescan(TObject*) { lexora->SetDirectory(lexora->GetDirectory()); }
  } rescanner(nullptr);
  TMenuItem menu(nullptr);
  TQLexora lexora(nullptr);
  rescanner.lexora = &lexora;
  lexora.SetMenuItem(&menu);
  lexora.SetDirectory(dir.Folder());
  // This replaces the handler that the scan bound to the item. The click must return normally
  // after the item is gone, leaving one newly built entry.
  menu.Items(0)->SetOnClick(TNotifyEvent(&rescanner, &TRescanner::Rescan));
  menu.Items(0)->Click();
  EXPECT_EQ(Captions(&menu), std::vector<AnsiString>{"Deutsch"});
}

}  // namespace
