#include "vcl/IniFiles.h"

#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "vcl/FileSystem.h"

// ---------------------------------------------------------------------------------------------
// Values

namespace {

constexpr std::string_view kEscapeMark = "\\^";

bool NeedsEscape(std::string_view value) {
  return value.find_first_of("\r\n") != std::string_view::npos || value.starts_with(kEscapeMark);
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
constexpr uint32_t kAddedKey = 0x80000000u;  // marks an entry as an index into addedKeys
constexpr size_t kFirstChunk = 64 * 1024;
constexpr size_t kLargestChunk = 4 * 1024 * 1024;
constexpr size_t kLargestFile = UINT32_MAX - 1;  // offsets into the file are 32-bit

char Fold(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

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

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// Lower-cases the ASCII capitals among eight bytes at once.
uint64_t FoldWord(uint64_t word) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t low7 = word & ~kHigh;
  const uint64_t atLeastA = low7 + (0x80 - 'A') * kOnes;
  const uint64_t aboveZ = low7 + (0x80 - 'Z' - 1) * kOnes;
  const uint64_t capitals = atLeastA & ~aboveZ & ~word & kHigh;
  return word | (capitals >> 2);
}

uint64_t Mix(uint64_t h) {
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 29);
}

// A hash of `s` that ignores ASCII letter case.
uint64_t FoldedHash(std::string_view s) {
  uint64_t h = 0x9E3779B97F4A7C15ull ^ s.size();
  const char* p = s.data();
  size_t left = s.size();
  for (; left >= 8; p += 8, left -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    h = Mix(h ^ FoldWord(word));
  }
  if (left > 0) {
    uint64_t word = 0;
    std::memcpy(&word, p, left);
    h = Mix(h ^ FoldWord(word));
  }
  return Mix(h);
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

// A key line of the file read: the key starts at `begin`; the line's text (its break not
// included) ends at `end`.
struct KeyLine {
  uint32_t begin;
  uint32_t end;
};

struct AddedKey {
  AnsiString key;
  AnsiString stored;
};

// An open-addressing table of entries: a KeyLine index, or kAddedKey | an addedKeys index.
struct KeyTable {
  std::vector<uint32_t> slots;  // kNone when free
  std::vector<uint8_t> tags;    // a byte of the hash, to skip most comparisons
  uint32_t used = 0;
};

struct Section {
  AnsiString name;            // as first written
  uint32_t insertAt = 0;      // where keys added to a section of the file go
  uint32_t firstKeyLine = 0;  // the section's KeyLines, in file order
  uint32_t keyLineCount = 0;
  bool complete = false;  // all of its first occurrence has been read
  bool added = false;     // not in the file read
  KeyTable keys;
  std::vector<AddedKey> addedKeys;
};

uint8_t TagOf(uint64_t hash) {
  return static_cast<uint8_t>(hash >> 56);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The document

// The shared in-memory state of one file: the bytes read so far, an index of the first
// occurrence of every section and key, and the writes not yet saved.
class IniDocument {
 public:
  explicit IniDocument(AnsiString path) : path_(std::move(path)) { Open(); }
  ~IniDocument() { CloseFile(); }
  IniDocument(const IniDocument&) = delete;
  IniDocument& operator=(const IniDocument&) = delete;

  const AnsiString& Path() const { return path_; }
  bool Dirty() const { return dirty_; }
  bool ChangedOnDisk() const { return IdentityOf(path_) != identity_; }

  // True when the file exists but could not be read (in full).
  bool ReadFailed() const { return readError_ != 0; }
  int ReadError() const { return readError_; }
  // A document read afresh from the file, in full, with the pending writes of this one made to
  // it. Raises EInOutError when the file still cannot be read; this document stays as it is.
  std::unique_ptr<IniDocument> RereadWithPendingWrites() const;

  std::optional<std::string_view> Find(std::string_view section, std::string_view key);
  bool HasSection(std::string_view section) { return FindSection(section) != kNone; }
  void Write(std::string_view section, std::string_view key, AnsiString stored);
  std::vector<std::pair<AnsiString, AnsiString>> Entries(std::string_view section, bool values);
  std::vector<AnsiString> SectionNames();
  // Saves the pending writes; raises EInOutError when the file cannot be read in full or
  // replaced, keeping them pending.
  void Save();

 private:
  void Open();
  void FailReading(int error);
  void CloseFile();
  bool ReadMore();
  void ReadAll() {
    while (ReadMore()) {
    }
  }
  void FinishReading();
  void ParseLines(bool atEnd);
  void ParseLine(uint32_t begin, uint32_t end, uint32_t next);
  void StartSection(std::string_view name, uint32_t next);
  void AddKeyLine(const char* key, const char* equals, uint32_t end, uint32_t next);

  uint32_t FindSection(std::string_view name);
  uint32_t AddSection(std::string_view name);
  std::string_view Text(uint32_t begin, uint32_t end) const {
    return std::string_view(buffer_.get() + begin, end - begin);
  }
  std::string_view KeyOf(const KeyLine& line) const;
  uint32_t ValueBegin(const KeyLine& line) const;
  std::string_view KeyOf(const Section& section, uint32_t entry) const;
  std::string_view StoredValue(const Section& section, uint32_t entry) const;
  uint32_t FindEntry(const Section& section, std::string_view key, uint64_t hash) const;
  void InsertEntry(Section& section, uint32_t entry, uint64_t hash);
  void GrowTable(Section& section);

  void Render(FileSink& out) const;
  void StartLine(FileSink& out) const;
  void RenderKey(FileSink& out, const AddedKey& key) const;

  AnsiString path_;
  FileIdentity identity_;

  // Reading: the file's bytes arrive in chunks as lookups need them.
  int fd_ = -1;
  bool reading_ = false;
  int readError_ = 0;  // why the file could not be read (in full)
  std::unique_ptr<char[]> buffer_;
  size_t size_ = 0;
  size_t capacity_ = 0;
  size_t parsed_ = 0;  // the start of the first line not parsed yet
  size_t nextChunk_ = kFirstChunk;
  bool hasBom_ = false;
  bool breakSeen_ = false;
  bool crlf_ = false;
  uint32_t current_ = kNone;  // the section whose first occurrence is being parsed

  std::vector<KeyLine> keyLines_;
  std::vector<Section> sections_;
  std::unordered_map<AnsiString, uint32_t, FoldedHasher, FoldedEqual> sectionIndex_;

  std::unordered_map<uint32_t, AnsiString> changedValues_;  // by KeyLine index
  bool dirty_ = false;
};

// ---------------------------------------------------------------------------------------------
// Reading

void IniDocument::Open() {
  FileOps& ops = CurrentFileOps();
  fd_ =
      RetryingEintr([&] { return ops.Open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0); });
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
  capacity_ = static_cast<size_t>(info.st_size) + 1;  // room to see the end without growing
  buffer_.reset(new char[capacity_]);
  reading_ = true;
}

void IniDocument::FailReading(int error) {
  readError_ = error;
  CloseFile();
}

void IniDocument::CloseFile() {
  reading_ = false;
  if (fd_ < 0) return;
  CurrentFileOps().Close(fd_);
  fd_ = -1;
}

// Reads and parses the next chunk; false when the whole file has been read.
bool IniDocument::ReadMore() {
  if (!reading_) return false;
  if (size_ == capacity_) {
    if (capacity_ >= kLargestFile) {
      FailReading(EFBIG);
      FinishReading();
      return false;
    }
    const size_t grown = std::min(capacity_ * 2, kLargestFile);
    std::unique_ptr<char[]> larger(new char[grown]);
    std::memcpy(larger.get(), buffer_.get(), size_);
    buffer_ = std::move(larger);
    capacity_ = grown;
  }
  const size_t wanted = std::min(capacity_ - size_, nextChunk_);
  nextChunk_ = std::min(nextChunk_ * 2, kLargestChunk);
  const ssize_t count = ReadRetrying(fd_, buffer_.get() + size_, wanted);
  if (count < 0) {
    FailReading(errno);
  } else if (count == 0) {
    CloseFile();
    ParseLines(true);
  } else {
    size_ += static_cast<size_t>(count);
    ParseLines(false);
    return true;
  }
  FinishReading();
  return false;
}

void IniDocument::FinishReading() {
  if (current_ != kNone) sections_[current_].complete = true;
  current_ = kNone;
}

void IniDocument::ParseLines(bool atEnd) {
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
    ParseLine(static_cast<uint32_t>(begin), static_cast<uint32_t>(cr ? lf - 1 : lf),
              static_cast<uint32_t>(lf + 1));
    begin = lf + 1;
  }
  if (atEnd && begin < size_) {
    ParseLine(static_cast<uint32_t>(begin), static_cast<uint32_t>(size_),
              static_cast<uint32_t>(size_));
    begin = size_;
  }
  parsed_ = begin;
}

void IniDocument::ParseLine(uint32_t begin, uint32_t end, uint32_t next) {
  const char* base = buffer_.get();
  if (begin == 0 && Text(0, end).starts_with("\xEF\xBB\xBF")) {
    hasBom_ = true;
    begin = 3;
  }
  const char* p = base + begin;
  const char* const e = base + end;
  while (p < e && IsBlank(*p)) ++p;
  if (p == e || *p == ';' || *p == '#') return;
  if (*p == '[') {
    ++p;
    const void* close = memrchr(p, ']', e - p);
    StartSection(Trim(std::string_view(p, close ? static_cast<const char*>(close) : e)), next);
    return;
  }
  if (current_ == kNone) return;
  const void* equals = std::memchr(p, '=', e - p);
  if (equals != nullptr) AddKeyLine(p, static_cast<const char*>(equals), end, next);
}

void IniDocument::StartSection(std::string_view name, uint32_t next) {
  FinishReading();
  if (sectionIndex_.find(name) != sectionIndex_.end()) return;  // a later occurrence: ignored
  Section section;
  section.name = AnsiString(name);
  section.insertAt = next;
  section.firstKeyLine = static_cast<uint32_t>(keyLines_.size());
  current_ = static_cast<uint32_t>(sections_.size());
  sectionIndex_.emplace(section.name, current_);
  sections_.push_back(std::move(section));
}

void IniDocument::AddKeyLine(const char* key, const char* equals, uint32_t end, uint32_t next) {
  const std::string_view name = TrimRight(std::string_view(key, equals));
  if (name.empty()) return;
  Section& section = sections_[current_];
  section.insertAt = next;
  const uint64_t hash = FoldedHash(name);
  if (FindEntry(section, name, hash) != kNone) return;  // a later occurrence: ignored
  const auto index = static_cast<uint32_t>(keyLines_.size());
  keyLines_.push_back(KeyLine{static_cast<uint32_t>(key - buffer_.get()), end});
  ++section.keyLineCount;
  InsertEntry(section, index, hash);
}

// ---------------------------------------------------------------------------------------------
// Lookup

uint32_t IniDocument::FindSection(std::string_view name) {
  auto found = sectionIndex_.find(name);
  while (found == sectionIndex_.end() && ReadMore()) found = sectionIndex_.find(name);
  if (found == sectionIndex_.end()) return kNone;
  const uint32_t index = found->second;
  while (!sections_[index].complete && ReadMore()) {
  }
  return index;
}

uint32_t IniDocument::AddSection(std::string_view name) {
  Section section;
  section.name = AnsiString(name);
  section.complete = true;
  section.added = true;
  const auto index = static_cast<uint32_t>(sections_.size());
  sectionIndex_.emplace(section.name, index);
  sections_.push_back(std::move(section));
  return index;
}

std::string_view IniDocument::KeyOf(const KeyLine& line) const {
  return TrimRight(Text(line.begin, ValueBegin(line) - 1));
}

uint32_t IniDocument::ValueBegin(const KeyLine& line) const {
  const char* begin = buffer_.get() + line.begin;
  const void* equals = std::memchr(begin, '=', line.end - line.begin);
  return static_cast<uint32_t>(static_cast<const char*>(equals) - buffer_.get()) + 1;
}

std::string_view IniDocument::KeyOf(const Section& section, uint32_t entry) const {
  if (entry & kAddedKey) return section.addedKeys[entry & ~kAddedKey].key;
  return KeyOf(keyLines_[entry]);
}

std::string_view IniDocument::StoredValue(const Section& section, uint32_t entry) const {
  if (entry & kAddedKey) return section.addedKeys[entry & ~kAddedKey].stored;
  if (!changedValues_.empty()) {
    auto changed = changedValues_.find(entry);
    if (changed != changedValues_.end()) return changed->second;
  }
  const KeyLine& line = keyLines_[entry];
  return Text(ValueBegin(line), line.end);
}

uint32_t IniDocument::FindEntry(const Section& section, std::string_view key, uint64_t hash) const {
  const KeyTable& table = section.keys;
  if (table.slots.empty()) return kNone;
  const size_t mask = table.slots.size() - 1;
  const uint8_t tag = TagOf(hash);
  for (size_t i = hash & mask; table.slots[i] != kNone; i = (i + 1) & mask) {
    if (table.tags[i] == tag && SameFolded(KeyOf(section, table.slots[i]), key))
      return table.slots[i];
  }
  return kNone;
}

void IniDocument::InsertEntry(Section& section, uint32_t entry, uint64_t hash) {
  KeyTable& table = section.keys;
  if ((table.used + 1) * 10 > table.slots.size() * 7) GrowTable(section);
  const size_t mask = table.slots.size() - 1;
  size_t i = hash & mask;
  while (table.slots[i] != kNone) i = (i + 1) & mask;
  table.slots[i] = entry;
  table.tags[i] = TagOf(hash);
  ++table.used;
}

void IniDocument::GrowTable(Section& section) {
  KeyTable& table = section.keys;
  std::vector<uint32_t> entries;
  entries.reserve(table.used);
  for (uint32_t entry : table.slots)
    if (entry != kNone) entries.push_back(entry);
  const size_t capacity = std::max<size_t>(16, table.slots.size() * 2);
  table.slots.assign(capacity, kNone);
  table.tags.assign(capacity, 0);
  table.used = 0;
  for (uint32_t entry : entries) InsertEntry(section, entry, FoldedHash(KeyOf(section, entry)));
}

std::optional<std::string_view> IniDocument::Find(std::string_view section, std::string_view key) {
  const uint32_t index = FindSection(section);
  if (index == kNone) return std::nullopt;
  const Section& found = sections_[index];
  const uint32_t entry = FindEntry(found, key, FoldedHash(key));
  if (entry == kNone) return std::nullopt;
  return StoredValue(found, entry);
}

std::vector<std::pair<AnsiString, AnsiString>> IniDocument::Entries(std::string_view section,
                                                                    bool values) {
  std::vector<std::pair<AnsiString, AnsiString>> entries;
  const uint32_t index = FindSection(section);
  if (index == kNone) return entries;
  const Section& found = sections_[index];
  auto add = [&](uint32_t entry) {
    entries.emplace_back(AnsiString(KeyOf(found, entry)),
                         values ? DecodeIniValue(StoredValue(found, entry)) : AnsiString());
  };
  for (uint32_t i = 0; i < found.keyLineCount; ++i) add(found.firstKeyLine + i);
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

void IniDocument::Write(std::string_view section, std::string_view key, AnsiString stored) {
  uint32_t index = FindSection(section);
  if (index == kNone) index = AddSection(section);
  Section& target = sections_[index];
  const uint64_t hash = FoldedHash(key);
  const uint32_t entry = FindEntry(target, key, hash);
  if (entry == kNone) {
    target.addedKeys.push_back(AddedKey{AnsiString(key), std::move(stored)});
    InsertEntry(target, kAddedKey | static_cast<uint32_t>(target.addedKeys.size() - 1), hash);
  } else if (StoredValue(target, entry) == stored) {
    return;
  } else if (entry & kAddedKey) {
    target.addedKeys[entry & ~kAddedKey].stored = std::move(stored);
  } else {
    changedValues_[entry] = std::move(stored);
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

// Begins a new line unless the output is at the start of one.
void IniDocument::StartLine(FileSink& out) const {
  const bool onlyBom = hasBom_ && out.Size() == 3;
  if (out.Size() > 0 && out.Back() != '\n' && !onlyBom) out.Append(crlf_ ? "\r\n" : "\n");
}

void IniDocument::RenderKey(FileSink& out, const AddedKey& key) const {
  out.Append(key.key);
  out.Append('=');
  out.Append(key.stored);
  out.Append(crlf_ ? "\r\n" : "\n");
}

void IniDocument::Render(FileSink& out) const {
  std::vector<uint32_t> changed;
  changed.reserve(changedValues_.size());
  for (const auto& entry : changedValues_) changed.push_back(entry.first);
  std::sort(changed.begin(), changed.end());

  size_t copied = 0;
  auto copyUpTo = [&](size_t offset) {
    out.Append(Text(static_cast<uint32_t>(copied), static_cast<uint32_t>(offset)));
    copied = offset;
  };
  auto next = changed.begin();
  auto renderChangesBefore = [&](size_t offset) {
    for (; next != changed.end() && keyLines_[*next].begin < offset; ++next) {
      const KeyLine& line = keyLines_[*next];
      copyUpTo(ValueBegin(line));
      out.Append(changedValues_.at(*next));
      copied = line.end;
    }
  };
  for (const Section& section : sections_) {
    if (section.added || section.addedKeys.empty()) continue;
    renderChangesBefore(section.insertAt);
    copyUpTo(section.insertAt);
    StartLine(out);
    for (const AddedKey& key : section.addedKeys) RenderKey(out, key);
  }
  renderChangesBefore(size_);
  copyUpTo(size_);
  for (const Section& section : sections_) {
    if (!section.added) continue;
    StartLine(out);
    out.Append('[');
    out.Append(section.name);
    out.Append(']');
    out.Append(crlf_ ? "\r\n" : "\n");
    for (const AddedKey& key : section.addedKeys) RenderKey(out, key);
  }
}

std::unique_ptr<IniDocument> IniDocument::RereadWithPendingWrites() const {
  auto fresh = std::make_unique<IniDocument>(path_);
  fresh->ReadAll();
  if (fresh->ReadFailed()) ThrowInOutError(path_, fresh->readError_);
  for (const Section& section : sections_) {
    for (uint32_t i = section.firstKeyLine; i < section.firstKeyLine + section.keyLineCount; ++i) {
      auto changed = changedValues_.find(i);
      if (changed != changedValues_.end())
        fresh->Write(section.name, KeyOf(keyLines_[i]), changed->second);
    }
    for (const AddedKey& key : section.addedKeys) fresh->Write(section.name, key.key, key.stored);
  }
  return fresh;
}

// ---------------------------------------------------------------------------------------------
// Sharing

SharedIniDocument::SharedIniDocument(AnsiString path)
    : path_(std::move(path)), document_(std::make_unique<IniDocument>(path_)) {}

SharedIniDocument::~SharedIniDocument() = default;

void SharedIniDocument::Refresh() {
  if (document_->Dirty()) return;
  if (document_->ReadFailed() || document_->ChangedOnDisk())
    document_ = std::make_unique<IniDocument>(path_);
}

void SharedIniDocument::Save() {
  if (!document_->Dirty()) return;
  // A document that could not be read is never saved as it stands: that would drop the part of
  // the file it missed. Reading it again may work now.
  if (document_->ReadFailed()) document_ = document_->RereadWithPendingWrites();
  document_->Save();
}

namespace {

class DocumentRegistry {
 public:
  std::shared_ptr<SharedIniDocument> Acquire(const AnsiString& fileName) {
    const AnsiString path = CanonicalFilePath(fileName);
    if (path.empty()) return std::make_shared<SharedIniDocument>(path);
    std::lock_guard lock(mutex_);
    std::weak_ptr<SharedIniDocument>& slot = documents_[path];
    if (std::shared_ptr<SharedIniDocument> shared = slot.lock()) {
      shared->Refresh();
      return shared;
    }
    auto created = std::make_shared<SharedIniDocument>(path);
    slot = created;
    return created;
  }

  void Release(std::shared_ptr<SharedIniDocument>& document) {
    std::lock_guard lock(mutex_);
    const AnsiString path = document->Path();
    document.reset();
    auto slot = documents_.find(path);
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

bool HasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

// Why the pair cannot be stored, or nullptr when it can.
const char* Unstorable(std::string_view section, std::string_view key) {
  if (HasLineBreak(section)) return "the section name contains a line break";
  if (section.find(']') != std::string_view::npos) return "the section name contains \"]\"";
  if (HasBlankEnd(section)) return "the section name begins or ends with a blank";
  if (key.empty()) return "the key is empty";
  if (HasLineBreak(key)) return "the key contains a line break";
  if (key.find('=') != std::string_view::npos) return "the key contains \"=\"";
  if (key.front() == '[' || key.front() == ';' || key.front() == '#')
    return "the key begins with \"[\", \";\" or \"#\"";
  if (HasBlankEnd(key)) return "the key begins or ends with a blank";
  return nullptr;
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
  std::optional<std::string_view> stored = document_->Get().Find(section, key);
  return stored ? DecodeIniValue(*stored) : defaultValue;
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& key,
                           const AnsiString& value) {
  if (const char* reason = Unstorable(section, key)) {
    throw EIniFileError(fileName_ + ": cannot store key \"" + Printable(key) + "\" in section \"" +
                        Printable(section) + "\": " + reason);
  }
  document_->Get().Write(section, key, EncodeIniValue(value));
  updateFailed_ = false;
}

bool TIniFile::SectionExists(const AnsiString& section) const {
  return document_->Get().HasSection(section);
}

bool TIniFile::ValueExists(const AnsiString& section, const AnsiString& key) const {
  return document_->Get().Find(section, key).has_value();
}

void TIniFile::ReadSection(const AnsiString& section, std::vector<AnsiString>& keys) const {
  keys.clear();
  for (auto& entry : document_->Get().Entries(section, false))
    keys.push_back(std::move(entry.first));
}

void TIniFile::ReadSectionValues(const AnsiString& section,
                                 std::vector<std::pair<AnsiString, AnsiString>>& values) const {
  values = document_->Get().Entries(section, true);
}

void TIniFile::ReadSections(std::vector<AnsiString>& sections) const {
  sections = document_->Get().SectionNames();
}

int TIniFile::ReadError() const {
  return document_->Get().ReadError();
}

void TIniFile::UpdateFile() {
  updateFailed_ = true;
  document_->Save();
  updateFailed_ = false;
}
