// Bringing a translation up to date with its base, as `lexora update` does.
//
// For each text of the base the translation lacks, the key is added with an empty value, which
// is never applied: until someone translates it, the program shows what the file's fallback
// gives (the base text, for a file whose Fallback= names the base) or, without a fallback, the
// text shown before. A key of the
// translation the base no longer has is kept with its value and marked obsolete in the state
// section; with `dropObsolete` it is removed, its state line too. A key back in the base loses
// its obsolete mark and comes back with its value and record. Each translated text (a non-empty
// value, outdated ones excepted) gets the base text recorded that it now answers to, when the
// record is missing or stale (made for another value); an outdated text keeps the record that
// makes it outdated. A text the translation lacks but a file of its fallback chain before the
// base gives (a regional variant's inherited text, TranslationState.h) is not added: the
// variant keeps only its differences. A key the base renamed (a renamed form or component) is
// added with the translation of its old key, which stays obsolete, where the old key's recorded
// base text is the new key's and no other key shares it (CarriedTexts.h): the value byte for
// byte, recorded as carried, so the key is outdated until a translator reviews or edits it. A
// state line about a key that neither file has any more goes. A section the translation lacks is
// added before its state section. Nothing else in the file changes: translated values, comments,
// the order of lines, line breaks and a byte-order mark stay byte for byte.
#pragma once

#include <cstdint>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vcl/System.h"

namespace translate {

struct UpdateOptions {
  bool dropObsolete = false;
};

// What an update says of one key: the one list of its words, in the order the words were
// introduced. Each is reported per key ("FILE:LINE: Section/Key: word", ChangeText) and counted in
// the file's summary; Recorded and Forgotten, the bookkeeping of [Translation state], and
// Inherited, which leaves the file as it is, are only counted.
enum class KeyAction {
  Added,       // "added": new in the base, added with an empty value
  Outdated,    // "outdated": the base text changed since the text was translated
  Obsolete,    // "obsolete": the base no longer has the key; kept and marked obsolete
  Dropped,     // "dropped": obsolete, removed (--drop-obsolete)
  Back,        // "back": back in the base, no longer obsolete
  Recorded,    // "recorded": the base text a translated text answers to, recorded
  Forgotten,   // "forgotten": the state line of a key neither file has any more, removed
  Inherited,   // "inherited": lacking, but given by a file of the fallback chain; not added
  Carried,     // "carried": new in the base, added with the translation of an obsolete key
               // with the same base text, outdated until reviewed
  NotCarried,  // "not carried": added empty (and reported "added" too), as several obsolete
               // keys or several new keys have its base text
};

// The word of `action`, as above.
const char* ActionWord(KeyAction action);
// Whether `action` is reported per key (all but Recorded, Forgotten and Inherited).
bool ReportedPerKey(KeyAction action);

// What an update does to one file, counted by key.
struct UpdateSummary {
  size_t added = 0;       // texts new in the base, added with an empty value
  size_t outdated = 0;    // texts whose base changed since they were translated
  size_t obsolete = 0;    // keys the base no longer has, kept and marked obsolete
  size_t dropped = 0;     // obsolete keys removed
  size_t restored = 0;    // keys back in the base, no longer obsolete
  size_t recorded = 0;    // base texts recorded for translated texts
  size_t forgotten = 0;   // state lines of keys neither file has any more, removed
  size_t inherited = 0;   // texts the translation lacks and its fallbacks give: not added
  size_t carried = 0;     // texts new in the base, given the translation of an obsolete key
  size_t notCarried = 0;  // texts new in the base added empty for a tie of candidates
};

// The values an update writes, in the order written, their texts kept one after the other.
class WriteList {
 public:
  struct Write {
    std::string_view section, key, value;  // into the list, which keeps them while it lives
  };
  class Iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = Write;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = Write;
    Iterator(const WriteList& list, size_t index) : list_(&list), index_(index) {}
    Write operator*() const;
    Iterator& operator++();
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    const WriteList* list_;
    size_t index_;
    size_t run_ = 0;  // the run of writes index_ is in
  };

  WriteList() = default;
  WriteList(const WriteList&) = delete;
  WriteList& operator=(const WriteList&) = delete;
  WriteList(WriteList&&) = default;
  WriteList& operator=(WriteList&&) = default;

  void Add(std::string_view section, std::string_view key, std::string_view value);
  bool empty() const { return writes_.empty(); }
  size_t size() const { return writes_.size(); }
  Iterator begin() const { return Iterator(*this, 0); }
  Iterator end() const { return Iterator(*this, writes_.size()); }
  // Calls `visit(const Write&)` for each write in order, letting go of the texts of those
  // visited as it goes: the list is empty afterwards.
  template <class Visit>
  void Drain(const Visit& visit);

 private:
  struct Kept {
    const char* text;  // the key, then the value
    uint32_t keyLength, valueLength;
  };
  // The writes from `first` on, up to the next run, go to `section`.
  struct Run {
    size_t first;
    std::string_view section;
  };
  const char* Keep(std::string_view key, std::string_view value);

  std::deque<Kept> writes_;  // grows without moving what it holds
  std::vector<Run> runs_;
  std::deque<AnsiString> sections_;  // the sections of the runs
  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size;
    bool Holds(const char* text) const { return text >= bytes.get() && text < bytes.get() + size; }
  };
  std::vector<Block> blocks_;  // the texts; a block never moves
  char* next_ = nullptr;       // the first byte free in the last block
  size_t room_ = 0;            // bytes free from there
};

template <class Visit>
void WriteList::Drain(const Visit& visit) {
  size_t run = 0, block = 0;
  for (size_t i = 0; !writes_.empty(); ++i) {
    if (run + 1 < runs_.size() && runs_[run + 1].first == i) ++run;
    const Kept kept = writes_.front();
    writes_.pop_front();
    // The texts lie in the blocks in the order of the writes.
    while (block + 1 < blocks_.size() && !blocks_[block].Holds(kept.text))
      blocks_[block++].bytes.reset();
    visit(Write{runs_[run].section, std::string_view(kept.text, kept.keyLength),
                std::string_view(kept.text + kept.keyLength, kept.valueLength)});
  }
  *this = WriteList();
}

// The changes an update makes to one translation, worked out before anything is written.
struct UpdatePlan {
  AnsiString translationPath;
  using Write = WriteList::Write;
  WriteList writes;       // to the sections of texts
  WriteList stateWrites;  // to the state section, made after the others
  std::vector<std::pair<std::string, std::string>> removals;  // section, key
  // What it reports of each key (the actions ReportedPerKey), in the order of the keys (the
  // base's, then the obsolete ones).
  struct Change {
    AnsiString section, key;
    KeyAction action;
    // Carried: the obsolete key carried, "Section/Key". NotCarried: why, e.g. "2 obsolete keys
    // have its base text". Else empty.
    AnsiString detail;
  };
  std::vector<Change> changes;
  UpdateSummary summary;
  bool isBase = false;  // the translation is the base file itself, which is left as it is

  bool ChangesTheFile() const {
    return !writes.empty() || !stateWrites.empty() || !removals.empty();
  }
};

// What the report says of `change`: its word, and its detail where it has one, as in
// "carried from MainForm/OldButton.Caption" or "not carried: 2 obsolete keys have its base
// text".
AnsiString ChangeText(const UpdatePlan::Change& change);

// Reads both files and works out the update; a translation that is the base file itself (as in
// "update lang/en.lng lang/*.lng") gets no changes. Raises EInOutError "<path>: <reason>" when
// either is missing or cannot be read.
UpdatePlan PlanUpdate(const AnsiString& basePath, const AnsiString& translationPath,
                      const UpdateOptions& options = {});

// Writes the plan to its translation in one crash-safe save: the file on disk is the old one
// or the updated one, never a mix. Raises EInOutError "<path>: <reason>" when it cannot; the
// file is then as it was. Removals go through a temporary copy beside the file, which is
// removed again. The plan's writes are used up: their texts go as they are made.
void ApplyUpdate(UpdatePlan& plan);

}  // namespace translate
