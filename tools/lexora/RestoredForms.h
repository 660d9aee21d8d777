// Stored forms restored into the application object for one command, and the TQLexora that
// switches their language the way a running application does.
#pragma once

#include <vector>

#include "QLexora.h"

namespace cli {

class RestoredForms {
 public:
  // Restores every file in order; errors of the reader pass through, with what was restored
  // so far destroyed again.
  explicit RestoredForms(const std::vector<AnsiString>& files);
  ~RestoredForms();
  RestoredForms(const RestoredForms&) = delete;
  RestoredForms& operator=(const RestoredForms&) = delete;

  const std::vector<TComponent*>& Roots() const { return roots_; }

  // The TQLexora of the first form that holds one, as stored, or a new one on the application.
  TQLexora* Lexora();

  // Switches every restored form to the language file `path` through Lexora(): its folder
  // becomes Directory ("./" for a bare name) and its name Language. Raises EInOutError
  // "<path>: <reason>" when the file cannot be read.
  void SwitchTo(const AnsiString& path);

 private:
  std::vector<TComponent*> roots_;
  TQLexora* created_ = nullptr;
};

}  // namespace cli
