// Unit QLexora: run-time translation of an application's forms from language files.
//
// A language file (".lng", INI text) holds a display name (key "Language" of section
// "Language"), message texts (section "Messages") and, per root component, the captions,
// texts, hints, display labels and list contents of the components it owns, keyed like
// "Button1.Caption" in the section named after the root. See docs/language-file-format.md.
#pragma once

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "LanguageFile.h"
#include "PluralRules.h"
#include "SwitchListeners.h"
#include "vcl/Classes.h"
#include "vcl/Forms.h"
#include "vcl/IniFiles.h"
#include "vcl/Menus.h"

// Writes the texts of `root` and of every component it owns into `file`, in the section named
// like the root: the root's caption when not empty; for every named owned component its
// Caption, Text, Hint and DisplayLabel (empty ones too), then the comma text of a combo box's
// or list box's Items or a memo's Lines. An owned frame is a root of its own with its own
// section; unnamed components (and everything inside an unnamed frame) are skipped. The caller
// owns both objects; the header section is not touched. Errors of the platform pass through.
void WriteToIniComp(TComponent* root, TIniFile* file);

// Applies the texts of `file` to `root` and the components it owns, looking each key up in the
// section named like the root: the root's Caption and Hint, then for every owned component its
// Caption, Text, Hint, DisplayLabel and list. An owned frame is first applied from its own
// section and then looked up like any other component. Empty and missing values change
// nothing; unnamed components are looked up under keys that begin with the dot. The caller
// owns both objects. Errors of the platform pass through.
void ReadFromIniComp(TComponent* root, TIniFile* file);

// The non-visual component an application places on one of its forms to make all of its forms
// switchable between the languages of a folder of language files.
//
// Published, in this order (the order a stored form assigns them): Directory, Language,
// Languages, MenuItem.
class TQLexora : public TComponent {
  LEXORA_CLASS(TQLexora)
 public:
  // Constructs an idle component: empty folder and language, no languages, no menu item, and an
  // open language file bound to the empty name, from which every read yields its default.
  // Touches no file.
  explicit TQLexora(TComponent* owner);
  // Frees the open language file and the language list; generated menu items still alive lose
  // their click handler, so clicking them later does nothing.
  ~TQLexora() override;

  // The language folder: the stored value, or at run time (not designing) when it is empty the
  // folder of the running executable with its trailing "/". No separator is ever added: the
  // folder and a file name are joined as they stand.
  AnsiString GetDirectory() const;
  // Stores the folder unchanged and rescans it (scanDirectory). The open language file stays
  // bound to the old folder until the next switch. Without a menu item nothing shows the scan
  // before its results are asked for, so it is made then: by the first GetLanguages,
  // SetLanguages, SetMenuItem or SelectLanguage, of the folder named now (a relative one is
  // taken from the current folder of now), so that a process asking only for messages lists
  // no folder. While restored from a stored form at run time it only stores the folder, for
  // Loaded to scan.
  void SetDirectory(AnsiString directory);

  // The current language file's name, relative to the language folder.
  AnsiString GetLanguage() const;
  // Stores the value and switches to it (ReadLng), also when it is the current value.
  void SetLanguage(AnsiString language);

  // The display names found by the last scan, one per language file, in search order. This is
  // the component's own list, not a copy.
  TStrings* GetLanguages() const;
  // Copies the given list into the component's own list; the language map and the menu keep
  // the scanned languages, and the next scan overwrites the list.
  void SetLanguages(TStrings* languages);

  // The menu item under which one item per language is generated; not owned, but watched: when
  // it is destroyed the property becomes null.
  TMenuItem* GetMenuItem() const;
  // Replacing the item destroys every sub-item of the old one; the new one gets language items
  // with the next scan.
  void SetMenuItem(TMenuItem* item);

  // After restoration from a stored form at run time: reopens the folder plus Language as the
  // open language file, with the files of its fallback chain as ReadLng opens them (unless the
  // restore's own assignment of Language opened that very file), and scans the folder, now
  // with the menu item in place. Applies nothing. Does nothing while designing.
  void Loaded() override;

  // Rebuilds the language map, Languages and the generated items under MenuItem from the files
  // matching "*.lng" in the language folder, reading each file's display name ("Unknown" when
  // absent). Leaves the language and the open language file alone. A scan SetDirectory left to
  // be made is then no longer made.
  void scanDirectory();
  // Click handler of the generated items: a menu item whose caption is a display name of the
  // last scan switches to that language file; anything else does nothing.
  void SelectLanguage(TObject* sender);

  // Reopens the language folder plus Language as the open language file, and beside it the
  // files of its fallback chain ("Fallback=" in its header, LanguageChain.h), and applies them
  // to every form the application object owns, in one walk of each form: every text is set
  // once, to the open file's text or, where it has none (a missing key or an empty value), to
  // the nearest fallback's; a text no file of the chain gives stays as it is. A chain that
  // loops or names a missing file is applied as far as it goes. When a handler the walk sets
  // off switches again, that switch applies its own chain and the rest of the walk is left
  // out. Then it tells the switch listeners. When applying raises, the exception passes and no
  // listener is told.
  // Each form is then shown in the open language file's direction (IsRightToLeft).
  void ReadLng();
  // Applies the open language file and its fallbacks, as they are (not reopened), to one form,
  // in the order ReadLng applies them, and shows the form in the open file's direction.
  void TranslateForm(TCustomForm* form);
  // Whether the open language file's forms are shown right to left (its header's RightToLeft,
  // else its Locale: LanguageFile::ReadsRightToLeft), read when the file is opened. A fallback's
  // direction plays no part.
  bool IsRightToLeft() const { return rightToLeft_; }
  // The text of message `id`: the first non-empty value along the chain, the open language
  // file first; when no file of the chain gives one, what the open language file holds (an
  // empty value) or else `id` itself.
  AnsiString Message(AnsiString id);
  // The same for an id that is no AnsiString, such as a string literal: no text is built but the
  // one returned.
  AnsiString Message(std::string_view id) {
    if (fallbackFiles_.empty())
      return languageFile_->ReadString(std::string_view(LanguageFile::kMessagesSection), id, id);
    return MessageAlongTheChain(id);
  }
  AnsiString Message(const char* id) { return Message(std::string_view(id)); }
  // The form of plural message `id` that the open language file uses for the count `n`: key
  // "id[k]" of its Messages section, where k is the form its plural rule gives for n (the
  // rule of its Plural-Forms header, else of its Locale, else "n != 1"; taken when the file is
  // opened). A file without that key but with a plain key "id" (a message not made plural
  // yet) gives that for every count. Else `id` itself. A negative count takes the form of its
  // magnitude. Never raises for a bad header. Along a fallback chain, as for Message(id): the
  // first file, the open one first, that gives a non-empty form or plain text for n, each file
  // under its own plural rule; when none does, what the open file holds (an empty value) or
  // else `id`. A file without a fallback: an empty value is a value, as for Message(id).
  AnsiString Message(AnsiString id, long long n) { return Message(std::string_view(id), n); }
  AnsiString Message(std::string_view id, long long n);
  AnsiString Message(const char* id, long long n) { return Message(std::string_view(id), n); }
  // Writes a language file named `fileName` (used unchanged) from every component the
  // application object owns, after settling its display name (kept when present, else the
  // file's own name). A failed write raises EInOutError naming the file; the old file stays.
  void SaveToIni(AnsiString fileName);

  // Switch listeners: code that sets texts itself hears of every switch, to set them again.
  // A listener is called once after each ReadLng has applied every form (so after SetLanguage,
  // a click on a generated item, and any other ReadLng), in the order added; never after
  // Loaded, scanDirectory or TranslateForm. Inside a listener the component may be used freely:
  // a listener may remove itself or others (they are not called from then on), add one (called
  // from the next switch on), switch again (every listener hears of that switch first, then the
  // rest of this one's are called), or destroy the component (no later listener is called). What
  // a listener throws passes to the caller of the switch, which is done by then: the listeners
  // after it are not called for this switch, and every listener stays added.
  // Returns the id that removes the listener; the component keeps it, and what it captures,
  // until then or until the component is destroyed.
  TListenerId AddSwitchListener(TLanguageSwitchListener listener);
  // An id that is not (or no longer) added changes nothing.
  void RemoveSwitchListener(TListenerId id);

 protected:
  void Notification(TComponent* component, TOperation operation) override;

 private:
  // Puts the language folder, as GetDirectory tells it, into `path`, reusing its room.
  void AssignDirectory(AnsiString& path) const;
  // Opens `name` in `folder` as the open language file and the rest of its chain as the
  // fallback files.
  void ReplaceLanguageFiles(const AnsiString& folder, const AnsiString& name);
  // The files of the chain in look-up order: 0 is the open language file, then the fallbacks,
  // nearest first. Applying walks it backwards.
  size_t ChainLength() const { return 1 + fallbackFiles_.size(); }
  TIniFile* ChainFile(size_t i) const {
    return i == 0 ? languageFile_.get() : fallbackFiles_[i - 1].get();
  }
  const lexora::TPluralRule& ChainRule(size_t i) const {
    return (i == 0 ? languageRule_ : fallbackRules_[i - 1]).Get();
  }
  void ApplyChain(TCustomForm* form);
  bool RestoringAtRunTime() const;
  AnsiString MessageAlongTheChain(std::string_view id) const;
  // The scan of `fixed`, or without it of the folder as GetDirectory tells it for each entry.
  void ScanFolder(const AnsiString* fixed);
  // Makes the scan SetDirectory left to be made, if any.
  void FinishScan() const;
  void ClearMenuItem();
  void AddLanguageItem(const AnsiString& displayName);
  void UnbindGeneratedItems();
  // The form of plural message `id` for `count` in one file under its rule, or nothing when the
  // file has neither that form nor a plain `id`.
  static std::optional<AnsiString> MessageFormIn(const TIniFile& file,
                                                 const lexora::TPluralRule& rule,
                                                 std::string_view id, std::uint64_t count);

  // A file's plural rule, made from what its header said when it was opened, the first time a
  // plural message asks for it: a switch that shows no count pays nothing for it.
  class LazyPluralRule {
   public:
    LazyPluralRule() = default;
    explicit LazyPluralRule(lexora::TPluralRuleSource source) : source_(std::move(source)) {}
    const lexora::TPluralRule& Get() const {
      if (!rule_) rule_ = lexora::PluralRuleOf(source_);
      return *rule_;
    }

   private:
    lexora::TPluralRuleSource source_;
    mutable std::optional<lexora::TPluralRule> rule_;
  };

  AnsiString directory_;
  AnsiString language_;
  // display name -> file name; filled by a scan, which a const GetLanguages may finish
  mutable std::unordered_map<AnsiString, AnsiString> languageMap_;
  // The folder, made absolute, of the scan SetDirectory left to be made (never with a menu item).
  mutable std::optional<AnsiString> pendingScan_;
  std::unique_ptr<TStringList> languages_;
  TMenuItem* menuItem_ = nullptr;
  std::unique_ptr<TIniFile> languageFile_;
  bool rightToLeft_ = false;                              // the open language file's direction
  std::vector<std::unique_ptr<TIniFile>> fallbackFiles_;  // of languageFile_, nearest first
  LazyPluralRule languageRule_;                           // the open language file's
  std::vector<LazyPluralRule> fallbackRules_;             // those of fallbackFiles_, likewise
  unsigned switches_ = 0;  // counts the openings of language files, for a walk to see a new one
  AnsiString chainOpenedInRestore_;         // the path ReadLng opened while restored, for Loaded
  std::vector<TMenuItem*> generatedItems_;  // watched, so the list never holds a freed item
  lexora::SwitchListeners switchListeners_;
};
