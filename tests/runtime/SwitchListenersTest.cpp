// Switch listeners of TQLexora: when they are told, and what they may do to the component and
// to each other while they are.
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QLexora.h"
#include "SwitchListeners.h"
#include "TempDir.h"
#include "ThrownMessage.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

namespace {

// A control whose caption cannot be changed: applying a text to it raises.
class TRefusingLabel : public TComponent {
  LEXORA_CLASS(TRefusingLabel)
 public:
  using TComponent::TComponent;
  // The getter and setter form the pair that the property registration below needs. The setter
  // never stores anything, so an empty caption is the one value there is to report.
  AnsiString GetCaption() const { return ""; }
  // The message starts with the component's own name, so a test can tell which component stopped
  // the switch.
  void SetCaption(AnsiString) { throw EComponentError(GetName() + ": no caption"); }
};
// Registering Caption as a string property is what lets a line such as "Refusing.Caption=x" in a
// language file reach the throwing setter.
LEXORA_DEFINE_CLASS(TRefusingLabel, TComponent,
                    c.String("Caption", &TRefusingLabel::GetCaption, &TRefusingLabel::SetCaption));

using Calls = std::vector<std::string>;

// A folder of two languages, an application form showing them, and a log of the listeners'
// calls.
class SwitchListenersTest : public ::testing::Test {
 public:  // for the case tables
  // The menu item is set before the directory so that the scan made by SetDirectory can fill it:
  // Items(0) then stands for de.lng and Items(1) for fr.lng, which the clicks in the tests rely
  // on.
  SwitchListenersTest() {
    WriteWholeFile(dir.File("de.lng"),
                   "[Language]\nLanguage=Deutsch\n[Main]\nMain.Caption=Hauptfenster\n"
                   "[Messages]\nStatus=Bereit\n");
    // The Options section exists in this file and not in de.lng; it serves the test that adds a
    // second form of that name.
    WriteWholeFile(dir.File("fr.lng"),
                   "[Language]\nLanguage=Francais\n[Main]\nMain.Caption=Fenetre\n"
                   "[Options]\nOptions.Caption=Reglages\n[Messages]\nStatus=Pret\n");
    main = new TForm(Application);
    main->SetName("Main");
    lexora = new TQLexora(main);
    lexora->SetMenuItem(&menu);
    lexora->SetDirectory(dir.Folder());
  }
  // Deleting the form also frees the component it owns. This happens in the destructor body, while
  // the menu and the folder, being members, still exist.
  ~SwitchListenersTest() override { delete main; }

  // Adds a listener that logs `name`, then does `then`.
  TListenerId Logging(const std::string& name, std::function<void()> then = {}) {
    // The name is logged before the action runs, so a call is on record even when the action
    // throws or deletes the component. Nothing is touched after the action, which makes such a
    // deletion possible. Both arguments are captured by copy and outlive the call to Logging.
    return lexora->AddSwitchListener([this, name, then](TQLexora&) {
      log.push_back(name);
      if (then) then();
    });
  }
  // The log since the last call.
  std::vector<std::string> Told() { return std::exchange(log, {}); }

  TempDir dir;
  TMenuItem menu{nullptr};
  TForm* main = nullptr;
  TQLexora* lexora = nullptr;  // owned by main
  std::vector<std::string> log;
};

// A missing file and a repeat of the current language count as switches too, while scanning,
// loading, saving and translating a single form do not.
TEST_F(SwitchListenersTest, EverySwitchTellsEachListenerOnceAndNothingElseDoes) {
  Logging("a");
  Logging("b");
  const struct {
    const char* operation;
    std::function<void(SwitchListenersTest&)> run;
    Calls expected;
  } cases[] = {
      {"SetLanguage", [](auto& t) { t.lexora->SetLanguage("de.lng"); }, {"a", "b"}},
      {"SetLanguage, the same again", [](auto& t) { t.lexora->SetLanguage("de.lng"); }, {"a", "b"}},
      {"a missing file", [](auto& t) { t.lexora->SetLanguage("none.lng"); }, {"a", "b"}},
      {"a click on a generated item", [](auto& t) { t.menu.Items(1)->Click(); }, {"a", "b"}},
      {"ReadLng", [](auto& t) { t.lexora->ReadLng(); }, {"a", "b"}},
      {"Loaded", [](auto& t) { t.lexora->Loaded(); }, {}},
      {"scanDirectory", [](auto& t) { t.lexora->scanDirectory(); }, {}},
      {"SetDirectory", [](auto& t) { t.lexora->SetDirectory(t.dir.Folder()); }, {}},
      {"TranslateForm", [](auto& t) { t.lexora->TranslateForm(t.main); }, {}},
      {"Message", [](auto& t) { t.lexora->Message("Status"); }, {}},
      {"SaveToIni", [](auto& t) { t.lexora->SaveToIni(t.dir.File("saved.lng")); }, {}},
      {"a click on an unknown caption",
       [](auto& t) {
         TMenuItem own(nullptr);
         own.SetCaption("Klingon");
         t.lexora->SelectLanguage(&own);
       },
       {}},
  };
  // The cases run in order on one component with the same two listeners. Told empties the log each
  // time, so a case is compared with its own calls alone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    c.run(*this);
    EXPECT_EQ(Told(), c.expected);
  }
}

TEST_F(SwitchListenersTest, AListenerSeesEveryFormAndMessageInTheNewLanguage) {
  auto* other = new TForm(Application);
  other->SetName("Options");
  std::vector<AnsiString> seen;
  // The values are read inside the callback, not after the click, so they show what was already in
  // place at the moment of notification.
  lexora->AddSwitchListener([&](TQLexora& switched) {
    seen = {switched.GetLanguage(), switched.Message("Status"), main->GetCaption(),
            other->GetCaption()};
  });
  menu.Items(1)->Click();
  EXPECT_EQ(seen, (std::vector<AnsiString>{"fr.lng", "Pret", "Fenetre", "Reglages"}));
  delete other;
}

TEST_F(SwitchListenersTest, ARemovedListenerIsNotToldAgain) {
  const TListenerId a = Logging("a");
  Logging("b");
  lexora->RemoveSwitchListener(a);
  lexora->RemoveSwitchListener(a);      // a second time: nothing
  lexora->RemoveSwitchListener(0);      // never given out
  lexora->RemoveSwitchListener(a + 7);  // not given out yet
  lexora->SetLanguage("de.lng");
  EXPECT_EQ(Told(), Calls{"b"});
  const TListenerId c = Logging("c");
  EXPECT_NE(c, a) << "ids are not given out twice";
  lexora->SetLanguage("fr.lng");
  EXPECT_EQ(Told(), (Calls{"b", "c"}));
}

TEST_F(SwitchListenersTest, ListenersThatChangeTheListWhileToldAffectTheNextSwitchOnly) {
  // Each case: listener a, b and c; b does something to the list when first told.
  TListenerId ids[3] = {};
  // The expected lists show the rule: a removal counts at once for a listener not yet reached, so
  // removing c leaves "a", "b" in the first switch. Removing a, already told, shows in the second
  // switch. An added listener waits for the next switch.
  const struct {
    const char* what;
    std::function<void(SwitchListenersTest&, TListenerId*)> action;
    Calls first, second;
  } cases[] = {
      {"removes itself",
       [](auto& t, TListenerId* id) { t.lexora->RemoveSwitchListener(id[1]); },
       {"a", "b", "c"},
       {"a", "c"}},
      {"removes the one after it",
       [](auto& t, TListenerId* id) { t.lexora->RemoveSwitchListener(id[2]); },
       {"a", "b"},
       {"a", "b"}},
      {"removes the one before it",
       [](auto& t, TListenerId* id) { t.lexora->RemoveSwitchListener(id[0]); },
       {"a", "b", "c"},
       {"b", "c"}},
      {"adds one",
       [](auto& t, TListenerId*) { t.Logging("d"); },
       {"a", "b", "c"},
       {"a", "b", "c", "d"}},
      {"adds one and removes it",
       [](auto& t, TListenerId*) { t.lexora->RemoveSwitchListener(t.Logging("d")); },
       {"a", "b", "c"},
       {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TQLexora fresh(nullptr);  // a component of its own per case
    fresh.SetDirectory(dir.Folder());
    // Logging registers with whatever this pointer names, so it is redirected to the local
    // component. The one made by the fixture stays owned by the form.
    lexora = &fresh;
    bool done = false;
    ids[0] = Logging("a");
    // The flag lets the action run in the first switch only; otherwise "adds one" would add a
    // further d in the second. The ids are captured by reference because c's is filled in after
    // this line.
    ids[1] = Logging("b", [&, action = c.action] {
      if (!std::exchange(done, true)) action(*this, ids);
    });
    ids[2] = Logging("c");
    fresh.SetLanguage("de.lng");
    EXPECT_EQ(Told(), c.first);
    fresh.SetLanguage("fr.lng");
    EXPECT_EQ(Told(), c.second);
  }
  // The pointer would otherwise still name the last local component, which is gone by now.
  lexora = nullptr;
}

TEST_F(SwitchListenersTest, AListenerThatRemovesItselfStillHasWhatItCaptured) {
  // Freeing the listener while it ran left it reading its own freed captures.
  TListenerId self = 0;
  const std::string name(40, 'x');  // too long to live inside the string object
  // The id is captured by reference because it is known only once AddSwitchListener has returned.
  // The name is read after the removal, so the captures must survive until the call ends.
  self = lexora->AddSwitchListener([this, &self, name](TQLexora& switched) {
    switched.RemoveSwitchListener(self);
    log.push_back(name);
  });
  lexora->SetLanguage("de.lng");
  EXPECT_EQ(Told(), Calls{name});
  lexora->SetLanguage("fr.lng");
  EXPECT_EQ(Told(), Calls{});
}

TEST_F(SwitchListenersTest, AThrowingListenerPassesItsErrorAfterTheSwitchIsDone) {
  bool fail = true;
  Logging("a");
  Logging("b", [&] {
    // The flag is cleared as the error is thrown, so the ReadLng later in the same pass completes
    // and reaches c.
    if (std::exchange(fail, false)) throw EInOutError("status.txt: cannot write");
  });
  Logging("c");
  const struct {
    const char* how;
    std::function<void()> run;
    const char* language;
    const char* caption;
  } switches[] = {
      {"SetLanguage", [&] { lexora->SetLanguage("de.lng"); }, "de.lng", "Hauptfenster"},
      {"a click on a generated item", [&] { menu.Items(1)->Click(); }, "fr.lng", "Fenetre"},
  };
  for (const auto& s : switches) {
    SCOPED_TRACE(s.how);
    fail = true;
    EXPECT_EQ(ThrownMessage<EInOutError>(s.run), "status.txt: cannot write");
    EXPECT_EQ(Told(), (Calls{"a", "b"})) << "the listeners after it are not told";
    // Language and caption are already the new ones although the call threw, since listeners are
    // told after the switch has been applied.
    EXPECT_EQ(lexora->GetLanguage(), s.language);
    EXPECT_EQ(main->GetCaption(), s.caption);
    lexora->ReadLng();
    EXPECT_EQ(Told(), (Calls{"a", "b", "c"})) << "every listener stays";
  }
}

TEST_F(SwitchListenersTest, ASwitchThatFailsWhileApplyingTellsNoListener) {
  Logging("a");
  auto* refusing = new TRefusingLabel(main);
  refusing->SetName("Refusing");
  WriteWholeFile(dir.File("refused.lng"), "[Main]\nRefusing.Caption=x\n");
  EXPECT_EQ(ThrownMessage<EComponentError>([&] { lexora->SetLanguage("refused.lng"); }),
            "Refusing: no caption");
  // The error leaves SetLanguage while texts are still being applied, before the point where
  // listeners are told.
  EXPECT_EQ(Told(), Calls{});
}

TEST_F(SwitchListenersTest, AListenerThatDestroysTheComponentEndsTheNotification) {
  const struct {
    const char* how;
    std::function<void(SwitchListenersTest&)> run;
  } switches[] = {
      {"SetLanguage", [](auto& t) { t.lexora->SetLanguage("de.lng"); }},
      {"a click on a generated item", [](auto& t) { t.menu.Items(1)->Click(); }},
      {"a switch from a listener",
       [](auto& t) {
         t.lexora->AddSwitchListener([&t, once = true](TQLexora& l) mutable {
           if (std::exchange(once, false)) l.SetLanguage("fr.lng");
         });
         t.lexora->ReadLng();
       }},
  };
  // Each case builds its own component, and the check for zero owned components would fail if the
  // fixture's were still there.
  delete lexora;
  for (const auto& s : switches) {
    SCOPED_TRACE(s.how);
    lexora = new TQLexora(main);
    lexora->SetMenuItem(&menu);
    lexora->SetDirectory(dir.Folder());
    Logging("a", [this] { delete lexora; });
    Logging("b");
    s.run(*this);
    EXPECT_EQ(Told(), Calls{"a"});
    EXPECT_EQ(main->ComponentCount(), 0) << "gone";
    // This one is an assertion because the next lines index both items. The count is 2 in every
    // pass, so a new scan replaces the items left by the previous component.
    ASSERT_EQ(menu.Count(), 2) << "its items stay, unbound";
    EXPECT_FALSE(menu.Items(0)->GetOnClick());
    EXPECT_FALSE(menu.Items(1)->GetOnClick());
  }
}

TEST_F(SwitchListenersTest, AListenerThatSwitchesAgainLetsEveryListenerHearOfThatSwitchFirst) {
  std::vector<AnsiString> seenByB;
  bool once = true;
  Logging("a", [&] {
    if (std::exchange(once, false)) lexora->SetLanguage("fr.lng");
  });
  lexora->AddSwitchListener([&](TQLexora& l) { seenByB.push_back(l.GetLanguage()); });
  // The German switch tells a, which switches to French. That inner round tells a again, now
  // passive, and then b. The outer round then resumes with b, which reads the current language, so
  // b sees fr.lng twice and never de.lng.
  lexora->SetLanguage("de.lng");
  EXPECT_EQ(Told(), (Calls{"a", "a"}));
  EXPECT_EQ(seenByB, (std::vector<AnsiString>{"fr.lng", "fr.lng"}));
  EXPECT_EQ(main->GetCaption(), "Fenetre");
}

TEST_F(SwitchListenersTest, AnEmptyListenerIsKeptButNeverCalled) {
  // Calling an empty std::function throws, so the component has to skip it. It still receives an
  // id, which can be removed like any other.
  const TListenerId empty = lexora->AddSwitchListener({});
  Logging("a");
  lexora->SetLanguage("de.lng");
  EXPECT_EQ(Told(), Calls{"a"});
  lexora->RemoveSwitchListener(empty);
  lexora->SetLanguage("fr.lng");
  EXPECT_EQ(Told(), Calls{"a"});
}

}  // namespace
