// A TQLexora restored with the form that holds it, as an application (or a designer) loads it.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "QLexora.h"
#include "TempDir.h"
#include "testing/FileOpsDoubles.h"
#include "vcl/StdCtrls.h"
#include "vcl/StoredForms.h"

namespace {

const char kStoredForm[] = R"(object Main: TRestoreMainForm
  Caption = 'Main window'
  object Languages1: TMenuItem
    Caption = '&Language'
  end
  object Button1: TButton
    Caption = 'OK'
  end
  object Lexora1: TQLexora
    Directory = '@DIR@'
    Language = 'german.lng'
    MenuItem = Languages1
  end
end
)";

class Restore : public ::testing::Test {
 protected:
  Restore() {
    WriteWholeFile(dir.File("german.lng"),
                   "[Language]\nLanguage=Deutsch\n[Main]\nMain.Caption=Hauptfenster\n"
                   "Button1.Caption=Gut\n[Other]\nOther.Caption=Anderes\n"
                   "[Messages]\nHello=Hallo\n");
    WriteWholeFile(dir.File("english.lng"), "[Language]\nLanguage=English\n");
    other->SetName("Other");
    other->SetCaption("Other");
  }
  ~Restore() override { delete other; }

  std::unique_ptr<TComponent> Read(const TReadOptions& options) {
    std::string text = kStoredForm;
    text.replace(text.find("@DIR@"), 5, dir.Folder());
    return std::unique_ptr<TComponent>(
        ReadComponentFromText(text, "main.form", Application, options));
  }
  static TQLexora* LexoraOf(TComponent* form) {
    return static_cast<TQLexora*>(form->FindComponent("Lexora1"));
  }
  static TMenuItem* MenuOf(TComponent* form) {
    return static_cast<TMenuItem*>(form->FindComponent("Languages1"));
  }

  TempDir dir;
  TForm* other = new TForm(Application);  // a form the application holds before the restore
};

TEST_F(Restore, AtRunTimeTheLanguageReachesEveryFormAndLoadedBuildsTheMenu) {
  std::unique_ptr<TComponent> main = Read({});
  auto* form = static_cast<TForm*>(main.get());
  TQLexora* lexora = LexoraOf(form);
  // Directory was assigned before Language, and Language applied the file to the forms the
  // application held at that moment, the one being restored included.
  EXPECT_EQ(form->GetCaption(), "Hauptfenster");
  EXPECT_EQ(static_cast<TButton*>(form->FindComponent("Button1"))->GetCaption(), "Gut");
  EXPECT_EQ(other->GetCaption(), "Anderes");
  EXPECT_EQ(lexora->GetMenuItem(), MenuOf(form));
  // Loaded scanned the folder with the menu item in place.
  ASSERT_EQ(MenuOf(form)->Count(), 2);
  EXPECT_EQ(MenuOf(form)->Items(0)->GetCaption(), "English");
  EXPECT_EQ(MenuOf(form)->Items(1)->GetCaption(), "Deutsch");
  EXPECT_EQ(lexora->Message("Hello"), "Hallo");
  EXPECT_FALSE(lexora->ComponentState().Contains(csLoading));
}

TEST_F(Restore, WhileDesigningLoadedDoesNothing) {
  std::unique_ptr<TComponent> main = Read({.Designing = true});
  TQLexora* lexora = LexoraOf(main.get());
  EXPECT_EQ(lexora->GetDirectory(), dir.Folder());
  EXPECT_EQ(lexora->GetLanguages()->Count(), 2);  // scanned by SetDirectory
  EXPECT_EQ(MenuOf(main.get())->Count(), 0);      // no scan after MenuItem was set
  // SetLanguage still switched the forms the application holds.
  EXPECT_EQ(other->GetCaption(), "Anderes");
}

// The folders listed and the files opened, by path, while it is in use.
class OpenCounter : public lexora::ForwardingFileOps {
 public:
  int Open(const char* path, int flags, mode_t mode) override {
    ++opened[path];
    return ForwardingFileOps::Open(path, flags, mode);
  }
  DIR* OpenDir(const char* path) override {
    ++listed;
    return ForwardingFileOps::OpenDir(path);
  }
  int OpensOf(const std::string& end) const {
    int count = 0;
    for (const auto& [path, times] : opened)
      if (path.ends_with(end)) count += times;
    return count;
  }

  std::map<std::string, int> opened;
  int listed = 0;
};

TEST_F(Restore, AtRunTimeTheFolderIsListedOnceAndEachFileOpenedOnlyForWhatItGives) {
  OpenCounter counter;
  std::unique_ptr<TComponent> main;
  {
    lexora::ScopedFileOps use(counter);
    main = Read({});
  }
  EXPECT_EQ(counter.listed, 1) << "Directory's own scan would be thrown away by Loaded's";
  EXPECT_EQ(counter.OpensOf("/english.lng"), 1) << "its header, for the menu";
  EXPECT_EQ(counter.OpensOf("/german.lng"), 2) << "applied once, and its header for the menu";
  EXPECT_EQ(static_cast<TForm*>(main.get())->GetCaption(), "Hauptfenster");
  EXPECT_EQ(LexoraOf(main.get())->Message("Hello"), "Hallo");
}

}  // namespace
