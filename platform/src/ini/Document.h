// The document: the bytes of one language file read so far (lazily, from a ByteSource), the index
// of its sections and keys by the line rules of vcl/IniFiles.h, the writes not yet saved, and
// the rendering of the file with those writes for a save.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ini/ByteSource.h"
#include "ini/FlatKeys.h"
#include "ini/KeyTable.h"
#include "ini/PageBlock.h"
#include "ini/PassedKeys.h"
#include "ini/StorableNames.h"
#include "kit/Bytes.h"
#include "vcl/System.h"

namespace lexora::ini {

using namespace kit;  // the INI core reads bytes with the byte kit

constexpr uint32_t kAddedKey = 0x80000000u;     // marks an entry as an added key (SectionEdits)
constexpr size_t kLargestFile = kAddedKey - 1;  // so that no offset into the file has that bit
constexpr size_t kFirstChunk = 4 * 1024;        // a header scan reads no more
constexpr size_t kLargestChunk = 4 * 1024 * 1024;
// How often a read that met a change of the file starts again before it counts as a read error.
constexpr int kRestarts = 8;

// One line of the file: its text is [begin, end), its line break not included; the next line
// starts at `next`.
struct Line {
  uint32_t begin;
  uint32_t end;
  uint32_t next;
};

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

// A section whose body holds at most this many lines has no index of its keys: a lookup reads
// its lines instead, which costs about what a probe costs. A larger one gets its index when a
// lookup in no order or a write of a new key first needs it: lookups in file order do without.
constexpr uint32_t kScannedLines = 8;

// Appends spans of the added text to a sink, each run of spans that follow each other there at
// once: the lines of a new file that were written section after section are one run, which a
// FileSink writes out from where it lies.
template <class Sink>
class AddedRuns {
 public:
  AddedRuns(Sink& out, std::string_view text) : out_(out), text_(text) {}
  void Add(size_t begin, size_t size) {
    if (begin != end_) {
      Flush();
      begin_ = begin;
    }
    end_ = begin + size;
  }
  void Flush() {
    out_.Append(text_.substr(begin_, end_ - begin_));
    begin_ = end_;
  }

 private:
  Sink& out_;
  std::string_view text_;
  size_t begin_ = 0;
  size_t end_ = 0;
};

inline const SectionEdits kNoEdits{};

// What the text of a write is: the stored form of its value, or the value itself, which the
// write escapes when it needs to be.
enum class ValueForm { kStored, kValue };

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

// The in-memory state of one file: the bytes read so far, an index of the first occurrence of
// every section and key, and the writes not yet saved. The bytes come from `source` as lookups
// need them; `path` is where a save puts the document.
class IniDocument {
 public:
  IniDocument(AnsiString path, std::unique_ptr<ByteSource> source);
  // Reads the file at `path`, through `opened` when that is not -1 (see FileBytes).
  explicit IniDocument(AnsiString path, int opened = -1);
  ~IniDocument();
  IniDocument(const IniDocument&) = delete;
  IniDocument& operator=(const IniDocument&) = delete;

  const AnsiString& Path() const { return path_; }
  bool Dirty() const { return dirty_; }
  // Whether the file on disk is no longer the one read (or last saved); a file found to be no
  // regular file counts as changed, and as unreadable.
  bool ChangedOnDisk() { return !Settle() || source_->Changed(path_); }
  // True when a read met a change of the file: what was read is part of a version the file no
  // longer holds, so the document is to be read afresh (Restarted) before it is used again.
  bool Torn() const { return torn_; }
  // Reads the rest of the file; true when it could not be read in full or the file on disk is no
  // longer the one read, so that saving this document as it stands would lose part of the file.
  // A file that looks unchanged is confirmed by its bytes (ByteSource::Holds).
  bool StaleForSave() {
    ReadAll();
    return ReadFailed() || torn_ || ChangedOnDisk() || !source_->Holds(path_, Text(0, size_));
  }
  // True when the file exists but could not be read (in full).
  bool ReadFailed() const { return readError_ != 0; }
  int ReadError() const { return readError_; }

  // The stored form of the value of `key` in `section`, valid until the next call.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) {
    const StoredText stored = Lookup(section, key);
    if (!stored.found) return std::nullopt;
    return stored.View();
  }
  // Lookups in the section of the flat table, and lookups in file order in the section of the
  // lookup before, take no call.
  StoredText Lookup(std::string_view section, std::string_view key) {
    if (lastSection_ != kNone && SameBytes(lastName_, section)) {
      if (lastSection_ == flatSection_) return flat_.Find(buffer_.get(), key);
      Section& last = sections_[lastSection_];
      if (!last.edited && TrustsCursor(last)) {
        const StoredText next = ValueAtCursor(last, key);
        if (next.found) return next;
      }
    }
    return LookupElsewhere(section, key);
  }
  bool HasSection(std::string_view section) { return FindSection(section) != kNone; }
  // A write of the stored form `stored`; `key` is storable: it holds no "=" or line break.
  void WriteStored(std::string_view section, std::string_view key, std::string_view stored);
  // A write of `value`, escaped when it needs to be; `key` is storable.
  void WriteValue(std::string_view section, std::string_view key, std::string_view value);
  // WriteValue when `section` is the section the last write went to, as most writes are, and
  // `key` is storable; false, with nothing written, otherwise.
  [[gnu::always_inline]] bool WriteValueToLast(std::string_view section, std::string_view key,
                                               std::string_view value) {
    if (!lastWritten_ || !SameBytes(lastName_, section) || !StorableKey(key)) return false;
    WriteValueAt(lastSection_, key, value);
    return true;
  }
  std::vector<std::pair<AnsiString, AnsiString>> Entries(std::string_view section, bool values);
  std::vector<AnsiString> SectionNames();

  // Saves the pending writes; raises EInOutError when the file cannot be read in full or
  // replaced, keeping them pending. Once saved, a write is no longer pending: Restarted and
  // RereadWithPendingWrites leave it out, so that it is never made again over another program's
  // change of the file.
  void Save();
  // What a save would write, after reading the rest of the bytes.
  AnsiString Rendered();
  // A document reading the file afresh, as far as it needs, with the pending writes of this one
  // made to it. Unless `mayTearAgain`, a change of the file met while it reads counts as a read
  // error (ESTALE) rather than tearing it.
  std::unique_ptr<IniDocument> Restarted(bool mayTearAgain) const;
  // A document read afresh from the file, in full, with the pending writes of this one made to
  // it. Raises EInOutError when the file still cannot be read; this document stays as it is.
  std::unique_ptr<IniDocument> RereadWithPendingWrites() const;

 private:
  // Reading
  void Open();
  // Settles the source unless done (see ByteSource); false when that found the document torn
  // or unreadable.
  bool Settle();
  void FailReading(int error);
  bool StopTorn();
  void CloseFile();
  bool ReadMore();
  void ReadAll() {
    while (ReadMore()) {
    }
  }
  void FinishReading();
  bool ParseLines(bool atEnd);
  size_t NextLineThatMayOpenASection(size_t at) const;
  bool ParseLine(const Line& line);
  void StartSection(std::string_view name, const Line& line);

  // Lines and keys
  std::string_view Text(size_t begin, size_t end) const {
    return std::string_view(buffer_.get() + begin, end - begin);
  }
  Line LineAt(uint32_t begin) const;
  bool KeyOfLine(const Line& line, std::string_view& key) const;
  bool NextKeyLine(uint32_t& at, uint32_t limit, Line& line, std::string_view& key) const;
  template <class Visit>
  void ForEachKeyLine(const Section& section, const Visit& visit) const;
  uint32_t EqualsAt(uint32_t key) const;
  std::string_view KeyAt(uint32_t key) const;
  std::string_view FileValueAt(uint32_t key) const;
  std::string_view AddedText(size_t begin, size_t length) const {
    return addedText_.View().substr(begin, length);
  }
  std::string_view AddedKeyText(const AddedKey& added) const {
    return AddedText(added.line, added.keyLength);
  }
  std::string_view AddedValue(const AddedKey& added) const {
    return AddedText(added.ValueBegin(), added.valueLength);
  }
  size_t AddedLineSize(const AddedKey& added) const {
    return added.keyLength + 1 + added.valueLength + LineBreak().size();
  }
  template <ValueForm form>
  AddedKey AppendAddedLine(std::string_view key, std::string_view text);
  AddedKey AddedLineAt(size_t begin) const;
  AddedKey AddedKeyOf(const Section& section, uint32_t entry) const;
  // Whether the added section of `edits` has its lines unbroken (SectionEdits).
  static bool Unbroken(const SectionEdits& edits) { return edits.end != 0; }
  bool UnbrokenLineHasKey(const SectionEdits& edits, uint32_t entry, std::string_view key) const;
  // Calls visit(added, entry) for every added key of `section`, in the order first written.
  template <class Visit>
  void ForEachAddedKey(const Section& section, const Visit& visit) const;
  void RecordLines(Section& section);
  AddedKey AppendEscapedLine(size_t unescaped, std::string_view key, std::string_view value);
  size_t SectionLineSize(std::string_view name) const {
    return name.size() + 2 + LineBreak().size();
  }
  size_t AppendSectionLine(std::string_view name);
  std::string_view KeyOf(const Section& section, uint32_t entry) const;
  std::string_view StoredValue(const Section& section, uint32_t entry) const;
  void RememberValue(uint32_t key, uint32_t keyEnd, const Line& line);
  std::string_view ChangedText(const ChangedValue& changed) const {
    return changedText_.View().substr(changed.value, changed.length);
  }
  uint32_t FindChange(const Section& section, uint32_t key) const;
  void ChangeValue(Section& section, uint32_t key, uint32_t existing, std::string_view stored);
  void IndexChanges(Section& section);

  // Sections
  std::string_view NameOf(const Section& section) const {
    if (section.added) {
      const SectionEdits& edits = EditsOf(section);
      return AddedText(edits.header + 1, edits.nameLength);
    }
    return std::string_view(buffer_.get() + section.nameBegin, section.nameLength);
  }
  // Whether the section's body has been read to its end.
  bool Complete(uint32_t index) const { return index != current_; }
  KeyTable& KeysOf(Section& section) { return extras_[section.extra]->keys; }
  const KeyTable& KeysOf(const Section& section) const { return extras_[section.extra]->keys; }
  SectionExtra& ExtraFor(Section& section);
  // Raises std::bad_alloc when the document has as many extras as it can have.
  void CheckRoomForAnExtra() const;
  // The edits of a section, none when it has not been written to.
  const SectionEdits& EditsOf(const Section& section) const {
    return section.edited ? *extras_[section.extra]->edits : kNoEdits;
  }
  SectionEdits& EditsFor(Section& section);
  // Where keys added to a section of the file go: after the last key line of its body.
  uint32_t InsertionPoint(const Section& section) const;

  // The index
  // The complete section named `name`, reading as far as needed; kNone when the file has none.
  // Lookups mostly name the section of the one before, as it was written then.
  [[gnu::always_inline]] uint32_t FindSection(std::string_view name) {
    if (lastSection_ != kNone && SameBytes(lastName_, name)) return lastSection_;
    return FindOtherSection(name);
  }
  uint32_t FindOtherSection(std::string_view name);
  uint32_t ReadOnTo(std::string_view name, uint64_t hash);
  uint32_t AddSection(std::string_view name);
  // The section named `name`, whose FoldedHash is `hash`, among those read so far; or kNone.
  uint32_t IndexedSection(std::string_view name, uint64_t hash) const;
  // Grows the index of sections, when needed, for one more.
  void MakeRoomForASection();
  void IndexBody(Section& section, uint32_t end);
  void IndexKey(Section& section, std::string_view key, uint32_t offset);
  // Adds `entry` to `keys`, the index of `section`.
  void InsertEntry(Section& section, KeyTable& keys, uint64_t hash, uint32_t entry,
                   size_t vacancy = kNoVacancy);
  // Grows the index of `section` when it has no room for one more entry; true when it grew.
  bool MakeRoomForOneEntry(Section& section, KeyTable& keys) {
    if (keys.HasRoomForOneMore()) [[likely]]
      return false;
    GrowIndex(section, keys);
    return true;
  }
  void GrowIndex(Section& section, KeyTable& keys);
  void ReindexAddedSection(Section& section);
  void IndexAddedLines(Section& section);
  KeyTable IndexOfAddedKeys(const Section& section, size_t count) const;
  size_t BytesOfLastAdded() const;
  // The fewest bytes writtenKeys_ is sized for, so that a first section of a few hundred keys
  // rarely meets a key that only may have been written.
  static constexpr size_t kFewestWrittenBytes = 8192;
  // Fills `miss`, if given, when it finds nothing in a section with a key index.
  uint32_t FindEntry(Section& section, std::string_view key, Miss* miss = nullptr);
  uint32_t FindEntryAtCursor(Section& section, std::string_view key);
  // Whether the key line found at the cursor is the first of its key: the section has an index
  // and no duplicates, or is the one the run of lookups in file order reads.
  bool TrustsCursor(const Section& section) const {
    return section.cursor != kNone && section.cursorHits &&
           (section.indexed ? !section.hasDuplicates : section.bodyBegin == runBody_);
  }
  // Whether the section has no index yet although it has more lines than a lookup reads.
  bool WantsIndex(const Section& section) const {
    return !section.indexed && section.extra != kNoExtra && extras_[section.extra]->indexWhenNeeded;
  }
  // Gives the section its index when it wants one; false when it has none.
  bool IndexIfLarge(Section& section);
  size_t LinesBefore(uint32_t begin, uint32_t end) const;
  void StartRun(Section& section);
  StoredText ValueAtCursor(Section& section, std::string_view key);
  StoredText ValueTo(uint32_t valueBegin, uint32_t lineBreak, uint32_t& next) const;
  uint32_t ScanForEntry(const Section& section, std::string_view key);
  uint32_t KeyAtLineStart(uint32_t begin, uint32_t limit, std::string_view key) const;
  uint32_t EqualsOfIndexedKey(uint32_t offset, std::string_view key) const;
  StoredText LookupElsewhere(std::string_view section, std::string_view key);
  StoredText FindInSection(uint32_t index, std::string_view key);
  StoredText ProbeFileKey(Section& section, std::string_view key);
  void CountProbe(uint32_t index);
  void MakeFlat(uint32_t index);
  void DropFlat();
  uint32_t LineBreakFrom(uint32_t at) const;
  bool StartsKeyLikeLine(uint32_t begin, uint32_t limit) const;
  void AddKey(Section& section, std::string_view key, const Miss& miss, std::string_view stored);
  template <ValueForm form>
  void WriteToAddedSection(Section& section, std::string_view key, std::string_view text);
  void WriteValueAt(uint32_t index, std::string_view key, std::string_view value);
  template <ValueForm form>
  void WriteToRecordedSection(Section& section, std::string_view key, std::string_view text);
  void WriteToSection(uint32_t index, std::string_view section, std::string_view key,
                      std::string_view stored);
  // WriteToSection with the stored form of `value`.
  void WriteValueToSection(uint32_t index, std::string_view section, std::string_view key,
                           std::string_view value);
  void ChangeAddedValue(SectionEdits& edits, AddedKey& added, std::string_view stored);

  // Saving, to a FileSink or anything with its Append, Size and Back
  template <class Sink>
  void Render(Sink& out) const;
  template <class Sink>
  void StartLine(Sink& out) const;
  template <class Sink>
  void RenderAddedKeys(AddedRuns<Sink>& runs, const Section& section) const;
  std::string_view LineBreak() const { return crlf_ ? "\r\n" : "\n"; }

  AnsiString path_;
  std::unique_ptr<ByteSource> source_;

  // The file's bytes arrive in chunks, as lookups need them.
  bool reading_ = false;
  bool atEnd_ = false;         // the whole file has been read
  bool linesPending_ = false;  // some lines read have not been parsed yet
  int readError_ = 0;          // why the file could not be read (in full)
  bool readBefore_ = false;    // a chunk has been read
  bool settled_ = false;       // the source has been settled, or needs no settling
  bool torn_ = false;          // the file changed while it was read
  bool tearIsError_ = false;   // a change met while reading is a read error
  PageBlock buffer_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t fullCapacity_ = 0;  // the file's size when settled, plus one
  size_t parsed_ = 0;        // the start of the first line not parsed yet
  size_t nextChunk_ = kFirstChunk;
  bool hasBom_ = false;
  bool breakSeen_ = false;
  bool crlf_ = false;
  uint32_t current_ = kNone;   // the section whose first occurrence is being parsed
  uint32_t currentLines_ = 0;  // the lines of its body parsed so far

  PageArray<Section> sections_;
  std::vector<std::unique_ptr<SectionExtra>> extras_;  // of the few sections that have one
  KeyTable sectionIndex_;         // indexes into sections_, hashed by name (FoldedHash)
  uint32_t lastSection_ = kNone;  // the section the last lookup found
  AnsiString lastName_;           // its name, told at once rather than through its records
  bool lastWritten_ = false;      // a write went to it, so that its name is storable
  // The section of the file without edits that lookups in no order came to most lately, in a
  // number a few times its keys, and the flat table of its keys.
  uint32_t flatSection_ = kNone;
  FlatKeys flat_;
  // The section without an index that lookups in file order read, by its bodyBegin, and the keys
  // of the key lines they found there, from its first one up to its cursor.
  uint32_t runBody_ = kNone;
  PassedKeys passed_;
  // The keys written to the last section added while it has no index (Section::indexed).
  PassedKeys writtenKeys_;

  // Where the value of the key line a lookup found last lies, so that reading it scans no more.
  uint32_t foundKey_ = kNone;
  uint32_t foundValueBegin_ = 0;
  uint32_t foundValueEnd_ = 0;

  GrowingText changedText_;  // the stored forms of every ChangedValue
  GrowingText addedText_;    // the lines of every AddedKey
  bool dirty_ = false;
  // How far the two texts reached at the last save: a write stores its text past the end of one
  // of them, so a ChangedValue or AddedKey whose text lies before that mark has been saved.
  size_t savedChanges_ = 0;
  size_t savedAdditions_ = 0;
};

// Find's way for a lookup in file order in a section of the file without edits whose cursor it
// trusts: the key line at the cursor when it starts with `key` and has its "=" within 64 bytes,
// found with its line break in one pass over them. Every other case is FindEntryAtCursor's.
[[gnu::always_inline]] inline StoredText IniDocument::ValueAtCursor(Section& section,
                                                                    std::string_view key) {
  const uint32_t at = section.cursor;
  if (at >= section.bodyEnd || size_ - at < 64 || key.empty() || !StorableEnds(key))
    return StoredText{};
  const char* const line = buffer_.get() + at;
  const uint64_t marks = MaskOf64<'=', '\n'>(line);
  const auto equals = static_cast<uint32_t>(__builtin_ctzll(marks | uint64_t{1} << 63));
  if (line[equals] != '=' || equals < key.size()) return StoredText{};
  for (size_t blank = key.size(); blank < equals; ++blank)
    if (!IsBlank(line[blank])) return StoredText{};
  uint64_t hash;
  if (!SameFoldedHashing(std::string_view(line, key.size()), key, hash)) return StoredText{};
  if (!section.indexed && !passed_.Add(hash)) return StoredText{};
  const uint32_t valueBegin = at + equals + 1;
  const uint64_t later = marks & (marks - 1);
  const auto next = static_cast<uint32_t>(__builtin_ctzll(later | uint64_t{1} << 63));
  const uint32_t lineBreak = line[next] == '\n' ? at + next : LineBreakFrom(valueBegin);
  return ValueTo(valueBegin, lineBreak, section.cursor);
}

// The value of a key line of the file that starts at `valueBegin` and ends at the LF at
// `lineBreak` (or at the end of the file); `next` becomes where the next line starts.
[[gnu::always_inline]] inline StoredText IniDocument::ValueTo(uint32_t valueBegin,
                                                              uint32_t lineBreak,
                                                              uint32_t& next) const {
  next = lineBreak == size_ ? lineBreak : lineBreak + 1;
  const bool cr = lineBreak > valueBegin && lineBreak < size_ && buffer_[lineBreak - 1] == '\r';
  return StoredText::Of(Text(valueBegin, cr ? lineBreak - 1 : lineBreak));
}

// The offset of the first LF at or after `at`, or the size of the text read when there is none;
// a value mostly ends within the first 64 bytes, found without a call.
[[gnu::always_inline]] inline uint32_t IniDocument::LineBreakFrom(uint32_t at) const {
  const char* const base = buffer_.get();
  const char* p = base + at;
  const char* const end = base + size_;
  for (; end - p >= 64; p += 64) {
    const size_t first = FirstOf64<'\n'>(p);
    if (first < 64) return static_cast<uint32_t>(p - base + first);
  }
  const void* found = std::memchr(p, '\n', end - p);
  return static_cast<uint32_t>(found ? static_cast<const char*>(found) - base : size_);
}

}  // namespace lexora::ini
