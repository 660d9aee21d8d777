/*
 * Exercises a design host from stored forms to saved language files. The fixture writes three form
 * files, builds two projects from them and opens only the first form. The tests then reach the
 * forms through the host or through the IDE interfaces, run editor verbs, and answer the dialogs
 * those verbs open. Results are checked in component properties, in the list of designed forms and
 * in the files left in the temporary directory. The active project decides which forms a verb
 * covers, and closing modules or unloading the package ends the life of the forms.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "HostFixture.h"
#include "TempDir.h"
#include "ide/ToolsAPI.h"
#include "vcl/Forms.h"
#include "vcl/IniFiles.h"

namespace {

// The captions and names here are repeated in the expectations below, so a change must be made in
// both places. Reading the form needs the class TQLexora, which comes with the design package.
const char kMainForm[] =
    "object Form1: TForm\n"
    "  Caption = 'Main window'\n"
    "  object Button1: TButton\n"
    "    Caption = 'OK'\n"
    "  end\n"
    "  object QLexora1: TQLexora\n"
    "  end\n"
    "end\n";

const char kSecondForm[] =
    "object Form2: TForm\n"
    "  object Label1: TLabel\n"
    "    Caption = 'Name'\n"
    "  end\n"
    "end\n";

// A project with the main form, a plain unit and a second form, and a second project with a
// form of its own.
class DesignSession : public HostWithPackage {
 protected:
  // The base fixture has loaded the package before this body runs, so the classes named in the
  // forms are available. Modules are numbered in the order they are added: in the first project 0
  // is the main form, 1 the unit and 2 the second form, and the tests use these numbers. Only
  // module 0 is opened, so a test starts with exactly one designed form.
  DesignSession() {
    WriteWholeFile(dir.File("Main.form"), kMainForm);
    WriteWholeFile(dir.File("Second.form"), kSecondForm);
    WriteWholeFile(dir.File("Other.form"), "object Other1: TForm\n  Caption = 'Other'\nend\n");
    project = host.AddProject("Notes");
    host.AddFormModule(project, dir.File("Main.form"));
    host.AddUnitModule(project, "Helpers");
    host.AddFormModule(project, dir.File("Second.form"));
    other = host.AddProject("Other");
    host.AddFormModule(other, dir.File("Other.form"));
    form1 = host.OpenModule(project, 0);
  }
  // Searches the main form only. form1 is not reset when the forms are destroyed, so this must not
  // be called after CloseModules or UnloadPackage.
  TComponent* Component(const char* name) { return form1->FindComponent(name); }
  AnsiString Read(const AnsiString& file, const AnsiString& section, const AnsiString& key) {
    // The default text tells a missing key apart from one stored with an empty value.
    return TIniFile(file).ReadString(section, key, "(absent)");
  }

  TempDir dir;
  int project = -1, other = -1;
  TComponent* form1 = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Designed forms

TEST_F(DesignSession, AFormIsRestoredForDesigningOwnedByNoComponent) {
  ASSERT_NE(form1, nullptr);
  EXPECT_EQ(form1->GetName(), "Form1");
  // With no owner, no other component will delete the form; its destruction is left to the host.
  EXPECT_EQ(form1->GetOwner(), nullptr);
  EXPECT_TRUE(form1->ComponentState().Contains(csDesigning));
  EXPECT_TRUE(Component("QLexora1")->ComponentState().Contains(csDesigning));
  EXPECT_EQ(host.DesignedForms(), std::vector<TComponent*>{form1});
}

TEST_F(DesignSession, AModuleOpensOnceAndShowsItsFormThroughTheIde) {
  _di_IOTAModuleServices services;
  ASSERT_TRUE(Supports(BorlandIDEServices, IOTAModuleServices::IID, services));
  _di_IOTAProjectGroup group;
  ASSERT_TRUE(Supports(services->GetModule(0), IOTAProjectGroup::IID, group));
  _di_IOTAProject active = group->GetActiveProject();
  ASSERT_TRUE(active);
  EXPECT_EQ(active->GetModuleCount(), 3);

  _di_IOTAModule first = active->GetModule(0)->OpenModule();
  // Equal interfaces show that the second call returned the module already open instead of reading
  // the form again.
  EXPECT_EQ(first, active->GetModule(0)->OpenModule());
  // A form module has two files: editor 0 is no form editor, editor 1 is. The unit further down
  // has just one.
  ASSERT_EQ(first->GetModuleFileCount(), 2);
  _di_IOTAFormEditor notAForm, formEditor;
  EXPECT_FALSE(Supports(first->GetModuleFileEditor(0), IOTAFormEditor::IID, notAForm));
  ASSERT_TRUE(Supports(first->GetModuleFileEditor(1), IOTAFormEditor::IID, formEditor));
  EXPECT_EQ(formEditor->GetRootComponent()->GetComponentHandle(), form1);

  _di_IOTAModule unit = active->GetModule(1)->OpenModule();
  EXPECT_EQ(unit->GetModuleFileCount(), 1);
  // A unit has no form to return, so null is a normal result here and no error.
  EXPECT_EQ(host.OpenModule(project, 1), nullptr);
}

TEST_F(DesignSession, TheActiveProjectIsSelectable) {
  _di_IOTAModuleServices services;
  ASSERT_TRUE(Supports(BorlandIDEServices, IOTAModuleServices::IID, services));
  _di_IOTAProjectGroup group;
  ASSERT_TRUE(Supports(services->GetModule(0), IOTAProjectGroup::IID, group));
  host.SetActiveProject(other);
  // The second project holds one module and the first holds three, so the count shows which of
  // them is active.
  EXPECT_EQ(group->GetActiveProject()->GetModuleCount(), 1);
  // -1 selects no project and is accepted, while 7 is out of range, as only two projects exist.
  host.SetActiveProject(-1);
  EXPECT_FALSE(group->GetActiveProject());
  EXPECT_THROW(host.SetActiveProject(7), EListError);
}

TEST_F(DesignSession, AStoredFormThatCannotBeReadLeavesTheEntryClosed) {
  // Adding the entry does not need the file; the failure comes when the module is opened.
  const int entry = host.AddFormModule(project, dir.File("Missing.form"));
  EXPECT_THROW(host.OpenModule(project, entry), EInOutError);
  EXPECT_EQ(host.DesignedForms(), std::vector<TComponent*>{form1});
}

TEST_F(DesignSession, ClosingDestroysTheFormsAndTheIdeThenShowsNone) {
  _di_IOTAModuleServices services;
  ASSERT_TRUE(Supports(BorlandIDEServices, IOTAModuleServices::IID, services));
  _di_IOTAProjectGroup group;
  ASSERT_TRUE(Supports(services->GetModule(0), IOTAProjectGroup::IID, group));
  _di_IOTAModule module = group->GetActiveProject()->GetModule(0)->OpenModule();
  _di_IOTAFormEditor formEditor;
  ASSERT_TRUE(Supports(module->GetModuleFileEditor(1), IOTAFormEditor::IID, formEditor));
  // This reference is kept across the close on purpose: the interface must stay usable and report
  // a null handle once its form is gone.
  _di_IOTAComponent root = formEditor->GetRootComponent();

  host.CloseModules();
  EXPECT_TRUE(host.DesignedForms().empty());
  EXPECT_EQ(root->GetComponentHandle(), nullptr);
  // Closing keeps the project's entries, so the same index opens the form again from its file.
  EXPECT_NE(host.OpenModule(project, 0), nullptr);
}

TEST_F(DesignSession, UnloadingThePackageDestroysEveryDesignedComponent) {
  // Opens the second form too, which holds no component of the package's own class, to show that
  // unloading destroys that form as well.
  host.OpenModule(project, 2);
  ASSERT_EQ(host.DesignedForms().size(), 2u);
  host.UnloadPackage("LexoraPackageD");
  EXPECT_TRUE(host.DesignedForms().empty());
}

// ---------------------------------------------------------------------------------------------
// Editors

TEST_F(DesignSession, TheLexoraComponentOffersItsTwoVerbsAndAButtonNone) {
  // The order matters as much as the texts: ExecuteVerb takes the position, so 0 saves and 1 loads
  // in the tests below.
  EXPECT_EQ(host.Verbs(Component("QLexora1")),
            (std::vector<AnsiString>{"Save to .lng", "Load From .lng"}));
  EXPECT_TRUE(host.Verbs(Component("Button1")).empty());
}

TEST_F(DesignSession, AnEditorNeedsAComponentOnADesignedForm) {
  // This form was never opened through the host, so it is not a designed form, and it is refused
  // just as null is.
  TForm loose(nullptr);
  EXPECT_THROW(host.CreateEditor(&loose), Exception);
  EXPECT_THROW(host.CreateEditor(nullptr), Exception);
  auto editor = host.CreateEditor(Component("Button1"));
  EXPECT_EQ(editor->GetDesigner()->GetRoot(), form1);
  host.CloseModules();
  // The editor and its designer outlive the form; the root turns null instead of pointing at a
  // destroyed component.
  EXPECT_EQ(editor->GetDesigner()->GetRoot(), nullptr);
}

TEST_F(DesignSession, ADoubleClickOnTheLexoraComponentOpensNoDialog) {
  // The plain component editor runs verb 0 on Edit, which for this component would ask for a file
  // name. No request may be recorded here.
  host.Edit(Component("QLexora1"));
  EXPECT_TRUE(host.DialogRequests().empty());
}

TEST_F(DesignSession, SavingWritesEveryFormOfTheActiveProject) {
  const AnsiString file = dir.File("German.lng");
  // The answer has no extension, yet the result is expected in German.lng.
  host.SetDialogAnswer(dir.File("German"));
  host.ExecuteVerb(Component("QLexora1"), 0);
  EXPECT_EQ(Read(file, "Language", "Language"), "German.lng");
  EXPECT_EQ(Read(file, "Form1", "Form1.Caption"), "Main window");
  EXPECT_EQ(Read(file, "Form1", "Button1.Caption"), "OK");
  EXPECT_EQ(Read(file, "Form2", "Label1.Caption"), "Name");
  // Other1 belongs to the project that is not active, so it must not appear in the file.
  EXPECT_EQ(Read(file, "Other1", "Other1.Caption"), "(absent)");
  // The second form was closed before the verb ran. Saving had to open it to read its texts, and
  // it stays open.
  EXPECT_EQ(host.DesignedForms().size(), 2u);

  // The component still sits on a form of the first project, but the active project alone decides
  // what is written.
  host.SetActiveProject(other);
  host.SetDialogAnswer(dir.File("Other.lng"));
  host.ExecuteVerb(Component("QLexora1"), 0);
  EXPECT_EQ(Read(dir.File("Other.lng"), "Other1", "Other1.Caption"), "Other");
  EXPECT_EQ(Read(dir.File("Other.lng"), "Form1", "Button1.Caption"), "(absent)");
}

TEST_F(DesignSession, LoadedTextsAreKeptBySavingTheForms) {
  WriteWholeFile(dir.File("German.lng"),
                 "[Language]\nLanguage=Deutsch\n[Form1]\nButton1.Caption=Abbrechen\n"
                 "[Form2]\nLabel1.Caption=Vorname\n");
  host.SetDialogAnswer(dir.File("German.lng"));
  host.ExecuteVerb(Component("QLexora1"), 1);
  EXPECT_EQ(GetStrProp(Component("Button1"), "Caption"), "Abbrechen");
  // Loading changes the captions without marking the form as modified, and SaveForms must still
  // write them.
  EXPECT_FALSE(host.IsModified(form1));

  host.SaveForms();
  const AnsiString main = ReadWholeFile(dir.File("Main.form"));
  EXPECT_NE(main.find("Caption = 'Abbrechen'"), AnsiString::npos) << main;
  // The test never opens the second form itself; loading has to reach it for this text to arrive
  // in its file.
  EXPECT_NE(ReadWholeFile(dir.File("Second.form")).find("Caption = 'Vorname'"), AnsiString::npos);
  EXPECT_EQ(ReadWholeFile(dir.File("Other.form")).find("Vorname"), AnsiString::npos);
}

TEST_F(DesignSession, ADesignerReportsChangesOfItsForm) {
  auto editor = host.CreateEditor(Component("Button1"));
  EXPECT_FALSE(host.IsModified(form1));
  editor->GetDesigner()->Modified();
  EXPECT_TRUE(host.IsModified(form1));
}

// ---------------------------------------------------------------------------------------------
// Dialogs

TEST_F(DesignSession, QueuedAnswersAreGivenInOrderThenDialogsAreCancelled) {
  host.QueueDialogAnswer(dir.File("First"));
  host.QueueDialogAnswer(std::nullopt);
  host.QueueDialogAnswer(dir.File("Third"));
  // Four runs meet three answers: a path, a cancel, a path, and then an empty queue, which cancels
  // too. Cancelled dialogs count as requests, hence four.
  for (int i = 0; i < 4; ++i) host.ExecuteVerb(Component("QLexora1"), 0);
  EXPECT_TRUE(std::filesystem::exists(dir.File("First.lng")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("Third.lng")));
  EXPECT_EQ(host.DialogRequests().size(), 4u);
}

TEST_F(DesignSession, SettingAnAnswerDropsTheQueuedOnes) {
  host.QueueDialogAnswer(dir.File("First"));
  host.SetDialogAnswer(dir.File("Second"));
  // Two runs would have used up both answers if the queue had survived, and First.lng would exist.
  host.ExecuteVerb(Component("QLexora1"), 0);
  host.ExecuteVerb(Component("QLexora1"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.File("First.lng")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("Second.lng")));
}

TEST_F(DesignSession, WithATerminalDialogsAskForAPathAndAnEmptyLineCancels) {
  // The first line answers the save dialog and the empty second line answers the load dialog,
  // which is thereby cancelled and leaves the button's caption alone.
  std::istringstream in(dir.File("Typed") + "\n\n");
  std::ostringstream out;
  host.SetTerminal(&in, &out);
  host.ExecuteVerb(Component("QLexora1"), 0);
  host.ExecuteVerb(Component("QLexora1"), 1);
  EXPECT_TRUE(std::filesystem::exists(dir.File("Typed.lng")));
  EXPECT_NE(out.str().find("Save to (LNG files|*.lng)"), AnsiString::npos) << out.str();
  EXPECT_NE(out.str().find("Open (LNG files|*.lng)"), AnsiString::npos) << out.str();
  EXPECT_EQ(GetStrProp(Component("Button1"), "Caption"), "OK");
}

}  // namespace
