/*
 * Passes an in-memory catalog to a sink and supplies the text conversions, checks and error
 * messages used around that exchange. Problems held in a plain vector and those gathered in a
 * ProblemList both end in ThrowShown, so their messages read alike. ListAsLines and LinesAsList
 * convert between comma text and lines. HeaderText and Unexchangeable both build on IsUtf8, the
 * first altering a text to fit, the second giving a reason to refuse it.
 */
#include "Catalog.h"

#include <algorithm>

#include "LanguageFile.h"
#include "vcl/Classes.h"
#include "vcl/Utf8.h"

namespace exchange {

bool CatalogEntry::Untranslated() const {
  return plural ? forms.empty() || forms.front().target.empty() : target.empty();
}

void WriteCatalog(const Catalog& catalog, CatalogSink& sink) {
  // Copied field by field to spare a copy of all entries; a field added to Catalog reaches sinks
  // only if it is copied here too.
  Catalog header;
  header.sourceLanguage = catalog.sourceLanguage;
  header.targetLanguage = catalog.targetLanguage;
  header.targetLanguageLine = catalog.targetLanguageLine;
  header.displayName = catalog.displayName;
  header.pluralForms = catalog.pluralForms;
  header.missingKeys = catalog.missingKeys;
  sink.Begin(header);
  for (const CatalogEntry& e : catalog.entries) sink.Add(e);
  sink.End();
}

std::string InheritedNote(const CatalogEntry& entry) {
  return "inherited from " + entry.inheritedFrom + ":\n" + entry.inherited;
}

std::string AtLine(const std::string& file, int line, const std::string& what) {
  return file + (line > 0 ? ":" + std::to_string(line) : std::string()) + ": " + what;
}

void ThrowAt(const std::string& file, int line, const std::string& what) {
  throw ExchangeError(AtLine(file, line, what));
}

namespace {

constexpr size_t kShownProblems = 20;

[[noreturn]] void ThrowShown(const std::vector<std::string>& shown, size_t count,
                             const std::string& file) {
  std::string message;
  for (size_t i = 0; i < shown.size() && i < kShownProblems; ++i)
    message += (i ? "\n" : "") + shown[i];
  // `count` may exceed shown.size(), as ProblemList drops texts past the limit: with 23 problems,
  // 20 are listed and "3 more problems" follows.
  if (count > kShownProblems)
    message += "\n" + file + ": " + std::to_string(count - kShownProblems) + " more problems";
  throw ExchangeError(message);
}

}  // namespace

void ThrowProblems(const std::vector<std::string>& problems, const std::string& file) {
  ThrowShown(problems, problems.size(), file);
}

void ProblemList::Add(std::string problem) {
  if (shown_.size() < kShownProblems) shown_.push_back(std::move(problem));
  ++count_;
}

void ProblemList::Append(const ProblemList& later) {
  for (size_t i = 0; i < later.shown_.size() && shown_.size() < kShownProblems; ++i)
    shown_.push_back(later.shown_[i]);
  // Adds the full count, including problems whose text either list dropped.
  count_ += later.count_;
}

void ProblemList::Throw(const std::string& file) const {
  ThrowShown(shown_, count_, file);
}

std::string RoomNote(const CatalogEntry& e) {
  if (e.roomWidth <= 0) return "";
  const std::string size = e.roomHeight > 0 ? std::to_string(e.roomWidth) + " x " +
                                                  std::to_string(e.roomHeight) + " px, lines wrap,"
                                            : std::to_string(e.roomWidth) + " px wide";
  return "room: " + size + " in " + e.roomFont;
}

std::string KeyId(std::string_view section, std::string_view key) {
  // The line break keeps the parts distinct: "AB" with "C" and "A" with "BC" would otherwise give
  // the same id.
  return LanguageFile::NameKey(section) + '\n' + LanguageFile::NameKey(key);
}

std::string ListAsLines(const std::string& commaText) {
  std::string lines;
  bool first = true;
  for (const AnsiString& item : DecodeCommaText(commaText)) {
    // Testing lines.empty() instead would lose the break after an empty first item.
    if (!first) lines += '\n';
    lines += item;
    first = false;
  }
  return lines;
}

std::string LinesAsList(const std::string& lines) {
  std::vector<AnsiString> items;
  size_t start = 0;
  for (;;) {
    size_t end = lines.find('\n', start);
    // On the last item `end` is npos, and substr cuts the oversized length to the rest; an empty
    // text thus gives one empty item.
    items.emplace_back(lines.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return EncodeCommaText(items);
}

size_t LineCount(const std::string& lines) {
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n')) + 1;
}

bool IsUtf8(const std::string& text, size_t* badOffset) {
  for (size_t i = 0; i < text.size();) {
    const size_t length = lexora::Utf8CharLength(text, i);
    if (length == 0) {
      if (badOffset) *badOffset = i;
      return false;
    }
    i += length;
  }
  return true;
}

std::string HeaderText(std::string text) {
  if (!IsUtf8(text)) return "";
  // Bytes of multi-byte characters are 0x80 or more, so the loop leaves them alone; without the
  // cast, a signed char would make them negative and blank them.
  for (char& c : text)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return text;
}

std::string Unexchangeable(const std::string& text) {
  size_t offset = 0;
  // Offsets count from 0, the message from 1: a bad first byte is "byte 1".
  if (!IsUtf8(text, &offset)) return "not UTF-8 (byte " + std::to_string(offset + 1) + ")";
  for (size_t i = 0; i < text.size(); ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r')
      return "control byte " + std::to_string(byte) + " (byte " + std::to_string(i + 1) + ")";
  }
  return "";
}

}  // namespace exchange
