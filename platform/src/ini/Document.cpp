#include "ini/Document.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>

#include "ini/Values.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"

namespace lexora::ini {

namespace {

bool ByKeyOffset(const ChangedValue& a, const ChangedValue& b) {
  return a.key < b.key;
}

uint64_t OffsetHash(uint32_t offset) {
  return Mix(offset * 0x9E3779B97F4A7C15ull);
}

// The changes of a section ordered by key offset: its own list when they were made in that order,
// else a sorted copy in `sorted`.
const std::vector<ChangedValue>& ChangesInFileOrder(const SectionEdits& edits,
                                                    std::vector<ChangedValue>& sorted) {
  if (edits.changesInOrder) return edits.changes;
  sorted = edits.changes;
  std::sort(sorted.begin(), sorted.end(), ByKeyOffset);
  return sorted;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reading

IniDocument::IniDocument(AnsiString path, std::unique_ptr<ByteSource> source)
    : path_(std::move(path)), source_(std::move(source)) {
  Open();
}

IniDocument::IniDocument(AnsiString path, int opened)
    : IniDocument(std::move(path), FileBytes(opened)) {}

IniDocument::~IniDocument() {
  CloseFile();
}

void IniDocument::Open() {
  const int error = source_->Start(path_);
  if (error == ENOENT) {
    settled_ = true;
    return;
  }
  if (error != 0) {
    settled_ = true;
    return FailReading(error);
  }
  capacity_ = kFirstChunk;
  buffer_.Grow(capacity_, 0);
  reading_ = true;
}

bool IniDocument::Settle() {
  if (settled_) return true;
  settled_ = true;
  if (!reading_) return true;  // failed or torn before: nothing more is read
  const SourceStart start = source_->Settle(Text(0, size_));
  if (start.error == ESTALE) return StopTorn();
  const int error = start.error != 0 ? start.error : start.size >= kLargestFile ? EFBIG : 0;
  if (error != 0) {
    FailReading(error);
    FinishReading();
    return false;
  }
  // Room to see the end without growing.
  fullCapacity_ = std::max(start.size + 1, capacity_);
  if (start.ended) {  // what has been read is all there is
    CloseFile();
    atEnd_ = true;
    linesPending_ = true;
  }
  return true;
}

void IniDocument::FailReading(int error) {
  readError_ = error;
  CloseFile();
}

bool IniDocument::StopTorn() {
  if (tearIsError_) {
    FailReading(ESTALE);
  } else {
    torn_ = true;
    CloseFile();
  }
  FinishReading();
  return false;
}

void IniDocument::CloseFile() {
  reading_ = false;
  source_->Stop();
}

// Parses the lines read so far up to the next section line, or reads the next chunk; false
// once the file has been read and parsed as far as it can be.
bool IniDocument::ReadMore() {
  if (linesPending_) {
    linesPending_ = ParseLines(atEnd_);
    return true;
  }
  if (!reading_) {
    FinishReading();
    return false;
  }
  if (readBefore_ && !Settle()) return false;
  if (atEnd_) return true;
  if (size_ == capacity_) {
    if (capacity_ >= kLargestFile) {
      FailReading(EFBIG);
      FinishReading();
      return false;
    }
    const size_t grown =
        capacity_ < fullCapacity_ ? fullCapacity_ : std::min(capacity_ * 2, kLargestFile);
    buffer_.Grow(grown, size_);
    capacity_ = grown;
  }
  const size_t wanted = std::min(capacity_ - size_, nextChunk_);
  nextChunk_ = std::min(nextChunk_ * 2, kLargestChunk);
  const ssize_t count = source_->Read(buffer_.get() + size_, wanted);
  if (count < 0) {
    FailReading(errno);
    FinishReading();
    return false;
  }
  // Every chunk after the first is checked to come from the version the first came from; one
  // that does not is dropped, so what has been parsed is always part of one version.
  if (readBefore_ && ChangedOnDisk()) return StopTorn();
  readBefore_ = true;
  if (count == 0) {
    if (!Settle()) return false;
    CloseFile();
    atEnd_ = true;
  }
  size_ += static_cast<size_t>(count);
  linesPending_ = true;
  return true;
}

void IniDocument::FinishReading() {
  if (current_ != kNone) sections_[current_].bodyEnd = static_cast<uint32_t>(parsed_);
  current_ = kNone;
}

// Parses the complete lines not parsed yet, and the last one too `atEnd`; true when it stopped
// after a section line. A line whose parsing raises (for want of memory) is parsed again next.
bool IniDocument::ParseLines(bool atEnd) {
  const char* base = buffer_.get();
  size_t begin = parsed_;
  while (begin < size_) {
    // A section past the lines a lookup reads needs no more of its lines until the next that may
    // be a section line: its index, if it ever needs one, is made of the whole section at once.
    if (current_ != kNone && currentLines_ > kScannedLines) {
      begin = NextLineThatMayOpenASection(begin);
      if (begin >= size_) break;
    }
    const void* found = std::memchr(base + begin, '\n', size_ - begin);
    if (found == nullptr) break;
    const size_t lf = static_cast<const char*>(found) - base;
    const bool cr = lf > begin && base[lf - 1] == '\r';
    if (!breakSeen_) {
      breakSeen_ = true;
      crlf_ = cr;
    }
    const bool section =
        ParseLine(Line{static_cast<uint32_t>(begin), static_cast<uint32_t>(cr ? lf - 1 : lf),
                       static_cast<uint32_t>(lf + 1)});
    parsed_ = begin = lf + 1;
    if (section) return true;
  }
  if (atEnd && begin < size_) {
    const auto end = static_cast<uint32_t>(size_);
    ParseLine(Line{static_cast<uint32_t>(begin), end, end});
    begin = size_;
  }
  parsed_ = begin;
  return false;
}

// The start of the first line at or after the line start `at` that may be a section line, as it
// starts with "[" or a blank, or of the last line read when none does. The line breaks are found
// 64 bytes at a time, and the first byte after each looked at.
size_t IniDocument::NextLineThatMayOpenASection(size_t at) const {
  const char* const base = buffer_.get();
  auto mayOpen = [](char c) { return c == '[' || IsBlank(c); };
  if (at >= size_ || mayOpen(base[at])) return at;
  size_t lastStart = at;
  size_t p = at;
  for (; p + 65 <= size_; p += 64) {
    const uint64_t breaks = MaskOf64<'\n'>(base + p);
    for (uint64_t left = breaks; left != 0; left &= left - 1) {
      const size_t start = p + static_cast<size_t>(__builtin_ctzll(left)) + 1;
      if (mayOpen(base[start])) return start;
    }
    if (breaks) lastStart = p + 64 - static_cast<size_t>(__builtin_clzll(breaks));
  }
  for (; p < size_; ++p) {
    if (base[p] != '\n') continue;
    lastStart = p + 1;
    if (lastStart == size_ || mayOpen(base[lastStart])) return lastStart;
  }
  return lastStart;
}

// Parses one line; true when it is a section line.
inline bool IniDocument::ParseLine(const Line& line) {
  Line text = line;
  if (text.begin == 0 && Text(0, text.end).starts_with("\xEF\xBB\xBF")) {
    hasBom_ = true;
    text.begin = 3;
  }
  const char* p = buffer_.get() + text.begin;
  const char* const end = buffer_.get() + text.end;
  while (p < end && IsBlank(*p)) ++p;
  if (p < end && *p == '[') {
    ++p;
    const void* close = memrchr(p, ']', end - p);
    StartSection(Trim(std::string_view(p, close ? static_cast<const char*>(close) : end)), line);
    return true;
  }
  if (current_ == kNone || currentLines_ > kScannedLines) return false;
  if (currentLines_ == kScannedLines) ExtraFor(sections_[current_]).indexWhenNeeded = true;
  ++currentLines_;  // not before: a line that raised above is parsed again
  return false;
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
  section.nameBegin = static_cast<uint32_t>(name.data() - buffer_.get());
  section.nameLength = static_cast<uint32_t>(name.size());
  section.bodyBegin = line.next;
  current_ = static_cast<uint32_t>(sections_.size() - 1);
  currentLines_ = 0;
  sectionIndex_.Insert(hash, current_);
}

// ---------------------------------------------------------------------------------------------
// Lines and keys

// The line starting at `begin`, which has been parsed.
inline Line IniDocument::LineAt(uint32_t begin) const {
  const char* base = buffer_.get();
  const void* found = std::memchr(base + begin, '\n', size_ - begin);
  if (found == nullptr) {
    const auto end = static_cast<uint32_t>(size_);
    return Line{begin, end, end};
  }
  const auto lf = static_cast<uint32_t>(static_cast<const char*>(found) - base);
  const bool cr = lf > begin && base[lf - 1] == '\r';
  return Line{begin, cr ? lf - 1 : lf, lf + 1};
}

// True when `line` is a key line; `key` is then its key.
inline bool IniDocument::KeyOfLine(const Line& line, std::string_view& key) const {
  const char* p = buffer_.get() + line.begin;
  const char* const end = buffer_.get() + line.end;
  while (p < end && IsBlank(*p)) ++p;
  if (p == end || *p == ';' || *p == '#' || *p == '[') return false;
  const void* equals = std::memchr(p, '=', end - p);
  if (equals == nullptr) return false;
  key = TrimRight(std::string_view(p, static_cast<const char*>(equals)));
  return !key.empty();
}

// Moves `at` past the next key line before `limit`, which it stores with its key; false when
// there is none.
bool IniDocument::NextKeyLine(uint32_t& at, uint32_t limit, Line& line,
                              std::string_view& key) const {
  while (at < limit) {
    line = LineAt(at);
    at = line.next;
    if (KeyOfLine(line, key)) return true;
  }
  return false;
}

// Calls visit(key, keyOffset) for every key line of the section's body, in file order.
template <class Visit>
void IniDocument::ForEachKeyLine(const Section& section, const Visit& visit) const {
  if (section.added) return;
  Line line;
  std::string_view key;
  for (uint32_t at = section.bodyBegin; NextKeyLine(at, section.bodyEnd, line, key);)
    visit(key, static_cast<uint32_t>(key.data() - buffer_.get()));
}

uint32_t IniDocument::EqualsAt(uint32_t key) const {
  const void* equals = std::memchr(buffer_.get() + key, '=', size_ - key);
  return static_cast<uint32_t>(static_cast<const char*>(equals) - buffer_.get());
}

std::string_view IniDocument::KeyAt(uint32_t key) const {
  return TrimRight(Text(key, EqualsAt(key)));
}

inline std::string_view IniDocument::FileValueAt(uint32_t key) const {
  if (key == foundKey_) return Text(foundValueBegin_, foundValueEnd_);
  const uint32_t value = EqualsAt(key) + 1;
  return Text(value, std::max(value, LineAt(value).end));
}

// The added key whose line starts at `begin` in the added text: its key ends at the first "=",
// and its value at the line break, as a stored form holds none.
AddedKey IniDocument::AddedLineAt(size_t begin) const {
  const std::string_view text = addedText_.View();
  const size_t equals = text.find('=', begin);
  const size_t lineBreak = text.find(LineBreak().front(), equals + 1);
  return AddedKey{begin, static_cast<uint32_t>(equals - begin),
                  static_cast<uint32_t>(lineBreak - equals - 1)};
}

// The added key that `entry`, an entry of the index of `section` with kAddedKey, stands for.
AddedKey IniDocument::AddedKeyOf(const Section& section, uint32_t entry) const {
  const SectionEdits& edits = EditsOf(section);
  if (section.added && Unbroken(edits)) return AddedLineAt(edits.header + (entry & ~kAddedKey));
  return edits.addedKeys[entry & ~kAddedKey];
}

// Whether the line that `entry` of the index of an unbroken added section stands for holds `key`,
// which is storable: the key of the line is the text before its first "=".
inline bool IniDocument::UnbrokenLineHasKey(const SectionEdits& edits, uint32_t entry,
                                            std::string_view key) const {
  const size_t begin = edits.header + (entry & ~kAddedKey);
  const std::string_view text = addedText_.View();
  if (text.size() - begin <= key.size()) return false;
  return text[begin + key.size()] == '=' && SameFolded(text.substr(begin, key.size()), key);
}

template <class Visit>
void IniDocument::ForEachAddedKey(const Section& section, const Visit& visit) const {
  const SectionEdits& edits = EditsOf(section);
  if (!section.added || !Unbroken(edits)) {
    for (uint32_t i = 0; i < edits.addedKeys.size(); ++i) visit(edits.addedKeys[i], kAddedKey | i);
    return;
  }
  for (size_t at = edits.header + SectionLineSize(NameOf(section)); at < edits.end;) {
    const AddedKey added = AddedLineAt(at);
    visit(added, kAddedKey | static_cast<uint32_t>(at - edits.header));
    at += AddedLineSize(added);
  }
}

std::string_view IniDocument::KeyOf(const Section& section, uint32_t entry) const {
  if ((entry & kAddedKey) == 0) return KeyAt(entry);
  return AddedKeyText(AddedKeyOf(section, entry));
}

inline std::string_view IniDocument::StoredValue(const Section& section, uint32_t entry) const {
  if (!section.edited) return FileValueAt(entry);
  if (entry & kAddedKey) return AddedValue(AddedKeyOf(section, entry));
  const uint32_t changed = FindChange(section, entry);
  if (changed != kNone) return ChangedText(EditsOf(section).changes[changed]);
  return FileValueAt(entry);
}

// Notes where the value of the key line `line` lies; its key starts at `key` and ends at
// `keyEnd`, which only blanks separate from the "=".
void IniDocument::RememberValue(uint32_t key, uint32_t keyEnd, const Line& line) {
  uint32_t equals = keyEnd;
  while (buffer_[equals] != '=') ++equals;
  foundKey_ = key;
  foundValueBegin_ = equals + 1;
  foundValueEnd_ = std::max(foundValueBegin_, line.end);
}

// The index into section.changes of the change of the key line at `key`, or kNone. Changes made
// in file order are found without an index.
uint32_t IniDocument::FindChange(const Section& section, uint32_t key) const {
  if (!section.edited) return kNone;
  const SectionEdits& edits = EditsOf(section);
  const std::vector<ChangedValue>& changes = edits.changes;
  if (changes.empty()) return kNone;
  if (edits.changesInOrder) {
    if (key > changes.back().key) return kNone;
    auto found = std::lower_bound(changes.begin(), changes.end(), key,
                                  [](const ChangedValue& c, uint32_t k) { return c.key < k; });
    return found != changes.end() && found->key == key
               ? static_cast<uint32_t>(found - changes.begin())
               : kNone;
  }
  return edits.changeIndex.Find(OffsetHash(key),
                                [&](uint32_t change) { return changes[change].key == key; });
}

// Gives the key line at `key` the value `stored`; `existing` is its change so far, or kNone.
void IniDocument::ChangeValue(Section& section, uint32_t key, uint32_t existing,
                              std::string_view stored) {
  SectionEdits& edits = EditsFor(section);
  ChangedValue changed{key, static_cast<uint32_t>(stored.size()), changedText_.size(), 0, 0};
  changedText_.append(stored);
  if (existing != kNone) {
    changed.oldBegin = edits.changes[existing].oldBegin;
    changed.oldEnd = edits.changes[existing].oldEnd;
    edits.changes[existing] = changed;
    return;
  }
  const std::string_view old = FileValueAt(key);
  changed.oldBegin = static_cast<uint32_t>(old.data() - buffer_.get());
  changed.oldEnd = static_cast<uint32_t>(changed.oldBegin + old.size());
  const bool inOrder =
      edits.changesInOrder && (edits.changes.empty() || edits.changes.back().key < key);
  edits.changes.push_back(changed);
  if (inOrder) return;
  if (edits.changesInOrder) {
    edits.changesInOrder = false;
    IndexChanges(section);
  } else if (edits.changeIndex.HasRoomForOneMore()) {
    edits.changeIndex.Insert(OffsetHash(key), static_cast<uint32_t>(edits.changes.size() - 1));
  } else {
    IndexChanges(section);
  }
}

void IniDocument::IndexChanges(Section& section) {
  SectionEdits& edits = EditsFor(section);
  edits.changeIndex.Reset(2 * edits.changes.size());
  for (uint32_t i = 0; i < edits.changes.size(); ++i)
    edits.changeIndex.Insert(OffsetHash(edits.changes[i].key), i);
}

// ---------------------------------------------------------------------------------------------
// Sections

SectionExtra& IniDocument::ExtraFor(Section& section) {
  if (section.extra == kNoExtra) {
    CheckRoomForAnExtra();
    extras_.push_back(std::make_unique<SectionExtra>());
    section.extra = static_cast<uint32_t>(extras_.size() - 1);
  }
  return *extras_[section.extra];
}

SectionEdits& IniDocument::EditsFor(Section& section) {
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

// Reads back from the end of the body, past the lines after its last key line.
uint32_t IniDocument::InsertionPoint(const Section& section) const {
  const char* const base = buffer_.get();
  for (uint32_t end = section.bodyEnd; end > section.bodyBegin;) {
    const void* lastBreak = memrchr(base + section.bodyBegin, '\n', end - 1 - section.bodyBegin);
    const uint32_t begin =
        lastBreak ? static_cast<uint32_t>(static_cast<const char*>(lastBreak) - base + 1)
                  : section.bodyBegin;
    const Line line = LineAt(begin);
    std::string_view key;
    if (KeyOfLine(line, key)) return line.next;
    end = begin;
  }
  return section.bodyBegin;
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
  if (lastSection_ != kNone && SameFolded(lastName_, name)) return lastSection_;
  const uint64_t hash = FoldedHash(name);
  uint32_t index = IndexedSection(name, hash);
  if (index == kNone) index = ReadOnTo(name, hash);
  if (index == kNone) return kNone;
  while (!Complete(index) && ReadMore()) {
  }
  lastSection_ = index;
  lastName_ = NameOf(sections_[index]);
  lastWritten_ = false;
  return index;
}

// Everything that may want memory comes before the section is there, so that it is there whole
// or not at all.
// A new section has no index while its lines are unbroken: the keys written to it are told apart
// by writtenKeys_, sized after the section added before, as sections of a file tend to be alike.
uint32_t IniDocument::AddSection(std::string_view name) {
  const size_t expectedBytes = BytesOfLastAdded();
  auto extra = std::make_unique<SectionExtra>();
  extra->edits = std::make_unique<SectionEdits>();
  extra->edits->header = AppendSectionLine(name);
  // After the section line: should this throw, the lines of the section before are broken.
  writtenKeys_.Reset(std::max(expectedBytes, kFewestWrittenBytes));
  extra->edits->nameLength = name.size();
  extra->edits->end = extra->edits->header + SectionLineSize(name);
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

// The line breaks in [begin, end), found 64 bytes at a time.
size_t IniDocument::LinesBefore(uint32_t begin, uint32_t end) const {
  const char* const base = buffer_.get();
  size_t lines = 0;
  uint32_t at = begin;
  for (; end - at >= 64; at += 64) lines += std::popcount(MaskOf64<'\n'>(base + at));
  return lines + static_cast<size_t>(std::count(base + at, base + end, '\n'));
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
  ExtraFor(section).keys.Reset(LinesBefore(section.bodyBegin, end) + 1);
  section.hasDuplicates = false;
  Line line;
  std::string_view key;
  for (uint32_t at = section.bodyBegin; NextKeyLine(at, end, line, key);)
    IndexKey(section, key, static_cast<uint32_t>(key.data() - buffer_.get()));
  section.indexed = true;
}

// Indexes the key line of `key`, at `offset`, unless the section has that key already.
void IniDocument::IndexKey(Section& section, std::string_view key, uint32_t offset) {
  const uint64_t hash = FoldedHash(key);
  auto same = [&](uint32_t entry) { return SameFolded(KeyAt(entry), key); };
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
    ReindexAddedSection(section);
  } else {
    keys.Grow(2 * (keys.Size() + 1), [&](uint32_t existing) {
      if (existing & kAddedKey) return FoldedHash(KeyOf(section, existing));
      return FoldedHash(KeyAt(existing));
    });
  }
}

// The bytes of the lines of the last section added while they are unbroken, else 0.
size_t IniDocument::BytesOfLastAdded() const {
  if (sections_.empty()) return 0;
  const Section& last = sections_[sections_.size() - 1];
  if (!last.added) return 0;
  const SectionEdits& edits = EditsOf(last);
  return Unbroken(edits) ? edits.end - edits.header : 0;
}

// Gives an added section without an index, whose lines are unbroken, the index of its lines.
void IniDocument::IndexAddedLines(Section& section) {
  size_t lines = 0;
  ForEachAddedKey(section, [&](const AddedKey&, uint32_t) { ++lines; });
  KeysOf(section) = IndexOfAddedKeys(section, lines);
  section.indexed = true;
}

// Makes room in the index of a section the file did not have. Its entries are its added keys
// indexed so far, the first Size() of them.
void IniDocument::ReindexAddedSection(Section& section) {
  KeysOf(section) = IndexOfAddedKeys(section, KeysOf(section).Size());
}

// An index of the first `count` added keys of `section`, with room for as many again. They are
// placed in the order written, so that their text is read front to back rather than in the
// table's order, a cache miss per key in a large section.
KeyTable IniDocument::IndexOfAddedKeys(const Section& section, size_t count) const {
  KeyTable keys;
  keys.Reset(2 * (count + 1));
  ForEachAddedKey(section, [&](const AddedKey& added, uint32_t entry) {
    if (keys.Size() < count) keys.Insert(FoldedHash(AddedKeyText(added)), entry);
  });
  return keys;
}

// Gives the keys of an unbroken added section records of their lines, and indexes it by them:
// from now on its lines may lie anywhere in the added text. What may want memory comes first,
// so that the section changes whole or not at all.
void IniDocument::RecordLines(Section& section) {
  SectionExtra& extra = *extras_[section.extra];
  std::vector<AddedKey> records;
  records.reserve(extra.keys.Size());
  ForEachAddedKey(section, [&](const AddedKey& added, uint32_t) { records.push_back(added); });
  KeyTable keys;
  keys.Reset(2 * (records.size() + 1));
  for (uint32_t i = 0; i < records.size(); ++i)
    keys.Insert(FoldedHash(AddedKeyText(records[i])), kAddedKey | i);
  extra.edits->addedKeys = std::move(records);
  extra.keys = std::move(keys);
  extra.edits->end = 0;
  section.indexed = true;
}

uint32_t IniDocument::FindEntry(Section& section, std::string_view key, Miss* miss) {
  if (section.cursor == kNone && WantsIndex(section)) StartRun(section);
  if (TrustsCursor(section)) {
    const uint32_t atCursor = FindEntryAtCursor(section, key);
    if (atCursor != kNone && (section.indexed || passed_.Add(FoldedHash(key)))) return atCursor;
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
        equals = trimmed ? EqualsOfIndexedKey(candidate, key) : kNone;
        return equals != kNone;
      },
      &vacancy);
  if (miss) *miss = Miss{keyHash, vacancy, true};
  if (entry != kNone && (entry & kAddedKey) == 0) {
    const Line line = LineAt(equals);
    section.cursorHits = section.cursor == kNone || entry == section.cursor;
    section.cursor = line.next;
    foundKey_ = entry;
    foundValueBegin_ = equals + 1;
    foundValueEnd_ = std::max(foundValueBegin_, line.end);
  }
  return entry;
}

// Where the "=" of the key line whose key starts at `offset`, an entry of a section's index,
// lies when its key is `key` (which has no blank at its end), else kNone. The line holds an "="
// after its key: text from there that spells `key` without an "=" ends within the line, before
// the key's end, so that the blanks are skipped within the line too.
[[gnu::always_inline]] inline uint32_t IniDocument::EqualsOfIndexedKey(uint32_t offset,
                                                                       std::string_view key) const {
  if (size_ - offset <= key.size()) return kNone;
  const char* const base = buffer_.get();
  if (!SameFoldedWithoutEquals(std::string_view(base + offset, key.size()), key)) return kNone;
  const char* equals = base + offset + key.size();
  while (IsBlank(*equals)) ++equals;
  return *equals == '=' ? static_cast<uint32_t>(equals - base) : kNone;
}

// Lookups in file order find their key on the line after the last one found, without a probe:
// the key line at the cursor, or after the lines there that are no key lines.
uint32_t IniDocument::FindEntryAtCursor(Section& section, std::string_view key) {
  const uint32_t direct = KeyAtLineStart(section.cursor, section.bodyEnd, key);
  if (direct != kNone) {
    const Line line = LineAt(section.cursor);
    section.cursor = line.next;
    RememberValue(direct, direct + static_cast<uint32_t>(key.size()), line);
    return direct;
  }
  if (StartsKeyLikeLine(section.cursor, section.bodyEnd)) return kNone;  // another key: probe
  uint32_t at = section.cursor;
  Line line;
  std::string_view found;
  if (!NextKeyLine(at, section.bodyEnd, line, found) || !SameFolded(found, key)) return kNone;
  section.cursor = line.next;
  const auto offset = static_cast<uint32_t>(found.data() - buffer_.get());
  RememberValue(offset, offset + static_cast<uint32_t>(found.size()), line);
  return offset;
}

// The entry of `key` in a section without a key index: the first key line of its body that has
// it.
uint32_t IniDocument::ScanForEntry(const Section& section, std::string_view key) {
  for (uint32_t at = section.bodyBegin; at < section.bodyEnd;) {
    const uint32_t found = KeyAtLineStart(at, section.bodyEnd, key);
    const Line line = LineAt(at);
    if (found != kNone) {
      RememberValue(found, found + static_cast<uint32_t>(key.size()), line);
      return found;
    }
    at = line.next;
  }
  return kNone;
}

// The offset of the key when the line at `begin`, before `limit`, is a key line of `key`, else
// kNone. Compares in place, before knowing where the line ends.
inline uint32_t IniDocument::KeyAtLineStart(uint32_t begin, uint32_t limit,
                                            std::string_view key) const {
  if (key.empty() || IsBlank(key.back())) return kNone;
  const char* const base = buffer_.get();
  const char* p = base + begin;
  const char* const end = base + limit;
  while (p < end && IsBlank(*p)) ++p;
  if (static_cast<size_t>(end - p) <= key.size() || *p == ';' || *p == '#' || *p == '[')
    return kNone;
  const std::string_view candidate(p, key.size());
  if (!SameFolded(candidate, key)) return kNone;
  const char* equals = p + key.size();
  while (equals < end && IsBlank(*equals)) ++equals;
  return equals < end && *equals == '=' ? static_cast<uint32_t>(p - base) : kNone;
}

// Whether the line at `begin`, before `limit`, starts like a key line rather than a comment, a
// section line or a blank line.
bool IniDocument::StartsKeyLikeLine(uint32_t begin, uint32_t limit) const {
  if (begin >= limit) return false;
  const char first = buffer_[begin];
  return !IsBlank(first) && first != ';' && first != '#' && first != '[' && first != '\r' &&
         first != '\n' && first != '=';
}

// The line of `key` with `text` at the end of the added text. A value is copied as it stands,
// and the line made again with its stored form when the copy tells that it may need escaping
// and it does.
template <ValueForm form>
[[gnu::always_inline]] inline AddedKey IniDocument::AppendAddedLine(std::string_view key,
                                                                    std::string_view text) {
  const AddedKey added{addedText_.size(), static_cast<uint32_t>(key.size()),
                       static_cast<uint32_t>(text.size())};
  char* out = addedText_.Extend(AddedLineSize(added));
  out = CopyBytes(out, key);
  *out++ = '=';
  if constexpr (form == ValueForm::kValue) {
    if (CopyTellingEscapes(out, text) && NeedsEscape(text)) [[unlikely]]
      return AppendEscapedLine(added.line, key, text);
    out += text.size();
  } else {
    out = CopyBytes(out, text);
  }
  CopyBytes(out, LineBreak());
  return added;
}

// The line of `key` with the stored form of `value`, in place of the line at `unescaped`, the last
// of the added text, which holds the value as it stands.
AddedKey IniDocument::AppendEscapedLine(size_t unescaped, std::string_view key,
                                        std::string_view value) {
  addedText_.DropFrom(unescaped);
  return AppendAddedLine<ValueForm::kStored>(key, EncodeIniValue(value));
}

// The section line of a section the file did not have, in the added text before its keys.
size_t IniDocument::AppendSectionLine(std::string_view name) {
  const size_t begin = addedText_.size();
  char* out = addedText_.Extend(SectionLineSize(name));
  *out++ = '[';
  out = CopyBytes(out, name);
  *out++ = ']';
  CopyBytes(out, LineBreak());
  return begin;
}

inline void IniDocument::AddKey(Section& section, std::string_view key, const Miss& miss,
                                std::string_view stored) {
  if (!section.indexed) IndexBody(section, section.bodyEnd);
  const uint64_t hash = miss.hashed ? miss.hash : FoldedHash(key);
  std::vector<AddedKey>& addedKeys = EditsFor(section).addedKeys;
  KeyTable& keys = KeysOf(section);
  // The room first: a key added but left out of the index would be added again by its next write.
  const bool grown = MakeRoomForOneEntry(section, keys);
  addedKeys.push_back(AppendAddedLine<ValueForm::kStored>(key, stored));
  const uint32_t entry = kAddedKey | static_cast<uint32_t>(addedKeys.size() - 1);
  InsertEntry(section, keys, hash, entry, miss.hashed && !grown ? miss.vacancy : kNoVacancy);
}

StoredText IniDocument::LookupElsewhere(std::string_view section, std::string_view key) {
  const uint32_t index = FindSection(section);
  if (index == flatSection_ && index != kNone) return flat_.Find(buffer_.get(), key);
  return FindInSection(index, key);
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
  if (found.added && !found.indexed) IndexAddedLines(found);
  const uint32_t entry = FindEntry(found, key);
  if (entry == kNone) return StoredText{};
  return StoredText::Of(StoredValue(found, entry));
}

// Find's way for a lookup in no order in an indexed section of the file that has no edits: every
// entry is a key line of the file, and the value runs from its "=" to the end of its line. It keeps
// the cursor as FindEntry does, so that lookups in file order are noticed again.
[[gnu::always_inline]] inline StoredText IniDocument::ProbeFileKey(Section& section,
                                                                   std::string_view key) {
  if (key.empty() || IsBlank(key.back())) return StoredText{};
  uint32_t equals = kNone;
  const uint32_t entry = KeysOf(section).Find(FoldedHash(key), [&](uint32_t candidate) {
    equals = EqualsOfIndexedKey(candidate, key);
    return equals != kNone;
  });
  if (entry == kNone) return StoredText{};
  section.cursorHits = section.cursor == kNone || entry == section.cursor;
  return ValueTo(equals + 1, LineBreakFrom(equals + 1), section.cursor);
}

// Starts the run of lookups in file order in a section without an index, at its first line.
void IniDocument::StartRun(Section& section) {
  passed_.Reset(section.bodyEnd - section.bodyBegin);
  runBody_ = section.bodyBegin;
  section.cursor = section.bodyBegin;
  section.cursorHits = true;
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
// edits, unless it is too large for one.
void IniDocument::MakeFlat(uint32_t index) {
  constexpr size_t kLargestFlat = 1 << 16;  // keys: the table takes 32 bytes for each
  DropFlat();
  const Section& section = sections_[index];
  SectionExtra& extra = *extras_[section.extra];
  extra.probes = 0;
  if (extra.keys.Size() > kLargestFlat) return;
  flat_.Reset(extra.keys.Size());
  bool fits = true;
  extra.keys.ForEach([&](uint32_t entry) {
    const std::string_view key = KeyAt(entry);
    const std::string_view value = FileValueAt(entry);
    fits = fits && key.size() <= FlatKeys::kLongestKey;
    flat_.Insert(
        key, FlatKey{entry, static_cast<uint32_t>(value.data() - buffer_.get()),
                     static_cast<uint32_t>(value.size()), static_cast<uint16_t>(key.size()), 0});
  });
  if (fits) {
    flatSection_ = index;
  } else {
    flat_.Clear();
  }
}

void IniDocument::DropFlat() {
  flatSection_ = kNone;
  flat_.Clear();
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
  ForEachAddedKey(found, [&](const AddedKey&, uint32_t entry) { add(entry); });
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

namespace {

// Whether a write of `text` stores it as `stored`.
template <ValueForm form>
bool StoredAs(std::string_view text, std::string_view stored) {
  if (form == ValueForm::kValue && NeedsEscape(text)) return EncodeIniValue(text) == stored;
  return text == stored;
}

}  // namespace

// A write to a section the file did not have, which has its edits from the start and whose index
// holds added keys only: a new file gets most of its writes this way, each a new key appended to
// the unbroken lines of the section the write before went to. While that section has no index,
// a key whose bits writtenKeys_ does not hold is new for certain; one that may have been written
// gets the section its index first.
template <ValueForm form>
[[gnu::always_inline]] inline void IniDocument::WriteToAddedSection(Section& section,
                                                                    std::string_view key,
                                                                    std::string_view text) {
  SectionExtra& extra = *extras_[section.extra];
  SectionEdits& edits = *extra.edits;
  if (edits.end != addedText_.size() || edits.end - edits.header >= kAddedKey) [[unlikely]]
    return WriteToRecordedSection<form>(section, key, text);
  const uint64_t hash = FoldedHash(key);
  if (!section.indexed) {
    if (writtenKeys_.Add(hash)) [[likely]] {
      AppendAddedLine<form>(key, text);
      edits.end = addedText_.size();
      dirty_ = true;
      return;
    }
    IndexAddedLines(section);
  }
  KeyTable& keys = extra.keys;
  size_t vacancy = kNoVacancy;
  const uint32_t entry = keys.Find(
      hash, [&](uint32_t candidate) { return UnbrokenLineHasKey(edits, candidate, key); },
      &vacancy);
  if (entry != kNone) [[unlikely]] {
    if (StoredAs<form>(text, AddedValue(AddedKeyOf(section, entry)))) return;
    return WriteToRecordedSection<form>(section, key, text);
  }
  const bool grown = MakeRoomForOneEntry(section, keys);  // before the key is added, as in AddKey
  const size_t line = addedText_.size();
  AppendAddedLine<form>(key, text);
  edits.end = addedText_.size();
  const uint32_t added = kAddedKey | static_cast<uint32_t>(line - edits.header);
  if (grown) {
    keys.Insert(hash, added);
  } else {
    keys.InsertAt(vacancy, hash, added);
  }
  dirty_ = true;
}

// A write to a section the file did not have whose lines do not follow each other (any more):
// its keys have records.
template <ValueForm form>
void IniDocument::WriteToRecordedSection(Section& section, std::string_view key,
                                         std::string_view text) {
  if (Unbroken(EditsOf(section))) RecordLines(section);
  SectionExtra& extra = *extras_[section.extra];
  std::vector<AddedKey>& addedKeys = extra.edits->addedKeys;
  KeyTable& keys = extra.keys;
  const uint64_t hash = FoldedHash(key);
  size_t vacancy = kNoVacancy;
  const uint32_t entry = keys.Find(
      hash,
      [&](uint32_t candidate) {
        return SameFolded(AddedKeyText(addedKeys[candidate & ~kAddedKey]), key);
      },
      &vacancy);
  SectionEdits& edits = *extra.edits;
  if (entry != kNone) {
    AddedKey& added = addedKeys[entry & ~kAddedKey];
    if (form == ValueForm::kValue && NeedsEscape(text))
      return ChangeAddedValue(edits, added, EncodeIniValue(text));
    return ChangeAddedValue(edits, added, text);
  }
  const bool grown = MakeRoomForOneEntry(section, keys);  // before the key is added, as in AddKey
  addedKeys.push_back(AppendAddedLine<form>(key, text));
  const uint32_t added = kAddedKey | static_cast<uint32_t>(addedKeys.size() - 1);
  if (grown) {
    keys.Insert(hash, added);
  } else {
    keys.InsertAt(vacancy, hash, added);
  }
  dirty_ = true;
}

void IniDocument::WriteStored(std::string_view section, std::string_view key,
                              std::string_view stored) {
  const uint32_t index = FindSection(section);
  if (index != kNone && sections_[index].added) {
    return WriteToAddedSection<ValueForm::kStored>(sections_[index], key, stored);
  }
  WriteToSection(index, section, key, stored);
}

void IniDocument::WriteValue(std::string_view section, std::string_view key,
                             std::string_view value) {
  const uint32_t index = FindSection(section);
  if (index == kNone) return WriteValueToSection(kNone, section, key, value);
  lastWritten_ = true;  // the caller has checked the name
  WriteValueAt(index, key, value);
}

// A write to the section at `index`, the last one found.
void IniDocument::WriteValueAt(uint32_t index, std::string_view key, std::string_view value) {
  Section& section = sections_[index];
  if (section.added) [[likely]]
    return WriteToAddedSection<ValueForm::kValue>(section, key, value);
  WriteValueToSection(index, lastName_, key, value);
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
    return WriteToAddedSection<ValueForm::kStored>(sections_[AddSection(section)], key, stored);
  }
  if (index == flatSection_) DropFlat();  // a write gives the section edits
  Section& target = sections_[index];
  Miss miss;
  const uint32_t entry = FindEntry(target, key, &miss);
  if (entry == kNone) {
    AddKey(target, key, miss, stored);
  } else if (entry & kAddedKey) {
    SectionEdits& edits = EditsFor(target);
    return ChangeAddedValue(edits, edits.addedKeys[entry & ~kAddedKey], stored);
  } else {
    const uint32_t change = FindChange(target, entry);
    const std::string_view current =
        change != kNone ? ChangedText(EditsOf(target).changes[change]) : FileValueAt(entry);
    if (current == stored) return;
    ChangeValue(target, entry, change, stored);
  }
  dirty_ = true;
}

// Gives an added key the value `stored`: a line of its own at the end of the added text.
void IniDocument::ChangeAddedValue(SectionEdits& edits, AddedKey& added, std::string_view stored) {
  if (AddedValue(added) == stored) return;
  const AnsiString key(AddedKeyText(added));  // the added text may move as it grows
  added = AppendAddedLine<ValueForm::kStored>(key, stored);
  edits.end = 0;
  dirty_ = true;
}

void IniDocument::Save() {
  if (!dirty_) return;
  ReadAll();
  if (readError_ != 0) ThrowInOutError(path_, readError_);
  source_->Saved(ReplaceFile(path_, [this](FileSink& out) { Render(out); }));
  dirty_ = false;
  savedChanges_ = changedText_.size();
  savedAdditions_ = addedText_.size();
}

namespace {

// A sink of rendered text in memory.
class TextSink {
 public:
  void Append(std::string_view bytes) { text_.append(bytes); }
  void Append(char byte) { text_.push_back(byte); }
  uint64_t Size() const { return text_.size(); }
  char Back() const { return text_.empty() ? '\0' : text_.back(); }
  AnsiString& Text() { return text_; }

 private:
  AnsiString text_;
};

}  // namespace

AnsiString IniDocument::Rendered() {
  ReadAll();
  TextSink out;
  Render(out);
  return std::move(out.Text());
}

// Begins a new line unless the output is at the start of one. A CR that ends the last line
// belongs to its text: a lone LF after it would turn it into part of a CRLF line break.
template <class Sink>
void IniDocument::StartLine(Sink& out) const {
  const bool onlyBom = hasBom_ && out.Size() == 3;
  if (out.Size() == 0 || out.Back() == '\n' || onlyBom) return;
  out.Append(out.Back() == '\r' ? "\r\n" : LineBreak());
}

template <class Sink>
void IniDocument::RenderAddedKeys(AddedRuns<Sink>& runs, const Section& section) const {
  for (const AddedKey& key : EditsOf(section).addedKeys) runs.Add(key.line, AddedLineSize(key));
}

template <class Sink>
void IniDocument::Render(Sink& out) const {
  size_t copied = 0;
  auto copyUpTo = [&](size_t offset) {
    out.Append(Text(copied, offset));
    copied = offset;
  };
  AddedRuns<Sink> runs(out, addedText_.View());
  // The sections of the file come in file order, and the changes of each lie in its body.
  std::vector<ChangedValue> sorted;
  for (const Section& section : sections_) {
    if (section.added) continue;
    for (const ChangedValue& changed : ChangesInFileOrder(EditsOf(section), sorted)) {
      copyUpTo(changed.oldBegin);
      out.Append(ChangedText(changed));
      copied = changed.oldEnd;
    }
    if (EditsOf(section).addedKeys.empty()) continue;
    copyUpTo(InsertionPoint(section));
    StartLine(out);
    RenderAddedKeys(runs, section);
    runs.Flush();
  }
  copyUpTo(size_);
  // Every line of the added text ends in a line break: only the first new section may need one
  // before it.
  bool first = true;
  for (const Section& section : sections_) {
    if (!section.added) continue;
    if (first) StartLine(out);
    first = false;
    const SectionEdits& edits = EditsOf(section);
    if (edits.end != 0) {
      runs.Add(edits.header, edits.end - edits.header);
      continue;
    }
    runs.Add(edits.header, SectionLineSize(NameOf(section)));
    RenderAddedKeys(runs, section);
  }
  runs.Flush();
}

std::unique_ptr<IniDocument> IniDocument::Restarted(bool mayTearAgain) const {
  auto fresh = std::make_unique<IniDocument>(path_, source_->Reopened());
  fresh->tearIsError_ = !mayTearAgain;
  std::vector<ChangedValue> sorted;
  for (const Section& section : sections_) {
    for (const ChangedValue& changed : ChangesInFileOrder(EditsOf(section), sorted))
      if (changed.value >= savedChanges_)
        fresh->WriteStored(NameOf(section), KeyAt(changed.key), ChangedText(changed));
    ForEachAddedKey(section, [&](const AddedKey& key, uint32_t) {
      if (key.line >= savedAdditions_)
        fresh->WriteStored(NameOf(section), AddedKeyText(key), AddedValue(key));
    });
  }
  return fresh;
}

std::unique_ptr<IniDocument> IniDocument::RereadWithPendingWrites() const {
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<IniDocument> fresh = Restarted(attempt < kRestarts);
    fresh->ReadAll();
    if (!fresh->ReadFailed() && !fresh->Torn() &&
        !fresh->source_->Holds(path_, fresh->Text(0, fresh->size_)))
      fresh->StopTorn();
    if (fresh->Torn()) continue;
    if (fresh->ReadFailed()) ThrowInOutError(path_, fresh->readError_);
    return fresh;
  }
}

}  // namespace lexora::ini
