// JSON written as it goes. JsonWriter sends a document to an output stream piece by piece and
// keeps only the stack of the objects and arrays still open, so that a list of any length is
// streamed, never held. Its scopes place the commas, the line breaks and the indentation; its
// one escaper makes every string valid JSON whatever bytes it holds.
//
// Usage:
//   lexora::JsonWriter json(std::cout);
//   {
//     auto file = json.Object();           // {
//     json.String("file", name);           //   "file": "de.lng",
//     json.Key("findings");                //   "findings": [
//     auto list = json.Array();            //     {"kind": "missing"},
//     for (...) {                          //     ...
//       auto finding = json.Object(lexora::JsonWriter::OneLine);
//       json.String("kind", kind);
//     }
//   }                                      //   ]
//                                          // }
// The document ends with a line break once its outermost value is complete.
//
// Strings: UTF-8 characters are passed through; '"', '\\' and the control characters below
// U+0020 are escaped (\n, \r and \t by name, the others as \u00XX); each byte that is not part of
// a well-formed UTF-8 character (vcl/Utf8.h) is written as the character of the same number,
// \u0080 to \u00ff (its Latin-1 reading), so that a text in an 8-bit encoding still reads
// sensibly and no byte is lost.
//
// Misuse (a value in an object without its key, a key outside an object, a second outermost
// value) raises std::logic_error before anything of it is written.
#pragma once

#include <charconv>
#include <concepts>
#include <cstdint>
#include <ostream>
#include <string_view>
#include <vector>

namespace lexora {

class JsonWriter {
 public:
  // How the items of an object or array are placed.
  enum Layout {
    Lines,    // each item on a line of its own, indented two spaces past the line the scope
              // opened on; the closing bracket on a line of its own at that line's indentation
    OneLine,  // the items one after another: {"a": 1, "b": 2}
  };
  // Readable puts a space after each ':' and after each ',' between items on one line;
  // Compact writes no blanks and no line breaks at all (every scope then has OneLine layout).
  enum Spacing { Readable, Compact };

  explicit JsonWriter(std::ostream& out, Spacing spacing = Readable);
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  // An open object, array or row; it is closed when the scope ends. Scopes end in the reverse
  // order they were opened, as C++ scopes do.
  class [[nodiscard]] Scope {
   public:
    ~Scope();
    Scope(Scope&& other) noexcept : writer_(other.writer_) { other.writer_ = nullptr; }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    Scope& operator=(Scope&&) = delete;

   private:
    friend class JsonWriter;
    explicit Scope(JsonWriter* writer) : writer_(writer) {}
    JsonWriter* writer_;
  };

  // Opens an object or an array as the next value.
  Scope Object(Layout layout = Lines);
  Scope Array(Layout layout = Lines);
  // Inside a Lines scope: the items written until the row ends share one line, after ", ".
  // Elsewhere the items are placed as they would be without it. Writes no bracket.
  Scope Row();

  // The name of the next member of the open object.
  JsonWriter& Key(std::string_view name);

  // The next value: an array's item, the outermost value, or the member whose key came last.
  void String(std::string_view text);
  void Number(std::integral auto value);
  void Bool(bool value);
  void Null();

  // A member of the open object: its key and its value.
  void String(std::string_view key, std::string_view text) { Key(key).String(text); }
  void Number(std::string_view key, std::integral auto value) { Key(key).Number(value); }
  void Bool(std::string_view key, bool value) { Key(key).Bool(value); }
  void Null(std::string_view key) { Key(key).Null(); }

 private:
  struct Frame {
    char close;        // '}' or ']'; 0 for a row
    bool object;       // its items are members (a row's are those of the scope it is in)
    bool lines;        // Lines layout
    int indent;        // of the line the scope opened on
    size_t items = 0;  // placed so far
  };

  void BeforeValue();
  void PlaceItem(size_t frame);
  void AfterValue();
  Scope Open(char open, char close, Layout layout);
  void Close();
  void WriteQuoted(std::string_view text);
  void WriteIndent(int indent);
  void Write(std::string_view text) {
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
  }

  std::ostream& out_;
  bool compact_;
  std::vector<Frame> open_;
  bool keyPending_ = false;  // a key was written; its value is next
  bool done_ = false;        // the outermost value is complete
  int lineIndent_ = 0;       // of the line being written
};

void JsonWriter::Number(std::integral auto value) {
  static_assert(!std::same_as<decltype(value), bool>, "a bool is written with Bool()");
  BeforeValue();
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  Write(std::string_view(digits, static_cast<size_t>(end - digits)));
  AfterValue();
}

}  // namespace lexora
