// The records of a document's sections: one Section of 24 bytes for each, the SectionExtra of
// the few that have an index of their keys or writes, and the writes themselves (SectionEdits):
// the changed values of key lines of the file and the added keys, whose text the document's
// PendingWrites holds. The design notes in ini/Document.h say which states these records take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ini/KeyTable.h"
#include "kit/Bytes.h"

namespace lexora::ini {

using namespace kit;  // the INI core reads bytes with the byte kit

// The line of an added key in the added text.
struct AddedKey {
  size_t line;
  uint32_t keyLength;
  uint32_t valueLength;

  size_t ValueBegin() const { return line + keyLength + 1; }
};

// A new value of a key line of the file; its stored form is in the changed text. It replaces
// the bytes [oldBegin, oldEnd) of the file.
struct ChangedValue {
  uint32_t key;  // the key's offset in the file
  uint32_t length;
  size_t value;
  uint32_t oldBegin;
  uint32_t oldEnd;
};

// Where a change of the key line at `offset` lies in a SectionEdits::changeIndex.
inline uint64_t OffsetHash(uint32_t offset) {
  return Mix(offset * 0x9E3779B97F4A7C15ull);
}

// The writes made to one section: most sections never get any.
struct SectionEdits {
  // Of a section the file did not have: its line's place in the added text, the length of its
  // name, which follows the "[" there, and, as long as the lines of its keys follow that line
  // one after the other, where they end (0 once they do not). Its lines are unbroken so far:
  // its keys have no records, and its index holds kAddedKey | the offset of each key's line
  // from its section line.
  size_t header = 0;
  size_t nameLength = 0;
  size_t end = 0;
  std::vector<AddedKey> addedKeys;    // in the order first written; an index holds kAddedKey | i
  std::vector<ChangedValue> changes;  // one per changed key line, in the order first changed
  bool changesInOrder = true;         // `changes` ascend by key offset, and are not indexed
  KeyTable changeIndex;               // indexes into `changes`, hashed by key offset
};

inline const SectionEdits kNoEdits{};

// What only some sections have: an index of their keys once they have more lines than a lookup
// reads and need one (and every section with added keys), and their writes.
struct SectionExtra {
  KeyTable keys;
  uint32_t probes = 0;           // lookups in no order since the section last had the flat table
  bool indexWhenNeeded = false;  // more lines than a lookup reads, and no index yet
  std::unique_ptr<SectionEdits> edits;
};

// No extra; also the most extras a document has room for, more than a file of kLargestFile
// bytes can make (a section with a key index takes at least 13 bytes of it).
constexpr uint32_t kNoExtra = (1u << 28) - 1;

// One section, in 24 bytes as a file may hold millions of them: what a lookup reads are whole
// words or flags beside each other. Offsets into the file are below 2^31 (kLargestFile).
struct Section {
  uint32_t nameBegin = 0;  // the name as first written lies in the file's bytes (see NameOf)
  uint32_t nameLength = 0;
  uint32_t bodyBegin : 31 = 0;         // the first occurrence's lines after the section line...
  uint32_t cursorHits : 1 = true;      // the last lookup found its key at the cursor
  uint32_t bodyEnd = 0;                // ...up to here, once complete
  uint32_t cursor = kNone;             // the line after the last key line a lookup found
  uint32_t extra : 28 = kNoExtra;      // its SectionExtra, if it has one
  uint32_t indexed : 1 = false;        // its extra has an index of its keys
  uint32_t edited : 1 = false;         // its extra has SectionEdits
  uint32_t added : 1 = false;          // the file did not have it: its name is in its edits
  uint32_t hasDuplicates : 1 = false;  // known only of a section with a key index
};
static_assert(sizeof(Section) == 24);

}  // namespace lexora::ini
