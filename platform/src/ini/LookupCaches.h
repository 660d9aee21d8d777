// The look-up caches of a document: the section the last lookup found, the flat table of the
// section that lookups in no order keep coming to, the run of lookups in file order with the
// keys it passed, and where the value of the key line found last lies. Each saves work and none
// holds an answer: dropped at any point, it makes the lookups after slower, never otherwise. The
// cursor of the run lives in each Section, beside the bounds it is read with. The invariants each
// cache keeps are (9) to (12) of the design notes in ini/Document.h.
#pragma once

#include <cstdint>
#include <string_view>

#include "ini/FlatKeys.h"
#include "ini/KeyTable.h"
#include "ini/PassedKeys.h"
#include "ini/Sections.h"
#include "vcl/System.h"

namespace lexora::ini {

class LookupCaches {
 public:
  // The last section (10): its index, told by its name byte for byte.
  [[gnu::always_inline]] bool IsLast(std::string_view name) const {
    return lastSection_ != kNone && SameBytes(lastName_, name);
  }
  [[gnu::always_inline]] uint32_t Last() const { return lastSection_; }
  const AnsiString& LastName() const { return lastName_; }
  void RememberLast(uint32_t index, std::string_view name) {
    lastSection_ = index;
    lastName_ = name;
    lastWritten_ = false;
  }
  // A write went to the last section, so that its name is storable.
  void MarkLastWritten() { lastWritten_ = true; }
  bool LastWritten() const { return lastWritten_; }
  void DropLast() {
    lastSection_ = kNone;
    lastWritten_ = false;
  }

  // The flat table (11).
  [[gnu::always_inline]] uint32_t FlatSection() const { return flatSection_; }
  [[gnu::always_inline]] const FlatKeys& Flat() const { return flat_; }
  // Empties the flat table for `count` keys of the section `index`, which it then holds once
  // FlatDone says so.
  FlatKeys& StartFlat(size_t count) {
    DropFlat();
    flat_.Reset(count);
    return flat_;
  }
  void FlatDone(uint32_t index) { flatSection_ = index; }
  void DropFlat() {
    flatSection_ = kNone;
    flat_.Clear();
  }

  // The run (9): the section without an index that lookups in file order read, by its
  // bodyBegin, and the keys of the key lines they found there, from its first one up to its
  // cursor.
  bool IsRun(const Section& section) const { return section.bodyBegin == runBody_; }
  // Starts the run in `section` at its first line: the filter is reset here only, together
  // with the cursor (9).
  void StartRun(Section& section) {
    passed_.Reset(section.bodyEnd - section.bodyBegin);
    runBody_ = section.bodyBegin;
    section.cursor = section.bodyBegin;
    section.cursorHits = true;
  }
  // Adds the key whose FoldedHash is `hash` to the keys the run passed; false when it may have
  // been passed before.
  [[gnu::always_inline]] bool Pass(uint64_t hash) { return passed_.Add(hash); }
  // No section's cursor is trusted without an index any more, so that each gets its index.
  void DropRun() { runBody_ = kNone; }

  // The found value (12).
  void RememberFound(uint32_t key, uint32_t valueBegin, uint32_t valueEnd) {
    foundKey_ = key;
    foundValueBegin_ = valueBegin;
    foundValueEnd_ = valueEnd;
  }
  // Whether the value of the key line at `key` is the one found last; then it lies at
  // [begin, end).
  bool Found(uint32_t key, uint32_t& begin, uint32_t& end) const {
    if (key != foundKey_) return false;
    begin = foundValueBegin_;
    end = foundValueEnd_;
    return true;
  }
  void DropFound() { foundKey_ = kNone; }

 private:
  friend class DocumentChecks;
  friend struct DocumentFaults;

  uint32_t lastSection_ = kNone;
  AnsiString lastName_;       // told at once rather than through the section's records
  bool lastWritten_ = false;  // a write went to it, so that its name is storable
  // The section of the file without edits that lookups in no order came to most lately, in a
  // number a few times its keys, and the flat table of its keys.
  uint32_t flatSection_ = kNone;
  FlatKeys flat_;
  uint32_t runBody_ = kNone;
  PassedKeys passed_;
  uint32_t foundKey_ = kNone;
  uint32_t foundValueBegin_ = 0;
  uint32_t foundValueEnd_ = 0;
};

}  // namespace lexora::ini
