#include "ini/FileText.h"

#include <algorithm>
#include <bit>
#include <cerrno>

namespace lexora::ini {

// ---------------------------------------------------------------------------------------------
// Reading

void FileText::Open(const AnsiString& path) {
  const int error = source_->Start(path);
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

bool FileText::Settle() {
  if (settled_) return true;
  settled_ = true;
  if (!reading_) return true;  // failed or torn before: nothing more is read
  return Settled(source_->Settle(Text(0, size_)));
}

// The chunk after the first is read in the look that settles the source: one read fewer.
bool FileText::SettleReadingOn(const AnsiString& path) {
  if (settled_ || !reading_ || !readBefore_ || size_ != capacity_) return Settle();
  settled_ = true;
  const size_t room = size_ + nextChunk_;
  buffer_.Grow(room, size_);
  capacity_ = room;
  ssize_t count = 0;
  const SourceStart start =
      source_->SettleAndRead(Text(0, size_), buffer_.get() + size_, nextChunk_, count);
  if (!Settled(start)) return false;
  if (atEnd_ || count == 0) return true;  // ended, or nothing read on: ReadChunk reads it
  nextChunk_ = std::min(nextChunk_ * 2, kLargestChunk);
  return ChunkRead(path, count);
}

bool FileText::Settled(const SourceStart& start) {
  if (start.error == ESTALE) return StopTorn();
  const int error = start.error != 0 ? start.error : start.size >= kLargestFile ? EFBIG : 0;
  if (error != 0) {
    FailReading(error);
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

void FileText::FailReading(int error) {
  readError_ = error;
  CloseFile();
}

bool FileText::StopTorn() {
  if (tearIsError_) {
    FailReading(ESTALE);
  } else {
    torn_ = true;
    CloseFile();
  }
  return false;
}

void FileText::CloseFile() {
  reading_ = false;
  source_->Stop();
}

bool FileText::ReadChunk(const AnsiString& path) {
  if (!reading_) return false;
  if (readBefore_ && !settled_) {
    const size_t before = size_;
    if (!SettleReadingOn(path)) return false;
    if (size_ > before) return true;
  }
  if (atEnd_) return true;
  const bool full = size_ == capacity_;
  if (full || (capacity_ < fullCapacity_ && capacity_ - size_ < nextChunk_)) {
    if (full && capacity_ >= kLargestFile) {
      FailReading(EFBIG);
      return false;
    }
    const size_t grown =
        capacity_ < fullCapacity_ ? GrownCapacity() : std::min(capacity_ * 2, kLargestFile);
    buffer_.Grow(grown, size_);
    capacity_ = grown;
  }
  const size_t wanted = std::min(capacity_ - size_, nextChunk_);
  nextChunk_ = std::min(nextChunk_ * 2, kLargestChunk);
  return ChunkRead(path, source_->Read(buffer_.get() + size_, wanted));
}

// Takes the `count` bytes a read put at the end of the text.
bool FileText::ChunkRead(const AnsiString& path, ssize_t count) {
  if (count < 0) {
    FailReading(errno);
    return false;
  }
  // Every chunk after the first is checked to come from the version the first came from; one
  // that does not is dropped, so what has been parsed is always part of one version.
  if (readBefore_ && ChangedOnDisk(path)) return StopTorn();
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

// Room for the next chunk in a settled text that is smaller than the file: a text that stays
// small grows in steps, which the heap gives without a mapping of its own; past kWholeTextFrom
// it gets room for the whole file at once, which it then never copies again.
size_t FileText::GrownCapacity() const {
  const size_t wanted = std::max(capacity_ * 2, size_ + nextChunk_);
  return wanted < kWholeTextFrom ? std::min(wanted, fullCapacity_) : fullCapacity_;
}

// ---------------------------------------------------------------------------------------------
// Parsing

ParsedLine FileText::ParseLines(size_t upTo) {
  const char* base = buffer_.get();
  const size_t limit = std::min(upTo, size_);
  size_t begin = parsed_;
  bool stopped = limit < size_;
  while (begin < limit) {
    // A body past the lines a lookup reads needs no more of its lines until the next that may be
    // a section line: its index, if it ever needs one, is made of the whole section at once
    // (P7, invariant 4).
    if (bodyOpen_ && bodyLines_ > kScannedLines) {
      begin = NextLineThatMayOpenASection(begin, limit);
      if (begin >= limit) break;
    }
    const void* found = std::memchr(base + begin, '\n', size_ - begin);
    if (found == nullptr) {
      stopped = false;  // the last line read goes on in the bytes to come
      break;
    }
    const size_t lf = static_cast<const char*>(found) - base;
    const bool cr = lf > begin && base[lf - 1] == '\r';
    if (!breakSeen_) {
      breakSeen_ = true;
      crlf_ = cr;
    }
    const ParsedLine parsed =
        ParseLine(Line{static_cast<uint32_t>(begin), static_cast<uint32_t>(cr ? lf - 1 : lf),
                       static_cast<uint32_t>(lf + 1)});
    if (parsed.kind != ParsedLine::kNothing) {
      parsed_ = begin;
      return parsed;
    }
    begin = lf + 1;
  }
  if (stopped && begin < size_) {  // at `upTo`: the lines from there are pending
    parsed_ = begin;
    return ParsedLine{};
  }
  if (atEnd_ && begin < size_) {
    const auto end = static_cast<uint32_t>(size_);
    const ParsedLine parsed = ParseLine(Line{static_cast<uint32_t>(begin), end, end});
    if (parsed.kind != ParsedLine::kNothing) {
      parsed_ = begin;
      return parsed;
    }
    begin = size_;
  }
  parsed_ = begin;
  linesPending_ = false;
  return ParsedLine{};
}

// The start of the first line at or after the line start `at` that may be a section line, as it
// starts with "[" or a blank, or of the last line that starts before `limit` when none does. The
// line breaks are found 64 bytes at a time, and the first byte after each looked at.
size_t FileText::NextLineThatMayOpenASection(size_t at, size_t limit) const {
  const char* const base = buffer_.get();
  auto mayOpen = [](char c) { return c == '[' || IsBlank(c); };
  if (at >= size_ || mayOpen(base[at])) return at;
  size_t lastStart = at;
  size_t p = at;
  for (; p + 65 <= limit; p += 64) {
    const uint64_t breaks = MaskOf64<'\n'>(base + p);
    for (uint64_t left = breaks; left != 0; left &= left - 1) {
      const size_t start = p + static_cast<size_t>(__builtin_ctzll(left)) + 1;
      if (mayOpen(base[start])) return start;
    }
    if (breaks) lastStart = p + 64 - static_cast<size_t>(__builtin_clzll(breaks));
  }
  for (; p < limit; ++p) {
    if (base[p] != '\n') continue;
    lastStart = p + 1;
    if (lastStart == size_ || mayOpen(base[lastStart])) return lastStart;
  }
  return lastStart;
}

// Parses one line: a section line, the line of an open body that makes it large, or, with
// nothing to tell, any other.
inline ParsedLine FileText::ParseLine(const Line& line) {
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
    // The name ends at the last "]", mostly the line's last byte: looked for from the end.
    const char* close = end;
    while (close > p && close[-1] != ']') --close;
    return ParsedLine{ParsedLine::kSectionLine,
                      Trim(std::string_view(p, close > p ? close - 1 : end)), line};
  }
  if (!bodyOpen_ || bodyLines_ > kScannedLines) return ParsedLine{};
  if (bodyLines_ == kScannedLines) return ParsedLine{ParsedLine::kLargeBody, {}, line};
  ++bodyLines_;
  return ParsedLine{};
}

// ---------------------------------------------------------------------------------------------
// Lines and keys

// Whether the line at `begin`, before `limit`, starts like a key line rather than a comment, a
// section line or a blank line.
bool FileText::StartsKeyLikeLine(uint32_t begin, uint32_t limit) const {
  if (begin >= limit) return false;
  const char first = buffer_[begin];
  return !IsBlank(first) && first != ';' && first != '#' && first != '[' && first != '\r' &&
         first != '\n' && first != '=';
}

// The line breaks in [begin, end), found 64 bytes at a time.
size_t FileText::LinesBefore(uint32_t begin, uint32_t end) const {
  const char* const base = buffer_.get();
  size_t lines = 0;
  uint32_t at = begin;
  for (; end - at >= 64; at += 64) lines += std::popcount(MaskOf64<'\n'>(base + at));
  return lines + static_cast<size_t>(std::count(base + at, base + end, '\n'));
}

// Reads back from the end of the body, past the lines after its last key line.
uint32_t FileText::InsertionPoint(uint32_t bodyBegin, uint32_t bodyEnd) const {
  const char* const base = buffer_.get();
  for (uint32_t end = bodyEnd; end > bodyBegin;) {
    const void* lastBreak = memrchr(base + bodyBegin, '\n', end - 1 - bodyBegin);
    const uint32_t begin =
        lastBreak ? static_cast<uint32_t>(static_cast<const char*>(lastBreak) - base + 1)
                  : bodyBegin;
    const Line line = LineAt(begin);
    std::string_view key;
    if (KeyOfLine(line, key)) return line.next;
    end = begin;
  }
  return bodyBegin;
}

}  // namespace lexora::ini
