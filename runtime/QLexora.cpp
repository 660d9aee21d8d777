#include "QLexora.h"

#include <utility>

#include "ComponentTexts.h"
#include "LanguageChain.h"
#include "LanguageFile.h"
#include "vcl/FileSystem.h"
#include "vcl/SysUtils.h"

LEXORA_DEFINE_CLASS(TQLexora, TComponent,
                    c.String("Directory", &TQLexora::GetDirectory, &TQLexora::SetDirectory)
                        .String("Language", &TQLexora::GetLanguage, &TQLexora::SetLanguage)
                        .List("Languages", &TQLexora::GetLanguages, &TQLexora::SetLanguages)
                        .Reference<TMenuItem>("MenuItem", &TQLexora::GetMenuItem,
                                              &TQLexora::SetMenuItem));

namespace {

const char kUnknownLanguage[] = "Unknown";
const char kLanguagePattern[] = "*.lng";

// Ends a folder search on every way out of the scan.
class SearchGuard {
 public:
  // Keeps a reference, so `rec` must outlive the guard.
  explicit SearchGuard(TSearchRec& rec) : rec_(rec) {}
  ~SearchGuard() { FindClose(rec_); }
  SearchGuard(const SearchGuard&) = delete;
  SearchGuard& operator=(const SearchGuard&) = delete;

 private:
  TSearchRec& rec_;
};

// The paths of the files of a scanned folder. A relative folder is made absolute once, not
// once per file by each file's TIniFile: it names the same files, and the current folder is
// looked at once per scan.
class ScanPaths {
 public:
  // The result refers to path_, which the next call overwrites, so it has to be used before the
  // next name is asked for.
  const AnsiString& Of(const AnsiString& folder, const AnsiString& name) {
    if (folder != folder_) {
      folder_ = folder;
      absolute_ = lexora::AbsoluteFilePath(folder);
    }
    return path_.assign(absolute_).append(name);
  }

 private:
  AnsiString folder_;
  AnsiString absolute_;
  AnsiString path_;  // its room is reused from file to file
};

}  // namespace

// languageFile_ holds an object from the start, so TranslateForm has one to pass on before a
// language is chosen.
TQLexora::TQLexora(TComponent* owner)
    : TComponent(owner),
      languages_(std::make_unique<TStringList>()),
      languageFile_(std::make_unique<TIniFile>("")) {}

TQLexora::~TQLexora() {
  UnbindGeneratedItems();
  fallbackFiles_.clear();
  languageFile_.reset();
  languages_.reset();
}

// ---------------------------------------------------------------------------------------------
// Properties

AnsiString TQLexora::GetDirectory() const {
  AnsiString directory;
  AssignDirectory(directory);
  return directory;
}

// An empty directory_ stands for the program's folder at run time, but stays empty in the
// designer. Writing into the caller's string lets the scan reuse its room.
void TQLexora::AssignDirectory(AnsiString& path) const {
  if (directory_.empty() && !ComponentState().Contains(csDesigning))
    path = ExtractFilePath(Application->GetExeName());
  else
    path.assign(directory_);
}

void TQLexora::SetDirectory(AnsiString directory) {
  directory_ = std::move(directory);
  // Restored at run time, Loaded scans once the menu item is in place; a scan now would be
  // thrown away unseen.
  if (RestoringAtRunTime()) return;
  if (menuItem_) return scanDirectory();
  pendingScan_ = lexora::AbsoluteFilePath(GetDirectory());
}

bool TQLexora::RestoringAtRunTime() const {
  return ComponentState().Contains(csLoading) && !ComponentState().Contains(csDesigning);
}

AnsiString TQLexora::GetLanguage() const {
  return language_;
}

// Takes a file name such as "de.lng", not a display name. There is no test for an unchanged value,
// so setting the same name again reloads the file.
void TQLexora::SetLanguage(AnsiString language) {
  language_ = std::move(language);
  ReadLng();
}

TStrings* TQLexora::GetLanguages() const {
  FinishScan();
  return languages_.get();
}

void TQLexora::SetLanguages(TStrings* languages) {
  FinishScan();
  if (languages)
    languages_->Assign(languages);
  else
    languages_->Clear();
}

TMenuItem* TQLexora::GetMenuItem() const {
  return menuItem_;
}

void TQLexora::SetMenuItem(TMenuItem* item) {
  if (item == menuItem_) return;
  FinishScan();  // into no menu item, as SetDirectory would have made it
  if (menuItem_) {
    ClearMenuItem();
    RemoveFreeNotification(menuItem_);
  }
  menuItem_ = item;
  if (menuItem_) FreeNotification(menuItem_);
}

// Forgets a menu item or generated entry that is being destroyed, so that neither ClearMenuItem
// nor UnbindGeneratedItems touches a freed object.
void TQLexora::Notification(TComponent* component, TOperation operation) {
  if (operation == TOperation::opRemove) {
    if (component == menuItem_) menuItem_ = nullptr;
    std::erase(generatedItems_, component);
  }
  TComponent::Notification(component, operation);
}

// ---------------------------------------------------------------------------------------------
// Loading, scanning and the language menu

void TQLexora::Loaded() {
  TComponent::Loaded();
  if (ComponentState().Contains(csDesigning)) return;
  AnsiString folder = directory_.empty() ? ExtractFilePath(Application->GetExeName()) : directory_;
  // A Language assigned in the restore has just opened this very chain: it stays open.
  if (std::exchange(chainOpenedInRestore_, AnsiString()) != folder + language_)
    ReplaceLanguageFiles(folder, language_);
  scanDirectory();
}

void TQLexora::scanDirectory() {
  pendingScan_.reset();
  ScanFolder(nullptr);
}

void TQLexora::FinishScan() const {
  if (!pendingScan_) return;
  const AnsiString folder = std::move(*pendingScan_);
  pendingScan_.reset();
  // Touches only the mutable members: a scan is left to be made only without a menu item.
  const_cast<TQLexora*>(this)->ScanFolder(&folder);
}

void TQLexora::ScanFolder(const AnsiString* fixed) {
  languageMap_.clear();
  languages_->Clear();
  if (menuItem_) ClearMenuItem();

  AnsiString folder = fixed ? *fixed : GetDirectory();
  TSearchRec rec;
  if (FindFirst(folder + kLanguagePattern, faAnyFile, rec) != 0) return;
  SearchGuard guard(rec);
  ScanPaths paths;
  do {
    if (!fixed) AssignDirectory(folder);  // the folder is read again for every entry
    TIniFile header(paths.Of(folder, rec.Name));
    AnsiString displayName = header.ReadString(LanguageFile::kHeaderSection,
                                               LanguageFile::kDisplayNameKey, kUnknownLanguage);
    languageMap_[displayName] = rec.Name;
    languages_->Add(displayName);
    if (menuItem_) AddLanguageItem(displayName);
  } while (FindNext(rec) == 0);
}

void TQLexora::ClearMenuItem() {
  menuItem_->Clear();
}

void TQLexora::AddLanguageItem(const AnsiString& displayName) {
  auto* item = new TMenuItem(menuItem_->GetParent());
  item->SetAutoHotkeys(maManual);
  // SelectLanguage looks the file up by this caption, so it must stay equal to the key in
  // languageMap_.
  item->SetCaption(displayName);
  item->SetOnClick(TNotifyEvent(this, &TQLexora::SelectLanguage));
  menuItem_->Add(item);
  generatedItems_.push_back(item);
  FreeNotification(item);
}

void TQLexora::UnbindGeneratedItems() {
  const TNotifyEvent handler(this, &TQLexora::SelectLanguage);
  for (TMenuItem* item : generatedItems_)
    if (item->GetOnClick() == handler) item->SetOnClick(TNotifyEvent());
  generatedItems_.clear();
}

void TQLexora::SelectLanguage(TObject* sender) {
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (!item) return;
  FinishScan();
  auto found = languageMap_.find(item->GetCaption());
  if (found == languageMap_.end()) return;
  language_ = found->second;
  ReadLng();
}

// ---------------------------------------------------------------------------------------------
// Switching, messages and saving

void TQLexora::ReplaceLanguageFiles(const AnsiString& folder, const AnsiString& name) {
  // The new objects exist before the old ones go, so no pointer is ever left dangling.
  lexora::OpenedLanguageChain opened = lexora::OpenLanguageChain(folder, name);
  std::vector<LazyPluralRule> rules;
  for (const auto& file : opened.files) rules.emplace_back(lexora::PluralRuleSourceOfFile(*file));
  const bool rightToLeft = LanguageFile::ReadsRightToLeft(*opened.files.front());
  languageFile_ = std::move(opened.files.front());
  languageRule_ = std::move(rules.front());
  rightToLeft_ = rightToLeft;
  opened.files.erase(opened.files.begin());
  rules.erase(rules.begin());
  fallbackFiles_ = std::move(opened.files);
  fallbackRules_ = std::move(rules);
  ++switches_;
}

void TQLexora::ApplyChain(TCustomForm* form) {
  // One walk: each text is set once, to the nearest file's that gives one. A handler the walk
  // sets off may switch again; that switch applies its own chain to every form, so the rest of
  // this walk, whose files are gone, is left out.
  const unsigned switches = switches_;
  ForEachAppliedText(form, [&](const TTextSlot& slot) {
    for (size_t i = 0; i < ChainLength() && switches == switches_; ++i)
      if (ApplyText(slot, *ChainFile(i))) return;
  });
  // The direction is the open language file's own, whatever its fallbacks say.
  form->SetBiDiMode(rightToLeft_ ? TBiDiMode::bdRightToLeft : TBiDiMode::bdLeftToRight);
}

void TQLexora::ReadLng() {
  const AnsiString folder = GetDirectory();
  ReplaceLanguageFiles(folder, language_);
  if (RestoringAtRunTime()) chainOpenedInRestore_ = folder + language_;
  for (int i = 0; i < Application->ComponentCount(); ++i)
    if (auto* form = dynamic_cast<TForm*>(Application->Components(i))) ApplyChain(form);
  switchListeners_.Notify(*this);  // last: a listener may destroy the component
}

void TQLexora::TranslateForm(TCustomForm* form) {
  if (form) ApplyChain(form);
}

AnsiString TQLexora::Message(AnsiString id) {
  return Message(std::string_view(id));
}

AnsiString TQLexora::MessageAlongTheChain(std::string_view id) const {
  const std::string_view section = LanguageFile::kMessagesSection;
  for (size_t i = 0; i < ChainLength(); ++i)
    if (AnsiString text = ChainFile(i)->ReadString(section, id, ""); !text.empty()) return text;
  return languageFile_->ReadString(section, id, id);
}

AnsiString TQLexora::Message(std::string_view id, long long n) {
  // The magnitude, also of the most negative count.
  const std::uint64_t count =
      n < 0 ? std::uint64_t(0) - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  std::optional<AnsiString> own = MessageFormIn(*languageFile_, ChainRule(0), id, count);
  if (own && (!own->empty() || fallbackFiles_.empty())) return std::move(*own);
  for (size_t i = 1; i < ChainLength(); ++i) {
    std::optional<AnsiString> text = MessageFormIn(*ChainFile(i), ChainRule(i), id, count);
    if (text && !text->empty()) return std::move(*text);
  }
  return own ? std::move(*own) : AnsiString(id);
}

std::optional<AnsiString> TQLexora::MessageFormIn(const TIniFile& file,
                                                  const lexora::TPluralRule& rule,
                                                  std::string_view id, std::uint64_t count) {
  const std::string_view section = LanguageFile::kMessagesSection;
  // One lookup per key: a second one of the same key would read the section whole.
  std::optional<AnsiString> form =
      file.ReadValue(section, LanguageFile::PluralFormKey(id, rule.FormFor(count)));
  if (form) return form;
  return file.ReadValue(section, id);
}

void TQLexora::SaveToIni(AnsiString fileName) {
  TIniFile file(fileName);
  // Comes before the texts are written, so a file whose header cannot be read raises an error
  // while its contents are still untouched.
  LanguageFile::SettleDisplayName(file, fileName);
  for (int i = 0; i < Application->ComponentCount(); ++i)
    WriteToIniComp(Application->Components(i), &file);
  file.UpdateFile();
}

// ---------------------------------------------------------------------------------------------
// Switch listeners

TListenerId TQLexora::AddSwitchListener(TLanguageSwitchListener listener) {
  return switchListeners_.Add(std::move(listener));
}

void TQLexora::RemoveSwitchListener(TListenerId id) {
  switchListeners_.Remove(id);
}
