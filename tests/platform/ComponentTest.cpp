/*
 * Tests the component framework: ownership and order, names, destruction notices, menus, class
 * information and the Application object. Most tests build a small tree under a TForm or a plain
 * TComponent, change it, and compare the owner's list and name lookup with a list kept by hand.
 * OwnedList, Flipped and Upper serve several of the naming and ordering tests. Owners destroy what
 * they own, so a raw pointer made with an owner is deleted by hand only where the test is about
 * that. The Application object is shared by all tests, and one that sets its exception hook has to
 * clear it before it ends.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "ThrownMessage.h"
#include "vcl/DB.h"
#include "vcl/Forms.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"
#include "vcl/SysUtils.h"

namespace {

// Records the notifications it receives.
class TWatcher : public TComponent {
 public:
  using TComponent::TComponent;
  // In order of arrival, so tests can check both the number and the sequence of notices.
  std::vector<std::pair<TComponent*, TOperation>> seen;

 protected:
  void Notification(TComponent* c, TOperation op) override {
    seen.emplace_back(c, op);
    // Passed on after recording, so the watcher still behaves as an ordinary component.
    TComponent::Notification(c, op);
  }
};

TEST(Component, OwnedComponentsKeepInsertionOrderAndLeaveWhenDestroyed) {
  TForm form(nullptr);
  auto* a = new TButton(&form);
  auto* b = new TLabel(&form);
  auto* c = new TEdit(&form);
  ASSERT_EQ(form.ComponentCount(), 3);
  EXPECT_EQ(form.Components(0), a);
  EXPECT_EQ(form.Components(2), c);
  delete b;
  ASSERT_EQ(form.ComponentCount(), 2);
  // Removing the label closes the gap: the edit moves from index 2 to index 1.
  EXPECT_EQ(form.Components(1), c);
  // The index now equals the count, which is one past the end.
  EXPECT_THROW(form.Components(2), EListError);
}

TEST(Component, NamesAreIdentifiersUniqueAmongSiblingsIgnoringCase) {
  TForm form(nullptr);
  auto* a = new TButton(&form);
  auto* b = new TButton(&form);
  a->SetName("Button1");
  // The first four are not identifiers: a leading digit, a blank, a dot, letters outside ASCII.
  // The last two are well formed but clash with Button1 in another case.
  const char* bad[] = {"1abc", "has blank", "dot.ted", "\xc3\xa9t\xc3\xa9", "button1", "BUTTON1"};
  for (const char* name : bad) {
    SCOPED_TRACE(name);
    const std::string message = ThrownMessage<EComponentError>([&] { b->SetName(name); });
    // The message has to quote the refused name as it was given.
    EXPECT_NE(message.find(name), AnsiString::npos) << message;
  }
  b->SetName("_Button_2");
  // An empty name is accepted and leaves the component unnamed.
  b->SetName("");
  EXPECT_EQ(b->GetName(), "");
  a->SetName("BUTTON1");  // renaming itself in another case is fine
  EXPECT_EQ(form.FindComponent("button1"), a);
}

TEST(Component, InsertingIntoAnOwnerWithTheSameNameRaises) {
  TForm one(nullptr), two(nullptr);
  (new TButton(&one))->SetName("OK");
  auto* moving = new TButton(&two);
  moving->SetName("ok");
  // "OK" and "ok" count as the same name. The refusal must come before the component leaves its
  // old owner, or it would end up in neither list.
  EXPECT_THROW(one.InsertComponent(moving), EComponentError);
  EXPECT_EQ(moving->GetOwner(), &two);
}

TEST(Component, FreeNotificationTellsTheWatcherInEitherDirection) {
  auto* watcher = new TWatcher(nullptr);
  auto* watched = new TButton(nullptr);
  // Asked only from the watcher's side; the second half of the test deletes the side that asked
  // for a link, to show that the other end is told as well.
  watcher->FreeNotification(watched);
  delete watched;
  ASSERT_EQ(watcher->seen.size(), 1u);
  EXPECT_EQ(watcher->seen[0].first, watched);
  EXPECT_EQ(watcher->seen[0].second, TOperation::opRemove);

  auto* other = new TWatcher(nullptr);
  other->FreeNotification(watcher);
  delete watcher;  // the link is mutual, so `other` hears of it and holds no stale link
  EXPECT_EQ(other->seen.size(), 1u);
  delete other;
}

TEST(Component, AWatcherOfManyHearsOfEachOnceInAnyOrderOfDestruction) {
  // Each row is an order of destruction. Its last entry is also the component whose link is
  // removed beforehand, so each row should give five notices for six buttons.
  const std::vector<int> orders[] = {
      {0, 1, 2, 3, 4, 5}, {5, 4, 3, 2, 1, 0}, {2, 3, 1, 4, 0, 5}, {1, 3, 5, 0, 2, 4}};
  for (const auto& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    auto* watcher = new TWatcher(nullptr);
    std::vector<TComponent*> watched;
    for (int i = 0; i < 6; ++i) {
      watched.push_back(new TButton(nullptr));
      watcher->FreeNotification(watched.back());
      watched.back()->FreeNotification(watcher);  // the same link, asked from the other side
    }
    // One removal is enough although the link was asked for from both sides, so links are not
    // counted. In the first row this is button 5, and the notices expected are for 0 to 4.
    watcher->RemoveFreeNotification(watched[order.back()]);
    watcher->RemoveFreeNotification(watched[order.back()]);  // undoing it twice is harmless
    std::vector<std::pair<TComponent*, TOperation>> expected;
    for (int i : order) {
      if (i != order.back())
        expected.emplace_back(watched[static_cast<size_t>(i)], TOperation::opRemove);
      delete watched[static_cast<size_t>(i)];
    }
    // Checks that no notice is missing, doubled or out of order, and that the unlinked button sent
    // none.
    EXPECT_EQ(watcher->seen, expected);
    auto* later = new TWatcher(nullptr);
    later->FreeNotification(watcher);
    delete watcher;  // holds no link to the freed ones, so only `later` hears of it
    EXPECT_EQ(later->seen.size(), 1u);
    delete later;
  }
}

// Records, under its own mark, every component it is told of.
class TRecordingWatch final : public TDestructionWatch {
 public:
  // Several watches can write to one list, which is how the order between them becomes visible.
  // The list is held by reference and must outlive them.
  TRecordingWatch(std::vector<std::pair<char, TComponent*>>& told, char mark)
      : told_(told), mark_(mark) {}

 protected:
  void Destroyed(TComponent* component) override {
    told_.emplace_back(mark_, component);
    // A watch is told once destruction has begun, so the component already carries csDestroying.
    EXPECT_TRUE(component->ComponentState().Contains(csDestroying));
  }

 private:
  std::vector<std::pair<char, TComponent*>>& told_;
  char mark_;
};

// Watches are told in reverse order of their creation: for the form, the inner one hears first,
// then the outer. Only the outer hears of the label deleted before the inner exists and of the one
// deleted after it is gone.
TEST(Component, DestructionWatchesHearOfEveryComponentDestroyedWhileTheyLastLatestFirst) {
  std::vector<std::pair<char, TComponent*>> told;
  auto* owner = new TForm(nullptr);
  auto* owned = new TButton(owner);
  auto* alone = new TLabel(nullptr);
  {
    TRecordingWatch outer(told, 'o');
    delete alone;
    {
      TRecordingWatch inner(told, 'i');
      delete owner;  // and the button it owns, which is told after its owner
    }
    auto* later = new TLabel(nullptr);
    delete later;
    EXPECT_EQ(
        told,
        (std::vector<std::pair<char, TComponent*>>{
            {'o', alone}, {'i', owner}, {'o', owner}, {'i', owned}, {'o', owned}, {'o', later}}));
  }
  // Both watches have ended, so one more destruction must leave the list empty.
  told.clear();
  delete new TLabel(nullptr);
  EXPECT_TRUE(told.empty());
}

TEST(Component, DesigningSpreadsToOwnedAndLaterInsertedComponents) {
  TForm form(nullptr);
  auto* before = new TButton(&form);
  // Set between the two creations, so one child gets the state by spreading and the other on being
  // inserted.
  form.SetDesigning(true);
  auto* after = new TLabel(&form);
  EXPECT_TRUE(before->ComponentState().Contains(csDesigning));
  EXPECT_TRUE(after->ComponentState().Contains(csDesigning));
  EXPECT_FALSE(after->ComponentState().Contains(csLoading));
}

// The components `owner` owns, in its order, each checked to know its own index.
std::vector<TComponent*> OwnedList(const TComponent& owner) {
  std::vector<TComponent*> list;
  for (int i = 0; i < owner.ComponentCount(); ++i) {
    list.push_back(owner.Components(i));
    EXPECT_EQ(list.back()->GetComponentIndex(), i);
    EXPECT_EQ(list.back()->GetOwner(), &owner);
  }
  return list;
}

// Switches the case of each ASCII letter by toggling bit 0x20: 'B' (0x42) becomes 'b' (0x62), and
// "Button_1" becomes "bUTTON_1". The cast to unsigned char is needed because std::isalpha is
// undefined for negative values other than EOF.
AnsiString Flipped(AnsiString name) {
  for (char& c : name)
    if (std::isalpha(static_cast<unsigned char>(c))) c = static_cast<char>(c ^ 0x20);
  return name;
}

AnsiString Upper(AnsiString name) {
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

TEST(ComponentNames, EveryOwnedNameIsFoundInAnyAsciiCaseAndNoOtherName) {
  TForm form(nullptr);
  std::vector<TComponent*> made;
  for (int i = 0; i < 2000; ++i) {
    made.push_back(new TButton(&form));
    // Leaves one in seven unnamed (3, 10, 17 and so on), so that lookups run among components
    // without names.
    if (i % 7 != 3) made.back()->SetName("Button_" + std::to_string(i));
  }
  for (TComponent* c : made) {
    if (c->GetName().empty()) continue;
    SCOPED_TRACE(c->GetName());
    EXPECT_EQ(form.FindComponent(c->GetName()), c);
    EXPECT_EQ(form.FindComponent(Flipped(c->GetName())), c);
    EXPECT_EQ(form.FindComponent(Upper(c->GetName())), c);
  }
  // Near misses: nothing at all although unnamed buttons exist, an index left unnamed (3), one
  // past the last (1999), a bare prefix, a trailing blank, a leading zero and a missing first
  // letter.
  for (const char* absent :
       {"", "Button_3", "Button_2000", "Button_", "Button_1 ", "Button_01", "utton_1"}) {
    SCOPED_TRACE(absent);
    EXPECT_EQ(form.FindComponent(absent), nullptr);
  }
  // Nine characters: the eight of "Button_1" and a zero byte. A lookup that stopped at the zero
  // would find the button, so the full length has to count.
  EXPECT_EQ(form.FindComponent(std::string_view("Button_1\0", 9)), nullptr);

  // Every third one leaves; the others are still found, and the names that left are not.
  std::vector<AnsiString> gone;
  for (size_t i = 0; i < made.size(); i += 3) {
    // Copied before the delete, since the name goes with the component.
    gone.push_back(made[i]->GetName());
    delete made[i];
    // Marks the slot as gone for the next loop, which would otherwise read a freed component.
    made[i] = nullptr;
  }
  for (TComponent* c : made) {
    if (!c || c->GetName().empty()) continue;
    EXPECT_EQ(form.FindComponent(Flipped(c->GetName())), c);
  }
  for (const AnsiString& name : gone) {
    // Some of those that left never had a name, such as number 3.
    if (name.empty()) continue;
    EXPECT_EQ(form.FindComponent(name), nullptr) << name;
  }
}

// One step of a naming story: component `who` (0 to 2) takes `name`, or is refused it.
struct NamingStep {
  int who;
  const char* name;
  // A refused step must raise EComponentError and leave the old name in place.
  bool accepted;
};

// The story mixes clashes, malformed names, cleared names and names that are free again. For
// example, component 2 is refused "ALPHA" while component 0 holds it, and gets "alpha" once
// component 0 has become "Gamma".
TEST(ComponentNames, RenamingFreesTheOldNameAndARefusedNameChangesNothing) {
  const NamingStep story[] = {
      {0, "Alpha", true},  {1, "Beta", true},   {2, "ALPHA", false}, {2, "beta", false},
      {0, "Gamma", true},  {2, "alpha", true},  {1, "gAMMA", false}, {1, "Alpha", false},
      {1, "Delta", true},  {0, "beta", true},   {0, "BETA", true},   {2, "", true},
      {1, "aLpHa", true},  {0, "Delta", true},  {2, "delta", false}, {2, "2nd", false},
      {2, "a b", false},   {2, "Gamma_", true}, {0, "", true},       {2, "Gamma", true},
      {1, "Gamma_", true}, {0, "gamma_", false}};
  TForm form(nullptr);
  TComponent* c[] = {new TButton(&form), new TLabel(&form), new TEdit(&form)};
  for (const NamingStep& step : story) {
    SCOPED_TRACE(std::to_string(step.who) + " takes \"" + step.name + "\"");
    // A copy, because the step may replace the name it is compared with.
    const AnsiString before = c[step.who]->GetName();
    if (step.accepted) {
      c[step.who]->SetName(step.name);
    } else {
      EXPECT_THROW(c[step.who]->SetName(step.name), EComponentError);
      EXPECT_EQ(c[step.who]->GetName(), before);
    }
    // Checked after each step on all three, so a rename that damaged another component's entry is
    // caught at once.
    for (TComponent* each : c) {
      if (each->GetName().empty()) continue;
      EXPECT_EQ(form.FindComponent(each->GetName()), each);
      EXPECT_EQ(form.FindComponent(Flipped(each->GetName())), each);
    }
    // Skipped when only the case changed: after "beta" becomes "BETA", looking up "beta" must
    // still find the component.
    if (step.accepted && !before.empty() && !SameText(before, step.name)) {
      EXPECT_EQ(form.FindComponent(before), nullptr) << "the old name " << before;
    }
  }
  // Renaming must not move anything in the owner's list.
  EXPECT_EQ(OwnedList(form), std::vector<TComponent*>(std::begin(c), std::end(c)));
}

TEST(ComponentNames, TheNameOfAComponentThatLeftCanBeTakenAgain) {
  // Takes the first, middle and last component in turn, each once by destroying it and once by
  // moving it to another owner.
  for (int leaving = 0; leaving < 3; ++leaving) {
    for (bool destroyed : {true, false}) {
      SCOPED_TRACE("component " + std::to_string(leaving) + (destroyed ? " destroyed" : " moved"));
      TForm form(nullptr), other(nullptr);
      std::vector<TComponent*> owned;
      for (const char* name : {"First", "Second", "Third"}) {
        owned.push_back(new TButton(&form));
        owned.back()->SetName(name);
      }
      TComponent* gone = owned[leaving];
      // Copied first, because the component may be destroyed just below.
      const AnsiString name = gone->GetName();
      if (destroyed)
        delete gone;
      else
        other.InsertComponent(gone);
      owned.erase(owned.begin() + leaving);
      EXPECT_EQ(form.FindComponent(name), nullptr);
      auto* taker = new TLabel(&form);
      // Takes the freed name in capitals and is then found under the original spelling, so no
      // trace of the old holder may remain.
      taker->SetName(Upper(name));
      owned.push_back(taker);
      EXPECT_EQ(form.FindComponent(name), taker);
      EXPECT_EQ(OwnedList(form), owned);
      if (!destroyed) {
        EXPECT_EQ(other.FindComponent(name), gone);
        // The moved component kept its name, which the new label now holds here, so it cannot come
        // back and stays with its present owner.
        EXPECT_THROW(form.InsertComponent(gone), EComponentError);
        EXPECT_EQ(gone->GetOwner(), &other);
      }
    }
  }
}

TEST(Component, OrderAndIndexesHoldThroughRemovalsInAnyOrder) {
  const std::vector<int> orders[] = {
      {0, 1, 2, 3, 4, 5, 6, 7},  // front first
      {7, 6, 5, 4, 3, 2, 1, 0},  // back first
      {3, 4, 2, 5, 1, 6, 0, 7},  // from the middle out
      {1, 3, 5, 7, 0, 2, 4, 6},  // every other one
      {6, 5, 4, 3, 2, 1, 0, 7},  // all but the last, backwards
  };
  for (const auto& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    TForm form(nullptr);
    std::vector<TComponent*> expected;
    for (int i = 0; i < 8; ++i) {
      expected.push_back(new TButton(&form));
      expected.back()->SetName("B" + std::to_string(i));
    }
    // The orders refer to original positions, so they need a list that does not shrink. Its
    // pointers go stale one by one, but each index occurs once in an order and is not used again.
    const std::vector<TComponent*> made = expected;
    for (size_t step = 0; step < order.size(); ++step) {
      TComponent* leaving = made[static_cast<size_t>(order[step])];
      expected.erase(std::find(expected.begin(), expected.end(), leaving));
      delete leaving;
      EXPECT_EQ(OwnedList(form), expected) << "after " << step + 1 << " removals";
      // The newcomer is not part of the order, so it is the one component left after the eighth
      // removal, for the form to destroy.
      if (step == 3) {  // a newcomer goes to the end, whatever left before it
        expected.push_back(new TLabel(&form));
        EXPECT_EQ(OwnedList(form), expected);
      }
    }
  }
}

// Steps at random on two owners, each checked against plain lists searched one by one.
TEST(ComponentNames, OwnersAgreeWithPlainListsThroughRandomSteps) {
  // A fixed seed, and std::mt19937 yields the same sequence on every platform, so a step number in
  // a failure leads back to the same state.
  std::mt19937 random(20261224);
  // The argument must not be zero, because it is a divisor; callers check for an empty list first.
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  const char* pool[] = {"Ok", "Cancel", "Label1", "Label2", "Edit1", "Memo", "Panel", "X"};
  // Eight names for two owners make clashes frequent. Half the names come with their case flipped,
  // and one draw in eight gives an empty name.
  auto randomName = [&] {
    AnsiString name = pool[pick(std::size(pool))];
    if (random() % 2) name = Flipped(name);
    return random() % 8 == 0 ? AnsiString() : name;
  };
  TComponent owners[2] = {TComponent(nullptr), TComponent(nullptr)};
  std::vector<TComponent*> lists[2];
  // The expected answer by plain search: an empty name never clashes, and a component does not
  // clash with itself.
  auto clashes = [&](int o, const AnsiString& name, const TComponent* self) {
    if (name.empty()) return false;
    return std::any_of(lists[o].begin(), lists[o].end(),
                       [&](TComponent* c) { return c != self && SameText(c->GetName(), name); });
  };
  for (int step = 0; step < 4000; ++step) {
    const int o = static_cast<int>(pick(2));
    auto& list = lists[o];
    // 0 makes a component, 1 renames one, 2 destroys one and 3 moves one to the other owner. An
    // empty list leaves only making one.
    const int op = list.empty() ? 0 : static_cast<int>(pick(4));
    const size_t at = list.empty() ? 0 : pick(list.size());
    const AnsiString name = randomName();
    if (op == 0) {
      auto* made = new TComponent(&owners[o]);
      // Listed before it is named: a refused name leaves the component owned, just without a name.
      list.push_back(made);
      if (clashes(o, name, made))
        EXPECT_THROW(made->SetName(name), EComponentError);
      else
        made->SetName(name);
    } else if (op == 1) {
      if (clashes(o, name, list[at]))
        EXPECT_THROW(list[at]->SetName(name), EComponentError);
      else
        list[at]->SetName(name);
    } else if (op == 2) {
      delete list[at];
      list.erase(list.begin() + static_cast<long>(at));
    } else {
      TComponent* moving = list[at];
      // With two owners, 1 - o is the other one. A refused move must leave both lists as they
      // were.
      if (clashes(1 - o, moving->GetName(), moving)) {
        EXPECT_THROW(owners[1 - o].InsertComponent(moving), EComponentError);
      } else {
        // Inserting also takes the component out of its old owner, so it leaves one list and joins
        // the end of the other.
        owners[1 - o].InsertComponent(moving);
        list.erase(list.begin() + static_cast<long>(at));
        lists[1 - o].push_back(moving);
      }
    }
    for (int k = 0; k < 2; ++k) {
      // An assertion rather than an expectation: once the owners and lists disagree, later steps
      // would only repeat the failure.
      ASSERT_EQ(OwnedList(owners[k]), lists[k]) << "step " << step;
      for (const char* candidate : pool) {
        auto named = std::find_if(lists[k].begin(), lists[k].end(),
                                  [&](TComponent* c) { return SameText(c->GetName(), candidate); });
        // Looked up in flipped case. Names are unique within an owner, so the first match in the
        // plain list is the only one.
        ASSERT_EQ(owners[k].FindComponent(Flipped(candidate)),
                  named == lists[k].end() ? nullptr : *named)
            << "step " << step << ", " << candidate;
      }
    }
  }
}

// Destroys the components it is given, siblings of its own, when it is destroyed.
class TSiblingKiller : public TComponent {
 public:
  using TComponent::TComponent;
  ~TSiblingKiller() override {
    for (TComponent* c : victims) delete c;
  }
  // These must still be alive when the killer is destroyed, so it has to go before them.
  std::vector<TComponent*> victims;
};

// Records its destruction in a shared log.
class TLogged : public TComponent {
 public:
  TLogged(TComponent* owner, std::vector<AnsiString>& log, const char* name)
      : TComponent(owner), log_(log) {
    SetName(name);
  }
  // The base part still exists while this body runs, so the name can be read.
  ~TLogged() override { log_.push_back(GetName()); }

 private:
  // Held by reference, so the log must outlive the component; the test declares it before the
  // form.
  std::vector<AnsiString>& log_;
};

// The form destroys from the back of its list, which may shrink meanwhile. "Last" goes first, then
// the killer, which takes V2, V4 and V5 with it; the form goes on with V6, V3 and V1. Walking a
// copy of the list, or trusting an old index, would destroy some of them twice.
TEST(Component, AnOwnerDestroysEachComponentOnceWhenSomeDestroyTheirSiblings) {
  std::vector<AnsiString> log;
  auto* form = new TForm(nullptr);
  std::vector<TComponent*> victims;
  for (const char* name : {"V1", "V2", "V3", "V4", "V5", "V6"})
    victims.push_back(new TLogged(form, log, name));
  auto* killer = new TSiblingKiller(form);
  killer->victims = {victims[1], victims[3], victims[4]};
  new TLogged(form, log, "Last");
  delete form;
  EXPECT_EQ(log, (std::vector<AnsiString>{"Last", "V2", "V4", "V5", "V6", "V3", "V1"}));
}

// The sub-items come before their parent in the form's list, so destruction from the back reaches
// the parent while all of them are alive.
TEST(Menu, AnOwnerDestroysItemsMadeBeforeTheItemTheyAreAddedTo) {
  auto* form = new TForm(nullptr);
  std::vector<TMenuItem*> subItems;
  for (int i = 0; i < 5; ++i) subItems.push_back(new TMenuItem(form));
  auto* menu = new TMainMenu(form);
  auto* parent = new TMenuItem(form);
  menu->GetItems()->Add(parent);
  for (TMenuItem* item : subItems) parent->Add(item);
  // A sub-item deleted directly must leave both its parent and the form: the parent keeps four,
  // and the form keeps those four, the menu and the parent.
  delete subItems[2];
  EXPECT_EQ(parent->Count(), 4);
  EXPECT_EQ(parent->Items(2), subItems[3]);
  EXPECT_EQ(form->ComponentCount(), 6);
  EXPECT_EQ(form->Components(4), menu);
  delete form;  // the parent goes first and takes the items from the middle of the form's list
}

TEST(ClassModel, ClassChainsCarryTheFrameworkNames) {
  const std::pair<TClass, std::vector<const char*>> chains[] = {
      {TForm::StaticClass(),
       {"TForm", "TCustomForm", "TScrollingWinControl", "TWinControl", "TControl", "TComponent",
        "TPersistent", "TObject"}},
      {TMemo::StaticClass(),
       {"TMemo", "TCustomMemo", "TCustomEdit", "TWinControl", "TControl", "TComponent",
        "TPersistent", "TObject"}},
      {TFrame::StaticClass(), {"TFrame", "TCustomFrame", "TScrollingWinControl", "TWinControl"}},
      {TLabel::StaticClass(), {"TLabel", "TCustomLabel", "TGraphicControl", "TControl"}},
      {TMainMenu::StaticClass(), {"TMainMenu", "TMenu", "TComponent"}},
  };
  for (const auto& [cls, names] : chains) {
    SCOPED_TRACE(cls->ClassName());
    TClass c = cls;
    // Walks up from the class one parent at a time. A row may stop before the root, as those for
    // TFrame and TLabel do; only the classes named are checked.
    for (const char* name : names) {
      ASSERT_NE(c, nullptr);
      EXPECT_EQ(c->ClassName(), name);
      c = c->ClassParent();
    }
  }
  EXPECT_TRUE(TMemo::StaticClass()->InheritsFrom(TCustomEdit::StaticClass()));
  EXPECT_FALSE(TCustomEdit::StaticClass()->InheritsFrom(TMemo::StaticClass()));
}

// The order is part of the check: "Name" comes first and "Items" last.
TEST(ClassModel, PublishedPropertiesComeInheritedFirstInDeclarationOrder) {
  std::vector<AnsiString> names;
  for (const TPropInfo* p : TComboBox::StaticClass()->Properties()) names.push_back(p->Name);
  EXPECT_EQ(names, (std::vector<AnsiString>{"Name", "Left", "Top", "Width", "Height", "Visible",
                                            "PopupMenu", "Text", "Hint", "Items"}));
}

TEST(ClassModel, StringPropertiesByName) {
  TForm form(nullptr);
  auto* edit = new TEdit(&form);
  auto* list = new TListBox(&form);
  EXPECT_TRUE(IsPublishedProp(edit, "Text"));
  EXPECT_TRUE(IsPublishedProp(edit, "text"));
  // TEdit publishes Text but not Caption. Asking about such a property, or about no object, gives
  // false; setting it gives false and reading it gives an empty string, without an exception.
  EXPECT_FALSE(IsPublishedProp(edit, "Caption"));
  EXPECT_FALSE(IsPublishedProp(nullptr, "Caption"));
  EXPECT_TRUE(SetStrProp(edit, "Text", "typed"));
  EXPECT_EQ(GetStrProp(edit, "Text"), "typed");
  EXPECT_FALSE(SetStrProp(edit, "Caption", "x"));
  EXPECT_EQ(GetStrProp(edit, "Caption"), "");
  // Items is a list, not a string property.
  EXPECT_TRUE(IsPublishedProp(list, "Items"));
  EXPECT_FALSE(SetStrProp(list, "Items", "a,b"));
  EXPECT_EQ(list->GetItems()->Count(), 0);
}

TEST(ClassModel, ClassesAreFoundByNameAndDerivedClassesReportThemselves) {
  EXPECT_EQ(FindClass("TButton"), TButton::StaticClass());
  EXPECT_EQ(FindClass("tbutton"), TButton::StaticClass());
  EXPECT_EQ(FindClass("TNoSuchClass"), nullptr);
  TClass mainForm = DeriveClass("TTestMainForm", TForm::StaticClass());
  // Deriving again with the same name and parent returns the existing class; the same name under
  // another parent is a conflict and raises.
  EXPECT_EQ(DeriveClass("TTestMainForm", TForm::StaticClass()), mainForm);
  EXPECT_THROW(DeriveClass("TTestMainForm", TFrame::StaticClass()), EComponentError);
  // Created without an owner, so the smart pointer has to destroy it.
  std::unique_ptr<TComponent> form(mainForm->CreateInstance(nullptr));
  EXPECT_EQ(form->ClassName(), "TTestMainForm");
  EXPECT_NE(dynamic_cast<TForm*>(form.get()), nullptr);
  EXPECT_TRUE(IsPublishedProp(form.get(), "Caption"));
}

TEST(Menu, ItemsDestroyTheirSubItemsAndLeaveTheirParent) {
  TForm form(nullptr);
  auto* menu = new TMainMenu(&form);
  auto* file = new TMenuItem(&form);
  // Has no owner and is not deleted here, so freeing it is left to its parent item.
  auto* open = new TMenuItem(nullptr);
  menu->GetItems()->Add(file);
  file->Add(open);
  EXPECT_EQ(open->GetParent(), file);
  // For an item at the top level the parent component is the menu itself, not the root item that
  // GetItems returns.
  EXPECT_EQ(file->GetParentComponent(), menu);
  EXPECT_EQ(open->GetParentComponent(), file);
  file->Clear();
  EXPECT_EQ(file->Count(), 0);
  auto* exit = new TMenuItem(&form);
  file->Add(exit);
  // Deleting a sub-item directly must also take it out of its parent, or the parent would hold a
  // dangling pointer.
  delete exit;
  EXPECT_EQ(file->Count(), 0);
  EXPECT_THROW(file->Add(file), EComponentError);
}

TEST(Menu, ClickRunsTheBoundHandlerWithTheItemAsSender) {
  struct TTarget : TComponent {
    using TComponent::TComponent;
    TObject* sender = nullptr;
    void Handle(TObject* s) { sender = s; }
  } target(nullptr);
  TMenuItem item(nullptr);
  item.Click();  // no handler: nothing happens
  item.SetOnClick(TNotifyEvent(&target, &TTarget::Handle));
  item.Click();
  EXPECT_EQ(target.sender, &item);
  // Two handlers are equal when they name the same object and method, even if built separately.
  EXPECT_EQ(item.GetOnClick(), TNotifyEvent(&target, &TTarget::Handle));
}

TEST(Application, OwnsCreatedFormsAndKnowsTheExecutable) {
  TComponent* form = Application->CreateForm(TForm::StaticClass());
  // The new form is owned by the Application and added at the end of its list.
  EXPECT_EQ(form->GetOwner(), Application);
  EXPECT_EQ(Application->Components(Application->ComponentCount() - 1), form);
  // Deleted here because the Application outlives the test and would otherwise keep the form.
  delete form;
  const AnsiString& exe = Application->GetExeName();
  ASSERT_FALSE(exe.empty());
  // The path is absolute. The check below relies on the test program being called platform_tests.
  EXPECT_EQ(exe.front(), '/');
  EXPECT_NE(exe.find("platform_tests"), AnsiString::npos);
}

struct Raising {
  const char* name;
  // Throws when called; Caught turns what it throws into a pointer.
  std::function<void()> raise;
  const char* message;  // what the report says after the program's name
};

// One case for each kind of thrown value. The last is a plain int with no message of its own, so a
// fixed text stands in for it.
const Raising kRaised[] = {
    {"a platform exception", [] { throw EInOutError("notes.lng: No space left on device"); },
     "notes.lng: No space left on device"},
    {"another std::exception", [] { throw std::out_of_range("index 7"); }, "index 7"},
    {"no std::exception", [] { throw 42; }, "unknown exception"},
};

// Runs the function and keeps whatever it throws, of any type, alive beyond the handler. The
// result is null if nothing is thrown.
std::exception_ptr Caught(const std::function<void()>& raise) {
  try {
    raise();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

// Relies on no hook being set, which is why the tests that set one clear it. For the second case
// the line is the program's file name followed by ": index 7".
TEST(Application, WithoutAHookAReportedExceptionIsALineOnStandardError) {
  const AnsiString program = ExtractFileName(Application->GetExeName());
  for (const Raising& r : kRaised) {
    SCOPED_TRACE(r.name);
    testing::internal::CaptureStderr();
    Application->HandleException(Caught(r.raise));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), program + ": " + r.message + "\n");
  }
}

TEST(Application, TheHookGetsTheReportedExceptionAndWhatItRaisesGoesToStandardError) {
  std::vector<std::string> heard;
  Application->SetOnException([&](const std::exception& e) { heard.push_back(e.what()); });
  for (const Raising& r : kRaised) {
    SCOPED_TRACE(r.name);
    heard.clear();
    testing::internal::CaptureStderr();
    Application->HandleException(Caught(r.raise));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The hook takes a std::exception, so even the thrown int reaches it as one, with the text
    // "unknown exception".
    EXPECT_EQ(heard, std::vector<std::string>{r.message});
  }
  Application->SetOnException([](const std::exception&) { throw Exception("the hook failed"); });
  testing::internal::CaptureStderr();
  // Only the hook's own failure is printed, not the exception it was given, and nothing escapes
  // from HandleException.
  Application->HandleException(Caught(kRaised[0].raise));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            ExtractFileName(Application->GetExeName()) + ": the hook failed\n");
  // The first hook captured a local of this test by reference, and the second one throws; neither
  // may stay behind for other tests.
  Application->SetOnException(nullptr);
}

// Click called directly by the program does not go through HandleException: the caller receives
// the exception with its type and message, and the hook stays silent.
TEST(Application, AHandlerRunByTheProgramsOwnCallLetsItsExceptionOutToTheCaller) {
  struct TFailing : TObject {
    void Raise(TObject*) { throw EInOutError("notes.lng: No space left on device"); }
  } failing;
  bool heard = false;
  Application->SetOnException([&](const std::exception&) { heard = true; });
  TButton button(nullptr);
  button.SetOnClick(TNotifyEvent(&failing, &TFailing::Raise));
  EXPECT_EQ(ThrownMessage<EInOutError>([&] { button.Click(); }),
            "notes.lng: No space left on device");
  EXPECT_FALSE(heard);
  // The hook refers to the local flag, so it must be gone before the test returns.
  Application->SetOnException(nullptr);
}

}  // namespace
