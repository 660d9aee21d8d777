/*
 * Checks that a language file and the fallbacks it names work as one source of texts. The first
 * tests resolve chains in small folders and look at the files found, the reason the walk ended and
 * the place where it stopped. The fixture tests then switch a form through a TQLexora and read its
 * captions and messages, which come from the nearest file of the chain with a text for them. A
 * caption that no file of the chain gives keeps what it showed before, so the order of switches
 * matters in several tests.
 */
#include "LanguageChain.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include "QLexora.h"
#include "RecordingBackend.h"
#include "TempDir.h"
#include "vcl/StdCtrls.h"

namespace {

using lexora::LanguageChain;
using TEnd = LanguageChain::TEnd;

// A label whose caption setter then runs `OnCaption`, once, as a handler of the application may.
class THookedLabel : public TLabel {
  LEXORA_CLASS(THookedLabel)
 public:
  using TLabel::TLabel;
  // Shared by the whole class, so a test sets it right before the switch that is to trigger it;
  // any earlier caption set through the property would use it up.
  static inline std::function<void()> OnCaption;
  // The caption is stored before the handler runs, so whatever the handler sets afterwards is the
  // later text and stays.
  void SetHookedCaption(AnsiString caption) {
    SetCaption(caption);
    // The exchange empties OnCaption before the call. A handler that switches the language comes
    // back into this setter, and would call itself without end if OnCaption were still set.
    if (OnCaption) std::exchange(OnCaption, {})();
  }
};
// Publishes Caption with the hooked setter, so a text set through the property runs the handler.
// The inherited SetCaption, called directly, does not.
LEXORA_DEFINE_CLASS(THookedLabel, TLabel,
                    c.String("Caption", &THookedLabel::GetCaption,
                             &THookedLabel::SetHookedCaption));

// A folder's files, the file to start from and the chain expected. When the end is Complete,
// stopName is empty and stopLine is 0.
struct ChainCase {
  const char* what;
  std::vector<std::pair<const char*, const char*>> files;  // name, bytes
  const char* start;
  // Holds the start file even if it does not exist, but not the fallback at which the walk
  // stopped.
  std::vector<AnsiString> chain;
  TEnd end;
  // The fallback as its file spells it: "./a.lng" stays so, although it is recognised as the a.lng
  // already in the chain.
  const char* stopName;
  int stopLine;
};

// A start file that does not exist ends as Complete; only a fallback named by a file and not found
// ends as Missing. A loop is found against any file already in the chain, not just the start: a,
// b, c and then b again stops in c.lng with "b.lng".
const ChainCase kChains[] = {
    {"no fallback",
     {{"a.lng", "[Language]\nLanguage=A\n"}},
     "a.lng",
     {"a.lng"},
     TEnd::Complete,
     "",
     0},
    {"an empty fallback",
     {{"a.lng", "[Language]\nLanguage=A\nFallback=\n"}},
     "a.lng",
     {"a.lng"},
     TEnd::Complete,
     "",
     0},
    {"variant, language, base",
     {{"de_CH.lng", "[Language]\nFallback=german.lng\n"},
      {"german.lng", "[Language]\nFallback=english.lng\n"},
      {"english.lng", "[Language]\nLanguage=English\n"}},
     "de_CH.lng",
     {"de_CH.lng", "german.lng", "english.lng"},
     TEnd::Complete,
     "",
     0},
    {"a file that does not exist", {}, "missing.lng", {"missing.lng"}, TEnd::Complete, "", 0},
    {"a fallback that does not exist",
     {{"a.lng", "; comment\n[Language]\nLanguage=A\nFallback=gone.lng\n"}},
     "a.lng",
     {"a.lng"},
     TEnd::Missing,
     "gone.lng",
     4},
    {"a missing fallback further on",
     {{"a.lng", "[Language]\nFallback=b.lng\n"},
      {"b.lng", "[Messages]\nX=1\n[Language]\nFallback =gone.lng\n"}},
     "a.lng",
     {"a.lng", "b.lng"},
     TEnd::Missing,
     "gone.lng",
     4},
    {"a loop of two",
     {{"a.lng", "[Language]\nFallback=b.lng\n"}, {"b.lng", "[Language]\nFallback=a.lng\n"}},
     "a.lng",
     {"a.lng", "b.lng"},
     TEnd::Loop,
     "a.lng",
     2},
    {"a file naming itself",
     {{"a.lng", "[Language]\nFallback=a.lng\n"}},
     "a.lng",
     {"a.lng"},
     TEnd::Loop,
     "a.lng",
     2},
    {"the same file under another name",
     {{"a.lng", "[Language]\nFallback=b.lng\n"}, {"b.lng", "[Language]\nFallback=./a.lng\n"}},
     "a.lng",
     {"a.lng", "b.lng"},
     TEnd::Loop,
     "./a.lng",
     2},
    {"a loop that does not reach back to the start",
     {{"a.lng", "[Language]\nFallback=b.lng\n"},
      {"b.lng", "[Language]\nFallback=c.lng\n"},
      {"c.lng", "[Language]\nFallback=b.lng\n"}},
     "a.lng",
     {"a.lng", "b.lng", "c.lng"},
     TEnd::Loop,
     "b.lng",
     2},
    {"only the first header and its first Fallback count, as TIniFile reads them",
     {{"a.lng", "[Language]\nFallback=b.lng\nfallback=c.lng\n[Language]\nFallback=c.lng\n"},
      {"b.lng", "[Language]\nLanguage=B\n"},
      {"c.lng", "[Language]\nLanguage=C\n"}},
     "a.lng",
     {"a.lng", "b.lng"},
     TEnd::Complete,
     "",
     0},
};

TEST(LanguageChain, ResolvesFromTheFileToTheFarEndAndStopsAtALoopOrAMissingFile) {
  for (const ChainCase& c : kChains) {
    SCOPED_TRACE(c.what);
    // A new folder for each case: a b.lng or c.lng left from an earlier one could turn up as a
    // fallback that should not be there.
    TempDir dir;
    for (const auto& [name, bytes] : c.files) dir.Put(name, bytes);
    const LanguageChain chain = lexora::ResolveLanguageChain(dir.Folder(), c.start);
    EXPECT_EQ(chain.files, c.chain);
    EXPECT_EQ(chain.end, c.end);
    EXPECT_EQ(chain.stopName, c.stopName);
    EXPECT_EQ(chain.stopLine, c.stopLine);
  }
}

TEST(LanguageChain, TellsWhyItStopped) {
  TempDir dir;
  dir.Put("a.lng", "[Language]\nFallback=b.lng\n");
  dir.Put("b.lng", "[Language]\nFallback=a.lng\n");
  dir.Put("c.lng", "[Language]\nFallback=gone.lng\n");
  // The reason for a loop spells out the way from the start file and repeats the name that closes
  // it.
  EXPECT_EQ(lexora::ChainStopReason(lexora::ResolveLanguageChain(dir.Folder(), "a.lng")),
            "fallback \"a.lng\" is already in the chain (a.lng -> b.lng -> a.lng)");
  EXPECT_EQ(lexora::ChainStopReason(lexora::ResolveLanguageChain(dir.Folder(), "c.lng")),
            "fallback \"gone.lng\" does not exist");
  // A missing start file gives a complete chain, so there is no reason to tell.
  EXPECT_EQ(lexora::ChainStopReason(lexora::ResolveLanguageChain(dir.Folder(), "b.lng.x")), "");
}

TEST(LanguageChain, AFallbackThroughALinkIsTheFileItLeadsTo) {
  TempDir dir;
  dir.Put("a.lng", "[Language]\nFallback=link.lng\n");
  // The link's target is relative to the folder of the link, so link.lng leads to the a.lng beside
  // it.
  std::filesystem::create_symlink("a.lng", dir / "link.lng");
  const LanguageChain chain = lexora::ResolveLanguageChain(dir.Folder(), "a.lng");
  // The walk compares files and not names, so link.lng is taken for a.lng and not added a second
  // time.
  EXPECT_EQ(chain.files, std::vector<AnsiString>{"a.lng"});
  EXPECT_EQ(chain.end, TEnd::Loop);
}

// The forms of one application, switched by one component between the files of a folder in
// which a regional variant builds on its language and the language on the base.
class LanguageChainSwitch : public ::testing::Test {
 protected:
  // The files leave gaps for one another. german.lng has no Save and no Size, and de_CH.lng holds
  // Title and Saved empty, which sends the lookup on to german.lng. russian.lng gives all four
  // captions but no messages, so its messages come from english.lng.
  LanguageChainSwitch() {
    dir.Put("english.lng",
            "[Language]\nLanguage=English\n[Main]\nMain.Caption=Notes\nTitle.Caption=Title\n"
            "Street.Caption=Street\nSave.Caption=Save\n"
            "[Messages]\nSaved=Saved\nGone=The note is gone\nSize=Size\n");
    dir.Put("german.lng",
            "[Language]\nLanguage=Deutsch\nFallback=english.lng\n[Main]\nMain.Caption=Notizen\n"
            "Title.Caption=Titel\nStreet.Caption=Straße\n"
            "[Messages]\nSaved=Gespeichert\nGone=Die Notiz ist weg\n");
    dir.Put("de_CH.lng",
            "[Language]\nLanguage=Deutsch (Schweiz)\nFallback=german.lng\n"
            "[Main]\nStreet.Caption=Strasse\nTitle.Caption=\n"
            "[Messages]\nGone=Die Notiz ist fort\nSaved=\n");
    dir.Put("russian.lng",
            "[Language]\nLanguage=Русский\nFallback=english.lng\n[Main]\nMain.Caption=Заметки\n"
            "Title.Caption=Заголовок\nStreet.Caption=Улица\nSave.Caption=Сохранить\n");
    main = Form("Main");
    // The captions start out as the component names, so a text that no file has set is recognised
    // by showing its own name.
    for (const char* name : {"Title", "Street", "Save"}) {
      auto* label = new TLabel(main);
      label->SetName(name);
      label->SetCaption(name);
    }
    lexora = new TQLexora(main);
    lexora->SetDirectory(dir.Folder());
  }
  // The labels and the component were made with main as their owner and are deleted along with it.
  ~LanguageChainSwitch() override { delete main; }

  // The name is also the key into the language files: it picks the section [Main] and is the
  // prefix of Main.Caption, the form's own text.
  static TForm* Form(const char* name) {
    auto* form = new TForm(Application);
    form->SetName(name);
    form->SetCaption(name);
    return form;
  }

  // Gives the form's caption and then those of Title, Street and Save, the order of the expected
  // lists in the tests. The form must own labels of these names, because the result of
  // FindComponent is used unchecked.
  static std::vector<AnsiString> Texts(TForm* form) {
    std::vector<AnsiString> texts = {form->GetCaption()};
    for (const char* name : {"Title", "Street", "Save"})
      texts.push_back(static_cast<TLabel*>(form->FindComponent(name))->GetCaption());
    return texts;
  }

  TempDir dir;
  TForm* main = nullptr;
  TQLexora* lexora = nullptr;
};

TEST_F(LanguageChainSwitch, EveryTextIsTheChosenFilesOrItsNearestFallbacksWhateverCameBefore) {
  // Three files take part: "Strasse" is the variant's own, "Notizen" and "Titel" come from
  // german.lng, and "Save" is found only in english.lng.
  const std::vector<AnsiString> swiss = {"Notizen", "Titel", "Strasse", "Save"};
  lexora->SetLanguage("de_CH.lng");
  EXPECT_EQ(Texts(main), swiss) << "a fresh start in the variant";
  // A text left from the earlier language would show up here. After russian.lng the Save label
  // reads "Сохранить", and the chain has to go as far as english.lng to replace it.
  for (const char* before : {"russian.lng", "german.lng", "english.lng", "de_CH.lng"}) {
    SCOPED_TRACE(before);
    lexora->SetLanguage(before);
    lexora->SetLanguage("de_CH.lng");
    EXPECT_EQ(Texts(main), swiss);
  }
  lexora->SetLanguage("russian.lng");
  lexora->SetLanguage("german.lng");
  EXPECT_EQ(Texts(main), (std::vector<AnsiString>{"Notizen", "Titel", "Straße", "Save"}));
}

TEST_F(LanguageChainSwitch, AFileWithoutAFallbackStillLeavesWhatItDoesNotGive) {
  dir.Put("plain.lng", "[Language]\nLanguage=Plain\n[Main]\nMain.Caption=Plain\n");
  lexora->SetLanguage("russian.lng");
  lexora->SetLanguage("plain.lng");
  // plain.lng gives only the form's caption and names no fallback, so the three labels keep their
  // Russian texts.
  EXPECT_EQ(Texts(main), (std::vector<AnsiString>{"Plain", "Заголовок", "Улица", "Сохранить"}));
  // Switching to a file that does not exist changes no caption.
  lexora->SetLanguage("missing.lng");
  EXPECT_EQ(Texts(main), (std::vector<AnsiString>{"Plain", "Заголовок", "Улица", "Сохранить"}));
  // Messages do not linger as captions do: the missing file gives none, so the id itself comes
  // back.
  EXPECT_EQ(lexora->Message("Saved"), "Saved");
}

TEST_F(LanguageChainSwitch, ALoopingOrBrokenChainIsAppliedAsFarAsItGoes) {
  dir.Put("loop.lng",
          "[Language]\nFallback=loop2.lng\n[Main]\nStreet.Caption=Loop\n[Messages]\nA=loop\n");
  dir.Put("loop2.lng",
          "[Language]\nFallback=loop.lng\n[Main]\nStreet.Caption=Loop2\nSave.Caption=Loop2\n"
          "[Messages]\nA=loop2\nB=loop2\n");
  dir.Put("broken.lng", "[Language]\nFallback=gone.lng\n[Main]\nTitle.Caption=Broken\n");
  // Puts known texts in place first, because neither of the looping files gives the form's caption
  // or the title.
  lexora->SetLanguage("english.lng");
  lexora->SetLanguage("loop.lng");
  // The chain is loop.lng and then loop2.lng, where the walk stops. Street is in both and the
  // nearer file wins, Save is only in loop2.lng, and the other two texts stay English.
  EXPECT_EQ(Texts(main), (std::vector<AnsiString>{"Notes", "Title", "Loop", "Loop2"}));
  EXPECT_EQ(lexora->Message("A"), "loop");
  EXPECT_EQ(lexora->Message("B"), "loop2");
  EXPECT_EQ(lexora->Message("C"), "C");
  lexora->SetLanguage("broken.lng");
  // broken.lng has only a title, and its missing fallback adds nothing, so Street and Save still
  // show what the looping files set.
  EXPECT_EQ(Texts(main), (std::vector<AnsiString>{"Notes", "Broken", "Loop", "Loop2"}));
}

TEST_F(LanguageChainSwitch, MessagesAreLookedUpAlongTheChain) {
  lexora->SetLanguage("de_CH.lng");
  const std::pair<const char*, const char*> cases[] = {
      {"Gone", "Die Notiz ist fort"},  // the variant's own
      {"Saved", "Gespeichert"},        // empty in the variant: the language's
      {"Size", "Size"},                // the base's
      {"Unknown", "Unknown"},          // nobody's
  };
  for (const auto& [id, text] : cases) {
    SCOPED_TRACE(id);
    EXPECT_EQ(lexora->Message(id), text);
    // The same lookup with the id as an AnsiString, so both kinds of argument have to give the
    // same text.
    EXPECT_EQ(lexora->Message(AnsiString(id)), text);
  }
  dir.Put("empty.lng", "[Language]\nFallback=english.lng\n[Messages]\nNobodys=\n");
  lexora->SetLanguage("empty.lng");
  EXPECT_EQ(lexora->Message("Nobodys"), "") << "held empty by the file, given by no fallback";
}

TEST_F(LanguageChainSwitch, PluralMessagesAreLookedUpAlongTheChainEachFileUnderItsOwnRule) {
  // Overwrites two of the fixture's files, which has to happen before SetLanguage opens the chain.
  dir.Put("english.lng",
          "[Language]\nLocale=en\n[Messages]\nNotes[0]=%d note\nNotes[1]=%d notes\n");
  dir.Put("russian.lng",
          "[Language]\nLocale=ru\nFallback=english.lng\n[Messages]\nNotes[0]=%d заметка\n"
          "Notes[1]=\nFiles[0]=%d файл\n");
  // Its [Messages] section is empty, so every lookup in this test has to move on to russian.lng.
  dir.Put("ru_variant.lng", "[Language]\nLocale=ru\nFallback=russian.lng\n[Messages]\n");
  lexora->SetLanguage("ru_variant.lng");
  // The count only chooses the form; Message hands the text back with its %d still in it.
  const std::pair<long long, const char*> notes[] = {
      {1, "%d заметка"},  // the language's form 0 of the Russian rule
      {3, "%d notes"},    // its form 1 is empty: the base's form for 3 under the English rule
      {5, "%d notes"},    // no form 2 in Russian: the base's, again by its own rule
  };
  for (const auto& [n, text] : notes) {
    SCOPED_TRACE(n);
    EXPECT_EQ(lexora->Message("Notes", n), text);
  }
  // Under the Russian rule 21 takes form 0, as 1 does, and russian.lng gives Files[0].
  EXPECT_EQ(lexora->Message("Files", 21), "%d файл");
  // 5 takes form 2 in Russian, which russian.lng does not have, and english.lng has no Files at
  // all, so the id comes back.
  EXPECT_EQ(lexora->Message("Files", 5), "Files") << "nobody's form for 5";
}

TEST_F(LanguageChainSwitch, TranslateFormAppliesTheWholeChainToALaterForm) {
  lexora->SetLanguage("de_CH.lng");
  // No part of the fixture knows this form: it has no owner and is made after the switch. Its name
  // is again "Main", so it reads the same section.
  TForm later(nullptr);
  later.SetName("Main");
  for (const char* name : {"Title", "Street", "Save"}) {
    auto* label = new TLabel(&later);
    label->SetName(name);
    label->SetCaption("designed");
  }
  lexora->TranslateForm(&later);
  EXPECT_EQ(Texts(&later), (std::vector<AnsiString>{"Notizen", "Titel", "Strasse", "Save"}));
}

TEST_F(LanguageChainSwitch, LoadedOpensTheChainWithoutApplyingIt) {
  dir.Put("plain.lng", "[Language]\nLanguage=Plain\n");
  lexora->SetLanguage("plain.lng");
  // The file changes after it was opened, so the German messages below can only come from Loaded
  // reading it anew.
  dir.Put("plain.lng", "[Language]\nLanguage=Plain\nFallback=german.lng\n");
  lexora->Loaded();
  // The captions are still those of the constructor: plain.lng had no texts, and Loaded leaves the
  // form alone.
  EXPECT_EQ(Texts(main), (std::vector<AnsiString>{"Main", "Title", "Street", "Save"}));
  EXPECT_EQ(lexora->Message("Gone"), "Die Notiz ist weg");
  // Applies the chain that Loaded opened, without another SetLanguage.
  lexora->TranslateForm(main);
  EXPECT_EQ(Texts(main), (std::vector<AnsiString>{"Notizen", "Titel", "Straße", "Save"}));
}

TEST_F(LanguageChainSwitch, ASwitchSetsEachShownTextOnceToTheNearestFilesText) {
  // Has to be in place before the form is shown, since the test reads what the controls push to
  // this backend.
  lexora_test::BackendInstalled installed;
  lexora->SetLanguage("russian.lng");
  main->Show();
  // Takes away what showing the form pushed, so the next Take returns only the pushes of the
  // switch.
  installed.backend->Take();
  lexora->SetLanguage("de_CH.lng");
  std::vector<std::string> pushed = installed.backend->Take();
  // The order in which the controls are visited is not part of what is checked.
  std::sort(pushed.begin(), pushed.end());
  // Street has a text in all three files of the chain. Applying them one after another from the
  // base would push its caption three times, while finding the nearest text first pushes it once.
  EXPECT_EQ(pushed, (std::vector<std::string>{"Main Caption", "Save Caption", "Street Caption",
                                              "Title Caption"}))
      << "no text shows the base's or the language's on its way to the variant's";
  EXPECT_EQ(Texts(main), (std::vector<AnsiString>{"Notizen", "Titel", "Strasse", "Save"}));
}

TEST_F(LanguageChainSwitch, AHandlerThatSwitchesAgainWhileTextsAreSetLeavesTheNewLanguageShown) {
  // Takes the fixture's component along with it, so both pointers are set again below, and the
  // destructor deletes the new form.
  delete main;
  main = Form("Main");
  auto* hooked = new THookedLabel(main);  // the first the walk meets
  hooked->SetName("Title");
  for (const char* name : {"Street", "Save"}) {
    auto* label = new TLabel(main);
    label->SetName(name);
  }
  lexora = new TQLexora(main);
  lexora->SetDirectory(dir.Folder());
  // The lambda reads `lexora` when it runs, that is, in the middle of the switch below.
  THookedLabel::OnCaption = [this] { lexora->SetLanguage("russian.lng"); };
  // Title is set first and its handler switches to Russian while this call is still under way. If
  // the outer walk then went on with its own texts, Street would end up as "Strasse".
  lexora->SetLanguage("de_CH.lng");
  EXPECT_EQ(Texts(main), (std::vector<AnsiString>{"Заметки", "Заголовок", "Улица", "Сохранить"}));
  EXPECT_EQ(lexora->GetLanguage(), "russian.lng");
  // Messages follow the inner switch too: russian.lng has none, so this is the text of english.lng
  // and not the German "Gespeichert".
  EXPECT_EQ(lexora->Message("Saved"), "Saved");
}

}  // namespace
