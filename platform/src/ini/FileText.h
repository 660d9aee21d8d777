// The file's text: the bytes of one file read so far, in chunks from a ByteSource as lookups need
// them; the settling of the source before more is read or trusted; the parse of the lines read,
// which stops at each section line for the document to record; and the lines and keys of the
// text as the line rules of vcl/IniFiles.h read them. Bytes once read never change: every offset
// into the text stays valid for the text's life.
//
// Call order: Open, then ReadChunk and ParseLines as the document needs more (ParseLines while
// LinesPending, else ReadChunk); a false from ReadChunk or Settle means reading is over, torn or
// failed, and nothing more is read.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "ini/ByteSource.h"
#include "ini/FlatKeys.h"
#include "ini/KeyTable.h"
#include "ini/PageBlock.h"
#include "kit/Bytes.h"
#include "vcl/System.h"

namespace lexora::ini {

using namespace kit;  // the INI core reads bytes with the byte kit

constexpr uint32_t kAddedKey = 0x80000000u;     // marks an entry of a key index as an added key
constexpr size_t kLargestFile = kAddedKey - 1;  // so that no offset into the file has that bit (1)
constexpr size_t kFirstChunk = 4 * 1024;        // a header scan reads no more
constexpr size_t kLargestChunk = 4 * 1024 * 1024;
constexpr size_t kWholeTextFrom = 128 * 1024;  // the text is given room for the whole file

// A section whose body holds at most this many lines has no index of its keys: a lookup reads
// its lines instead, which costs about what a probe costs. A larger one gets its index when a
// lookup in no order or a write of a new key first needs it: lookups in file order do without.
// The parser counts the lines of a body up to one more than this, and skips the rest of them to
// the next line that may be a section line.
constexpr uint32_t kScannedLines = 8;

// A lookup in a section being read parses its lines this many bytes at a time, and looks through
// each step before the next: the lines read past its key's line are left for later.
constexpr uint32_t kParseStep = 4 * 1024;

// The first bytes of a key, up to eight, with every byte's 0x20 bit set: a line whose first
// bytes, so marked, differ from them does not start with the key, whatever the case of its ASCII
// letters (folding a letter only sets or clears that bit).
struct FoldedPrefix {
  explicit FoldedPrefix(std::string_view key) {
    const size_t n = std::min<size_t>(key.size(), 8);
    std::memcpy(&bytes, key.data(), n);
    keep = n == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * n)) - 1;
    bytes = (bytes | kOnes * 0x20) & keep;
  }
  uint64_t bytes = 0;
  uint64_t keep = 0;
};

// One line of the file: its text is [begin, end), its line break not included; the next line
// starts at `next`.
struct Line {
  uint32_t begin;
  uint32_t end;
  uint32_t next;
};

// Where ParseLines stopped: at a section line, or at the line of an open body past the
// kScannedLines it counts; or, with nothing, once every line read has been parsed.
struct ParsedLine {
  enum Kind : uint8_t { kNothing, kSectionLine, kLargeBody };
  Kind kind = kNothing;
  std::string_view name;  // of a section line, in the text
  Line line{};
};

class FileText {
 public:
  explicit FileText(std::unique_ptr<ByteSource> source) : source_(std::move(source)) {}
  ~FileText() { CloseFile(); }
  FileText(const FileText&) = delete;
  FileText& operator=(const FileText&) = delete;

  // Starts the source on `path`: a missing file reads as empty; another error fails the read.
  void Open(const AnsiString& path);
  // Settles the source unless done (see ByteSource); false when that found the text torn or
  // unreadable, which ends reading.
  bool Settle();
  // Whether the origin no longer holds the version read (or last saved).
  bool ChangedOnDisk(const AnsiString& path) { return !Settle() || source_->Changed(path); }
  // Reads the next chunk; false when reading is over (ended, torn or failed). Called when
  // !LinesPending().
  bool ReadChunk(const AnsiString& path);
  // Parses the lines read and not parsed yet up to the next section line or the next line past
  // the lines a body counts. That line counts as parsed only once SectionLineParsed or
  // LargeBodySeen is called: a line whose handling raises is parsed again next.
  // With `upTo`, parses no line that starts after it; the lines from there stay pending.
  ParsedLine ParseLines(size_t upTo = SIZE_MAX);
  // The section line `line` was recorded; its body's lines are counted when `opensBody` (a
  // first occurrence of its name).
  void SectionLineParsed(const Line& line, bool opensBody) {
    parsed_ = line.next;
    bodyOpen_ = opensBody;
    bodyLines_ = 0;
  }
  // The open body was told to be large: its other lines are skipped.
  void LargeBodySeen() { bodyLines_ = kScannedLines + 1; }
  // No body is open any more: reading is over.
  void CloseBody() { bodyOpen_ = false; }
  // The text read is found to be of another version than the file holds: it is torn, or
  // unreadable (ESTALE) when a tear counts as a read error. Reading ends; false.
  bool StopTorn();

  // Only the first chunk has been read, as many bytes as it asked for, and it is not settled.
  bool FirstChunkFilled() const {
    return !settled_ && reading_ && readBefore_ && size_ == capacity_;
  }
  bool LinesPending() const { return linesPending_; }
  bool Reading() const { return reading_; }
  bool Torn() const { return torn_; }
  int ReadError() const { return readError_; }
  // A change met while reading counts as a read error (ESTALE) rather than tearing the text.
  void TreatTearAsError() { tearIsError_ = true; }
  size_t Parsed() const { return parsed_; }
  bool HasBom() const { return hasBom_; }
  std::string_view LineBreak() const { return crlf_ ? "\r\n" : "\n"; }
  ByteSource& Source() const { return *source_; }

  // The text
  [[gnu::always_inline]] const char* Bytes() const { return buffer_.get(); }
  size_t Size() const { return size_; }
  char operator[](size_t at) const { return buffer_[at]; }
  std::string_view Text(size_t begin, size_t end) const {
    return std::string_view(buffer_.get() + begin, end - begin);
  }

  // Lines and keys. Offsets are of parsed lines.
  Line LineAt(uint32_t begin) const;
  bool KeyOfLine(const Line& line, std::string_view& key) const;
  bool NextKeyLine(uint32_t& at, uint32_t limit, Line& line, std::string_view& key) const;
  uint32_t EqualsAt(uint32_t key) const;
  std::string_view KeyAt(uint32_t key) const { return TrimRight(Text(key, EqualsAt(key))); }
  // The value of the key line whose key starts at `key`.
  std::string_view ValueAt(uint32_t key) const {
    const uint32_t value = EqualsAt(key) + 1;
    return Text(value, std::max(value, LineAt(value).end));
  }
  uint32_t LineBreakFrom(uint32_t at) const;
  StoredText ValueTo(uint32_t valueBegin, uint32_t lineBreak, uint32_t& next) const;
  uint32_t KeyAtLineStart(uint32_t begin, uint32_t limit, std::string_view key) const;
  // False only when the line at `begin` is no key line of the key of `prefix`: it starts with
  // no blank and not with the key's first bytes.
  bool MayStartWith(uint32_t begin, const FoldedPrefix& prefix) const {
    if (size_ - begin < 8 || IsBlank(buffer_[begin])) return true;
    return ((Load8(buffer_.get() + begin) | kOnes * 0x20) & prefix.keep) == prefix.bytes;
  }
  uint32_t EqualsOfIndexedKey(uint32_t offset, std::string_view key) const;
  bool StartsKeyLikeLine(uint32_t begin, uint32_t limit) const;
  size_t LinesBefore(uint32_t begin, uint32_t end) const;
  // Where keys added to the body [begin, end) go: after its last key line.
  uint32_t InsertionPoint(uint32_t begin, uint32_t end) const;

 private:
  friend class DocumentChecks;
  friend struct DocumentFaults;

  // Settle, and, unless that ends reading, the next chunk read in the same read of the source
  // where it can.
  bool SettleReadingOn(const AnsiString& path);
  void FailReading(int error);
  bool Settled(const SourceStart& start);
  bool ChunkRead(const AnsiString& path, ssize_t count);
  size_t GrownCapacity() const;
  void CloseFile();
  ParsedLine ParseLine(const Line& line);
  size_t NextLineThatMayOpenASection(size_t at, size_t limit) const;

  std::unique_ptr<ByteSource> source_;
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
  bool bodyOpen_ = false;   // the lines parsed are of a first occurrence's body
  uint32_t bodyLines_ = 0;  // the lines of that body parsed so far, up to kScannedLines + 1
};

// The line starting at `begin`, which has been parsed.
inline Line FileText::LineAt(uint32_t begin) const {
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
inline bool FileText::KeyOfLine(const Line& line, std::string_view& key) const {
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
inline bool FileText::NextKeyLine(uint32_t& at, uint32_t limit, Line& line,
                                  std::string_view& key) const {
  while (at < limit) {
    line = LineAt(at);
    at = line.next;
    if (KeyOfLine(line, key)) return true;
  }
  return false;
}

inline uint32_t FileText::EqualsAt(uint32_t key) const {
  const void* equals = std::memchr(buffer_.get() + key, '=', size_ - key);
  return static_cast<uint32_t>(static_cast<const char*>(equals) - buffer_.get());
}

// The value of a key line of the file that starts at `valueBegin` and ends at the LF at
// `lineBreak` (or at the end of the file); `next` becomes where the next line starts.
[[gnu::always_inline]] inline StoredText FileText::ValueTo(uint32_t valueBegin, uint32_t lineBreak,
                                                           uint32_t& next) const {
  next = lineBreak == size_ ? lineBreak : lineBreak + 1;
  const bool cr = lineBreak > valueBegin && lineBreak < size_ && buffer_[lineBreak - 1] == '\r';
  return StoredText::Of(Text(valueBegin, cr ? lineBreak - 1 : lineBreak));
}

// The offset of the first LF at or after `at`, or the size of the text read when there is none;
// a value mostly ends within the first 64 bytes, found without a call.
[[gnu::always_inline]] inline uint32_t FileText::LineBreakFrom(uint32_t at) const {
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

// The offset of the key when the line at `begin`, before `limit`, is a key line of `key`, else
// kNone. Compares in place, before knowing where the line ends.
inline uint32_t FileText::KeyAtLineStart(uint32_t begin, uint32_t limit,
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

// Where the "=" of the key line whose key starts at `offset`, an entry of a section's index,
// lies when its key is `key` (which has no blank at its end), else kNone. The line holds an
// "=" after its key: text from there that spells `key` without an "=" ends within the line,
// before the key's end, so that the blanks are skipped within the line too.
[[gnu::always_inline]] inline uint32_t FileText::EqualsOfIndexedKey(uint32_t offset,
                                                                    std::string_view key) const {
  if (size_ - offset <= key.size()) return kNone;
  const char* const base = buffer_.get();
  if (!SameFoldedWithoutEquals(std::string_view(base + offset, key.size()), key)) return kNone;
  const char* equals = base + offset + key.size();
  while (IsBlank(*equals)) ++equals;
  return *equals == '=' ? static_cast<uint32_t>(equals - base) : kNone;
}

}  // namespace lexora::ini
