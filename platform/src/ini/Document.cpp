#include "ini/Document.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "ini/Rendering.h"
#include "ini/Values.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"

namespace lexora::ini {

// ---------------------------------------------------------------------------------------------
// Reading

IniDocument::IniDocument(AnsiString path, std::unique_ptr<ByteSource> source)
    : path_(std::move(path)), text_(std::move(source)) {
  text_.Open(path_);
}

IniDocument::IniDocument(AnsiString path, int opened)
    : IniDocument(std::move(path), FileBytes(opened)) {}

IniDocument::~IniDocument() = default;

bool IniDocument::Settle() {
  if (text_.Settle()) return true;
  FinishReading();
  return false;
}

// Parses the lines read so far up to the next section line, or reads the next chunk; false
// once the file has been read and parsed as far as it can be.
bool IniDocument::ReadMore(size_t parseTo) {
  if (text_.LinesPending()) {
    ParsePending(parseTo);
    return true;
  }
  if (text_.ReadChunk(path_)) return true;
  FinishReading();
  return false;
}

// Parses the lines read up to the next section line, which it records. A line whose handling
// raises (for want of memory) is parsed again next.
void IniDocument::ParsePending(size_t upTo) {
  for (;;) {
    const ParsedLine parsed = text_.ParseLines(upTo);
    switch (parsed.kind) {
      case ParsedLine::kNothing:
        return;
      case ParsedLine::kSectionLine:
        StartSection(parsed.name, parsed.line);
        text_.SectionLineParsed(parsed.line, current_ != kNone);
        writes_.UseLineBreakOf(text_);  // a write may come to this section now
        return;
      case ParsedLine::kLargeBody:
        ExtraFor(sections_[current_]).indexWhenNeeded = true;
        text_.LargeBodySeen();
        break;
    }
  }
}

void IniDocument::FinishReading() {
  if (current_ != kNone) sections_[current_].bodyEnd = static_cast<uint32_t>(text_.Parsed());
  current_ = kNone;
  text_.CloseBody();
  writes_.UseLineBreakOf(text_);  // a write may come to a new section now
}

void IniDocument::StartSection(std::string_view name, const Line& line) {
  if (current_ != kNone) {
    sections_[current_].bodyEnd = line.begin;
    current_ = kNone;
  }
  const uint64_t hash = FoldedHash(name);
  if (IndexedSection(name, hash) != kNone) return;  // a later occurrence: ignored
  MakeRoomForASection();
  Section& section = sections_.emplace_back();
  section.nameBegin = static_cast<uint32_t>(name.data() - text_.Bytes());
  section.nameLength = static_cast<uint32_t>(name.size());
  section.bodyBegin = line.next;
  current_ = static_cast<uint32_t>(sections_.size() - 1);
  sectionIndex_.Insert(hash, current_);
}

// ---------------------------------------------------------------------------------------------
// Keys

// Calls visit(key, keyOffset) for every key line of the section's body, in file order.
template <class Visit>
void IniDocument::ForEachKeyLine(const Section& section, const Visit& visit) const {
  if (section.added) return;
  Line line;
  std::string_view key;
  for (uint32_t at = section.bodyBegin; text_.NextKeyLine(at, section.bodyEnd, line, key);)
    visit(key, static_cast<uint32_t>(key.data() - text_.Bytes()));
}

inline std::string_view IniDocument::FileValueAt(uint32_t key) const {
  uint32_t begin, end;
  if (caches_.Found(key, begin, end)) return text_.Text(begin, end);  // (12)
  return text_.ValueAt(key);
}

std::string_view IniDocument::KeyOf(const Section& section, uint32_t entry) const {
  if ((entry & kAddedKey) == 0) return text_.KeyAt(entry);
  return writes_.AddedKeyText(writes_.AddedKeyOf(section, EditsOf(section), entry));
}

inline std::string_view IniDocument::StoredValue(const Section& section, uint32_t entry) const {
  if (!section.edited) return FileValueAt(entry);
  const SectionEdits& edits = EditsOf(section);
  if (entry & kAddedKey) return writes_.AddedValue(writes_.AddedKeyOf(section, edits, entry));
  const uint32_t changed = FindChange(section, entry);
  if (changed != kNone) return writes_.ChangedText(edits.changes[changed]);
  return FileValueAt(entry);
}

// Notes where the value of the key line `line` lies; its key starts at `key` and ends at
// `keyEnd`, which only blanks separate from the "=".
void IniDocument::RememberValue(uint32_t key, uint32_t keyEnd, const Line& line) {
  uint32_t equals = keyEnd;
  while (text_[equals] != '=') ++equals;
  caches_.RememberFound(key, equals + 1, std::max(equals + 1, line.end));
}

// Gives the key line at `key` the value `stored`; `existing` is its change so far, or kNone.
[[gnu::always_inline]] inline void IniDocument::ChangeValue(Section& section, uint32_t key,
                                                            uint32_t existing,
                                                            std::string_view stored) {
  SectionEdits& edits = EditsFor(section);
  uint32_t oldBegin = 0, oldEnd = 0;
  if (existing == kNone) {
    const std::string_view old = FileValueAt(key);
    oldBegin = static_cast<uint32_t>(old.data() - text_.Bytes());
    oldEnd = static_cast<uint32_t>(oldBegin + old.size());
  }
  writes_.ChangeValue(edits, key, existing, stored, oldBegin, oldEnd);
}

// ---------------------------------------------------------------------------------------------
// Sections

inline SectionExtra& IniDocument::ExtraFor(Section& section) {
  if (section.extra == kNoExtra) {
    CheckRoomForAnExtra();
    extras_.push_back(std::make_unique<SectionExtra>());
    section.extra = static_cast<uint32_t>(extras_.size() - 1);
  }
  return *extras_[section.extra];
}

inline SectionEdits& IniDocument::EditsFor(Section& section) {
  SectionExtra& extra = ExtraFor(section);
  if (!section.edited) {
    extra.edits = std::make_unique<SectionEdits>();
    section.edited = true;
  }
  return *extra.edits;
}

void IniDocument::CheckRoomForAnExtra() const {
  if (extras_.size() >= kNoExtra) throw std::bad_alloc();
}

// ---------------------------------------------------------------------------------------------
// The index

// Reads on until the section named `name`, whose FoldedHash is `hash`, has been read, or the
// file has.
uint32_t IniDocument::ReadOnTo(std::string_view name, uint64_t hash) {
  uint32_t index = kNone;
  while (index == kNone && ReadMore()) index = IndexedSection(name, hash);
  return index;
}

uint32_t IniDocument::FindOtherSection(std::string_view name) {
  const uint32_t index = FindStartedSection(name);
  if (index == kNone) return kNone;  // and reading is over, so that a section may be added (3)
  CompleteSection(index);
  return index;
}

uint32_t IniDocument::FindStartedSection(std::string_view name) {
  if (caches_.Last() != kNone && SameFolded(caches_.LastName(), name)) return caches_.Last();
  const uint64_t hash = FoldedHash(name);
  const uint32_t index = IndexedSection(name, hash);
  return index != kNone ? index : ReadOnTo(name, hash);
}

void IniDocument::CompleteSection(uint32_t index) {
  while (!Complete(index) && ReadMore()) {
  }
  caches_.RememberLast(index, NameOf(sections_[index]));
}

// Everything that may want memory comes before the section is there, so that it is there whole
// or not at all. A new section has no index while its lines are unbroken (15).
uint32_t IniDocument::AddSection(std::string_view name) {
  const size_t expectedBytes = BytesOfLastAdded();
  auto extra = std::make_unique<SectionExtra>();
  extra->edits = writes_.NewSection(name, expectedBytes);
  MakeRoomForASection();
  CheckRoomForAnExtra();
  extras_.push_back(std::move(extra));
  Section& section = sections_.emplace_back();
  section.added = section.edited = true;
  section.extra = static_cast<uint32_t>(extras_.size() - 1);
  const auto index = static_cast<uint32_t>(sections_.size() - 1);
  sectionIndex_.Insert(FoldedHash(name), index);
  return index;
}

uint32_t IniDocument::IndexedSection(std::string_view name, uint64_t hash) const {
  return sectionIndex_.Find(
      hash, [&](uint32_t index) { return SameFolded(NameOf(sections_[index]), name); });
}

void IniDocument::MakeRoomForASection() {
  if (!sectionIndex_.HasRoomForOneMore()) {
    sectionIndex_.Grow(2 * (sectionIndex_.Size() + 1),
                       [&](uint32_t indexed) { return FoldedHash(NameOf(sections_[indexed])); });
  }
}

bool IniDocument::IndexIfLarge(Section& section) {
  if (section.indexed) return true;
  if (!WantsIndex(section)) return false;
  IndexBody(section, section.bodyEnd);
  return true;
}

// Gives a section of the file an index of its keys, made of the key lines of its body before
// `end`, with room for as many keys as those lines, so that it never grows while it is made.
void IniDocument::IndexBody(Section& section, uint32_t end) {
  ExtraFor(section).keys.Reset(text_.LinesBefore(section.bodyBegin, end) + 1);
  section.hasDuplicates = false;  // from the whole body, once (4, 5)
  Line line;
  std::string_view key;
  for (uint32_t at = section.bodyBegin; text_.NextKeyLine(at, end, line, key);)
    IndexKey(section, key, static_cast<uint32_t>(key.data() - text_.Bytes()));
  section.indexed = true;
}

// Indexes the key line of `key`, at `offset`, unless the section has that key already.
void IniDocument::IndexKey(Section& section, std::string_view key, uint32_t offset) {
  const uint64_t hash = FoldedHash(key);
  auto same = [&](uint32_t entry) { return SameFolded(text_.KeyAt(entry), key); };
  size_t vacancy = kNoVacancy;
  KeyTable& keys = KeysOf(section);
  if (keys.Find(hash, same, &vacancy) != kNone) {
    section.hasDuplicates = true;
  } else {
    InsertEntry(section, keys, hash, offset, vacancy);
  }
}

[[gnu::always_inline]] inline void IniDocument::InsertEntry(Section& section, KeyTable& keys,
                                                            uint64_t hash, uint32_t entry,
                                                            size_t vacancy) {
  if (keys.HasRoomForOneMore() && vacancy != kNoVacancy) {
    keys.InsertAt(vacancy, hash, entry);
    return;
  }
  if (!keys.HasRoomForOneMore()) GrowIndex(section, keys);
  keys.Insert(hash, entry);
}

void IniDocument::GrowIndex(Section& section, KeyTable& keys) {
  if (section.added) {
    writes_.MakeRoomInAddedIndex(section, *extras_[section.extra]);
  } else {
    keys.Grow(2 * (keys.Size() + 1), [&](uint32_t existing) {
      if (existing & kAddedKey) return FoldedHash(KeyOf(section, existing));
      return FoldedHash(text_.KeyAt(existing));
    });
  }
}

// The bytes of the lines of the last section added while they are unbroken, else 0.
size_t IniDocument::BytesOfLastAdded() const {
  if (sections_.empty()) return 0;
  const Section& last = sections_[sections_.size() - 1];
  if (!last.added) return 0;
  return PendingWrites::UnbrokenBytes(EditsOf(last));
}

uint32_t IniDocument::FindEntry(Section& section, std::string_view key, Miss* miss) {
  if (section.cursor == kNone && WantsIndex(section)) caches_.StartRun(section);
  if (TrustsCursor(section)) {
    const uint32_t atCursor = FindEntryAtCursor(section, key);
    // The line passed is in the run's filter either way (9); one that may be a repeat asks the
    // index.
    if (atCursor != kNone && (section.indexed || caches_.Pass(FoldedHash(key)))) return atCursor;
  }
  if (!IndexIfLarge(section)) return ScanForEntry(section, key);  // which keeps no cursor
  const uint64_t keyHash = FoldedHash(key);
  size_t vacancy = kNoVacancy;
  uint32_t equals = kNone;
  const bool trimmed = !key.empty() && !IsBlank(key.back());
  const uint32_t entry = KeysOf(section).Find(
      keyHash,
      [&](uint32_t candidate) {
        if (candidate & kAddedKey) return SameFolded(KeyOf(section, candidate), key);
        equals = trimmed ? text_.EqualsOfIndexedKey(candidate, key) : kNone;
        return equals != kNone;
      },
      &vacancy);
  if (miss) *miss = Miss{keyHash, vacancy, true};
  if (entry != kNone && (entry & kAddedKey) == 0) {
    const Line line = text_.LineAt(equals);
    section.cursorHits = section.cursor == kNone || entry == section.cursor;
    section.cursor = line.next;
    caches_.RememberFound(entry, equals + 1, std::max(equals + 1, line.end));
  }
  return entry;
}

// Lookups in file order find their key on the line after the last one found, without a probe:
// the key line at the cursor, or after the lines there that are no key lines.
uint32_t IniDocument::FindEntryAtCursor(Section& section, std::string_view key) {
  const uint32_t direct = text_.KeyAtLineStart(section.cursor, section.bodyEnd, key);
  if (direct != kNone) {
    const Line line = text_.LineAt(section.cursor);
    section.cursor = line.next;
    RememberValue(direct, direct + static_cast<uint32_t>(key.size()), line);
    return direct;
  }
  if (text_.StartsKeyLikeLine(section.cursor, section.bodyEnd)) return kNone;  // another: probe
  uint32_t at = section.cursor;
  Line line;
  std::string_view found;
  if (!text_.NextKeyLine(at, section.bodyEnd, line, found) || !SameFolded(found, key)) return kNone;
  section.cursor = line.next;
  const auto offset = static_cast<uint32_t>(found.data() - text_.Bytes());
  RememberValue(offset, offset + static_cast<uint32_t>(found.size()), line);
  return offset;
}

// The entry of `key` in a section without a key index: the first key line of its body that has
// it.
uint32_t IniDocument::ScanForEntry(const Section& section, std::string_view key) {
  return ScanLines(section.bodyBegin, section.bodyEnd, key);
}

// The first key line of `key` among the whole lines [begin, end) of a body, or kNone. A line
// that starts with neither a blank nor the first bytes of `key` (folded) is passed by its line
// break alone, found 64 bytes at a time.
uint32_t IniDocument::ScanLines(uint32_t begin, uint32_t end, std::string_view key) {
  const FoldedPrefix prefix(key);
  auto lookAt = [&](uint32_t at) {
    if (!text_.MayStartWith(at, prefix)) return kNone;
    const uint32_t found = text_.KeyAtLineStart(at, end, key);
    if (found != kNone)
      RememberValue(found, found + static_cast<uint32_t>(key.size()), text_.LineAt(at));
    return found;
  };
  if (begin >= end) return kNone;
  if (const uint32_t found = lookAt(begin); found != kNone) return found;
  // Every line after the first starts after an LF among [begin, end - 1).
  const char* const base = text_.Bytes();
  uint32_t p = begin;
  for (; end - p > 64; p += 64) {
    for (uint64_t breaks = MaskOf64<'\n'>(base + p); breaks != 0; breaks &= breaks - 1) {
      const uint32_t found = lookAt(p + static_cast<uint32_t>(__builtin_ctzll(breaks)) + 1);
      if (found != kNone) return found;
    }
  }
  for (; p + 1 < end; ++p) {
    if (base[p] != '\n') continue;
    if (const uint32_t found = lookAt(p + 1); found != kNone) return found;
  }
  return kNone;
}

StoredText IniDocument::LookupElsewhere(std::string_view section, std::string_view key) {
  const uint32_t index = caches_.IsLast(section) ? caches_.Last() : FindStartedSection(section);
  if (index == kNone) return StoredText{};
  if (!Complete(index)) {
    const std::optional<StoredText> read = LookupWhileReading(index, key);
    if (read) return *read;
    CompleteSection(index);
  } else if (index != caches_.Last()) {
    caches_.RememberLast(index, NameOf(sections_[index]));
  }
  if (index == caches_.FlatSection()) return caches_.Flat().Find(text_.Bytes(), key);
  return FindInSection(index, key);
}

// A lookup in the section being read (F1, P11) reads its lines as far as they have been parsed,
// and reads on only as far as it must: the first key line of `key` among them is the first of
// the body, which only grows at its end (2). Nothing, to read the section whole and answer as
// any other, for a section whose lines at hand hold the whole body, for a section it answered
// before (its next lookup would read the same lines again) and for the key of the body's first
// key line, with which lookups in file order start the run (P3), which needs the whole body.
std::optional<StoredText> IniDocument::LookupWhileReading(uint32_t index, std::string_view key) {
  const uint32_t bodyBegin = sections_[index].bodyBegin;
  if (bodyBegin == answeredWhileReading_) return std::nullopt;
  while (!Complete(index) && text_.LinesPending()) ParsePending();
  // Which tells whether the bytes at hand are all there are. A first chunk that filled its room
  // is most likely not all: it is settled by the read of the next chunk, once its lines are found
  // not to hold the key.
  if (!Complete(index) && !text_.FirstChunkFilled()) Settle();
  while (!Complete(index) && !text_.Reading() && ReadMore()) {
  }
  if (Complete(index)) return std::nullopt;                // read whole from the bytes at hand
  if (ContainsAnyOf<'=', '\n'>(key)) return StoredText{};  // no key line has such a key
  for (uint32_t at = bodyBegin;;) {
    const bool complete = Complete(index);
    const auto end = static_cast<uint32_t>(complete ? sections_[index].bodyEnd : text_.Parsed());
    const uint32_t found = ScanLines(at, end, key);
    if (found != kNone) {
      if (found == FirstKeyOf(bodyBegin, end)) return std::nullopt;
      answeredWhileReading_ = bodyBegin;
      return StoredText::Of(FileValueAt(found));
    }
    if (complete) {
      caches_.RememberLast(index, NameOf(sections_[index]));
      return StoredText{};
    }
    at = end;
    // Or, with nothing more to read, FinishReading: the section is complete then. The lines
    // are parsed a step at a time, each step looked through before the next is parsed: those
    // after the key's line wait for a lookup that needs them.
    ReadMore(end + kParseStep);
  }
}

// Where the key of the first key line of the lines [begin, end) starts, or kNone.
uint32_t IniDocument::FirstKeyOf(uint32_t begin, uint32_t end) const {
  Line line;
  std::string_view key;
  if (!text_.NextKeyLine(begin, end, line, key)) return kNone;
  return static_cast<uint32_t>(key.data() - text_.Bytes());
}

// Find's way for a lookup in a section without the flat table.
StoredText IniDocument::FindInSection(uint32_t index, std::string_view key) {
  if (index == kNone) return StoredText{};
  Section& found = sections_[index];
  if (!found.edited && TrustsCursor(found)) {
    const StoredText next = ValueAtCursor(found, key);
    if (next.found) return next;
  }
  if (found.indexed && !found.edited && !(found.cursorHits && found.cursor != kNone)) {
    CountProbe(index);
    return ProbeFileKey(found, key);
  }
  // No key line has a key that holds "=" or LF.
  if (ContainsAnyOf<'=', '\n'>(key)) return StoredText{};
  if (found.added && !found.indexed) writes_.IndexAddedLines(found, *extras_[found.extra]);
  const uint32_t entry = FindEntry(found, key);
  if (entry == kNone) return StoredText{};
  return StoredText::Of(StoredValue(found, entry));
}

// Find's way for a lookup in no order in an indexed section of the file that has no edits: every
// entry is a key line of the file (5), and the value runs from its "=" to the end of its line. It
// keeps the cursor as FindEntry does, so that lookups in file order are noticed again.
[[gnu::always_inline]] inline StoredText IniDocument::ProbeFileKey(Section& section,
                                                                   std::string_view key) {
  if (key.empty() || IsBlank(key.back())) return StoredText{};
  uint32_t equals = kNone;
  const uint32_t entry = KeysOf(section).Find(FoldedHash(key), [&](uint32_t candidate) {
    equals = text_.EqualsOfIndexedKey(candidate, key);
    return equals != kNone;
  });
  if (entry == kNone) return StoredText{};
  section.cursorHits = section.cursor == kNone || entry == section.cursor;
  return text_.ValueTo(equals + 1, text_.LineBreakFrom(equals + 1), section.cursor);
}

// Counts a lookup in no order of the section `index`; once they number kProbesPerKey times its
// keys, it gets the flat table. Making it costs about what a few lookups per key cost, so that a
// section looked up less does without.
inline void IniDocument::CountProbe(uint32_t index) {
  constexpr uint32_t kProbesPerKey = 4;
  const Section& section = sections_[index];
  SectionExtra& extra = *extras_[section.extra];
  if (++extra.probes > kProbesPerKey * extra.keys.Size()) MakeFlat(index);
}

// Gives the flat table to the section `index`, a section of the file with an index and without
// edits, unless it is too large for one (11).
void IniDocument::MakeFlat(uint32_t index) {
  constexpr size_t kLargestFlat = 1 << 16;  // keys: the table takes 32 bytes for each
  caches_.DropFlat();
  const Section& section = sections_[index];
  SectionExtra& extra = *extras_[section.extra];
  extra.probes = 0;
  if (extra.keys.Size() > kLargestFlat) return;
  FlatKeys& flat = caches_.StartFlat(extra.keys.Size());
  bool fits = true;
  extra.keys.ForEach([&](uint32_t entry) {
    const std::string_view key = text_.KeyAt(entry);
    const std::string_view value = FileValueAt(entry);
    fits = fits && key.size() <= FlatKeys::kLongestKey;
    flat.Insert(key,
                FlatKey{entry, static_cast<uint32_t>(value.data() - text_.Bytes()),
                        static_cast<uint32_t>(value.size()), static_cast<uint16_t>(key.size()), 0});
  });
  if (fits) {
    caches_.FlatDone(index);
  } else {
    caches_.DropFlat();
  }
}

std::vector<std::pair<AnsiString, AnsiString>> IniDocument::Entries(std::string_view section,
                                                                    bool values) {
  std::vector<std::pair<AnsiString, AnsiString>> entries;
  const uint32_t index = FindSection(section);
  if (index == kNone) return entries;
  Section& found = sections_[index];
  IndexIfLarge(found);
  auto add = [&](uint32_t entry) {
    entries.emplace_back(AnsiString(KeyOf(found, entry)),
                         values ? DecodeIniValue(StoredValue(found, entry)) : AnsiString());
  };
  ForEachKeyLine(found, [&](std::string_view key, uint32_t offset) {
    const bool first = (found.indexed && !found.hasDuplicates) || FindEntry(found, key) == offset;
    if (first) add(offset);
  });
  writes_.ForEachAddedKey(found, EditsOf(found),
                          [&](const AddedKey&, uint32_t entry) { add(entry); });
  return entries;
}

std::vector<AnsiString> IniDocument::SectionNames() {
  ReadAll();
  std::vector<AnsiString> names;
  names.reserve(sections_.size());
  for (const Section& section : sections_) names.emplace_back(NameOf(section));
  return names;
}

// ---------------------------------------------------------------------------------------------
// Writing

void IniDocument::WriteStored(std::string_view section, std::string_view key,
                              std::string_view stored) {
  const uint32_t index = FindSection(section);
  if (index != kNone && sections_[index].added) {
    return WriteToAdded<ValueForm::kStored>(sections_[index], key, stored);
  }
  WriteToSection(index, section, key, stored);
}

void IniDocument::WriteValue(std::string_view section, std::string_view key,
                             std::string_view value) {
  const uint32_t index = FindSection(section);
  if (index == kNone) return WriteValueToSection(kNone, section, key, value);
  caches_.MarkLastWritten();  // the caller has checked the name (10)
  WriteValueAt(index, key, value);
}

// A write to the section at `index`, the last one found.
void IniDocument::WriteValueAt(uint32_t index, std::string_view key, std::string_view value) {
  Section& section = sections_[index];
  if (section.added) [[likely]]
    return WriteToAdded<ValueForm::kValue>(section, key, value);
  WriteValueToSection(index, caches_.LastName(), key, value);
}

void IniDocument::WriteValueToSection(uint32_t index, std::string_view section,
                                      std::string_view key, std::string_view value) {
  if (NeedsEscape(value)) return WriteToSection(index, section, key, EncodeIniValue(value));
  WriteToSection(index, section, key, value);
}

// A write to the section at `index`, which is one of the file, or to a new one when it is kNone.
void IniDocument::WriteToSection(uint32_t index, std::string_view section, std::string_view key,
                                 std::string_view stored) {
  if (index == kNone) {
    return WriteToAdded<ValueForm::kStored>(sections_[AddSection(section)], key, stored);
  }
  if (index == caches_.FlatSection()) caches_.DropFlat();  // a write gives it edits (11)
  Section& target = sections_[index];
  Miss miss;
  const uint32_t entry = FindEntry(target, key, &miss);
  if (entry == kNone) {
    AddKey(target, key, miss, stored);
  } else if (entry & kAddedKey) {
    SectionEdits& edits = EditsFor(target);
    return writes_.ChangeAddedValue(edits, edits.addedKeys[entry & ~kAddedKey], stored);
  } else {
    const uint32_t change = FindChange(target, entry);
    const std::string_view current =
        change != kNone ? writes_.ChangedText(EditsOf(target).changes[change]) : FileValueAt(entry);
    if (current == stored) return;
    ChangeValue(target, entry, change, stored);
  }
  writes_.MarkDirty();
}

inline void IniDocument::AddKey(Section& section, std::string_view key, const Miss& miss,
                                std::string_view stored) {
  if (!section.indexed) IndexBody(section, section.bodyEnd);
  const uint64_t hash = miss.hashed ? miss.hash : FoldedHash(key);
  std::vector<AddedKey>& addedKeys = EditsFor(section).addedKeys;
  KeyTable& keys = KeysOf(section);
  // The room first: a key added but left out of the index would be added again by its next write.
  const bool grown = MakeRoomForOneEntry(section, keys);
  addedKeys.push_back(writes_.AppendAddedLine<ValueForm::kStored>(key, stored));
  const uint32_t entry = kAddedKey | static_cast<uint32_t>(addedKeys.size() - 1);
  InsertEntry(section, keys, hash, entry, miss.hashed && !grown ? miss.vacancy : kNoVacancy);
}

// ---------------------------------------------------------------------------------------------
// Saving and restarting

void IniDocument::Save() {
  if (!writes_.Dirty()) return;
  ReadAll();
  if (ReadFailed()) ThrowInOutError(path_, ReadError());
  const auto editsOf = [this](const Section& section) -> const SectionEdits& {
    return EditsOf(section);
  };
  text_.Source().Saved(
      ReplaceFile(path_, [&](FileSink& out) { Render(out, text_, writes_, sections_, editsOf); }));
  writes_.MarkSaved();
}

AnsiString IniDocument::Rendered() {
  ReadAll();
  TextSink out;
  const auto editsOf = [this](const Section& section) -> const SectionEdits& {
    return EditsOf(section);
  };
  Render(out, text_, writes_, sections_, editsOf);
  return std::move(out.Text());
}

std::unique_ptr<IniDocument> IniDocument::Restarted(bool mayTearAgain) const {
  auto fresh = std::make_unique<IniDocument>(path_, text_.Source().Reopened());
  if (!mayTearAgain) fresh->text_.TreatTearAsError();
  const auto keyAt = [this](uint32_t key) { return text_.KeyAt(key); };
  for (const Section& section : sections_) {
    const std::string_view name = NameOf(section);
    writes_.ForEachWrite(section, EditsOf(section), keyAt,
                         [&](std::string_view key, std::string_view stored) {
                           fresh->WriteStored(name, key, stored);
                         });
  }
  return fresh;
}

std::unique_ptr<IniDocument> IniDocument::RereadWithPendingWrites() const {
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<IniDocument> fresh = Restarted(attempt < kRestarts);
    fresh->ReadAll();
    const FileText& text = fresh->text_;
    if (!fresh->ReadFailed() && !fresh->Torn() &&
        !text.Source().Holds(path_, text.Text(0, text.Size())))
      fresh->text_.StopTorn();
    if (fresh->Torn()) continue;
    if (fresh->ReadFailed()) ThrowInOutError(path_, fresh->ReadError());
    return fresh;
  }
}

}  // namespace lexora::ini
