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
  for (const KeyState& key : ReadTranslationModel(translationPath, basePath).keys) planner.Key(key);
  return plan;
}

void ApplyUpdate(const UpdatePlan& plan) {
  if (!plan.ChangesTheFile()) return;
  if (!plan.removals.empty()) return ApplyWithRemovals(plan);
  TIniFile file(plan.translationPath);
  WriteAll(file, plan);
}

}  // namespace translate
