/*
 * Restores stored forms in argument order, keeps their roots until destruction and deletes them in
 * reverse. Language changes go through one TQLexora, which is searched for among the roots' direct
 * components and created only when none holds one.
 */
#include "RestoredForms.h"

#include "Cli.h"
#include "vcl/FileSystem.h"
#include "vcl/StoredForms.h"
#include "vcl/SysUtils.h"

namespace cli {

RestoredForms::RestoredForms(const std::vector<AnsiString>& files) {
  try {
    Progress progress("restoring forms", files.size());
    for (const AnsiString& file : files) {
      roots_.push_back(ReadComponentFromFile(file, Application));
      progress.Step();
    }
  } catch (...) {
    // The destructor does not run when the constructor throws, so the forms already restored are
    // deleted here, last one first.
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) delete *it;
    throw;
  }
}

RestoredForms::~RestoredForms() {
  for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) delete *it;
  delete created_;
}

TQLexora* RestoredForms::Lexora() {
  for (TComponent* root : roots_)
    for (int i = 0; i < root->ComponentCount(); ++i)
      if (auto* found = dynamic_cast<TQLexora*>(root->Components(i))) return found;
  if (!created_) created_ = new TQLexora(Application);
  return created_;
}

void RestoredForms::SwitchTo(const AnsiString& path) {
  RequireReadableFile(path);  // a language that cannot be read is an input error
  AnsiString folder = ExtractFilePath(path);
  TQLexora* lexora = Lexora();
  lexora->SetDirectory(folder.empty() ? AnsiString("./") : folder);
  lexora->SetLanguage(ExtractFileName(path));
}

}  // namespace cli
