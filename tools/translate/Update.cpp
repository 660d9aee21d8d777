#include "Update.h"

#include <unistd.h>

#include "KeyRemoval.h"
#include "TranslationState.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

namespace translate {

namespace {

class Planner {
 public:
  Planner(UpdatePlan& plan, const UpdateOptions& options) : plan_(plan), options_(options) {}

  void Key(const KeyState& key) {
    if (key.state == TextState::Obsolete) return Obsolete(key);
    if (!key.present && !key.inherited.empty()) {
      ++plan_.summary.inherited;  // the fallback gives it: a key here would hide later changes
      return;
    }
    if (!key.present) {
      plan_.writes.push_back({key.section, key.key, ""});
      ++plan_.summary.added;
    }
    StateEntry entry = key.entry;
    if (entry.obsolete) {
      entry.obsolete = false;
      ++plan_.summary.restored;
    }
    if (key.state == TextState::Outdated) {
      ++plan_.summary.outdated;
    } else if (!key.value.empty()) {
      const StateEntry recorded = RecordedEntry(entry, key.baseText, key.value);
      if (recorded != entry) ++plan_.summary.recorded;
      entry = recorded;
    }
    SetEntry(key, entry);
  }

 private:
  void Obsolete(const KeyState& key) {
    if (options_.dropObsolete) {
      plan_.removals.emplace_back(key.section, key.key);
      if (key.entry != StateEntry())
        plan_.removals.emplace_back(kStateSection, StateKey(key.section, key.key));
      ++plan_.summary.dropped;
      return;
    }
    ++plan_.summary.obsolete;
    StateEntry entry = key.entry;
    entry.obsolete = true;
    SetEntry(key, entry);
  }

  void SetEntry(const KeyState& key, const StateEntry& entry) {
    if (entry == key.entry) return;
    const AnsiString stateKey = StateKey(key.section, key.key);
    if (entry == StateEntry())
      plan_.removals.emplace_back(kStateSection, stateKey);
    else
      plan_.writes.push_back({kStateSection, stateKey, FormatStateEntry(entry)});
  }

  UpdatePlan& plan_;
  const UpdateOptions& options_;
};

// Plans the removal of the state lines about keys that neither file has.
void ForgetVanishedKeys(const AnsiString& translationPath, const TranslationModel& model,
                        UpdatePlan& plan) {
  std::vector<AnsiString> stateKeys;
  TIniFile(translationPath).ReadSection(kStateSection, stateKeys);
  for (const AnsiString& stateKey : stateKeys) {
    const size_t slash = stateKey.find('/');
    if (slash != AnsiString::npos && model.Find(std::string_view(stateKey).substr(0, slash),
                                                std::string_view(stateKey).substr(slash + 1)))
      continue;
    plan.removals.emplace_back(kStateSection, stateKey);
    ++plan.summary.forgotten;
  }
}

void WriteAll(TIniFile& file, const UpdatePlan& plan) {
  for (const UpdatePlan::Write& write : plan.writes)
    file.WriteString(write.section, write.key, write.value);
  file.UpdateFile();
}

void ReplaceWith(const AnsiString& path, const AnsiString& bytes) {
  lexora::ReplaceFile(path, [&](lexora::FileSink& out) { out.Append(bytes); });
}

// The removals are made to a copy beside the file, the writes to the copy through the platform's
// INI file, and the result then replaces the file at once.
void ApplyWithRemovals(const UpdatePlan& plan) {
  const AnsiString& path = plan.translationPath;
  const AnsiString target = lexora::FollowSymlinks(path).path;
  const AnsiString scratch = ExtractFilePath(target) + "." + ExtractFileName(target) + ".update-" +
                             std::to_string(getpid());
  try {
    ReplaceWith(scratch, WithoutKeys(ReadableFileContents(path), plan.removals));
    {
      TIniFile copy(scratch);
      WriteAll(copy, plan);
    }
    ReplaceWith(path, ReadableFileContents(scratch));
  } catch (...) {
    lexora::CurrentFileOps().Unlink(scratch.c_str());
    throw;
  }
  lexora::CurrentFileOps().Unlink(scratch.c_str());
}

}  // namespace

UpdatePlan PlanUpdate(const AnsiString& basePath, const AnsiString& translationPath,
                      const UpdateOptions& options) {
  UpdatePlan plan;
  plan.translationPath = translationPath;
  ReadableFileContents(translationPath);
  ReadableFileContents(basePath);
  plan.isBase = lexora::IdentityOf(translationPath) == lexora::IdentityOf(basePath);
  if (plan.isBase) return plan;
  Planner planner(plan, options);
  const TranslationModel model = ReadTranslationModel(translationPath, basePath);
  for (const KeyState& key : model.keys) planner.Key(key);
  ForgetVanishedKeys(translationPath, model, plan);
  return plan;
}

void ApplyUpdate(const UpdatePlan& plan) {
  if (!plan.ChangesTheFile()) return;
  if (!plan.removals.empty()) return ApplyWithRemovals(plan);
  TIniFile file(plan.translationPath);
  WriteAll(file, plan);
}

}  // namespace translate
