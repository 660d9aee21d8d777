#include "vcl/IniFiles.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>

#include "vcl/FileSystem.h"
#include "vcl/SysUtils.h"

// ---------------------------------------------------------------------------------------------
// Values

namespace {

constexpr std::string_view kEscapeMark = "\\^";
constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;

uint64_t Load8(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

uint64_t Load4(const char* p) {
  uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

uint64_t Byte(const char* p) {
  return static_cast<uint8_t>(*p);
}

// The bytes of `s`, shorter than eight, as one word: each byte of `s` is in it and no other.
// Bytes may be repeated, and which ones depends only on the size, so equal strings give equal
// words.
inline uint64_t ShortWord(std::string_view s) {
  const char* p = s.data();
  const size_t n = s.size();
  if (n >= 4) return Load4(p) | Load4(p + n - 4) << 32;
  if (n == 0) return 0;
  return Byte(p) | Byte(p + n / 2) << 8 | Byte(p + n - 1) << 16;
}

// The word of `s` that ends where it ends: the last eight bytes, or ShortWord of a shorter `s`.
uint64_t LastWord(std::string_view s) {
  return s.size() >= 8 ? Load8(s.data() + s.size() - 8) : ShortWord(s);
}

// The high bit of every byte of `word` that equals `byte`.
uint64_t BytesEqual(uint64_t word, char byte) {
  const uint64_t x = word ^ (kOnes * static_cast<uint8_t>(byte));
  return (x - kOnes) & ~x & kHigh;
}

// Whether test(word) holds for any of the words that together hold every byte of `s`.
template <class Test>
inline bool AnyWord(std::string_view s, const Test& test) {
  if (s.empty()) return false;
  for (size_t at = 0; at + 8 < s.size(); at += 8)
    if (test(Load8(s.data() + at))) return true;
  return test(LastWord(s));
}

// Sixteen bytes, compared at once where the machine has vectors of them.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

Bytes16 Load16(const char* p) {
  Bytes16 bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

// Whether `s`, of 16 bytes or more, holds any of the bytes `Bytes`.
template <char... Bytes>
[[gnu::always_inline]] inline bool VectorsHoldAnyOf(std::string_view s) {
  auto matches = [](Bytes16 bytes) { return ((bytes == static_cast<uint8_t>(Bytes)) | ...); };
  const char* p = s.data();
  const size_t n = s.size();
  auto found = matches(Load16(p + n - 16));
  for (size_t at = 0; at + 16 < n; at += 16) found |= matches(Load16(p + at));
  uint64_t halves[2];
  std::memcpy(halves, &found, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

// Whether `s` holds any of the bytes `Bytes` (no byte is NUL).
template <char... Bytes>
[[gnu::always_inline]] inline bool ContainsAnyOf(std::string_view s) {
  if (s.size() >= 16) return VectorsHoldAnyOf<Bytes...>(s);
  return AnyWord(s, [](uint64_t word) { return ((BytesEqual(word, Bytes) | ...)) != 0; });
}

// ContainsAnyOf<Bytes...>(s), where a string shorter than 16 bytes is first ruled out word by
// word with mayHold(word), a cheaper test that holds at least for every word with one of them.
template <char... Bytes, class MayHold>
[[gnu::always_inline]] inline bool ContainsAnyOfFiltered(std::string_view s,
                                                         const MayHold& mayHold) {
  if (s.size() < 16 && !AnyWord(s, mayHold)) return false;
  return ContainsAnyOf<Bytes...>(s);
}

// The high bit of some byte of `word` when any is below `limit` (at most 128), else 0. Which
// bytes get it is not exact, only whether any does.
uint64_t AnyByteBelow(uint64_t word, uint8_t limit) {
  return (word - kOnes * limit) & ~word & kHigh;
}

// CR and LF are control bytes, which names and values rarely hold: one test rules out both.
bool MayContainLineBreak(uint64_t word) {
  return AnyByteBelow(word, '\r' + 1) != 0;
}

inline bool ContainsLineBreak(std::string_view s) {
  return ContainsAnyOfFiltered<'\r', '\n'>(s, MayContainLineBreak);
}

// Not 0 when `word` may hold "=", CR or LF.
uint64_t EqualsOrControl(uint64_t word) {
  return AnyByteBelow(word, '\r' + 1) | BytesEqual(word, '=');
}

bool ContainsEqualsOrLineBreak(std::string_view s) {
  return ContainsAnyOfFiltered<'=', '\r', '\n'>(s, EqualsOrControl);
}

bool NeedsEscape(std::string_view value) {
  return ContainsLineBreak(value) || value.starts_with(kEscapeMark);
}

}  // namespace

AnsiString EncodeIniValue(std::string_view value) {
  if (!NeedsEscape(value)) return AnsiString(value);
  AnsiString stored(kEscapeMark);
  stored.reserve(value.size() + value.size() / 8 + 4);
  for (char c : value) {
    switch (c) {
      case '\\':
        stored += "\\\\";
        break;
      case '\r':
        stored += "\\r";
        break;
      case '\n':
        stored += "\\n";
        break;
      default:
        stored += c;
    }
  }
  return stored;
}

AnsiString DecodeIniValue(std::string_view stored) {
  if (!stored.starts_with(kEscapeMark)) return AnsiString(stored);
  AnsiString value;
  value.reserve(stored.size());
  for (size_t i = kEscapeMark.size(); i < stored.size(); ++i) {
    const char c = stored[i];
    const char next = i + 1 < stored.size() ? stored[i + 1] : '\0';
    if (c != '\\' || (next != '\\' && next != 'r' && next != 'n')) {
      value += c;
      continue;
    }
    value += next == 'r' ? '\r' : next == 'n' ? '\n' : '\\';
    ++i;
  }
  return value;
}

namespace lexora {

// ---------------------------------------------------------------------------------------------
// Names

namespace {

constexpr uint32_t kNone = UINT32_MAX;
constexpr uint32_t kAddedKey = 0x80000000u;     // marks an entry as an index into addedKeys
constexpr size_t kLargestFile = kAddedKey - 1;  // so that no offset into the file has that bit
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;  // a FIFO must not block a read
constexpr size_t kFirstChunk = 4 * 1024;                       // a header scan reads no more
constexpr size_t kLargestChunk = 4 * 1024 * 1024;
// How often a read that met a change of the file starts again before it counts as a read error.
constexpr int kRestarts = 8;

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return TrimRight(s);
}

// Lower-cases the ASCII capitals among eight bytes at once.
uint64_t FoldWord(uint64_t word) {
  const uint64_t low7 = word & ~kHigh;
  const uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
  const uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;
  const uint64_t capitals = atLeastA & ~aboveZ & ~word & kHigh;
  return word | (capitals >> 2);
}

bool SameFoldedWords(uint64_t x, uint64_t y) {
  return x == y || FoldWord(x) == FoldWord(y);
}

// Whether `a` and `b` match without regard to ASCII letter case; look(word) is called for the
// words of `a` compared, which together hold every byte of `a` when they match.
template <class Look>
inline bool SameFoldedLooking(std::string_view a, std::string_view b, const Look& look) {
  const size_t size = a.size();
  if (size != b.size()) return false;
  auto same = [&](uint64_t x, uint64_t y) {
    look(x);
    return SameFoldedWords(x, y);
  };
  if (size < 8) return same(ShortWord(a), ShortWord(b));
  for (size_t at = 0; at + 8 < size; at += 8)
    if (!same(Load8(a.data() + at), Load8(b.data() + at))) return false;
  return same(Load8(a.data() + size - 8), Load8(b.data() + size - 8));
}

// Whether `a` and `b` hold the same bytes. Names are short: up to 16 bytes are compared as two
// words that overlap, without a call.
[[gnu::always_inline]] inline bool SameBytes(std::string_view a, std::string_view b) {
  const size_t n = a.size();
  if (n != b.size()) return false;
  if (n > 16) return std::memcmp(a.data(), b.data(), n) == 0;
  if (n >= 8) {
    return Load8(a.data()) == Load8(b.data()) && Load8(a.data() + n - 8) == Load8(b.data() + n - 8);
  }
  if (n >= 4) {
    return Load4(a.data()) == Load4(b.data()) && Load4(a.data() + n - 4) == Load4(b.data() + n - 4);
  }
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

[[gnu::always_inline]] inline bool SameFolded(std::string_view a, std::string_view b) {
  return SameFoldedLooking(a, b, [](uint64_t) {});
}

// What a lookup knows of its key.
enum class KeyText : bool {
  Unchecked,  // it may hold "=" or LF
  Plain,      // it holds neither; then nor does any text that spells it, as only letters fold
};

// Whether `candidate`, text of the file, spells `key` and holds no "=" or LF that would end the
// key or its line early; both are told from the same words.
bool SpellsUncheckedKey(std::string_view candidate, std::string_view key) {
  uint64_t suspects = 0;
  if (!SameFoldedLooking(candidate, key, [&](uint64_t word) { suspects |= EqualsOrControl(word); }))
    return false;
  return suspects == 0 || !ContainsAnyOf<'=', '\n'>(candidate);
}

// The same for a key of either kind; a plain key, which a write looks up, is compared inline.
[[gnu::always_inline]] inline bool SpellsKey(std::string_view candidate, std::string_view key,
                                             KeyText text) {
  return text == KeyText::Plain ? SameFolded(candidate, key) : SpellsUncheckedKey(candidate, key);
}

uint64_t Mix(uint64_t h) {
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 29);
}

// Letters differ from their capitals in this bit only: with it set in every byte, names that
// match without regard to case give the same words, and other names still mostly differ.
constexpr uint64_t kCaseBits = 0x2020202020202020ull;
constexpr uint64_t kWordMultiplier = 0x9E3779B97F4A7C15ull;

uint64_t AddWord(uint64_t h, uint64_t word) {
  return (h + (word | kCaseBits)) * kWordMultiplier;
}

// A hash of `s` that ignores ASCII letter case. Its words are those AnyWord visits.
[[gnu::always_inline]] inline uint64_t FoldedHash(std::string_view s) {
  uint64_t h = s.size();
  for (size_t at = 0; at + 8 < s.size(); at += 8) h = AddWord(h, Load8(s.data() + at));
  return Mix(AddWord(h, LastWord(s)));
}

struct FoldedHasher {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return FoldedHash(s); }
};

struct FoldedEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return SameFolded(a, b); }
};

// ---------------------------------------------------------------------------------------------
// The document's parts

// A block of bytes that can grow. A large block lives in a mapping of its own, asks for huge
// pages and grows by remapping its pages rather than copying them: the text of a large file is
// filled page after page, and huge pages, where the system has them, spare most of the page
// faults. The advice is only that; nothing depends on it.
class PageBlock {
 public:
  PageBlock() = default;
  ~PageBlock() { Release(); }
  PageBlock(const PageBlock&) = delete;
  PageBlock& operator=(const PageBlock&) = delete;

  char* get() const { return data_; }
  char& operator[](size_t i) const { return data_[i]; }
  size_t capacity() const { return capacity_; }
  // Makes room for at least `capacity` bytes, keeping the first `keep`.
  void Grow(size_t capacity, size_t keep);

 private:
  static constexpr size_t kMappedFrom = 1 << 20;

  bool Mapped() const { return capacity_ >= kMappedFrom; }
  void Release();

  char* data_ = nullptr;
  size_t capacity_ = 0;
};

void PageBlock::Grow(size_t capacity, size_t keep) {
  if (capacity <= capacity_) return;
  if (capacity < kMappedFrom) {
    void* grown = std::realloc(data_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    data_ = static_cast<char*>(grown);
    capacity_ = capacity;
    return;
  }
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  capacity = (capacity + page - 1) / page * page;
  void* grown = Mapped() ? mremap(data_, capacity_, capacity, MREMAP_MAYMOVE)
                         : mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                                MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (grown == MAP_FAILED) throw std::bad_alloc();
  madvise(grown, capacity, MADV_HUGEPAGE);
  if (!Mapped()) {
    if (keep > 0) std::memcpy(grown, data_, keep);
    std::free(data_);
  }
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
}

void PageBlock::Release() {
  if (Mapped()) {
    munmap(data_, capacity_);
  } else {
    std::free(data_);
  }
}

// Text that grows at its end only.
class GrowingText {
 public:
  size_t size() const { return size_; }
  std::string_view View() const { return std::string_view(block_.get(), size_); }
  void append(std::string_view text) {
    if (text.empty()) return;
    std::memcpy(Extend(text.size()), text.data(), text.size());
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }
  // Makes the text `count` bytes longer and returns where they go, for the caller to fill.
  char* Extend(size_t count) {
    if (block_.capacity() - size_ < count)
      block_.Grow(std::max({size_ + count, 2 * block_.capacity(), size_t{256}}), size_);
    char* added = block_.get() + size_;
    size_ += count;
    return added;
  }

 private:
  PageBlock block_;
  size_t size_ = 0;
};

// One line of the file: its text is [begin, end), its line break not included; the next line
// starts at `next`.
struct Line {
  uint32_t begin;
  uint32_t end;
  uint32_t next;
};

constexpr size_t kNoVacancy = SIZE_MAX;

// What a lookup that found nothing learnt: the key's hash and where the table has room for it.
struct Miss {
  uint64_t hash = 0;
  size_t vacancy = kNoVacancy;
  bool hashed = false;
};

// An open-addressing hash table of entries: the offset of a key in the file, or kAddedKey | an
// index into Section::addedKeys. It stores no keys; lookups compare through a callback.
class KeyTable {
 public:
  size_t Size() const { return used_; }
  bool HasRoomForOneMore() const { return (used_ + 1) * 10 <= slots_ * 7; }

  // Empties the table and makes room for `expected` entries.
  void Reset(size_t expected) {
    slots_ = (std::max<size_t>(8, expected * 10 / 7 + 1) + 3) & ~size_t{3};
    buckets_.assign(slots_ / 4, Bucket{{kNone, kNone, kNone, kNone}, {0, 0, 0, 0}});
    used_ = 0;
  }

  // The entry with `hash` for which `same(entry)` holds, or kNone; then `vacancy`, if given,
  // is where InsertAt may put it as long as nothing else is inserted.
  template <class Same>
  uint32_t Find(uint64_t hash, const Same& same, size_t* vacancy = nullptr) const {
    if (slots_ == 0) return kNone;
    const uint8_t tag = TagOf(hash);
    for (size_t i = HomeOf(hash);; i = NextOf(i)) {
      const Bucket& bucket = buckets_[i / 4];
      const uint32_t entry = bucket.entries[i % 4];
      if (entry == kNone) {
        if (vacancy) *vacancy = i;
        return kNone;
      }
      if (bucket.tags[i % 4] == tag && same(entry)) return entry;
    }
  }

  // Makes room for `expected` entries, placing the entries anew by hashOf(entry).
  template <class HashOf>
  void Grow(size_t expected, const HashOf& hashOf) {
    std::vector<Bucket> old = std::move(buckets_);
    Reset(expected);
    for (const Bucket& bucket : old)
      for (uint32_t entry : bucket.entries)
        if (entry != kNone) Insert(hashOf(entry), entry);
  }

  // Adds an entry not in the table; HasRoomForOneMore() must hold.
  void Insert(uint64_t hash, uint32_t entry) {
    size_t i = HomeOf(hash);
    while (buckets_[i / 4].entries[i % 4] != kNone) i = NextOf(i);
    InsertAt(i, hash, entry);
  }

  void InsertAt(size_t i, uint64_t hash, uint32_t entry) {
    buckets_[i / 4].entries[i % 4] = entry;
    buckets_[i / 4].tags[i % 4] = TagOf(hash);
    ++used_;
  }

 private:
  // Four slots with a byte of each hash beside them, so that a probe mostly costs one cache line.
  struct Bucket {
    uint32_t entries[4];
    uint8_t tags[4];
  };

  size_t HomeOf(uint64_t hash) const { return static_cast<size_t>(((hash >> 32) * slots_) >> 32); }
  size_t NextOf(size_t i) const { return i + 1 == slots_ ? 0 : i + 1; }
  static uint8_t TagOf(uint64_t hash) { return static_cast<uint8_t>(hash); }

  std::vector<Bucket> buckets_;
  size_t slots_ = 0;
  size_t used_ = 0;
};

// A key written to a section that the file did not have. Its line, the key, "=", the stored
// value and the line break, is in the added text, ready to be saved.
struct AddedKey {
  size_t line;
  uint64_t hash;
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

bool ByKeyOffset(const ChangedValue& a, const ChangedValue& b) {
  return a.key < b.key;
}

uint64_t OffsetHash(uint32_t offset) {
  return Mix(offset * 0x9E3779B97F4A7C15ull);
}

struct Section {
  AnsiString name;          // as first written
  uint32_t bodyBegin = 0;   // the first occurrence's lines after the section line...
  uint32_t bodyEnd = 0;     // ...up to here, once complete
  uint32_t insertAt = 0;    // where added keys go: after the last key line of the body
  uint32_t keyLines = 0;    // key lines in the body, later occurrences of a key included
  uint32_t cursor = kNone;  // the line after the last key line a lookup found
  bool cursorHits = true;   // the last lookup found its key at the cursor
  bool complete = false;    // the whole body has been read
  bool added = false;       // not in the file read
  bool hasDuplicates = false;
  KeyTable keys;
  std::vector<AddedKey> addedKeys;
  std::vector<ChangedValue> changes;  // one per changed key line, in the order first changed
  bool changesInOrder = true;         // `changes` ascend by key offset, and are not indexed
  KeyTable changeIndex;               // indexes into `changes`, hashed by key offset
};

// The changes of `section` ordered by key offset: its own list when they were made in that order,
// else a sorted copy in `sorted`.
const std::vector<ChangedValue>& ChangesInFileOrder(const Section& section,
                                                    std::vector<ChangedValue>& sorted) {
  if (section.changesInOrder) return section.changes;
  sorted = section.changes;
  std::sort(sorted.begin(), sorted.end(), ByKeyOffset);
  return sorted;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The document

// The in-memory state of one file: the bytes read so far, an index of the first occurrence of
// every section and key, and the writes not yet saved.
class IniDocument {
 public:
  // Reads `path`, through `opened` when that is not -1: a descriptor opened with kReadFlags.
  explicit IniDocument(AnsiString path, int opened = -1) : path_(std::move(path)) { Open(opened); }
  ~IniDocument() { CloseFile(); }
  IniDocument(const IniDocument&) = delete;
  IniDocument& operator=(const IniDocument&) = delete;

  bool Dirty() const { return dirty_; }
  bool ChangedOnDisk() const { return IdentityOf(path_) != identity_; }
  // True when a read met a change of the file: what was read is part of a version the file no
  // longer holds, so the document is to be read afresh (Restarted) before it is used again.
  bool Torn() const { return torn_; }
  // Reads the rest of the file; true when it could not be read in full or the file on disk is no
  // longer the one read, so that saving this document as it stands would lose part of the file.
  bool StaleForSave() {
    ReadAll();
    return ReadFailed() || torn_ || ChangedOnDisk();
  }
  // True when the file exists but could not be read (in full).
  bool ReadFailed() const { return readError_ != 0; }
  int ReadError() const { return readError_; }

  // The stored form of the value of `key` in `section`, valid until the next call.
  std::optional<std::string_view> Find(std::string_view section, std::string_view key);
  bool HasSection(std::string_view section) { return FindSection(section) != kNone; }
  // `key` is storable: it holds no "=" or line break.
  void WriteStored(std::string_view section, std::string_view key, std::string_view stored);
  std::vector<std::pair<AnsiString, AnsiString>> Entries(std::string_view section, bool values);
  std::vector<AnsiString> SectionNames();

  // Saves the pending writes; raises EInOutError when the file cannot be read in full or
  // replaced, keeping them pending.
  void Save();
  // A document reading the file afresh, as far as it needs, with the pending writes of this one
  // made to it. Unless `mayTearAgain`, a change of the file met while it reads counts as a read
  // error (ESTALE) rather than tearing it.
  std::unique_ptr<IniDocument> Restarted(bool mayTearAgain) const;
  // A document read afresh from the file, in full, with the pending writes of this one made to
  // it. Raises EInOutError when the file still cannot be read; this document stays as it is.
  std::unique_ptr<IniDocument> RereadWithPendingWrites() const;

 private:
  // Reading
  void Open(int opened);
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
  AddedKey AppendAddedLine(std::string_view key, uint64_t hash, std::string_view stored);
  std::string_view KeyOf(const Section& section, uint32_t entry) const;
  std::string_view StoredValue(const Section& section, uint32_t entry) const;
  void RememberValue(uint32_t key, uint32_t keyEnd, const Line& line);
  std::string_view ChangedText(const ChangedValue& changed) const {
    return changedText_.View().substr(changed.value, changed.length);
  }
  uint32_t FindChange(const Section& section, uint32_t key) const;
  void ChangeValue(Section& section, uint32_t key, uint32_t existing, std::string_view stored);
  void IndexChanges(Section& section);

  // The index
  // The complete section named `name`, reading as far as needed; kNone when the file has none.
  // Lookups mostly name the section of the one before, as it was written then.
  [[gnu::always_inline]] uint32_t FindSection(std::string_view name) {
    if (lastSection_ != kNone && SameBytes(sections_[lastSection_].name, name)) return lastSection_;
    return FindOtherSection(name);
  }
  uint32_t FindOtherSection(std::string_view name);
  uint32_t AddSection(std::string_view name);
  // Sections of a file tend to be alike: a new one gets room for as many keys as the last.
  size_t KeysOfLastSection() const { return sections_.empty() ? 0 : sections_.back().keys.Size(); }
  void IndexKey(Section& section, std::string_view key, uint32_t offset);
  void InsertEntry(Section& section, uint64_t hash, uint32_t entry, size_t vacancy = kNoVacancy);
  // Fills `miss`, if given, when it finds nothing.
  uint32_t FindEntry(Section& section, std::string_view key, KeyText text, Miss* miss = nullptr);
  uint32_t FindEntryAtCursor(Section& section, std::string_view key, KeyText text);
  uint32_t FindAddedEntry(const Section& section, std::string_view key, Miss& miss) const;
  uint32_t KeyAtLineStart(uint32_t begin, uint32_t limit, std::string_view key, KeyText text) const;
  bool StartsKeyLikeLine(uint32_t begin, uint32_t limit) const;
  void AddKey(Section& section, std::string_view key, const Miss& miss, std::string_view stored);

  // Saving
  void Render(FileSink& out) const;
  void StartLine(FileSink& out) const;
  void RenderAddedKeys(FileSink& out, const Section& section) const;
  std::string_view LineBreak() const { return crlf_ ? "\r\n" : "\n"; }

  AnsiString path_;
  FileIdentity identity_;

  // The file's bytes arrive in chunks, as lookups need them.
  int fd_ = -1;
  bool reading_ = false;
  bool atEnd_ = false;         // the whole file has been read
  bool linesPending_ = false;  // some lines read have not been parsed yet
  int readError_ = 0;          // why the file could not be read (in full)
  bool readBefore_ = false;    // a chunk has been read
  bool torn_ = false;          // the file changed while it was read
  bool tearIsError_ = false;   // a change met while reading is a read error
  PageBlock buffer_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t fullCapacity_ = 0;  // the file's size when opened, plus one
  size_t parsed_ = 0;        // the start of the first line not parsed yet
  size_t nextChunk_ = kFirstChunk;
  bool hasBom_ = false;
  bool breakSeen_ = false;
  bool crlf_ = false;
  uint32_t current_ = kNone;  // the section whose first occurrence is being parsed

  std::vector<Section> sections_;
  std::unordered_map<AnsiString, uint32_t, FoldedHasher, FoldedEqual> sectionIndex_;
  uint32_t lastSection_ = kNone;  // the section the last lookup found

  // Where the value of the key line a lookup found last lies, so that reading it scans no more.
  uint32_t foundKey_ = kNone;
  uint32_t foundValueBegin_ = 0;
  uint32_t foundValueEnd_ = 0;

  GrowingText changedText_;  // the stored forms of every ChangedValue
  GrowingText addedText_;    // the lines of every AddedKey
  bool dirty_ = false;
};

// ---------------------------------------------------------------------------------------------
// Reading

void IniDocument::Open(int opened) {
  FileOps& ops = CurrentFileOps();
  fd_ =
      opened >= 0 ? opened : RetryingEintr([&] { return ops.Open(path_.c_str(), kReadFlags, 0); });
  if (fd_ < 0) {
    if (errno != ENOENT && errno != ENOTDIR) {
      FailReading(errno);
      identity_ = IdentityOf(path_);
    }
    return;
  }
  struct stat info;
  if (RetryingEintr([&] { return ops.Fstat(fd_, &info); }) != 0) return FailReading(errno);
  identity_ = FileIdentity::Of(info);
  if (S_ISDIR(info.st_mode)) return FailReading(EISDIR);
  if (!S_ISREG(info.st_mode)) return FailReading(EINVAL);
  if (static_cast<uint64_t>(info.st_size) >= kLargestFile) return FailReading(EFBIG);
  // Room to see the end without growing, once more than the first chunk is wanted.
  fullCapacity_ = static_cast<size_t>(info.st_size) + 1;
  capacity_ = std::min(fullCapacity_, kFirstChunk);
  buffer_.Grow(capacity_, 0);
  reading_ = true;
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
  if (fd_ < 0) return;
  CurrentFileOps().Close(fd_);
  fd_ = -1;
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
  const ssize_t count = ReadRetrying(fd_, buffer_.get() + size_, wanted);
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
    CloseFile();
    atEnd_ = true;
  }
  size_ += static_cast<size_t>(count);
  linesPending_ = true;
  return true;
}

void IniDocument::FinishReading() {
  if (current_ != kNone) {
    sections_[current_].bodyEnd = static_cast<uint32_t>(parsed_);
    sections_[current_].complete = true;
  }
  current_ = kNone;
}

// Parses the complete lines not parsed yet, and the last one too `atEnd`; true when it stopped
// after a section line.
bool IniDocument::ParseLines(bool atEnd) {
  const char* base = buffer_.get();
  size_t begin = parsed_;
  while (begin < size_) {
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
    begin = lf + 1;
    if (section) {
      parsed_ = begin;
      return true;
    }
  }
  if (atEnd && begin < size_) {
    const auto end = static_cast<uint32_t>(size_);
    ParseLine(Line{static_cast<uint32_t>(begin), end, end});
    begin = size_;
  }
  parsed_ = begin;
  return false;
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
  std::string_view key;
  if (current_ == kNone || !KeyOfLine(text, key)) return false;
  Section& section = sections_[current_];
  section.insertAt = line.next;
  ++section.keyLines;
  IndexKey(section, key, static_cast<uint32_t>(key.data() - buffer_.get()));
  return false;
}

void IniDocument::StartSection(std::string_view name, const Line& line) {
  if (current_ != kNone) {
    sections_[current_].bodyEnd = line.begin;
    sections_[current_].complete = true;
    current_ = kNone;
  }
  if (sectionIndex_.find(name) != sectionIndex_.end()) return;  // a later occurrence: ignored
  Section section;
  section.name = AnsiString(name);
  section.bodyBegin = section.insertAt = line.next;
  section.keys.Reset(KeysOfLastSection());
  current_ = static_cast<uint32_t>(sections_.size());
  sectionIndex_.emplace(section.name, current_);
  sections_.push_back(std::move(section));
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

std::string_view IniDocument::KeyOf(const Section& section, uint32_t entry) const {
  if ((entry & kAddedKey) == 0) return KeyAt(entry);
  return AddedKeyText(section.addedKeys[entry & ~kAddedKey]);
}

inline std::string_view IniDocument::StoredValue(const Section& section, uint32_t entry) const {
  if (entry & kAddedKey) {
    return AddedValue(section.addedKeys[entry & ~kAddedKey]);
  }
  const uint32_t changed = FindChange(section, entry);
  if (changed != kNone) return ChangedText(section.changes[changed]);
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
  const std::vector<ChangedValue>& changes = section.changes;
  if (changes.empty()) return kNone;
  if (section.changesInOrder) {
    if (key > changes.back().key) return kNone;
    auto found = std::lower_bound(changes.begin(), changes.end(), key,
                                  [](const ChangedValue& c, uint32_t k) { return c.key < k; });
    return found != changes.end() && found->key == key
               ? static_cast<uint32_t>(found - changes.begin())
               : kNone;
  }
  return section.changeIndex.Find(OffsetHash(key),
                                  [&](uint32_t change) { return changes[change].key == key; });
}

// Gives the key line at `key` the value `stored`; `existing` is its change so far, or kNone.
void IniDocument::ChangeValue(Section& section, uint32_t key, uint32_t existing,
                              std::string_view stored) {
  ChangedValue changed{key, static_cast<uint32_t>(stored.size()), changedText_.size(), 0, 0};
  changedText_.append(stored);
  if (existing != kNone) {
    changed.oldBegin = section.changes[existing].oldBegin;
    changed.oldEnd = section.changes[existing].oldEnd;
    section.changes[existing] = changed;
    return;
  }
  const std::string_view old = FileValueAt(key);
  changed.oldBegin = static_cast<uint32_t>(old.data() - buffer_.get());
  changed.oldEnd = static_cast<uint32_t>(changed.oldBegin + old.size());
  const bool inOrder =
      section.changesInOrder && (section.changes.empty() || section.changes.back().key < key);
  section.changes.push_back(changed);
  if (inOrder) return;
  if (section.changesInOrder) {
    section.changesInOrder = false;
    IndexChanges(section);
  } else if (section.changeIndex.HasRoomForOneMore()) {
    section.changeIndex.Insert(OffsetHash(key), static_cast<uint32_t>(section.changes.size() - 1));
  } else {
    IndexChanges(section);
  }
}

void IniDocument::IndexChanges(Section& section) {
  section.changeIndex.Reset(2 * section.changes.size());
  for (uint32_t i = 0; i < section.changes.size(); ++i)
    section.changeIndex.Insert(OffsetHash(section.changes[i].key), i);
}

// ---------------------------------------------------------------------------------------------
// The index

uint32_t IniDocument::FindOtherSection(std::string_view name) {
  if (lastSection_ != kNone && SameFolded(sections_[lastSection_].name, name)) return lastSection_;
  auto found = sectionIndex_.find(name);
  while (found == sectionIndex_.end() && ReadMore()) found = sectionIndex_.find(name);
  if (found == sectionIndex_.end()) return kNone;
  const uint32_t index = found->second;
  while (!sections_[index].complete && ReadMore()) {
  }
  lastSection_ = index;
  return index;
}

uint32_t IniDocument::AddSection(std::string_view name) {
  Section section;
  section.name = AnsiString(name);
  section.complete = section.added = true;
  section.keys.Reset(KeysOfLastSection());
  section.addedKeys.reserve(KeysOfLastSection());
  const auto index = static_cast<uint32_t>(sections_.size());
  sectionIndex_.emplace(section.name, index);
  sections_.push_back(std::move(section));
  return index;
}

// Indexes the key line of `key`, at `offset`, unless the section has that key already.
void IniDocument::IndexKey(Section& section, std::string_view key, uint32_t offset) {
  const uint64_t hash = FoldedHash(key);
  auto same = [&](uint32_t entry) { return SameFolded(KeyAt(entry), key); };
  size_t vacancy = kNoVacancy;
  if (section.keys.Find(hash, same, &vacancy) != kNone) {
    section.hasDuplicates = true;
  } else {
    InsertEntry(section, hash, offset, vacancy);
  }
}

inline void IniDocument::InsertEntry(Section& section, uint64_t hash, uint32_t entry,
                                     size_t vacancy) {
  if (section.keys.HasRoomForOneMore() && vacancy != kNoVacancy) {
    section.keys.InsertAt(vacancy, hash, entry);
    return;
  }
  if (!section.keys.HasRoomForOneMore()) {
    section.keys.Grow(2 * (section.keys.Size() + 1), [&](uint32_t existing) {
      if (existing & kAddedKey) return section.addedKeys[existing & ~kAddedKey].hash;
      return FoldedHash(KeyAt(existing));
    });
  }
  section.keys.Insert(hash, entry);
}

uint32_t IniDocument::FindEntry(Section& section, std::string_view key, KeyText text, Miss* miss) {
  const uint32_t atCursor = FindEntryAtCursor(section, key, text);
  if (atCursor != kNone) return atCursor;
  const uint64_t keyHash = FoldedHash(key);
  size_t vacancy = kNoVacancy;
  const uint32_t entry = section.keys.Find(
      keyHash,
      [&](uint32_t candidate) {
        if (candidate & kAddedKey) return SameFolded(KeyOf(section, candidate), key);
        return KeyAtLineStart(candidate, static_cast<uint32_t>(size_), key, text) == candidate;
      },
      &vacancy);
  if (miss) *miss = Miss{keyHash, vacancy, true};
  if (entry != kNone && (entry & kAddedKey) == 0) {
    const Line line = LineAt(entry);
    section.cursorHits = section.cursor == kNone || entry == section.cursor;
    section.cursor = line.next;
    RememberValue(entry, entry + static_cast<uint32_t>(key.size()), line);
  }
  return entry;
}

// The entry of `key` in a section the file did not have: every entry there is an added key, and
// no lookup keeps a cursor. Fills `miss` when there is none.
[[gnu::always_inline]] inline uint32_t IniDocument::FindAddedEntry(const Section& section,
                                                                   std::string_view key,
                                                                   Miss& miss) const {
  const uint64_t hash = FoldedHash(key);
  size_t vacancy = kNoVacancy;
  const uint32_t entry = section.keys.Find(
      hash,
      [&](uint32_t candidate) {
        return SameFolded(AddedKeyText(section.addedKeys[candidate & ~kAddedKey]), key);
      },
      &vacancy);
  miss = Miss{hash, vacancy, true};
  return entry;
}

// Lookups in file order find their key on the line after the last one found, without a probe.
// Lookups in no order skip the attempt.
uint32_t IniDocument::FindEntryAtCursor(Section& section, std::string_view key, KeyText text) {
  if (section.cursor == kNone || section.hasDuplicates || !section.cursorHits) return kNone;
  const uint32_t direct = KeyAtLineStart(section.cursor, section.bodyEnd, key, text);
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

// The offset of the key when the line at `begin`, before `limit`, is a key line of `key`, else
// kNone. Compares in place, before knowing where the line ends.
inline uint32_t IniDocument::KeyAtLineStart(uint32_t begin, uint32_t limit, std::string_view key,
                                            KeyText text) const {
  if (key.empty() || IsBlank(key.back())) return kNone;
  const char* const base = buffer_.get();
  const char* p = base + begin;
  const char* const end = base + limit;
  while (p < end && IsBlank(*p)) ++p;
  if (static_cast<size_t>(end - p) <= key.size() || *p == ';' || *p == '#' || *p == '[')
    return kNone;
  const std::string_view candidate(p, key.size());
  if (!SpellsKey(candidate, key, text)) return kNone;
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

[[gnu::always_inline]] inline AddedKey IniDocument::AppendAddedLine(std::string_view key,
                                                                    uint64_t hash,
                                                                    std::string_view stored) {
  const AddedKey added{addedText_.size(), hash, static_cast<uint32_t>(key.size()),
                       static_cast<uint32_t>(stored.size())};
  char* out = addedText_.Extend(AddedLineSize(added));
  out = CopyBytes(out, key);
  *out++ = '=';
  out = CopyBytes(out, stored);
  CopyBytes(out, LineBreak());
  return added;
}

inline void IniDocument::AddKey(Section& section, std::string_view key, const Miss& miss,
                                std::string_view stored) {
  const uint64_t hash = miss.hashed ? miss.hash : FoldedHash(key);
  section.addedKeys.push_back(AppendAddedLine(key, hash, stored));
  const uint32_t entry = kAddedKey | static_cast<uint32_t>(section.addedKeys.size() - 1);
  InsertEntry(section, hash, entry, miss.hashed ? miss.vacancy : kNoVacancy);
}

std::optional<std::string_view> IniDocument::Find(std::string_view section, std::string_view key) {
  const uint32_t index = FindSection(section);
  if (index == kNone) return std::nullopt;
  Section& found = sections_[index];
  const uint32_t entry = FindEntry(found, key, KeyText::Unchecked);
  if (entry == kNone) return std::nullopt;
  return StoredValue(found, entry);
}

std::vector<std::pair<AnsiString, AnsiString>> IniDocument::Entries(std::string_view section,
                                                                    bool values) {
  std::vector<std::pair<AnsiString, AnsiString>> entries;
  const uint32_t index = FindSection(section);
  if (index == kNone) return entries;
  Section& found = sections_[index];
  auto add = [&](uint32_t entry) {
    entries.emplace_back(AnsiString(KeyOf(found, entry)),
                         values ? DecodeIniValue(StoredValue(found, entry)) : AnsiString());
  };
  ForEachKeyLine(found, [&](std::string_view key, uint32_t offset) {
    const bool first = !found.hasDuplicates || FindEntry(found, key, KeyText::Plain) == offset;
    if (first) add(offset);
  });
  for (uint32_t i = 0; i < found.addedKeys.size(); ++i) add(kAddedKey | i);
  return entries;
}

std::vector<AnsiString> IniDocument::SectionNames() {
  ReadAll();
  std::vector<AnsiString> names;
  names.reserve(sections_.size());
  for (const Section& section : sections_) names.push_back(section.name);
  return names;
}

// ---------------------------------------------------------------------------------------------
// Writing

void IniDocument::WriteStored(std::string_view section, std::string_view key,
                              std::string_view stored) {
  uint32_t index = FindSection(section);
  if (index == kNone) index = AddSection(section);
  Section& target = sections_[index];
  Miss miss;
  const uint32_t entry = target.added ? FindAddedEntry(target, key, miss)
                                      : FindEntry(target, key, KeyText::Plain, &miss);
  if (entry == kNone) {
    AddKey(target, key, miss, stored);
  } else if (entry & kAddedKey) {
    AddedKey& added = target.addedKeys[entry & ~kAddedKey];
    if (AddedValue(added) == stored) return;
    const std::string_view key = AddedKeyText(added);
    added = AppendAddedLine(AnsiString(key), added.hash, stored);
  } else {
    const uint32_t change = FindChange(target, entry);
    const std::string_view current =
        change != kNone ? ChangedText(target.changes[change]) : FileValueAt(entry);
    if (current == stored) return;
    ChangeValue(target, entry, change, stored);
  }
  dirty_ = true;
}

void IniDocument::Save() {
  if (!dirty_) return;
  ReadAll();
  if (readError_ != 0) ThrowInOutError(path_, readError_);
  identity_ = ReplaceFile(path_, [this](FileSink& out) { Render(out); });
  dirty_ = false;
}

// Begins a new line unless the output is at the start of one. A CR that ends the last line
// belongs to its text: a lone LF after it would turn it into part of a CRLF line break.
void IniDocument::StartLine(FileSink& out) const {
  const bool onlyBom = hasBom_ && out.Size() == 3;
  if (out.Size() == 0 || out.Back() == '\n' || onlyBom) return;
  out.Append(out.Back() == '\r' ? "\r\n" : LineBreak());
}

// Appends the lines of the section's added keys, each run of lines next to each other in the
// added text at once.
void IniDocument::RenderAddedKeys(FileSink& out, const Section& section) const {
  size_t runBegin = 0;
  size_t runEnd = 0;
  for (const AddedKey& key : section.addedKeys) {
    if (key.line != runEnd) {
      out.Append(AddedText(runBegin, runEnd - runBegin));
      runBegin = key.line;
    }
    runEnd = key.line + AddedLineSize(key);
  }
  out.Append(AddedText(runBegin, runEnd - runBegin));
}

void IniDocument::Render(FileSink& out) const {
  size_t copied = 0;
  auto copyUpTo = [&](size_t offset) {
    out.Append(Text(copied, offset));
    copied = offset;
  };
  // The sections of the file come in file order, and the changes of each lie in its body.
  std::vector<ChangedValue> sorted;
  for (const Section& section : sections_) {
    if (section.added) continue;
    for (const ChangedValue& changed : ChangesInFileOrder(section, sorted)) {
      copyUpTo(changed.oldBegin);
      out.Append(ChangedText(changed));
      copied = changed.oldEnd;
    }
    if (section.addedKeys.empty()) continue;
    copyUpTo(section.insertAt);
    StartLine(out);
    RenderAddedKeys(out, section);
  }
  copyUpTo(size_);
  for (const Section& section : sections_) {
    if (!section.added) continue;
    StartLine(out);
    out.Append('[');
    out.Append(section.name);
    out.Append(']');
    out.Append(LineBreak());
    RenderAddedKeys(out, section);
  }
}

std::unique_ptr<IniDocument> IniDocument::Restarted(bool mayTearAgain) const {
  auto fresh = std::make_unique<IniDocument>(path_);
  fresh->tearIsError_ = !mayTearAgain;
  std::vector<ChangedValue> sorted;
  for (const Section& section : sections_) {
    for (const ChangedValue& changed : ChangesInFileOrder(section, sorted))
      fresh->WriteStored(section.name, KeyAt(changed.key), ChangedText(changed));
    for (const AddedKey& key : section.addedKeys) {
      fresh->WriteStored(section.name, AddedKeyText(key), AddedValue(key));
    }
  }
  return fresh;
}

std::unique_ptr<IniDocument> IniDocument::RereadWithPendingWrites() const {
  for (int attempt = 0;; ++attempt) {
    std::unique_ptr<IniDocument> fresh = Restarted(attempt < kRestarts);
    fresh->ReadAll();
    if (fresh->Torn()) continue;
    if (fresh->ReadFailed()) ThrowInOutError(path_, fresh->readError_);
    return fresh;
  }
}

// ---------------------------------------------------------------------------------------------
// Sharing

SharedIniDocument::SharedIniDocument(AnsiString path, AnsiString key, int opened)
    : path_(std::move(path)),
      key_(std::move(key)),
      document_(std::make_unique<IniDocument>(path_, opened)) {}

SharedIniDocument::SharedIniDocument(AnsiString path, std::unique_ptr<IniDocument> document)
    : path_(std::move(path)), registered_(false), document_(std::move(document)) {}

SharedIniDocument::~SharedIniDocument() = default;

void SharedIniDocument::ReadAfresh() {
  document_ = std::make_unique<IniDocument>(path_);
}

void SharedIniDocument::Refresh() {
  IniDocument& document = Get();
  if (document.Dirty()) return;
  if (document.ReadFailed() || document.ChangedOnDisk()) ReadAfresh();
}

void SharedIniDocument::Save() {
  if (!Get().Dirty()) return;
  // A document that could not be read, or whose file changed since, is never saved as it
  // stands: that would drop the part of the file it missed, or the other program's change.
  if (document_->StaleForSave()) document_ = document_->RereadWithPendingWrites();
  document_->Save();
}

void SharedIniDocument::Restart(bool mayTearAgain) {
  document_ = document_->Restarted(mayTearAgain);
}

std::shared_ptr<SharedIniDocument> SharedIniDocument::TakePendingWrites() {
  return std::make_shared<SharedIniDocument>(path_, std::move(document_));
}

namespace {

// The name under which the document of the file `followed` (symbolic links followed) is shared:
// the identity of its folder and its file name, so that every spelling of the folder gives the
// same name without resolving its real path. The path itself when the folder cannot be stat'ed.
AnsiString SharingKey(const AnsiString& followed) {
  const AnsiString folder = ExtractFilePath(followed);
  struct stat info;
  if (CurrentFileOps().Stat(folder.empty() ? "." : folder.c_str(), &info) != 0)
    return "path:" + followed;
  return "folder:" + std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + "/" +
         ExtractFileName(followed);
}

// A file opened for reading unless it is a symbolic link; closed unless taken over.
struct OpenedForReading {
  explicit OpenedForReading(const AnsiString& path) {
    fd = RetryingEintr(
        [&] { return CurrentFileOps().Open(path.c_str(), kReadFlags | O_NOFOLLOW, 0); });
    error = fd < 0 ? errno : 0;
  }
  ~OpenedForReading() {
    if (fd >= 0) CurrentFileOps().Close(fd);
  }
  OpenedForReading(const OpenedForReading&) = delete;
  OpenedForReading& operator=(const OpenedForReading&) = delete;

  bool IsLink() const { return error == ELOOP; }

  int fd = -1;
  int error = 0;
};

class DocumentRegistry {
 public:
  std::shared_ptr<SharedIniDocument> Acquire(const AnsiString& fileName) {
    if (fileName.empty()) return std::make_shared<SharedIniDocument>(fileName, fileName);
    // Opening the file without following a link tells at once whether it is one; a new
    // document then reads through that descriptor.
    OpenedForReading opened(fileName);
    const AnsiString followed = opened.IsLink() ? FollowSymlinks(fileName).path : fileName;
    const AnsiString key = SharingKey(followed);
    std::lock_guard lock(mutex_);
    std::weak_ptr<SharedIniDocument>& slot = documents_[key];
    std::shared_ptr<SharedIniDocument> shared = slot.lock();
    // A folder removed since may have left its identity to another one.
    if (shared && SharingKey(shared->Path()) == key) {
      shared->Refresh();
      return shared;
    }
    auto created = std::make_shared<SharedIniDocument>(AbsoluteFilePath(followed), key, opened.fd);
    opened.fd = -1;
    slot = created;
    return created;
  }

  void Release(std::shared_ptr<SharedIniDocument>& document) {
    std::lock_guard lock(mutex_);
    const AnsiString key = document->Key();
    document.reset();
    auto slot = documents_.find(key);
    if (slot != documents_.end() && slot->second.expired()) documents_.erase(slot);
  }

 private:
  std::mutex mutex_;
  std::unordered_map<AnsiString, std::weak_ptr<SharedIniDocument>> documents_;
};

DocumentRegistry& Registry() {
  static auto* registry = new DocumentRegistry;  // never destroyed: static TIniFiles may outlive
  return *registry;
}

}  // namespace
}  // namespace lexora

// ---------------------------------------------------------------------------------------------
// TIniFile

namespace {

AnsiString Printable(std::string_view text) {
  AnsiString shown;
  for (char c : text) {
    if (c == '\r')
      shown += "\\r";
    else if (c == '\n')
      shown += "\\n";
    else
      shown += c;
  }
  return shown;
}

bool HasBlankEnd(std::string_view s) {
  return !s.empty() && (lexora::IsBlank(s.front()) || lexora::IsBlank(s.back()));
}

// A key line that would read as a section line or a comment.
bool StartsLikeSectionOrComment(std::string_view key) {
  return key.front() == '[' || key.front() == ';' || key.front() == '#';
}

// Why a key in `section` cannot be stored, or nullptr when it can.
const char* UnstorableSection(std::string_view section) {
  if (!ContainsAnyOf<'\r', '\n', ']'>(section) && !HasBlankEnd(section)) return nullptr;
  if (ContainsLineBreak(section)) return "the section name contains a line break";
  if (section.find(']') != std::string_view::npos) return "the section name contains \"]\"";
  return "the section name begins or ends with a blank";
}

// Why `key` cannot be stored, or nullptr when it can.
const char* UnstorableKey(std::string_view key) {
  if (key.empty()) return "the key is empty";
  const bool plain = !ContainsEqualsOrLineBreak(key) && !HasBlankEnd(key);
  if (plain && !StartsLikeSectionOrComment(key)) return nullptr;
  if (ContainsLineBreak(key)) return "the key contains a line break";
  if (key.find('=') != std::string_view::npos) return "the key contains \"=\"";
  if (StartsLikeSectionOrComment(key)) return "the key begins with \"[\", \";\" or \"#\"";
  if (HasBlankEnd(key)) return "the key begins or ends with a blank";
  return nullptr;
}

// What `use` yields from the shared document once it has seen one version of the file: a use
// that met a change of the file is made again on the file as it is now. A write made again
// finds its value stored already, as the restarted document made the pending writes again.
template <class Use>
[[gnu::always_inline]] inline auto Consistently(lexora::SharedIniDocument& shared, const Use& use) {
  for (int attempt = 0;; ++attempt) {
    lexora::IniDocument& document = shared.Get();
    auto result = use(document);
    if (!document.Torn()) [[likely]] return result;
    shared.Restart(attempt < lexora::kRestarts);
  }
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowUnstorable(const AnsiString& fileName,
                                                            std::string_view section,
                                                            std::string_view key,
                                                            const char* reason) {
  throw EIniFileError(fileName + ": cannot store key \"" + Printable(key) + "\" in section \"" +
                      Printable(section) + "\": " + reason);
}

}  // namespace

TIniFile::TIniFile(const AnsiString& fileName)
    : fileName_(fileName), document_(lexora::Registry().Acquire(fileName)) {}

TIniFile::~TIniFile() {
  try {
    if (!updateFailed_) document_->Save();
  } catch (...) {
    // UpdateFile is the way to learn of a failed save.
  }
  lexora::Registry().Release(document_);
}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& key,
                                const AnsiString& defaultValue) const {
  return Consistently(*document_, [&](lexora::IniDocument& document) {
    std::optional<std::string_view> stored = document.Find(section, key);
    return stored ? DecodeIniValue(*stored) : defaultValue;
  });
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& key,
                           const AnsiString& value) {
  const bool sectionChecked = lexora::SameBytes(section, storableSection_);
  const char* reason = sectionChecked ? nullptr : UnstorableSection(section);
  if (!reason) reason = UnstorableKey(key);
  if (reason) ThrowUnstorable(fileName_, section, key, reason);
  if (!sectionChecked) storableSection_ = section;
  Consistently(*document_, [&](lexora::IniDocument& document) {
    if (NeedsEscape(value)) {
      document.WriteStored(section, key, EncodeIniValue(value));
    } else {
      document.WriteStored(section, key, value);
    }
    return true;
  });
  updateFailed_ = false;
}

bool TIniFile::SectionExists(const AnsiString& section) const {
  return Consistently(*document_, [&](lexora::IniDocument& document) {
    return document.HasSection(section);
  });
}

bool TIniFile::ValueExists(const AnsiString& section, const AnsiString& key) const {
  return Consistently(*document_, [&](lexora::IniDocument& document) {
    return document.Find(section, key).has_value();
  });
}

void TIniFile::ReadSection(const AnsiString& section, std::vector<AnsiString>& keys) const {
  keys.clear();
  auto entries = Consistently(*document_, [&](lexora::IniDocument& document) {
    return document.Entries(section, false);
  });
  for (auto& entry : entries)
    keys.push_back(std::move(entry.first));
}

void TIniFile::ReadSectionValues(const AnsiString& section,
                                 std::vector<std::pair<AnsiString, AnsiString>>& values) const {
  values = Consistently(*document_, [&](lexora::IniDocument& document) {
    return document.Entries(section, true);
  });
}

void TIniFile::ReadSections(std::vector<AnsiString>& sections) const {
  sections = Consistently(*document_, [&](lexora::IniDocument& document) {
    return document.SectionNames();
  });
}

int TIniFile::ReadError() const {
  return document_->Get().ReadError();
}

void TIniFile::UpdateFile() {
  updateFailed_ = true;
  try {
    document_->Save();
  } catch (...) {
    // The caller is told the save failed: no other object's save may write what it held.
    if (document_->Registered()) {
      auto own = document_->TakePendingWrites();
      lexora::Registry().Release(document_);
      document_ = std::move(own);
    }
    throw;
  }
  updateFailed_ = false;
  if (!document_->Registered()) document_ = lexora::Registry().Acquire(fileName_);
}
