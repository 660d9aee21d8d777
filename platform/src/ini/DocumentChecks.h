// What IniDocument::CheckInvariants raises: the number of the invariant of the design notes in
// ini/Document.h that the document's state breaks, and what was found. For tests and fuzzers:
// the checks are built into LexoraIniChecks, never into the product.
#pragma once

#include <stdexcept>
#include <string>

namespace lexora::ini {

class InvariantBroken : public std::logic_error {
 public:
  InvariantBroken(int invariant, const std::string& what)
      : std::logic_error("invariant (" + std::to_string(invariant) + "): " + what),
        invariant_(invariant) {}
  int Invariant() const { return invariant_; }

 private:
  int invariant_;
};

}  // namespace lexora::ini
