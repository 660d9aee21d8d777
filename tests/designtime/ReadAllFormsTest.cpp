/*
 * Checks how read_all_forms walks from the module services to the forms: project group, active
 * project, module entries, opened modules, file editors and root components. The tests build that
 * chain from reference-counted fakes, install it through InstalledIde and compare the resulting
 * list, in which order and repetitions count. The fakes can be told to refuse, to run a callback
 * when opened and to count calls, and a ledger of references shows whether any was kept.
 */
#include <gtest/gtest.h>

#include "FakeIde.h"
#include "QLexoraEditor.h"
#include "vcl/Forms.h"

namespace {

class ReadAllForms : public ::testing::Test {
 protected:
  ReadAllForms() {
    formA.SetName("FormA");
    formB.SetName("FormB");
    formC.SetName("FormC");
  }
  CompVector Read() {
    // The list starts with a form that belongs to no module, so each comparison also proves that
    // read_all_forms drops the old contents, even when it finds nothing.
    CompVector list{&stale};
    editor.read_all_forms(list);
    return list;
  }

  TForm formA{nullptr}, formB{nullptr}, formC{nullptr}, stale{nullptr};
  // The editor keeps working on lexora, so lexora is declared first and destroyed last.
  TQLexora lexora{nullptr};
  TQLexoraEditor editor{&lexora, nullptr};
};

TEST_F(ReadAllForms, ServicesThatDoNotAnswerGiveAnEmptyList) {
  // A complete chain with formA lies behind the refusing services, so an empty result can come
  // only from the refusal and not from a lack of forms.
  auto* refusing = Services({_di_IOTAModule(Group({Project({Entry(FormModule({&formA}))})}))});
  refusing->refuses = true;
  const _di_IInterface cases[] = {_di_IInterface(), _di_IInterface(new FakeServicesOfAnotherKind),
                                  _di_IInterface(static_cast<IOTAModuleServices*>(refusing))};
  for (const _di_IInterface& services : cases) {
    InstalledIde ide(services);
    EXPECT_TRUE(Read().empty());
  }
}

TEST_F(ReadAllForms, ListsTheFormsOfEveryModuleInModuleAndFileOrder) {
  InstalledIde ide(IdeWith({Entry(FormModule({&formA, &formB})), Entry(FormModule({&formC}))}));
  EXPECT_EQ(Read(), (CompVector{&formA, &formB, &formC}));
}

TEST_F(ReadAllForms, KeepsARootListedTwice) {
  InstalledIde ide(IdeWith({Entry(FormModule({&formA})), Entry(FormModule({&formB, &formA}))}));
  EXPECT_EQ(Read(), (CompVector{&formA, &formB, &formA}));
}

TEST_F(ReadAllForms, TheProjectGroupWithTheLowestIndexWins) {
  // Index 0 is a module that is no group and must be passed over, index 1 is the group that
  // counts, and formB in the group at index 2 must not appear.
  auto* services = Services({_di_IOTAModule(FormModule({})),
                             _di_IOTAModule(Group({Project({Entry(FormModule({&formA}))})})),
                             _di_IOTAModule(Group({Project({Entry(FormModule({&formB}))})}))});
  InstalledIde ide(_di_IInterface(static_cast<IOTAModuleServices*>(services)));
  EXPECT_EQ(Read(), CompVector{&formA});
}

TEST_F(ReadAllForms, ListsOnlyTheActiveProject) {
  auto group = [&](int active) {
    return Services({_di_IOTAModule(
        Group({Project({Entry(FormModule({&formA}))}), Project({Entry(FormModule({&formB}))})},
              active))});
  };
  struct Case {
    int active;
    CompVector expected;
  };
  // An index of -1 leaves the group without an active project. The list must then be empty instead
  // of falling back to the first project.
  for (const Case& c : {Case{0, {&formA}}, Case{1, {&formB}}, Case{-1, {}}}) {
    InstalledIde ide(_di_IInterface(static_cast<IOTAModuleServices*>(group(c.active))));
    EXPECT_EQ(Read(), c.expected) << "active project " << c.active;
  }
}

TEST_F(ReadAllForms, WithoutAProjectGroupTheListIsEmpty) {
  InstalledIde ide(_di_IInterface(
      static_cast<IOTAModuleServices*>(Services({_di_IOTAModule(FormModule({&formA}))}))));
  EXPECT_TRUE(Read().empty());
}

TEST_F(ReadAllForms, FindsTheFormEditorAfterAFileEditorThatIsNone) {
  auto* module = new FakeModule;
  // The first file has no form editor to offer, so a reader that looked at the first file alone
  // would miss formA.
  module->files = {new FakeSourceEditor, new FakeFormEditor(new FakeComponent(&formA))};
  InstalledIde ide(IdeWith({Entry(module)}));
  EXPECT_EQ(Read(), CompVector{&formA});
}

// Each way a module entry can fail to yield its form, placed between two good entries.
TEST_F(ReadAllForms, SkipsWhatDoesNotAnswerAndNullComponents) {
  // Where a form lies behind the broken step it is formB, so a check that is left out shows up as
  // formB between formA and formC. The entries are built inside functions so that each one is
  // created just for the environment that uses it.
  const std::function<_di_IOTAModuleInfo()> brokenEntries[] = {
      [] { return _di_IOTAModuleInfo(); },
      [&] {
        auto* e = Entry(FormModule({&formB}));
        e->refuses = true;
        return _di_IOTAModuleInfo(e);
      },
      [&] {
        auto* m = FormModule({&formB});
        m->refuses = true;
        return _di_IOTAModuleInfo(Entry(m));
      },
      [] { return _di_IOTAModuleInfo(Entry(_di_IOTAModule())); },
      [&] {
        auto* m = new FakeModule;
        auto* formEditor = new FakeFormEditor(new FakeComponent(&formB));
        formEditor->refuses = true;
        m->files = {formEditor};
        return _di_IOTAModuleInfo(Entry(m));
      },
      [&] {
        auto* m = new FakeModule;
        auto* root = new FakeComponent(&formB);
        root->refuses = true;
        m->files = {new FakeFormEditor(root)};
        return _di_IOTAModuleInfo(Entry(m));
      },
      [&] {
        auto* m = new FakeModule;
        m->files = {new FakeFormEditor(_di_IOTAComponent())};
        return _di_IOTAModuleInfo(Entry(m));
      },
      [] { return _di_IOTAModuleInfo(Entry(FormModule({nullptr}))); },
  };
  int index = 0;
  for (const auto& broken : brokenEntries) {
    // The good entry after the broken one proves that reading skips a failure and goes on, not
    // that it stops there.
    InstalledIde ide(IdeWith({Entry(FormModule({&formA})), broken(), Entry(FormModule({&formC}))}));
    EXPECT_EQ(Read(), (CompVector{&formA, &formC})) << "broken entry " << index++;
  }
}

TEST_F(ReadAllForms, OpensEveryModuleEntryFormOrNot) {
  // The second module has no form and the third no files at all. That can be known only after
  // opening them, so each entry must still be opened, and exactly once.
  FakeModuleInfo* entries[] = {Entry(FormModule({&formA})), Entry(FormModule({})),
                               Entry(new FakeModule), Entry(FormModule({&formB}))};
  InstalledIde ide(IdeWith({entries[0], entries[1], entries[2], entries[3]}));
  Read();
  for (FakeModuleInfo* e : entries) EXPECT_EQ(e->opens, 1);
}

TEST_F(ReadAllForms, AsksTheProjectAndEachModuleForTheirCountsOnEveryStep) {
  FakeModule* modules[] = {FormModule({&formA, &formB}), FormModule({})};
  FakeProject* project = Project({Entry(modules[0]), Entry(modules[1])});
  InstalledIde ide(_di_IInterface(
      static_cast<IOTAModuleServices*>(Services({_di_IOTAModule(Group({project}))}))));
  Read();
  // A loop that asks for the count before each step asks once more than there are elements: two
  // entries give 3 calls. A FormModule has one file besides its forms, so two forms make three
  // files and 4 calls, and no forms make one file and 2 calls.
  EXPECT_EQ(project->moduleCountCalls, 3);
  EXPECT_EQ(modules[0]->fileCountCalls, 4);
  EXPECT_EQ(modules[1]->fileCountCalls, 2);
}

TEST_F(ReadAllForms, SeesAModuleEntryAddedWhileItReads) {
  FakeProject* project = Project({});
  FakeModuleInfo* first = Entry(FormModule({&formA}));
  // Opening the first entry appends a second one while the loop is running. A count read once at
  // the start would be 1 and formB would be missed.
  first->onOpen = [&] { project->entries.push_back(Entry(FormModule({&formB}))); };
  project->entries.push_back(first);
  InstalledIde ide(_di_IInterface(
      static_cast<IOTAModuleServices*>(Services({_di_IOTAModule(Group({project}))}))));
  EXPECT_EQ(Read(), (CompVector{&formA, &formB}));
}

TEST_F(ReadAllForms, GetProjectGroupAsksForTheModuleCountOnce) {
  auto* services = Services({_di_IOTAModule(FormModule({})), _di_IOTAModule(Group({}))});
  // The counted reference keeps the services alive through the call, so the plain pointer can
  // still be read for its call count afterwards.
  _di_IOTAModuleServices held = services;
  EXPECT_TRUE(editor.GetProjectGroup(held));
  // Here the count is read once for the whole search, although two modules are looked at, unlike
  // the loops over entries and files, which ask again on every step.
  EXPECT_EQ(services->moduleCountCalls, 1);
  _di_IOTAModuleServices none = Services({_di_IOTAModule(FormModule({}))});
  EXPECT_FALSE(editor.GetProjectGroup(none));
}

TEST_F(ReadAllForms, ReleasesEveryReferenceItTook) {
  InstalledIde ide(IdeWith({Entry(FormModule({&formA, &formB})), Entry(FormModule({&formC}))}));
  // The snapshot is taken after the environment is installed, because the fakes hold references to
  // one another that must not be counted as leaks.
  const RefLedger before = Ledger();
  Read();
  // Some references must have been taken in between, otherwise the equal balance below would prove
  // nothing.
  EXPECT_GT(Ledger().addRefs, before.addRefs);
  EXPECT_EQ(Ledger().Outstanding(), before.Outstanding());
}

TEST_F(ReadAllForms, ReleasesEveryReferenceWhenTheIdeRaises) {
  FakeModuleInfo* failing = Entry(FormModule({&formB}));
  failing->onOpen = [] { throw Exception("the module cannot be opened"); };
  // The good entry comes first, so references to the services, the group, the project and a
  // finished module have already been taken when the second entry throws. All of them must be
  // released while the exception passes through.
  InstalledIde ide(IdeWith({Entry(FormModule({&formA})), failing}));
  const RefLedger before = Ledger();
  CompVector list;
  EXPECT_THROW(editor.read_all_forms(list), Exception);
  EXPECT_GT(Ledger().addRefs, before.addRefs);
  EXPECT_EQ(Ledger().Outstanding(), before.Outstanding());
}

}  // namespace
