#include "Update.h"

#include <algorithm>
#include <map>
#include <set>

#include "CarriedTexts.h"
#include "FileRewrite.h"
#include "KeyRemoval.h"
#include "LanguageFile.h"
#include "TranslationState.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"
#include "vcl/IniLines.h"
#include "vcl/SysUtils.h"

namespace translate {

namespace {

class Planner {
 public:
  // `translation`: the file planned for, for the lines its state section has.
  Planner(UpdatePlan& plan, const UpdateOptions& options, const TIniFile& translation)
      : plan_(plan), options_(options), translation_(translation) {}

  void Key(const KeyState& key, const Carry& carry) {
    if (key.state == TextState::Obsolete) return Obsolete(key);
    if (!key.present && !key.inherited.empty()) {
      // The fallback gives it: a key here would hide the fallback's later changes.
      Note(key, KeyAction::Inherited, plan_.summary.inherited);
      return;
    }
    if (carry.from) {
      plan_.writes.Add(key.section, key.key, carry.from->value);
      Note(key, KeyAction::Carried, plan_.summary.carried,
           StateKey(carry.from->section, carry.from->key));
    } else if (!key.present) {
      plan_.writes.Add(key.section, key.key, "");
      Note(key, KeyAction::Added, plan_.summary.added);
    }
    if (carry.Tied()) Note(key, KeyAction::NotCarried, plan_.summary.notCarried, TieText(carry));
    StateEntry entry = key.entry;
    if (entry.obsolete) {
      entry.obsolete = false;
      Note(key, KeyAction::Back, plan_.summary.restored);
    }
    if (carry.from) {
      entry = CarriedEntry(*carry.from);
    } else if (key.state == TextState::Outdated) {
      Note(key, KeyAction::Outdated, plan_.summary.outdated);
    } else if (!key.value.empty()) {
      const StateEntry recorded = RecordedEntry(entry, key.baseText, key.value);
      if (recorded != entry) Note(key, KeyAction::Recorded, plan_.summary.recorded);
      entry = recorded;
    }
    SetEntry(key, entry);
  }

 private:
  void Note(const KeyState& key, KeyAction action, size_t& count, AnsiString detail = "") {
    if (ReportedPerKey(action))
      plan_.changes.push_back({key.section, key.key, action, std::move(detail)});
    ++count;
  }

  static AnsiString TieText(const Carry& carry) {
    auto keys = [](size_t n, const char* kind) {
      return std::to_string(n) + " " + kind + (n == 1 ? " key" : " keys");
    };
    AnsiString text = carry.obsoleteKeys > 1 ? keys(carry.obsoleteKeys, "obsolete") : "";
    if (carry.newKeys > 1) text += (text.empty() ? "" : " and ") + keys(carry.newKeys, "new");
    return text + " have its base text";
  }

  // A dropped key takes its state line along, one that records nothing (malformed) too.
  void Obsolete(const KeyState& key) {
    if (options_.dropObsolete) {
      plan_.removals.emplace_back(key.section, key.key);
      if (translation_.ValueExists(kStateSection, StateKey(key.section, key.key)))
        plan_.removals.emplace_back(kStateSection, StateKey(key.section, key.key));
      Note(key, KeyAction::Dropped, plan_.summary.dropped);
      return;
    }
    Note(key, KeyAction::Obsolete, plan_.summary.obsolete);
    StateEntry entry = key.entry;
    entry.obsolete = true;
    SetEntry(key, entry);
  }

  void SetEntry(const KeyState& key, const StateEntry& entry) {
    if (entry == key.entry) return;
    ((stateKey_ = key.section) += '/') += key.key;
    if (entry == StateEntry()) {
      plan_.removals.emplace_back(kStateSection, stateKey_);
    } else {
      FormatStateEntry(entry, stateValue_);
      plan_.stateWrites.Add(kStateSection, stateKey_, stateValue_);
    }
  }

  // The last state line planned, their room used again.
  AnsiString stateKey_, stateValue_;

  UpdatePlan& plan_;
  const UpdateOptions& options_;
  const TIniFile& translation_;
};

// Plans the removal of the state lines about keys that neither file has.
void ForgetVanishedKeys(const TIniFile& translation, const TranslationModel& model,
                        UpdatePlan& plan) {
  std::vector<AnsiString> stateKeys;
  translation.ReadSection(kStateSection, stateKeys);
  for (const AnsiString& stateKey : stateKeys) {
    const size_t slash = stateKey.find('/');
    if (slash != AnsiString::npos && model.Find(std::string_view(stateKey).substr(0, slash),
                                                std::string_view(stateKey).substr(slash + 1)))
      continue;
    plan.removals.emplace_back(kStateSection, stateKey);
    ++plan.summary.forgotten;
  }
}

// The state section's writes go last: a section the file lacks is added at its end, so one
// added before the state section (which a drop may have emptied and removed) comes before it.
void WriteAll(TIniFile& file, UpdatePlan& plan) {
  auto write = [&](const UpdatePlan::Write& w) { file.WriteString(w.section, w.key, w.value); };
  plan.writes.Drain(write);
  plan.stateWrites.Drain(write);
  file.UpdateFile();
}

// The writes of added keys into sections the file lacks, as the lines of those sections, when
// the file has a state section, which they go before; the other writes stay in `writes`. A new
// section added at the end of the file would follow the state section.
std::string NewSectionsBeforeState(std::string_view text, std::vector<UpdatePlan::Write>& writes) {
  std::set<std::string> present;  // folded
  for (size_t at = 0; at < text.size();) {
    const size_t lineFeed = text.find('\n', at);
    const size_t end = lineFeed == std::string_view::npos ? text.size() : lineFeed;
    const TIniLine line = ReadIniLine(text.substr(at, end - at));
    if (line.Kind == TIniLine::TKind::Section) present.insert(LanguageFile::NameKey(line.Name));
    at = end + 1;
  }
  if (!present.count(LanguageFile::NameKey(kStateSection))) return "";
  std::vector<AnsiString> order;  // new sections, in the order of their first write
  std::map<std::string, std::string> lines;
  std::vector<UpdatePlan::Write> kept;
  for (UpdatePlan::Write& write : writes) {
    if (present.count(LanguageFile::NameKey(write.section))) {
      kept.push_back(std::move(write));
      continue;
    }
    std::string& text = lines[LanguageFile::NameKey(write.section)];
    if (text.empty()) {
      order.emplace_back(write.section);
      ((text = "[") += write.section) += "]\n";
    }
    (((text += write.key) += "=") += EncodeIniValue(write.value)) += "\n";
  }
  writes = std::move(kept);
  std::string inserted;
  for (const AnsiString& section : order) inserted += lines[LanguageFile::NameKey(section)];
  return inserted;
}

// The removals and the new sections' lines are made to a copy beside the file, the other writes
// to the copy through the platform's INI file, and the result then replaces the file at once.
void ApplyToACopy(const UpdatePlan& plan, std::string text, const std::string& newSections,
                  const std::vector<UpdatePlan::Write>& writes) {
  if (!newSections.empty()) text = WithLinesBefore(text, kStateSection, newSections);
  RewriteFile(
      plan.translationPath, [&](std::string_view) { return text; },
      [&](TIniFile& copy) {
        for (const UpdatePlan::Write& write : writes)
          copy.WriteString(write.section, write.key, write.value);
        copy.UpdateFile();
      });
}

}  // namespace

void WriteList::Add(std::string_view section, std::string_view key, std::string_view value) {
  // Most writes go to the section of the one before.
  if (runs_.empty() || runs_.back().section != section)
    runs_.push_back({writes_.size(), sections_.emplace_back(section)});
  writes_.push_back(
      {Keep(key, value), static_cast<uint32_t>(key.size()), static_cast<uint32_t>(value.size())});
}

const char* WriteList::Keep(std::string_view key, std::string_view value) {
  constexpr size_t kBlock = size_t{1} << 20;
  const size_t size = key.size() + value.size();
  if (size > room_) {
    room_ = std::max(kBlock, size);
    blocks_.push_back({std::make_unique_for_overwrite<char[]>(room_), room_});
    next_ = blocks_.back().bytes.get();
  }
  char* kept = next_;
  std::copy(value.begin(), value.end(), std::copy(key.begin(), key.end(), kept));
  next_ += size;
  room_ -= size;
  return kept;
}

WriteList::Write WriteList::Iterator::operator*() const {
  const Kept& kept = list_->writes_[index_];
  return {list_->runs_[run_].section, std::string_view(kept.text, kept.keyLength),
          std::string_view(kept.text + kept.keyLength, kept.valueLength)};
}

WriteList::Iterator& WriteList::Iterator::operator++() {
  ++index_;
  if (run_ + 1 < list_->runs_.size() && list_->runs_[run_ + 1].first == index_) ++run_;
  return *this;
}

const char* ActionWord(KeyAction action) {
  switch (action) {
    case KeyAction::Added:
      return "added";
    case KeyAction::Outdated:
      return "outdated";
    case KeyAction::Obsolete:
      return "obsolete";
    case KeyAction::Dropped:
      return "dropped";
    case KeyAction::Back:
      return "back";
    case KeyAction::Recorded:
      return "recorded";
    case KeyAction::Forgotten:
      return "forgotten";
    case KeyAction::Inherited:
      return "inherited";
    case KeyAction::Carried:
      return "carried";
    case KeyAction::NotCarried:
      return "not carried";
  }
  return "?";
}

AnsiString ChangeText(const UpdatePlan::Change& change) {
  AnsiString text = ActionWord(change.action);
  if (change.action == KeyAction::Carried) text += " from " + change.detail;
  if (change.action == KeyAction::NotCarried) text += ": " + change.detail;
  return text;
}

bool ReportedPerKey(KeyAction action) {
  return action != KeyAction::Recorded && action != KeyAction::Forgotten &&
         action != KeyAction::Inherited;
}

namespace {

// The plan made from the whole model, with the carries of obsolete keys (CarriedTexts.h).
void PlanWithCarries(const TIniFile& translation, const AnsiString& basePath,
                     const UpdateOptions& options, UpdatePlan& plan) {
  Planner planner(plan, options, translation);
  const TranslationModel model = ReadTranslationModel(translation.FileName(), basePath);
  const std::vector<Carry> carries = PlanCarries(model);
  for (size_t i = 0; i < model.keys.size(); ++i) planner.Key(model.keys[i], carries[i]);
  ForgetVanishedKeys(translation, model, plan);
}

// The state keys of a file, each marked once a key of the model has it.
class StateKeys {
 public:
  explicit StateKeys(const TIniFile& translation) {
    std::vector<AnsiString> keys;
    translation.ReadSection(kStateSection, keys);
    for (AnsiString& key : keys) keys_.push_back({"", std::move(key), false});
    index_.Reserve(keys_, keys_.size());
    for (size_t i = 0; i < keys_.size(); ++i) index_.Add(keys_, i);
  }

  // Marks the state key of `key` in `section`. A state key names its section up to its first
  // "/": a section with a "/" in its name has none.
  void Mark(std::string_view section, std::string_view key) {
    if (keys_.empty() || section.find('/') != std::string_view::npos) return;
    stateKey_ = StateKey(section, key);
    if (const Named* found = index_.Find(keys_, "", stateKey_))
      keys_[static_cast<size_t>(found - keys_.data())].marked = true;
  }

  // Plans the removal of the state lines whose keys no key of the model has.
  void ForgetUnmarked(UpdatePlan& plan) const {
    for (const Named& key : keys_) {
      if (key.marked) continue;
      plan.removals.emplace_back(kStateSection, key.key);
      ++plan.summary.forgotten;
    }
  }

 private:
  struct Named {
    std::string_view section;
    AnsiString key;
    bool marked;
  };
  std::vector<Named> keys_;
  EntryIndex<Named> index_;
  AnsiString stateKey_;
};

}  // namespace

// Each key is planned as it is read. Only an obsolete key can be carried to a new one: when one
// could, the plan is made again from the whole model.
UpdatePlan PlanUpdate(const AnsiString& basePath, const AnsiString& translationPath,
                      const UpdateOptions& options) {
  UpdatePlan plan;
  plan.translationPath = translationPath;
  RaiseUnlessReadable(translationPath);
  RaiseUnlessReadable(basePath);
  plan.isBase = lexora::IdentityOf(translationPath) == lexora::IdentityOf(basePath);
  if (plan.isBase) return plan;
  // Every read below shares the document of this object: the file is read once.
  const TIniFile translation(translationPath);
  bool carries = false;
  {
    StateKeys stateKeys(translation);
    Planner planner(plan, options, translation);
    auto planKey = [&](const KeyState& key) {
      carries = carries || CanBeCarried(key);
      if (carries) return;
      planner.Key(key, Carry());
      stateKeys.Mark(key.section, key.key);
    };
    TranslationWalk(translationPath, basePath)
        .Walk(
            [&](const TranslationModel::Text&, std::span<const KeyState> keys) {
              for (const KeyState& key : keys) planKey(key);
            },
            planKey);
    if (!carries) stateKeys.ForgetUnmarked(plan);
  }
  if (carries) {
    UpdatePlan whole;
    whole.translationPath = translationPath;
    PlanWithCarries(translation, basePath, options, whole);
    return whole;
  }
  return plan;
}

void ApplyUpdate(UpdatePlan& plan) {
  if (!plan.ChangesTheFile()) return;
  {
    TIniFile file(plan.translationPath);
    std::string_view checked;
    const bool newSectionBeforeState =
        file.SectionExists(kStateSection) &&
        std::any_of(plan.writes.begin(), plan.writes.end(), [&](const UpdatePlan::Write& write) {
          // The writes to one section share its text: each section is looked at once.
          if (write.section.data() == checked.data()) return false;
          checked = write.section;
          return !file.SectionExists(AnsiString(write.section));
        });
    if (plan.removals.empty() && !newSectionBeforeState) return WriteAll(file, plan);
  }
  std::vector<UpdatePlan::Write> writes(plan.writes.begin(), plan.writes.end());
  std::string text = WithoutKeys(ReadableFileContents(plan.translationPath), plan.removals, true);
  const std::string newSections = NewSectionsBeforeState(text, writes);
  writes.insert(writes.end(), plan.stateWrites.begin(), plan.stateWrites.end());
  ApplyToACopy(plan, std::move(text), newSections, writes);
}

}  // namespace translate
