#include "vcl/JsonWriter.h"

#include <algorithm>
#include <stdexcept>

#include "vcl/Utf8.h"

namespace lexora {

JsonWriter::JsonWriter(std::ostream& out, Spacing spacing)
    : out_(out), compact_(spacing == Compact) {}

JsonWriter::Scope::~Scope() {
  if (writer_) writer_->Close();
}

JsonWriter::Scope JsonWriter::Object(Layout layout) {
  return Open('{', '}', layout);
}

JsonWriter::Scope JsonWriter::Array(Layout layout) {
  return Open('[', ']', layout);
}

JsonWriter::Scope JsonWriter::Row() {
  if (open_.empty() || keyPending_) throw std::logic_error("JSON: a row belongs in a scope");
  open_.push_back({0, open_.back().object, false, lineIndent_});
  return Scope(this);
}

JsonWriter& JsonWriter::Key(std::string_view name) {
  if (open_.empty() || !open_.back().object || keyPending_)
    throw std::logic_error("JSON: a key belongs in an object, before its value");
  PlaceItem(open_.size() - 1);
  WriteQuoted(name);
  Write(compact_ ? ":" : ": ");
  keyPending_ = true;
  return *this;
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  WriteQuoted(text);
  AfterValue();
}

void JsonWriter::Bool(bool value) {
  BeforeValue();
  Write(value ? "true" : "false");
  AfterValue();
}

void JsonWriter::Null() {
  BeforeValue();
  Write("null");
  AfterValue();
}

void JsonWriter::BeforeValue() {
  if (done_) throw std::logic_error("JSON: a document holds one outermost value");
  if (open_.empty()) return;
  if (keyPending_) {
    keyPending_ = false;
    return;
  }
  if (open_.back().object) throw std::logic_error("JSON: a value in an object needs its key");
  PlaceItem(open_.size() - 1);
}

// A row's first item is placed as an item of the scope it is in; its others follow on the line.
void JsonWriter::PlaceItem(size_t frame) {
  Frame& f = open_[frame];
  if (f.close == 0) {
    if (f.items == 0)
      PlaceItem(frame - 1);
    else
      Write(compact_ ? "," : ", ");
    ++f.items;
    return;
  }
  if (f.items > 0) Write(",");
  if (f.lines) {
    Write("\n");
    WriteIndent(f.indent + 2);
    lineIndent_ = f.indent + 2;
  } else if (f.items > 0 && !compact_) {
    Write(" ");
  }
  ++f.items;
}

void JsonWriter::AfterValue() {
  if (!open_.empty()) return;
  done_ = true;
  Write("\n");
}

JsonWriter::Scope JsonWriter::Open(char open, char close, Layout layout) {
  BeforeValue();
  open_.push_back({close, close == '}', layout == Lines && !compact_, lineIndent_});
  Write(std::string_view(&open, 1));
  return Scope(this);
}

void JsonWriter::Close() {
  const Frame f = open_.back();
  open_.pop_back();
  if (f.close == 0) return;
  keyPending_ = false;
  if (f.lines) {
    Write("\n");
    WriteIndent(f.indent);
    lineIndent_ = f.indent;
  }
  Write(std::string_view(&f.close, 1));
  AfterValue();
}

void JsonWriter::WriteIndent(int indent) {
  static constexpr char kBlanks[] = "                                ";
  for (; indent > 0; indent -= static_cast<int>(sizeof kBlanks - 1))
    Write(std::string_view(kBlanks,
                           std::min<size_t>(static_cast<size_t>(indent), sizeof kBlanks - 1)));
}

namespace {

// The escape of a byte that cannot stand as itself in a JSON string; nothing for one that can.
std::string_view EscapeOf(unsigned char byte, char (&buffer)[7]) {
  switch (byte) {
    case '"':
      return "\\\"";
    case '\\':
      return "\\\\";
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
  }
  static constexpr char kHex[] = "0123456789abcdef";
  buffer[0] = '\\', buffer[1] = 'u', buffer[2] = '0', buffer[3] = '0';
  buffer[4] = kHex[byte >> 4], buffer[5] = kHex[byte & 0xF], buffer[6] = 0;
  return std::string_view(buffer, 6);
}

}  // namespace

// Runs of bytes that stand as themselves are written in one piece.
void JsonWriter::WriteQuoted(std::string_view text) {
  Write("\"");
  size_t run = 0;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const size_t length = Utf8CharLength(text, i);
    if (length > 1 || (length == 1 && byte >= 0x20 && byte != '"' && byte != '\\')) {
      i += length;
      continue;
    }
    Write(text.substr(run, i - run));
    char buffer[7];
    Write(EscapeOf(byte, buffer));
    run = ++i;
  }
  Write(text.substr(run));
  Write("\"");
}

}  // namespace lexora
