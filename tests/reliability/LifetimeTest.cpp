// Lifetimes of an application's components around a TQLexora: the forms, the menu and the data
// module the application object owns are freed in every order, and after each one the rest is
// used as an application would: a rescan, a click on every language item, a save. Run under
// AddressSanitizer with leak checking, a use after free or a leak fails the test.
#include <algorithm>
#include <memory>
#include <numeric>

#include "QLexora.h"
#include "Reliability.h"
#include "vcl/Menus.h"
#include "vcl/StdCtrls.h"

namespace {

// Holds pointers to components and clears each one as its component is freed.
class Watcher : public TComponent {
 public:
  Watcher() : TComponent(nullptr) {}
  template <class T>
  void Track(T*& slot) {
    FreeNotification(slot);
    slots_.push_back(reinterpret_cast<TComponent**>(&slot));
  }

 protected:
  void Notification(TComponent* component, TOperation operation) override {
    if (operation == TOperation::opRemove)
      for (TComponent** slot : slots_)
        if (*slot == component) *slot = nullptr;
    TComponent::Notification(component, operation);
  }

 private:
  std::vector<TComponent**> slots_;
};

enum class Layout {
  Apart,           // the component, the menu and the translated button on forms of their own
  MenuThenLexora,  // the menu and the component on one form, the menu created first
  LexoraThenMenu,  // the same, the component created first
};

const char* NameOf(Layout layout) {
  return layout == Layout::Apart            ? "Apart"
         : layout == Layout::MenuThenLexora ? "MenuThenLexora"
                                            : "LexoraThenMenu";
}

class ApplicationComponents : public ::testing::TestWithParam<Layout> {
 protected:
  ApplicationComponents() {
    WriteWholeFile(folder.File("de.lng"), LanguageFile("Deutsch", "Knopf"));
    WriteWholeFile(folder.File("en.lng"), LanguageFile("English", "Button"));
  }
  ~ApplicationComponents() override {
    for (TComponent* unit : units)
      if (unit) delete unit;
  }

  static std::string LanguageFile(const std::string& name, const std::string& caption) {
    return "[Language]\nLanguage=" + name + "\n[TextForm]\nButton1.Caption=" + caption + "\n";
  }

  TForm* NewForm(const char* name) {
    auto* form = new TForm(Application);
    form->SetName(name);
    units.push_back(form);
    return form;
  }

  void AddLexora(TForm* form) {
    lexora = new TQLexora(form);
    lexora->SetName("Lexora1");
  }

  void AddMenu(TForm* form) {
    auto* menu = new TMainMenu(form);
    auto* options = new TMenuItem(form);
    options->SetName("Options1");
    menu->GetItems()->Add(options);
    languageItem = new TMenuItem(form);
    languageItem->SetName("Language1");
    options->Add(languageItem);
  }

  // Creates the application's components for `layout`; the units are what the application
  // object owns directly.
  void Build(Layout layout) {
    if (layout == Layout::Apart) {
      AddLexora(NewForm("LexoraForm"));
      AddMenu(NewForm("MenuForm"));
    } else {
      TForm* shared = NewForm("SharedForm");
      if (layout == Layout::MenuThenLexora) AddMenu(shared);
      AddLexora(shared);
      if (layout == Layout::LexoraThenMenu) AddMenu(shared);
    }
    button = new TButton(NewForm("TextForm"));
    button->SetName("Button1");
    auto* module = new TDataModule(Application);
    module->SetName("DataModule1");
    units.push_back(module);
    watcher = std::make_unique<Watcher>();
    for (TComponent*& unit : units) watcher->Track(unit);
    watcher->Track(lexora);
    watcher->Track(languageItem);
    watcher->Track(button);
    lexora->SetMenuItem(languageItem);
    lexora->SetDirectory(folder.Folder());
  }

  // Uses whatever is still alive, checking that each part behaves as it should.
  void UseTheRest() {
    if (lexora) {
      lexora->SetDirectory(folder.Folder());
      EXPECT_EQ(lexora->GetLanguages()->Count(), 2);
      EXPECT_EQ(lexora->GetMenuItem(), languageItem);
    }
    if (button) button->SetCaption("untranslated");
    if (languageItem) ClickEveryLanguage();
    if (lexora) SaveAndCheck();
  }

  void ClickEveryLanguage() {
    ASSERT_EQ(languageItem->Count(), 2);
    for (int i = 0; i < languageItem->Count(); ++i) languageItem->Items(i)->Click();
    if (lexora) {
      EXPECT_EQ(lexora->GetLanguage(), "en.lng");
    }
    if (button) {
      EXPECT_EQ(button->GetCaption(), lexora ? "Button" : "untranslated");
    }
  }

  // A fresh file outside the language folder, so that it holds only what this save wrote.
  void SaveAndCheck() {
    const std::string saved = saves.File("saved.lng");
    std::filesystem::remove(saved);
    lexora->SaveToIni(saved);
    const bool hasText = ReadWholeFile(saved).find("[TextForm]") != std::string::npos;
    EXPECT_EQ(hasText, button != nullptr);
  }

  TempDir folder, saves;
  std::unique_ptr<Watcher> watcher;  // made afresh with each set of units
  std::vector<TComponent*> units;
  TQLexora* lexora = nullptr;
  TMenuItem* languageItem = nullptr;
  TButton* button = nullptr;
};

TEST_P(ApplicationComponents, AreFreedInEveryOrderWhileTheRestGoesOnWorking) {
  const int before = Application->ComponentCount();
  Build(GetParam());
  std::vector<size_t> order(units.size());
  std::iota(order.begin(), order.end(), 0);
  int orders = 0;
  do {
    SCOPED_TRACE("order " + std::to_string(orders));
    if (orders > 0) Build(GetParam());
    for (size_t index : order) {
      delete units[index];
      EXPECT_EQ(units[index], nullptr) << "the watcher missed a freed unit";
      UseTheRest();
    }
    units.clear();
    EXPECT_EQ(Application->ComponentCount(), before);
    ++orders;
  } while (std::next_permutation(order.begin(), order.end()));
  EXPECT_EQ(orders, GetParam() == Layout::Apart ? 24 : 6);
}

INSTANTIATE_TEST_SUITE_P(EveryLayout, ApplicationComponents,
                         ::testing::Values(Layout::Apart, Layout::MenuThenLexora,
                                           Layout::LexoraThenMenu),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

}  // namespace
