// The document: the bytes of one language file read so far (lazily, from a ByteSource), the index
// of its sections and keys by the line rules of vcl/IniFiles.h, the writes not yet saved, and
// the rendering of the file with those writes for a save.
//
// DESIGN NOTES. Keep them true when the code changes; CheckInvariants() checks the rules below
// (it is built into the test library LexoraIniChecks only, see its declaration).
//
// Units, and the state each holds (the names below are their members)
//   FileText       the file's text: chunks, settling, parsing (parsed_, size_, capacity_,
//                  reading_, crlf_), lines and keys
//   LookupCaches   lastSection_, lastName_, lastWritten_; flatSection_, flat_; runBody_,
//                  passed_; foundKey_, foundValueBegin_, foundValueEnd_. Each may be dropped
//                  without changing an answer
//   PendingWrites  changedText_, addedText_, writtenKeys_, dirty_, the saved marks; the writes
//                  to added sections and the writes not yet saved given back for a replay
//   Rendering      the text of a save
//   Sections.h     the records: Section, SectionExtra, SectionEdits
//   IniDocument    the index (sections_, extras_, sectionIndex_, the key tables, current_) and
//                  the order in which the others are asked
//
// Definitions
//   A *file section* is one whose section line is in the file; an *added section* is one the
//   file did not have (Section::added). A section's *body* is its first occurrence's lines after
//   its section line, [bodyBegin, bodyEnd); a later occurrence of its name is no part of it.
//   A *key line* of a body is a line whose first non-blank byte is none of ";#[" and which holds
//   an "=" after a non-empty key; the *first* key line of a key is the one a lookup answers by.
//   The *run* is the walk of lookups in file order through one file section without an index:
//   runBody_ names its section by bodyBegin, its cursor is that section's `cursor`, and passed_
//   holds the keys it has passed. The *filter of written keys* is writtenKeys_.
//
// States of a file section                          held in
//   F1 partial: its body is being parsed              index == current_
//   F2 small and scanned: at most kScannedLines       complete, !indexed, no indexWhenNeeded
//      lines; a lookup reads them (ScanForEntry)
//   F3 large without an index: lookups in file order  complete, !indexed, indexWhenNeeded
//      read it by the run, others index it
//   F4 indexed, without or with repeats of a key      indexed, hasDuplicates
//   F5 flat: F4 without edits, with the flat table    index == flatSection_
//   F6 edited: has changed values or added keys       edited (any of F2..F4; added keys: F4)
// States of an added section (always `edited`)
//   A1 unbroken without an index: its lines follow   edits.end != 0, !indexed
//      each other in the added text; the filter of
//      written keys tells a new key for certain
//   A2 unbroken with an index of line offsets         edits.end != 0, indexed
//   A3 recorded: its keys have AddedKey records       edits.end == 0 (then always indexed)
//
// Transitions (function that makes each)
//   (none) -> F1   StartSection, as ParseLines meets a section line not seen before
//   F1: lookups    LookupWhileReading reads the lines parsed so far and reads on only as far as
//                  it must (P11), once per section; nothing else is kept of them
//   F1 -> F2|F3    StartSection of the next section, or FinishReading; ParsePending sets
//                  indexWhenNeeded when FileText::ParseLines meets the body's (kScannedLines+1)th
//                  line: F3
//   F2|F3 -> F4    IndexBody: from IndexIfLarge (a lookup in no order, a listing, FindEntry
//                  when the run cannot answer) or AddKey (a new key: F2 too)
//   F3: run starts LookupCaches::StartRun (FindEntry on an F3 section without a cursor); it moves
//                  on with ValueAtCursor / FindEntryAtCursor; StartRun of another section ends it,
//                  and FindEntry then indexes this one at its next lookup (F4)
//   F4 -> F5       MakeFlat, from CountProbe after kProbesPerKey lookups per key
//   F5 -> F4       LookupCaches::DropFlat: MakeFlat of another section, or any write to it
//                  (WriteToSection)
//   F2..F4 -> F6   ChangeValue, AddKey (through EditsFor)
//   (none) -> A1   AddSection (with PendingWrites::NewSection), from WriteToSection when
//                  FindSection found none
//   A1 -> A2       PendingWrites::IndexAddedLines: a lookup there (FindInSection), a key the
//                  filter says may have been written (PendingWrites::WriteToAddedSection)
//   A1|A2 -> A3    PendingWrites::RecordLines, from WriteToRecordedSection: the added text no
//                  longer ends with the section's lines (another section or key was appended
//                  since), a changed value of one of its keys, or edits.end - header reaching
//                  kAddedKey
//   A3 -> A3       PendingWrites::ChangeAddedValue, WriteToRecordedSection
//
// Invariants (numbered; the code cites them as "(n)")
//   (1) Every offset into the file's text is below kLargestFile, so below kAddedKey: an entry of
//       a key index with kAddedKey set is an added key, any other the offset of a key line's key.
//   (2) parsed_ <= size_ <= capacity_, and parsed_ is the start of a line (or the end of the
//       text once all of it has been read). Sections come in file order; at most one is partial
//       (F1): current_, the last one, with bodyBegin <= parsed_. A partial section has no index,
//       no edits and no cursor; every other file section has bodyBegin <= bodyEnd <= parsed_. Once
//       reading is over (torn, failed or at the end) nothing more is read: reading_ is false.
//   (3) sectionIndex_ holds every section once, under the FoldedHash of its name, and no two
//       sections have one name folded. Added sections follow every file section and exist only
//       once reading is over: FindOtherSection reads to the end before it answers kNone.
//   (4) indexed => an extra; edited <=> an extra with edits; added => edited; hasDuplicates =>
//       indexed file section; an added section has no changes and no body. indexed, edited and
//       added never go back to false; hasDuplicates is set by IndexBody, which runs once, from
//       the whole body; cursorHits is no state (8). A complete file section without
//       indexWhenNeeded has at most kScannedLines lines in its body (speed only: the scan is
//       right at any length).
//   (5) The index of a file section holds the first key line of each key of its body, and
//       kAddedKey | i for each of its added keys, each once and each reachable under the
//       FoldedHash of its key; hasDuplicates is true exactly when some key of the body has
//       more than one key line. An unedited section's index holds key lines only.
//   (6) The added keys of a file section are keys of no key line of its body, each added once;
//       a file section with added keys has an index.
//   (7) A change names the first key line of its key in its section's body, once; [oldBegin,
//       oldEnd) is that line's value in the file. changesInOrder => the changes ascend by key
//       offset (FindChange bisects them, Render walks them as they are); otherwise changeIndex
//       holds every change under OffsetHash of its key.
//   (8) A cursor is kNone or the start of a line of the section's body, or its end. The key line
//       at the cursor may be taken for the first of its key (TrustsCursor) only in an indexed
//       section without repeats (5), or in the run's section without an index (9). cursorHits
//       only steers which way a lookup tries first (speed only); in a section without an index
//       it is true whenever there is a cursor.
//   (9) The run: while its section has no index, every key line of its body before the cursor
//       has its key in passed_ (both bits set). So a key at the cursor whose bits are not both
//       set has not been passed, and its line is its first. passed_ is reset only together with
//       the cursor, in StartRun, which puts the cursor at the body's start: a filter reset alone
//       forgets keys passed and takes a repeat for a first occurrence (a wrong answer); a cursor
//       moved back alone only finds more keys that may have been passed (a slower one).
//  (10) lastSection_ is kNone or a complete section, and lastName_ is its name byte for byte.
//       lastWritten_ => lastName_ is a storable section name (WriteValueToLast checks no name).
//  (11) flatSection_ is kNone, with flat_ empty, or an indexed file section without edits whose
//       index flat_ holds exactly, each key with where its value lies in the file.
//  (12) foundKey_ is kNone or the key of a key line of the file; foundValueBegin_ is the byte
//       after its "=", foundValueEnd_ its line's end (its CR not included), not before it.
//  (13) Every AddedKey's line in the added text is its key, "=", its stored value and the file's
//       line break (which the document tells PendingWrites once a section has been read, and when
//       reading is over: before any write); the key holds no "=" or line break, the stored value
//       no line break.
//  (14) An unbroken added section (A1, A2): addedText_[header, end) is its section line, then
//       one line per key, in the order first written, keys distinct folded; end - header <
//       kAddedKey; it has no records and no changes. In A2 its index holds kAddedKey | (the
//       line's offset from header) for each of those lines, nothing else.
//  (15) The filter of written keys: an A1 section whose lines end where the added text ends
//       (edits.end == addedText_.size()) is the last section added, and writtenKeys_ holds
//       every key of its lines. What proves the filter still belongs to it is that test alone:
//       NewSection appends the new section's line before it resets writtenKeys_ for it, so no
//       section added before ends where the added text does; every other append (a key added
//       to a file section, a changed added value) moves the end too. WriteToAddedSection makes
//       that test before it trusts the filter; a section that fails it is recorded (A3).
//  (16) A recorded added section (A3): addedKeys holds each key once, with its latest line; its
//       index holds kAddedKey | i for each i, nothing else.
//  (17) The saved marks: savedChanges_ <= changedText_.size() and savedAdditions_ <=
//       addedText_.size(). A write stores its text past the ends of both texts, so a change or
//       added key whose text lies before its mark was saved: a replay (Restarted) leaves it out.
//
// Fast paths, and the rules that keep each right
//   P1 the last section: Lookup, FindSection and WriteValueToLast tell the section by lastName_
//      without a hash or a probe (10).
//   P2 the flat table: Lookup and LookupElsewhere answer from flat_ for flatSection_ (11).
//   P3 the run: ValueAtCursor and FindEntryAtCursor answer by the key line at the cursor of an
//      unindexed section, trusting passed_ (8, 9).
//   P4 the cursor of an indexed section without repeats: the same ways, trusting the index (5, 8).
//   P5 the probe of an unedited indexed section: ProbeFileKey takes every entry for a key line
//      of the file and its value from "=" to the line's end (5).
//   P6 the found value: FileValueAt answers for foundKey_ without scanning (12).
//   P7 the scan of a small section, and the parser's skip past kScannedLines lines to the next
//      line that may open a section (NextLineThatMayOpenASection): speed rule of (4).
//   P8 a new key of an A1 section appended on the filter's word, without an index (15).
//   P9 an unbroken added section read by its line offsets (UnbrokenLineHasKey, AddedLineAt) and
//      rendered as one run of bytes from header to end (14).
//  P10 changes in file order, found by bisection and rendered without sorting (7).
//  P11 a lookup in the partial section: the lines [bodyBegin, parsed_) are whole lines of its
//      body (2), so the first key line of a key among them is the first of the body, which only
//      grows at its end; a first message of a process reads no further than its key. Once per
//      section, and not for the body's first key, so that lookups in file order keep the run.
//
// Constants. Correctness rests on kAddedKey, kLargestFile and kNoExtra (1, 4); on
// FlatKeys::kLongestKey (a key length must fit its field); on the 64 of ValueAtCursor and
// LineBreakFrom (the bytes a mask reads must be there); and on kRestarts, which bounds how often
// a read is restarted before it is a read error (behaviour, not speed). These change speed
// only: kFirstChunk, kLargestChunk, kWholeTextFrom, kScannedLines, kParseStep,
// kFewestWrittenBytes, kProbesPerKey, kLargestFlat, the sizes of PassedKeys (kFewestBits,
// kMostBits) and the load of KeyTable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "ini/ByteSource.h"
#include "ini/FileText.h"
#include "ini/FlatKeys.h"
#include "ini/KeyTable.h"
#include "ini/LookupCaches.h"
#include "ini/PageBlock.h"
#include "ini/PendingWrites.h"
#include "ini/Sections.h"
#include "ini/StorableNames.h"
#include "kit/Bytes.h"
#include "vcl/System.h"

namespace lexora::ini {

using namespace kit;  // the INI core reads bytes with the byte kit

// How often a read that met a change of the file starts again before it counts as a read error.
constexpr int kRestarts = 8;

// The in-memory state of one file: the bytes read so far (FileText), the index of the first
// occurrence of every section and key (the sections' records and their key tables, kept here),
// the look-up caches (LookupCaches), and the writes not yet saved (PendingWrites), rendered for
// a save by Rendering. The bytes come from `source` as lookups need them; `path` is where a
// save puts the document.
class IniDocument {
 public:
  IniDocument(AnsiString path, std::unique_ptr<ByteSource> source);
  // Reads the file at `path`, through `opened` when that is not -1 (see FileBytes).
  explicit IniDocument(AnsiString path, int opened = -1);
  ~IniDocument();
  IniDocument(const IniDocument&) = delete;
  IniDocument& operator=(const IniDocument&) = delete;

  const AnsiString& Path() const { return path_; }
  bool Dirty() const { return writes_.Dirty(); }
  // Whether the file on disk is no longer the one read (or last saved); a file found to be no
  // regular file counts as changed, and as unreadable.
  bool ChangedOnDisk() { return !Settle() || text_.Source().Changed(path_); }
  // True when a read met a change of the file: what was read is part of a version the file no
  // longer holds, so the document is to be read afresh (Restarted) before it is used again.
  bool Torn() const { return text_.Torn(); }
  // Reads the rest of the file; true when it could not be read in full or the file on disk is no
  // longer the one read, so that saving this document as it stands would lose part of the file.
  // A file that looks unchanged is confirmed by its bytes (ByteSource::Holds).
  bool StaleForSave() {
    ReadAll();
    return ReadFailed() || Torn() || ChangedOnDisk() ||
           !text_.Source().Holds(path_, text_.Text(0, text_.Size()));
  }
  // True when the file exists but could not be read (in full).
  bool ReadFailed() const { return text_.ReadError() != 0; }
  int ReadError() const { return text_.ReadError(); }

  // The stored form of the value of `key` in `section`, valid until the next call.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key) {
    const StoredText stored = Lookup(section, key);
    if (!stored.found) return std::nullopt;
    return stored.View();
  }
  // Lookups in the section of the flat table, and lookups in file order in the section of the
  // lookup before, take no call (P1, P2: invariants 10, 11).
  StoredText Lookup(std::string_view section, std::string_view key) {
    if (caches_.IsLast(section)) {
      if (caches_.Last() == caches_.FlatSection()) return caches_.Flat().Find(text_.Bytes(), key);
      Section& last = sections_[caches_.Last()];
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
  // `key` is storable; false, with nothing written, otherwise. The name is storable by (10).
  [[gnu::always_inline]] bool WriteValueToLast(std::string_view section, std::string_view key,
                                               std::string_view value) {
    if (!caches_.LastWritten() || !caches_.IsLast(section) || !StorableKey(key)) return false;
    WriteValueAt(caches_.Last(), key, value);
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

  // Raises InvariantBroken (ini/DocumentChecks.h) naming the first invariant of the design notes
  // that the document's state breaks. It reads every byte read and every entry, so it costs a
  // few times what reading the file does: it is for tests and fuzzers, and is defined in the
  // library LexoraIniChecks that they link, not in the product.
  void CheckInvariants() const;

 private:
  friend class DocumentChecks;
  friend struct DocumentFaults;  // the faults tests plant, defined with them

  // Reading
  // Settles the source unless done; false when that found the document torn or unreadable.
  bool Settle();
  // With `parseTo`, lines pending are parsed up to there only (FileText::ParseLines).
  bool ReadMore(size_t parseTo = SIZE_MAX);
  void ReadAll() {
    while (ReadMore()) {
    }
  }
  void ParsePending(size_t upTo = SIZE_MAX);
  void FinishReading();
  void StartSection(std::string_view name, const Line& line);

  // Keys
  template <class Visit>
  void ForEachKeyLine(const Section& section, const Visit& visit) const;
  std::string_view FileValueAt(uint32_t key) const;
  std::string_view KeyOf(const Section& section, uint32_t entry) const;
  std::string_view StoredValue(const Section& section, uint32_t entry) const;
  void RememberValue(uint32_t key, uint32_t keyEnd, const Line& line);
  uint32_t FindChange(const Section& section, uint32_t key) const {
    return section.edited ? writes_.FindChange(EditsOf(section), key) : kNone;
  }
  void ChangeValue(Section& section, uint32_t key, uint32_t existing, std::string_view stored);

  // Sections
  std::string_view NameOf(const Section& section) const {
    if (section.added) return writes_.NameOfAdded(EditsOf(section));
    return text_.Text(section.nameBegin, section.nameBegin + section.nameLength);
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

  // The index
  // The complete section named `name`, reading as far as needed; kNone when the file has none.
  // Lookups mostly name the section of the one before, as it was written then.
  [[gnu::always_inline]] uint32_t FindSection(std::string_view name) {
    if (caches_.IsLast(name)) return caches_.Last();
    return FindOtherSection(name);
  }
  uint32_t FindOtherSection(std::string_view name);
  // The section named `name`, reading on until its section line has been read, so that it may
  // still be partial (F1); kNone when the file has none.
  uint32_t FindStartedSection(std::string_view name);
  // Reads on until the section `index` is complete, and makes it the last section.
  void CompleteSection(uint32_t index);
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
  size_t BytesOfLastAdded() const;
  // Fills `miss`, if given, when it finds nothing in a section with a key index.
  uint32_t FindEntry(Section& section, std::string_view key, Miss* miss = nullptr);
  uint32_t FindEntryAtCursor(Section& section, std::string_view key);
  // Whether the key line found at the cursor is the first of its key: the section has an index
  // and no duplicates (5), or is the one the run of lookups in file order reads (9).
  bool TrustsCursor(const Section& section) const {
    return section.cursor != kNone && section.cursorHits &&
           (section.indexed ? !section.hasDuplicates : caches_.IsRun(section));
  }
  // Whether the section has no index yet although it has more lines than a lookup reads.
  bool WantsIndex(const Section& section) const {
    return !section.indexed && section.extra != kNoExtra && extras_[section.extra]->indexWhenNeeded;
  }
  // Gives the section its index when it wants one; false when it has none.
  bool IndexIfLarge(Section& section);
  StoredText ValueAtCursor(Section& section, std::string_view key);
  uint32_t ScanForEntry(const Section& section, std::string_view key);
  uint32_t ScanLines(uint32_t begin, uint32_t end, std::string_view key);
  std::optional<StoredText> LookupWhileReading(uint32_t index, std::string_view key);
  uint32_t FirstKeyOf(uint32_t begin, uint32_t end) const;
  StoredText LookupElsewhere(std::string_view section, std::string_view key);
  StoredText FindInSection(uint32_t index, std::string_view key);
  StoredText ProbeFileKey(Section& section, std::string_view key);
  void CountProbe(uint32_t index);
  void MakeFlat(uint32_t index);

  // Writing
  void AddKey(Section& section, std::string_view key, const Miss& miss, std::string_view stored);
  void WriteValueAt(uint32_t index, std::string_view key, std::string_view value);
  void WriteToSection(uint32_t index, std::string_view section, std::string_view key,
                      std::string_view stored);
  // WriteToSection with the stored form of `value`.
  void WriteValueToSection(uint32_t index, std::string_view section, std::string_view key,
                           std::string_view value);
  template <ValueForm form>
  [[gnu::always_inline]] void WriteToAdded(Section& section, std::string_view key,
                                           std::string_view text) {
    writes_.WriteToAddedSection<form>(section, *extras_[section.extra], key, text);
  }

  AnsiString path_;
  FileText text_;
  uint32_t current_ = kNone;  // the section whose first occurrence is being parsed
  PageArray<Section> sections_;
  std::vector<std::unique_ptr<SectionExtra>> extras_;  // of the few sections that have one
  KeyTable sectionIndex_;                  // indexes into sections_, hashed by name (FoldedHash)
  uint32_t answeredWhileReading_ = kNone;  // the bodyBegin of the section P11 last answered in
  LookupCaches caches_;
  PendingWrites writes_;
};

// Find's way for a lookup in file order in a section of the file without edits whose cursor it
// trusts: the key line at the cursor when it starts with `key` and has its "=" within 64 bytes,
// found with its line break in one pass over them. Every other case is FindEntryAtCursor's.
[[gnu::always_inline]] inline StoredText IniDocument::ValueAtCursor(Section& section,
                                                                    std::string_view key) {
  const uint32_t at = section.cursor;
  if (at >= section.bodyEnd || text_.Size() - at < 64 || key.empty() || !StorableEnds(key))
    return StoredText{};
  const char* const line = text_.Bytes() + at;
  const uint64_t marks = MaskOf64<'=', '\n'>(line);
  const auto equals = static_cast<uint32_t>(__builtin_ctzll(marks | uint64_t{1} << 63));
  if (line[equals] != '=' || equals < key.size()) return StoredText{};
  for (size_t blank = key.size(); blank < equals; ++blank)
    if (!IsBlank(line[blank])) return StoredText{};
  uint64_t hash;
  if (!SameFoldedHashing(std::string_view(line, key.size()), key, hash)) return StoredText{};
  if (!section.indexed && !caches_.Pass(hash)) return StoredText{};  // may be a repeat (9)
  const uint32_t valueBegin = at + equals + 1;
  const uint64_t later = marks & (marks - 1);
  const auto next = static_cast<uint32_t>(__builtin_ctzll(later | uint64_t{1} << 63));
  const uint32_t lineBreak = line[next] == '\n' ? at + next : text_.LineBreakFrom(valueBegin);
  return text_.ValueTo(valueBegin, lineBreak, section.cursor);
}

}  // namespace lexora::ini
