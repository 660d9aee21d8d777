/*
 * Keeps an ordered list of strings in items_ and converts it to and from two text forms, one line
 * per item and comma text. Put, Add, Insert and Delete edit items_ in place, while SetText,
 * SetCommaText, Clear and Assign hand a whole new vector to Replace. Both routes end in Changed,
 * so onChange_ runs when items_ already holds the new content; Put and Replace skip it when
 * nothing differs.
 */
#include "vcl/StringLists.h"

#include <algorithm>
#include <string>

#include "ListIndex.h"

LEXORA_DEFINE_CLASS(TStrings, TPersistent);
LEXORA_DEFINE_CLASS(TStringList, TStrings);

namespace {

bool IsBlank(char c) {
  auto u = static_cast<unsigned char>(c);
  // Byte 0 is not a blank, so it neither forces quotes nor ends an unquoted item.
  return u >= 1 && u <= 32;
}

bool NeedsQuotes(std::string_view item) {
  return std::any_of(item.begin(), item.end(),
                     [](char c) { return c == ',' || c == '"' || IsBlank(c); });
}

AnsiString Quoted(std::string_view item) {
  AnsiString out = "\"";
  for (char c : item) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

}  // namespace

const AnsiString& TStrings::Strings(int i) const {
  lexora::CheckListIndex(i, Count());
  return items_[static_cast<size_t>(i)];
}

void TStrings::Put(int i, const AnsiString& s) {
  lexora::CheckListIndex(i, Count());
  if (items_[static_cast<size_t>(i)] == s) return;
  items_[static_cast<size_t>(i)] = s;
  Changed();
}

int TStrings::Add(const AnsiString& s) {
  items_.push_back(s);
  Changed();
  return Count() - 1;
}

void TStrings::Insert(int i, const AnsiString& s) {
  // Unlike Put and Delete, an index equal to Count() is valid here and appends.
  if (i < 0 || i > Count())
    throw EListError("List index out of bounds (" + std::to_string(i) + ")");
  items_.insert(items_.begin() + i, s);
  Changed();
}

void TStrings::Delete(int i) {
  lexora::CheckListIndex(i, Count());
  items_.erase(items_.begin() + i);
  Changed();
}

int TStrings::IndexOf(std::string_view s) const {
  auto it = std::find(items_.begin(), items_.end(), s);
  return it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
}

AnsiString TStrings::GetCommaText() const {
  return EncodeCommaText(items_);
}

void TStrings::SetCommaText(const AnsiString& text) {
  Replace(DecodeCommaText(text));
}

AnsiString TStrings::GetText() const {
  AnsiString out;
  for (const AnsiString& s : items_) out += s + "\n";
  return out;
}

void TStrings::SetText(const AnsiString& text) {
  std::vector<AnsiString> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == AnsiString::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    // A CR LF pair counts as one break: in "a\r\nb" end is 1 and start becomes 3. A break at the
    // very end adds no empty item, which matches the newline GetText puts after the last one.
    start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
  }
  Replace(std::move(lines));
}

void TStrings::Clear() {
  Replace({});
}

void TStrings::Replace(std::vector<AnsiString> items) {
  if (items == items_) return;
  items_ = std::move(items);
  Changed();
}

void TStrings::Changed() {
  if (onChange_) onChange_();
}

void TStrings::Assign(const TPersistent* source) {
  if (auto* list = dynamic_cast<const TStrings*>(source)) {
    if (list != this) Replace(list->items_);
    return;
  }
  TPersistent::Assign(source);
}

AnsiString EncodeCommaText(const std::vector<AnsiString>& items) {
  // Without quotes a single empty item would encode to empty text, which decodes to no items at
  // all.
  if (items.size() == 1 && items.front().empty()) return "\"\"";
  AnsiString out;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += ',';
    out += NeedsQuotes(items[i]) ? Quoted(items[i]) : items[i];
  }
  return out;
}

namespace {

// Reads a quoted item starting at the opening quote; returns the position after the closing
// quote, or the end of the text when the item is never closed.
size_t ReadQuotedItem(std::string_view text, size_t pos, AnsiString& item) {
  ++pos;
  while (pos < text.size()) {
    if (text[pos] == '"') {
      // A doubled quote stands for one quote character, undoing what Quoted wrote.
      if (pos + 1 < text.size() && text[pos + 1] == '"') {
        item += '"';
        pos += 2;
        continue;
      }
      return pos + 1;
    }
    item += text[pos++];
  }
  return pos;
}

size_t SkipBlanks(std::string_view text, size_t pos) {
  while (pos < text.size() && IsBlank(text[pos])) ++pos;
  return pos;
}

}  // namespace

std::vector<AnsiString> DecodeCommaText(std::string_view text) {
  std::vector<AnsiString> items;
  size_t pos = SkipBlanks(text, 0);
  while (pos < text.size()) {
    AnsiString item;
    if (text[pos] == '"') {
      pos = ReadQuotedItem(text, pos, item);
    } else {
      // A blank ends an unquoted item just as a comma does, so "a b,c" gives three items.
      size_t end = pos;
      while (end < text.size() && text[end] != ',' && !IsBlank(text[end])) ++end;
      item.assign(text.substr(pos, end - pos));
      pos = end;
    }
    items.push_back(std::move(item));
    pos = SkipBlanks(text, pos);
    if (pos < text.size() && text[pos] == ',') {
      // The loop stops at the end of the text, so the empty item after a final comma is added
      // here: "a," gives "a" and an empty item.
      if (pos + 1 == text.size()) items.emplace_back();
      pos = SkipBlanks(text, pos + 1);
    }
  }
  return items;
}
