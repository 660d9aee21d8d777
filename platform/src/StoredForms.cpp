#include "vcl/StoredForms.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <unordered_map>
#include <utility>

#include "vcl/Controls.h"
#include "vcl/FileSystem.h"
#include "vcl/Forms.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Messages

// Raises the EReadErrors of one source text.
class Diagnostics {
 public:
  // Keeps a reference to the name, which must outlive this object and the stages that use it.
  explicit Diagnostics(const AnsiString& source) : source_(source) {}
  [[noreturn]] void Fail(int line, const AnsiString& what) const {
    throw EReadError(source_ + ":" + std::to_string(line) + ": " + what);
  }

 private:
  const AnsiString& source_;
};

AnsiString Quote(std::string_view word) {
  return "'" + AnsiString(word) + "'";
}

// Runs `action`, raising an EComponentError it raises again as an EReadError at `line`.
template <class Action>
decltype(auto) AtLine(const Diagnostics& errors, int line, Action&& action) {
  // Only EComponentError is translated; other exceptions pass through without a line. Fail does
  // not return, so the function needs no value after the handler.
  try {
    return action();
  } catch (const EComponentError& e) {
    errors.Fail(line, e.Message());
  }
}

// ---------------------------------------------------------------------------------------------
// Tokens

enum class TokenKind { Word, Integer, String, Symbol, End };

// The texts of a token are views: into the form's text, or for a string that had to be decoded
// (a doubled quote, a #nn code, parts joined), into the decoded strings of the form.
struct Token {
  TokenKind kind = TokenKind::End;
  std::string_view text;      // Word: the identifier, dots included; String: its bytes
  std::string_view spelling;  // as written, for messages
  int number = 0;             // Integer
  int line = 1;
};

// The strings of a form that are not written as they read; their places stay put as more come.
using DecodedStrings = std::deque<AnsiString>;

// A token as a message names it; a string shows its own quotes.
AnsiString Describe(const Token& token) {
  switch (token.kind) {
    case TokenKind::End:
      return "end of file";
    case TokenKind::String:
      return AnsiString(token.spelling);
    default:
      return Quote(token.spelling);
  }
}

bool IsIdentStart(char c) {
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsIdentPart(char c) {
  return IsIdentStart(c) || IsDigit(c);
}
bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsPrintable(unsigned char c) {
  // Bytes from 128 up count as printable, so UTF-8 text is written as it stands; control bytes and
  // 127 do not.
  return (c >= 32 && c <= 126) || c >= 128;
}

class Lexer {
 public:
  Lexer(std::string_view text, const Diagnostics& errors, DecodedStrings& decoded)
      : text_(text), errors_(errors), decoded_(decoded) {
    if (text_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  // The next token; End once the text is used up.
  Token Next() {
    SkipBlanks();
    if (AtEnd()) return Finish(TokenKind::End, pos_);
    char c = text_[pos_];
    if (IsIdentStart(c)) return ReadWord();
    // A minus sign counts only directly before a digit: "-5" is an integer, while "- 5" fails at
    // the minus.
    if (IsDigit(c) || (c == '-' && IsDigit(Peek(1)))) return ReadInteger();
    if (c == '\'' || c == '#') return ReadString();
    if (std::string_view("=:()+").find(c) != std::string_view::npos) {
      // Moved on first, because Finish cuts the spelling from the start up to pos_.
      ++pos_;
      return Finish(TokenKind::Symbol, pos_ - 1);
    }
    auto byte = static_cast<unsigned char>(c);
    errors_.Fail(line_,
                 "unexpected character " + (IsPrintable(byte) ? Quote(AnsiString(1, c))
                                                              : Quote("#" + std::to_string(byte))));
  }

  // Keeps `bytes` for as long as the form is read; returns a view of it.
  std::string_view Keep(AnsiString bytes) { return decoded_.emplace_back(std::move(bytes)); }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek(size_t ahead = 0) const {
    // The zero returned past the end is in no character class, so the reading loops stop there
    // without a test of their own.
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }

  void SkipBlanks() {
    for (; !AtEnd() && IsBlank(text_[pos_]); ++pos_)
      if (text_[pos_] == '\n') ++line_;
  }

  Token Finish(TokenKind kind, size_t start) {
    Token token;
    token.kind = kind;
    token.spelling = text_.substr(start, pos_ - start);
    token.line = line_;
    return token;
  }

  // An identifier, with ".Identifier" parts as in "Items.Strings" or "Frame1.Label1".
  Token ReadWord() {
    size_t start = pos_;
    SkipIdentifier();
    // A dot joins only when an identifier follows: "Items.Strings" is one word, whereas "Items."
    // leaves the dot to be refused by the next call.
    while (Peek() == '.' && IsIdentStart(Peek(1))) {
      ++pos_;
      SkipIdentifier();
    }
    Token token = Finish(TokenKind::Word, start);
    token.text = token.spelling;
    return token;
  }

  void SkipIdentifier() {
    while (IsIdentPart(Peek())) ++pos_;
  }

  Token ReadInteger() {
    size_t start = pos_;
    if (Peek() == '-') ++pos_;
    while (IsDigit(Peek())) ++pos_;
    Token token = Finish(TokenKind::Integer, start);
    const char* first = token.spelling.data();
    const char* last = first + token.spelling.size();
    // from_chars takes the leading minus and reports overflow instead of wrapping: with a 32-bit
    // int, 2147483648 is refused and -2147483648 is accepted.
    if (std::from_chars(first, last, token.number).ec != std::errc())
      errors_.Fail(line_, "integer out of range " + Quote(token.spelling));
    return token;
  }

  // Quoted parts and #nn character codes written next to each other form one string. The
  // common string, one quoted part with no quote inside, is its own bytes in the text.
  Token ReadString() {
    size_t start = pos_;
    if (std::string_view plain = PlainQuoted(); !plain.empty() || pos_ > start) {
      Token token = Finish(TokenKind::String, start);
      token.text = plain;
      return token;
    }
    AnsiString bytes;
    while (Peek() == '\'' || Peek() == '#') {
      if (Peek() == '\'')
        ReadQuoted(bytes);
      else
        ReadCharCode(bytes);
    }
    Token token = Finish(TokenKind::String, start);
    token.text = Keep(std::move(bytes));
    return token;
  }

  // At a quoted part that is the whole string and holds no quote: moves past it and returns its
  // bytes. Anything else is left where it is, for the full reading.
  std::string_view PlainQuoted() {
    if (Peek() != '\'') return {};
    size_t close = pos_ + 1;
    while (close < text_.size() && text_[close] != '\'' && text_[close] != '\n') ++close;
    if (close >= text_.size() || text_[close] != '\'') return {};
    char after = close + 1 < text_.size() ? text_[close + 1] : '\0';
    if (after == '\'' || after == '#') return {};
    std::string_view bytes = text_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    return bytes;
  }

  void ReadQuoted(AnsiString& bytes) {
    size_t start = pos_++;
    for (;;) {
      // A string may not cross a line, so a forgotten quote is reported where it is missing and
      // does not swallow the text below.
      if (AtEnd() || Peek() == '\n') {
        std::string_view rest = text_.substr(start, pos_ - start);
        // With CRLF line ends the carriage return would otherwise end up in the message.
        if (!rest.empty() && rest.back() == '\r') rest.remove_suffix(1);
        errors_.Fail(line_, "unterminated string " + AnsiString(rest));
      }
      char c = text_[pos_++];
      // In 'It''s' the quote after "It" is followed by another, so one quote is added and both are
      // consumed; the quote after "s" stands alone and ends the string.
      if (c != '\'') {
        bytes += c;
      } else if (Peek() == '\'') {
        bytes += '\'';
        ++pos_;
      } else {
        return;
      }
    }
  }

  // "#65" in decimal or "#$41" in hexadecimal, one byte.
  void ReadCharCode(AnsiString& bytes) {
    size_t start = pos_++;
    bool hex = Peek() == '$';
    if (hex) ++pos_;
    size_t digits = pos_;
    while (hex ? IsHexDigit(Peek()) : IsDigit(Peek())) ++pos_;
    // The message takes in the character after the prefix, so "#x" is shown whole; at the end of
    // the text substr cuts it short.
    if (pos_ == digits)
      errors_.Fail(line_, "bad character code " + Quote(text_.substr(start, digits + 1 - start)));
    std::string_view code = text_.substr(start, pos_ - start);
    unsigned value = 0;
    auto parsed = std::from_chars(text_.data() + digits, text_.data() + pos_, value, hex ? 16 : 10);
    // from_chars fails when the number overflows unsigned, and the second test limits it to a
    // byte: #255 and #$FF pass, #256 and #$100 do not.
    if (parsed.ec != std::errc() || value > 255)
      errors_.Fail(line_, "character code out of range " + Quote(code));
    bytes += static_cast<char>(value);
  }

  std::string_view text_;
  const Diagnostics& errors_;
  DecodedStrings& decoded_;
  size_t pos_ = 0;
  // Advanced by SkipBlanks alone, the one place where a line break is consumed.
  int line_ = 1;
};

// ---------------------------------------------------------------------------------------------
// The parsed form
//
// Objects are kept in file order, depth first, each followed by its nested objects; the
// properties of all objects likewise, each object's together. The restorer takes both from the
// front as it goes, so what is restored no longer takes room.

struct Value {
  enum class Shape : uint8_t { String, Integer, Word, List };
  Shape shape = Shape::String;
  int number = 0;          // Integer
  std::string_view text;   // String: its bytes; Word: the identifier
  uint32_t firstItem = 0;  // List: its strings, in the form's list items
  uint32_t itemCount = 0;
};

struct PropertyLine {
  std::string_view name;  // as written, "Items.Strings" included
  Value value;
  int line = 0;
  uint32_t rank = 0;                // the property's place in published order, set when bound
  const TPropInfo* info = nullptr;  // set when bound
};

struct ObjectBlock {
  std::string_view name;
  std::string_view className;
  TClass cls = nullptr;  // set when bound
  int line = 0;
  bool isInline = false;
  uint32_t propertyCount = 0;  // its properties, next in the form's properties
  uint32_t childCount = 0;     // its nested objects, next in the form's objects
};

struct ParsedForm {
  std::deque<ObjectBlock> objects;
  std::deque<PropertyLine> properties;
  std::vector<std::string_view> listItems;
  DecodedStrings decoded;
  // What the restore still reads, once the text itself is let go: the bytes of the objects in
  // file order, an object's name, values and list items within one block, so that a block is
  // freed as soon as the restore has passed it; the paths of references, read after the last
  // object, kept apart.
  std::deque<AnsiString> ownBlocks;
  std::vector<size_t> firstObjectOfBlock;  // of each own block, the place of its first object
  std::deque<AnsiString> referenceBlocks;
  size_t freedBlocks = 0;
  // The size of the text, which no object's own bytes exceed: a small form's blocks are small.
  size_t textBytes = 0;

  // Copies every byte the restore still reads of the object at `place`, whose properties run
  // from `first` to `last`, into the own blocks; the names of its class and properties, bound
  // already, are forgotten. Once every object's are, the text may be freed.
  template <class Iterator>
  void KeepOwnBytesOf(size_t place, Iterator first, Iterator last) {
    ObjectBlock& object = objects[place];
    const size_t blocks = ownBlocks.size();
    AnsiString& block = BlockWithRoom(ownBlocks, OwnBytesOf(object, first, last));
    if (ownBlocks.size() > blocks) firstObjectOfBlock.push_back(place);
    Keep(block, object.name);
    object.className = {};
    for (auto it = first; it != last; ++it) {
      it->name = {};
      if (it->info->Kind == TPropKind::Component) {
        Keep(BlockWithRoom(referenceBlocks, it->value.text.size()), it->value.text);
        continue;
      }
      Keep(block, it->value.text);
      for (uint32_t i = 0; i < it->value.itemCount; ++i)
        Keep(block, listItems[it->value.firstItem + i]);
    }
  }
  // After the last object's: the decoded strings are copied too.
  void ForgetDecoded() { DecodedStrings().swap(decoded); }

  // Frees the own blocks that only objects before `place` (in file order) read: the restore
  // has passed them.
  void FreeBlocksBefore(size_t place) {
    for (; freedBlocks + 1 < ownBlocks.size() && firstObjectOfBlock[freedBlocks + 1] <= place;
         ++freedBlocks)
      AnsiString().swap(ownBlocks[freedBlocks]);
  }

 private:
  static constexpr size_t kBlockBytes = 64 << 10;

  // The bytes of an object's own that the restore reads in its block.
  template <class Iterator>
  size_t OwnBytesOf(const ObjectBlock& object, Iterator first, Iterator last) const {
    size_t total = object.name.size();
    for (auto it = first; it != last; ++it) {
      if (it->info->Kind == TPropKind::Component) continue;
      total += it->value.text.size();
      for (uint32_t i = 0; i < it->value.itemCount; ++i)
        total += listItems[it->value.firstItem + i].size();
    }
    return total;
  }

  // The last of `blocks`, or a new one when it has no room for `bytes` more.
  AnsiString& BlockWithRoom(std::deque<AnsiString>& blocks, size_t bytes) const {
    if (blocks.empty() || blocks.back().capacity() - blocks.back().size() < bytes)
      blocks.emplace_back().reserve(std::max(std::min(kBlockBytes, textBytes), bytes));
    return blocks.back();
  }

  // Appends `bytes` to `into`, which has room for them, and views them there.
  static void Keep(AnsiString& into, std::string_view& bytes) {
    const size_t at = into.size();
    into += bytes;
    bytes = std::string_view(into).substr(at, bytes.size());
  }
};

class Parser {
 public:
  // The root is level 1, so an object at level 256 is accepted and one at level 257 is refused.
  static constexpr int kMaxNesting = 256;

  // Tokens are read one at a time as the parse goes: a form's text is never held as tokens.
  Parser(std::string_view text, const Diagnostics& errors, ParsedForm& form)
      : lexer_(text, errors, form.decoded), errors_(errors), form_(form), next_(lexer_.Next()) {}

  void ParseForm() {
    if (!AtKeyword("object")) Expected("'object'");
    ParseObject();
    if (Peek().kind != TokenKind::End) Expected("end of file");
  }

 private:
  const Token& Peek() const { return next_; }
  // The following token is read before the current one is handed out, so a bad character is
  // reported as soon as the token before it is taken.
  Token Take() { return std::exchange(next_, lexer_.Next()); }
  bool AtKeyword(const char* keyword) const {
    // Keywords are ordinary words to the lexer and count only where the grammar asks for them: a
    // value may be spelled End, but a property may not.
    return Peek().kind == TokenKind::Word && SameText(Peek().text, keyword);
  }
  bool AtSymbol(char symbol) const {
    return Peek().kind == TokenKind::Symbol && Peek().spelling[0] == symbol;
  }
  [[noreturn]] void Expected(const AnsiString& what) const {
    errors_.Fail(Peek().line, "expected " + what + ", found " + Describe(Peek()));
  }

  void ParseObject() {
    size_t index = form_.objects.size();
    ObjectBlock& block = form_.objects.emplace_back();
    block.isInline = AtKeyword("inline");
    block.line = Take().line;
    std::string_view first = TakeIdentifier("a component name or a class name");
    if (AtSymbol(':')) {
      Take();
      block.name = first;
      block.className = TakeIdentifier("a class name");
    } else {
      block.className = first;
    }
    // Every later stage recurses along the nesting, so its depth is bounded here.
    if (++depth_ > kMaxNesting)
      errors_.Fail(block.line, "object " + Quote(first) + " is nested deeper than " +
                                   std::to_string(kMaxNesting) + " levels");
    ParseBody(index);
    --depth_;
  }

  std::string_view TakeIdentifier(const char* what) {
    if (Peek().kind != TokenKind::Word || Peek().text.find('.') != std::string_view::npos)
      Expected(what);
    return Take().text;
  }

  // Properties, then nested objects, then "end". The deque keeps `index` in place while
  // nested objects are added.
  void ParseBody(size_t index) {
    for (;;) {
      ObjectBlock& block = form_.objects[index];
      if (AtKeyword("end")) {
        Take();
        return;
      }
      if (AtKeyword("object") || AtKeyword("inline")) {
        ++block.childCount;
        ParseObject();
      } else if (Peek().kind == TokenKind::Word) {
        if (block.childCount > 0)
          errors_.Fail(Peek().line,
                       "property " + Quote(Peek().text) + " must come before the nested objects");
        ++block.propertyCount;
        ParseProperty();
      } else if (Peek().kind == TokenKind::End) {
        errors_.Fail(block.line, "missing 'end' of object " +
                                     Quote(block.name.empty() ? block.className : block.name));
      } else {
        Expected("a property, 'object', 'inline' or 'end'");
      }
    }
  }

  void ParseProperty() {
    PropertyLine& property = form_.properties.emplace_back();
    property.line = Peek().line;
    property.name = Take().text;
    if (!AtSymbol('=')) Expected("'=' after " + Quote(property.name));
    Take();
    property.value = ParseValue();
  }

  Value ParseValue() {
    Value value;
    switch (Peek().kind) {
      case TokenKind::String:
        value.text = ParseStringExpression();
        return value;
      case TokenKind::Integer:
        value.shape = Value::Shape::Integer;
        value.number = Take().number;
        return value;
      case TokenKind::Word:
        value.shape = Value::Shape::Word;
        value.text = Take().text;
        return value;
      default:
        if (!AtSymbol('(')) Expected("a value");
        value.shape = Value::Shape::List;
        ParseList(value);
        return value;
    }
  }

  // Strings joined with "+", possibly across lines.
  std::string_view ParseStringExpression() {
    std::string_view first = Take().text;
    if (!AtSymbol('+')) return first;
    AnsiString text(first);
    while (AtSymbol('+')) {
      Take();
      if (Peek().kind != TokenKind::String) Expected("a string after '+'");
      text += Take().text;
    }
    return lexer_.Keep(std::move(text));
  }

  void ParseList(Value& value) {
    value.firstItem = static_cast<uint32_t>(form_.listItems.size());
    Take();
    while (!AtSymbol(')')) {
      if (Peek().kind != TokenKind::String) Expected("a string or ')'");
      form_.listItems.push_back(ParseStringExpression());
    }
    Take();
    value.itemCount = static_cast<uint32_t>(form_.listItems.size() - value.firstItem);
  }

  Lexer lexer_;
  const Diagnostics& errors_;
  ParsedForm& form_;
  Token next_;
  int depth_ = 0;
};

// ---------------------------------------------------------------------------------------------
// Binding: classes and properties looked up and values checked, before any object exists

const char* Expectation(TPropKind kind) {
  switch (kind) {
    case TPropKind::String:
      return "a string";
    case TPropKind::Integer:
      return "an integer";
    case TPropKind::Boolean:
      return "True or False";
    case TPropKind::StringList:
      return "a list of strings written as <name>.Strings = ( ... )";
    // Met for component references; events are refused before this text is asked for.
    default:
      return "a component name";
  }
}

bool Fits(const TPropInfo& info, const Value& value, bool listSpelling) {
  switch (info.Kind) {
    case TPropKind::String:
      return value.shape == Value::Shape::String;
    case TPropKind::Integer:
      return value.shape == Value::Shape::Integer;
    case TPropKind::Boolean:
      return value.shape == Value::Shape::Word &&
             (SameText(value.text, "True") || SameText(value.text, "False"));
    case TPropKind::StringList:
      // A list needs both the bracketed value and the ".Strings" name, so "Items = ('a')" is
      // refused.
      return value.shape == Value::Shape::List && listSpelling;
    case TPropKind::Component:
      return value.shape == Value::Shape::Word;
    case TPropKind::Event:
      return false;
  }
  return false;
}

class Binder {
 public:
  // With `keepOwnBytes`, each object's bytes are kept (ParsedForm::KeepOwnBytesOf) once it is
  // bound, so that the text may be freed afterwards.
  Binder(const Diagnostics& errors, ParsedForm& form, bool keepOwnBytes)
      : errors_(errors), form_(form), keepOwnBytes_(keepOwnBytes) {}

  // Every object in file order, the root first.
  void Bind() {
    size_t nextProperty = 0;
    for (size_t i = 0; i < form_.objects.size(); ++i) {
      ObjectBlock& block = form_.objects[i];
      block.cls = ResolveClass(block, i == 0);
      auto first = form_.properties.begin() + static_cast<std::ptrdiff_t>(nextProperty);
      auto last = first + block.propertyCount;
      for (auto it = first; it != last; ++it) BindProperty(block.cls, *it);
      std::stable_sort(first, last, [](const PropertyLine& a, const PropertyLine& b) {
        return a.rank < b.rank;
      });
      if (keepOwnBytes_) form_.KeepOwnBytesOf(i, first, last);
      nextProperty += block.propertyCount;
    }
    if (keepOwnBytes_) form_.ForgetDecoded();
  }

 private:
  TClass ResolveClass(const ObjectBlock& block, bool isRoot) const {
    TClass cls = FindClass(block.className);
    if (!cls && (isRoot || block.isInline)) {
      TClass parent = block.isInline ? TFrame::StaticClass() : TForm::StaticClass();
      return AtLine(errors_, block.line,
                    [&] { return DeriveClass(AnsiString(block.className), parent); });
    }
    if (!cls) errors_.Fail(block.line, "unknown class " + Quote(block.className));
    if (block.isInline && !cls->InheritsFrom(TCustomFrame::StaticClass()))
      errors_.Fail(block.line, "class " + Quote(block.className) + " of inline " +
                                   Quote(block.name) + " is not a frame");
    if (!cls->IsCreatable())
      errors_.Fail(block.line, "class " + Quote(block.className) + " cannot be created");
    return cls;
  }

  void BindProperty(TClass cls, PropertyLine& property) const {
    std::string_view name = property.name;
    constexpr std::string_view kListSuffix = ".Strings";
    bool listSpelling = name.size() > kListSuffix.size() &&
                        SameText(name.substr(name.size() - kListSuffix.size()), kListSuffix);
    if (listSpelling) name.remove_suffix(kListSuffix.size());
    const TPropInfo* info =
        name.find('.') == std::string_view::npos ? cls->FindProperty(name) : nullptr;
    if (!info || (listSpelling && info->Kind != TPropKind::StringList))
      errors_.Fail(property.line,
                   "unknown property " + Quote(property.name) + " of class " + cls->ClassName());
    auto where = [&] { return "property " + Quote(info->Name) + " of class " + cls->ClassName(); };
    if (info->Kind == TPropKind::Event)
      errors_.Fail(property.line, where() + " is an event; event handlers cannot be restored");
    if (!Fits(*info, property.value, listSpelling))
      errors_.Fail(property.line, where() + " expects " + Expectation(info->Kind));
    const auto& published = cls->Properties();
    property.info = info;
    property.rank = static_cast<uint32_t>(std::find(published.begin(), published.end(), info) -
                                          published.begin());
  }

  const Diagnostics& errors_;
  ParsedForm& form_;
  bool keepOwnBytes_;
};

// ---------------------------------------------------------------------------------------------
// Restoring

// The components restored so far, in file order; one destroyed while the form is still being
// read (a Loaded hook may rebuild a menu) is replaced by null.
class RestoredComponents final : public TDestructionWatch {
 public:
  // Makes room for `count` components in all: a form's objects are known before the first.
  void Reserve(size_t count) { items_.reserve(count); }
  size_t Add(TComponent* component) {
    if (indexed_) index_[component] = items_.size();
    items_.push_back(component);
    return items_.size() - 1;
  }
  // The component at `index`, or null once it has been destroyed.
  TComponent* At(size_t index) const { return items_[index]; }
  size_t Count() const { return items_.size(); }
  // Stops keeping track, before the restored components are destroyed together.
  void Clear() {
    items_.clear();
    index_.clear();
    indexed_ = true;
  }

 protected:
  void Destroyed(TComponent* component) override {
    IndexItems();
    auto it = index_.find(component);
    if (it != index_.end()) {
      items_[it->second] = nullptr;
      index_.erase(it);
    }
  }

 private:
  // Most forms lose no component while they are read: the index of places is made at the
  // first component destroyed.
  void IndexItems() {
    if (indexed_) return;
    index_.reserve(items_.size());
    // Entries already null have no component to look up.
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i]) index_[items_[i]] = i;
    indexed_ = true;
  }

  std::vector<TComponent*> items_;
  std::unordered_map<TComponent*, size_t> index_;
  bool indexed_ = false;
};

void AssignList(TComponent& self, const TPropInfo& info, const std::string_view* items,
                size_t count) {
  if (info.SetList) {
    TStringList list;
    for (size_t i = 0; i < count; ++i) list.Add(AnsiString(items[i]));
    info.SetList(self, &list);
    return;
  }
  TStrings* list = info.GetList(self);
  list->Clear();
  for (size_t i = 0; i < count; ++i) list->Add(AnsiString(items[i]));
}

// A reference property of a restored object, assigned once every object exists.
struct PendingReference {
  size_t holder;  // its place among the restored components
  TComponent* scope;
  const TPropInfo* info;
  std::string_view path;
  int line;
};

class Restorer {
 public:
  Restorer(const Diagnostics& errors, const TReadOptions& options, ParsedForm& form)
      : errors_(errors), options_(options), form_(form) {}

  TComponent* Restore(TComponent* owner) {
    restored_.Reserve(form_.objects.size());
    size_t end = 0;
    const size_t owned = OwnedObjects(0, end);
    ObjectBlock block = TakeObject();
    root_ = Construct(block, owner);
    try {
      root_->ReserveComponents(owned);
      if (options_.Designing) root_->SetDesigning(true);
      RestoreBody(block, Prepare(block, root_), root_);
      AssignReferences();
      FinishLoading();
    } catch (...) {
      restored_.Clear();
      delete root_;
      throw;
    }
    return root_;
  }

 private:
  // The objects a block root at `place` comes to own: those nested in it at any depth but
  // inside an inline frame, which owns its own. `end` becomes the place after its last one.
  size_t OwnedObjects(size_t place, size_t& end) const {
    size_t owned = 0;
    end = place + 1;
    for (uint32_t i = 0; i < form_.objects[place].childCount; ++i) {
      const size_t child = end;
      ++owned;
      const size_t inside = OwnedObjects(child, end);
      if (!form_.objects[child].isInline) owned += inside;
    }
    return owned;
  }

  // The next object of the form, which no longer holds it.
  ObjectBlock TakeObject() {
    ObjectBlock block = form_.objects.front();
    form_.objects.pop_front();
    form_.FreeBlocksBefore(taken_++);
    return block;
  }

  TComponent* Construct(const ObjectBlock& block, TComponent* owner) {
    return AtLine(errors_, block.line, [&] { return block.cls->CreateInstance(owner); });
  }

  // Marks the object as being restored and names it; returns its place among the restored.
  size_t Prepare(const ObjectBlock& block, TComponent* self) {
    self->IncludeState(csLoading);
    self->IncludeState(csReading);
    if (block.isInline) self->IncludeState(csInline);
    size_t place = restored_.Add(self);
    AtLine(errors_, block.line, [&] { self->SetName(AnsiString(block.name)); });
    return place;
  }

  // `scope` is the root of the block the object's contents belong to: the object itself for
  // the root and inline frames, else the enclosing block's root.
  void RestoreBody(const ObjectBlock& block, size_t place, TComponent* scope) {
    TComponent* self = restored_.At(place);
    for (uint32_t i = 0; i < block.propertyCount; ++i) {
      const PropertyLine& property = form_.properties.front();
      if (property.info->Kind == TPropKind::Component)
        references_.push_back({place, scope, property.info, property.value.text, property.line});
      else
        AtLine(errors_, property.line, [&] { AssignValue(*self, property); });
      form_.properties.pop_front();
    }
    for (uint32_t i = 0; i < block.childCount; ++i) RestoreChild(self, scope);
  }

  void RestoreChild(TComponent* enclosing, TComponent* blockRoot) {
    // In a large form, naming an object waits for memory unless its place in the index of
    // names is fetched a few objects ahead.
    constexpr size_t kAhead = 4;
    if (form_.objects.size() > kAhead) blockRoot->PrefetchName(form_.objects[kAhead].name);
    ObjectBlock block = TakeObject();
    TComponent* child = Construct(block, blockRoot);
    size_t place = Prepare(block, child);
    Place(block, child, enclosing, blockRoot);
    RestoreBody(block, place, block.isInline ? child : blockRoot);
  }

  // Assigns a value the binder has checked; references are assigned elsewhere.
  void AssignValue(TComponent& self, const PropertyLine& property) const {
    const TPropInfo& info = *property.info;
    switch (info.Kind) {
      case TPropKind::String:
        info.SetString(self, AnsiString(property.value.text));
        break;
      case TPropKind::Integer:
        info.SetInteger(self, property.value.number);
        break;
      case TPropKind::Boolean:
        info.SetInteger(self, SameText(property.value.text, "True") ? 1 : 0);
        break;
      case TPropKind::StringList:
        AssignList(self, info, form_.listItems.data() + property.value.firstItem,
                   property.value.itemCount);
        break;
      case TPropKind::Component:
      case TPropKind::Event:
        break;
    }
  }

  void Place(const ObjectBlock& block, TComponent* child, TComponent* enclosing,
             TComponent* blockRoot) {
    // Ownership alone is enough for a non-visual object directly in the block's root, such as a
    // menu on a form. A label on the form needs its parent set, being a control in a windowed
    // control, and so does a menu item, as its enclosing object is the menu and not the root.
    bool visual = dynamic_cast<TControl*>(child) && dynamic_cast<TWinControl*>(enclosing);
    if (enclosing == blockRoot && !visual) return;
    AtLine(errors_, block.line, [&] { child->SetParentComponent(enclosing); });
  }

  void AssignReferences() {
    for (const PendingReference& reference : references_) {
      TComponent* holder = restored_.At(reference.holder);
      if (!holder) continue;
      TComponent* target = Referenced(reference, *holder);
      AtLine(errors_, reference.line, [&] { reference.info->SetComponent(*holder, target); });
    }
  }

  TComponent* Referenced(const PendingReference& reference, const TComponent& holder) const {
    std::string_view path = reference.path;
    const TPropInfo& info = *reference.info;
    TComponent* target = FindByPath(path, reference.scope);
    if (!target)
      errors_.Fail(reference.line, "unknown component " + Quote(path) + " in property " +
                                       Quote(info.Name) + " of class " + holder.ClassName());
    TClass needed = info.ReferenceClass;
    if (needed && !target->InheritsFrom(needed))
      errors_.Fail(reference.line, "component " + Quote(path) + " of class " + target->ClassName() +
                                       " does not fit property " + Quote(info.Name) +
                                       ", which needs a " + needed->ClassName());
    return target;
  }

  // "Name" looked up from `scope` outwards; "Frame1.Label1" continues among Frame1's own.
  TComponent* FindByPath(std::string_view path, TComponent* scope) const {
    // For "Frame1.Label1" the dot is at 6: "Frame1" is searched through the scopes, then "Label1"
    // only among what Frame1 owns. Without a dot, substr takes the whole path and the loop does
    // not run.
    size_t dot = path.find('.');
    TComponent* found = FindInScopes(path.substr(0, dot), scope);
    while (found && dot != std::string_view::npos) {
      path.remove_prefix(dot + 1);
      dot = path.find('.');
      found = found->FindComponent(path.substr(0, dot));
    }
    return found;
  }

  TComponent* FindInScopes(std::string_view name, TComponent* scope) const {
    // The innermost scope wins, so a name inside a frame hides the same name on the form. The walk
    // stops at the root, so components of the owner passed in by the caller are not found.
    for (TComponent* s = scope; s; s = (s == root_) ? nullptr : s->GetOwner()) {
      if (TComponent* owned = s->FindComponent(name)) return owned;
      if (SameText(s->GetName(), name)) return s;
    }
    return nullptr;
  }

  void FinishLoading() {
    // csReading goes off everywhere before the first Loaded runs, so a hook that looks at another
    // restored component does not find it still being read.
    for (size_t i = 0; i < restored_.Count(); ++i)
      if (TComponent* component = restored_.At(i)) component->ExcludeState(csReading);
    // File order calls an object before those nested in it. Each place is read just before its
    // call, since an earlier Loaded may have destroyed the component.
    for (size_t i = 0; i < restored_.Count(); ++i)
      if (TComponent* component = restored_.At(i)) component->Loaded();
  }

  const Diagnostics& errors_;
  const TReadOptions& options_;
  ParsedForm& form_;
  TComponent* root_ = nullptr;
  size_t taken_ = 0;  // the objects taken from the form so far
  RestoredComponents restored_;
  std::vector<PendingReference> references_;
};

// ---------------------------------------------------------------------------------------------
// Writing

bool IsFrame(const TComponent* component) {
  return component->InheritsFrom(TCustomFrame::StaticClass());
}

// Printable runs between quotes, every other byte as #nn: 'It''s'#10'next'.
AnsiString EncodeString(std::string_view bytes) {
  // Empty list items still need a token of their own to be read back.
  if (bytes.empty()) return "''";
  AnsiString out;
  bool quoted = false;
  for (char c : bytes) {
    bool printable = IsPrintable(static_cast<unsigned char>(c));
    // A quote is written at each switch between printable and other bytes: a, line feed, b gives
    // 'a'#10'b'. A digit after a code is printable and so opens a quote first, which keeps it from
    // being read as part of the code.
    if (printable != quoted) {
      out += '\'';
      quoted = printable;
    }
    if (!printable) {
      out += '#';
      out += std::to_string(static_cast<unsigned char>(c));
    } else if (c == '\'') {
      out += "''";
    } else {
      out += c;
    }
  }
  if (quoted) out += '\'';
  return out;
}

// Serves for one Write, which moves the text out. The components written must outlive it, because
// its destructor still visits them.
class FormWriter {
 public:
  explicit FormWriter(TComponent* root) : root_(root) {}
  ~FormWriter() {
    // Done in the destructor, so the state is also cleared when a getter throws halfway through.
    for (TComponent* component : marked_) component->ExcludeState(csWriting);
  }

  AnsiString Write() {
    // The root is an "object" even when it is a frame, as the parser accepts nothing else there.
    WriteBlockRoot(root_, "object", 0);
    return std::move(out_);
  }

 private:
  // The objects of one block: for each object, the block root's components nested in it.
  struct Layout {
    TComponent* blockRoot;
    std::unordered_map<const TComponent*, std::vector<TComponent*>> children;
  };

  static Layout LayOut(TComponent* blockRoot) {
    Layout layout{blockRoot, {}};
    for (int i = 0; i < blockRoot->ComponentCount(); ++i) {
      TComponent* component = blockRoot->Components(i);
      // Subcomponents are made by their owner's constructor, as a menu makes its root item;
      // writing them would create them twice on reading.
      if (component->ComponentState().Contains(csSubComponent)) continue;
      // Siblings keep the order of the owner's component list, so reading creates them in that
      // order again.
      layout.children[NestingObject(component, blockRoot)].push_back(component);
    }
    return layout;
  }

  // The object of the block whose block holds `component`: its parent component when that is
  // written in the same block, else the block root.
  static const TComponent* NestingObject(const TComponent* component, TComponent* blockRoot) {
    // A button on Panel1, both owned by the form, nests under Panel1. A component without a
    // parent, or with the form itself as parent, goes directly under the block root.
    const TComponent* parent = component->GetParentComponent();
    bool inBlock = parent && parent->GetOwner() == blockRoot && !IsFrame(parent);
    return inBlock ? parent : blockRoot;
  }

  void WriteBlockRoot(TComponent* blockRoot, const char* keyword, int depth) {
    // The layout is made once for the whole block, sparing each object a search through all the
    // components of the root.
    WriteObject(blockRoot, keyword, LayOut(blockRoot), depth);
  }

  void WriteObject(TComponent* self, const char* keyword, const Layout& layout, int depth) {
    self->IncludeState(csWriting);
    marked_.push_back(self);
    // The two headers ParseObject accepts: "Name: Class", or the class alone for an unnamed
    // object.
    AnsiString header =
        self->GetName().empty() ? self->ClassName() : self->GetName() + ": " + self->ClassName();
    Line(depth, AnsiString(keyword) + " " + header);
    WriteProperties(*self, layout.blockRoot, depth + 1);
    auto nested = layout.children.find(self);
    if (nested != layout.children.end()) {
      for (TComponent* child : nested->second) {
        // A frame starts a block with its own layout, since it owns its contents; other children
        // go on with the layout of this block.
        if (IsFrame(child))
          WriteBlockRoot(child, "inline", depth + 1);
        else
          WriteObject(child, "object", layout, depth + 1);
      }
    }
    Line(depth, "end");
  }

  void WriteProperties(TComponent& self, TComponent* scope, int depth) {
    TClass cls = self.ClassType();
    for (const TPropInfo* info : cls->Properties()) {
      // When a descendant publishes a name again, FindProperty yields the one in force; the other
      // entry is skipped so that the name is written once.
      bool shadowed = cls->FindProperty(info->Name) != info;
      // The name already stands in the object's header.
      if (!shadowed && !SameText(info->Name, "Name")) WriteProperty(self, *info, scope, depth);
    }
  }

  void WriteProperty(TComponent& self, const TPropInfo& info, TComponent* scope, int depth) {
    const AnsiString assign = info.Name + " = ";
    // Empty strings and lists, and numbers and flags equal to the published default, are left out.
    // Reading them back relies on a new object starting with those values.
    switch (info.Kind) {
      case TPropKind::String:
        if (AnsiString text = info.GetString(self); !text.empty())
          Line(depth, assign + EncodeString(text));
        break;
      case TPropKind::Integer:
        if (int number = info.GetInteger(self); number != info.DefaultInteger)
          Line(depth, assign + std::to_string(number));
        break;
      case TPropKind::Boolean:
        if (int flag = info.GetInteger(self); flag != info.DefaultInteger)
          Line(depth, assign + (flag ? "True" : "False"));
        break;
      case TPropKind::StringList:
        if (TStrings* list = info.GetList(self); list && list->Count() > 0)
          WriteList(info.Name, *list, depth);
        break;
      case TPropKind::Component:
        if (TComponent* target = info.GetComponent(self)) {
          AnsiString path = ReferencePath(target, scope);
          // A target that cannot be named from this scope leaves no line, so the reference is
          // absent after reading.
          if (!path.empty()) Line(depth, assign + path);
        }
        break;
      // Left out because the binder refuses events when the text is read.
      case TPropKind::Event:
        break;
    }
  }

  void WriteList(const AnsiString& name, const TStrings& list, int depth) {
    // The list must not be empty, which the caller checks: the closing bracket is put on the line
    // of the last item.
    Line(depth, name + ".Strings = (");
    for (int i = 0; i < list.Count(); ++i)
      Line(depth + 1, EncodeString(list[i]) + (i + 1 == list.Count() ? ")" : ""));
  }

  // The name that the reader resolves to `target` from `scope`, dotted through the frames in
  // between; empty when the target is not written in this form under a name.
  AnsiString ReferencePath(const TComponent* target, TComponent* scope) const {
    AnsiString path = target->GetName();
    // The target is the scope or one of its owners up to the root, which the reader finds by its
    // own name.
    if (path.empty() || InScopes(target, scope)) return path;
    // For Label1 in Frame1 on Form1, written from Form1, the first owner is Frame1, which is not
    // in scope, so the path becomes "Frame1.Label1"; the next owner is Form1, which is, and the
    // path is done. A component owned by Form1 returns at once with its plain name.
    for (const TComponent* c = target;; c = c->GetOwner()) {
      const TComponent* owner = c->GetOwner();
      // The chain of owners ran out without meeting the scope, so the target lies outside this
      // form.
      if (!owner) return AnsiString();
      if (InScopes(owner, scope)) return path;
      // The reader needs a name for each step of the path, and only frames are written with
      // contents of their own.
      if (owner->GetName().empty() || !IsFrame(owner)) return AnsiString();
      path = owner->GetName() + "." + path;
    }
  }

  bool InScopes(const TComponent* component, TComponent* scope) const {
    // Must follow the same walk as FindInScopes in the reader, or a written path could resolve to
    // another component.
    for (const TComponent* s = scope; s; s = (s == root_) ? nullptr : s->GetOwner())
      if (s == component) return true;
    return false;
  }

  void Line(int depth, const AnsiString& text) {
    out_.append(static_cast<size_t>(depth) * 2, ' ');
    out_ += text;
    out_ += '\n';
  }

  TComponent* root_;
  AnsiString out_;
  std::vector<TComponent*> marked_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------

namespace {

// Reads the form in `text`. When `storage` holds the text, it is freed once the form is parsed
// and bound, before the first object is made: the restore then holds only what it reads.
TComponent* ReadForm(std::string_view text, AnsiString* storage, const AnsiString& sourceName,
                     TComponent* owner, const TReadOptions& options) {
  Diagnostics errors(sourceName);
  ParsedForm form;
  form.textBytes = text.size();
  Parser(text, errors, form).ParseForm();
  Binder(errors, form, storage != nullptr).Bind();
  if (storage) AnsiString().swap(*storage);
  return Restorer(errors, options, form).Restore(owner);
}

}  // namespace

TComponent* ReadComponentFromText(std::string_view text, const AnsiString& sourceName,
                                  TComponent* owner, const TReadOptions& options) {
  return ReadForm(text, nullptr, sourceName, owner, options);
}

TComponent* ReadComponentFromFile(const AnsiString& path, TComponent* owner,
                                  const TReadOptions& options) {
  lexora::FileContents file = lexora::ReadWholeFile(path, kLargestStoredForm);
  if (file.status == lexora::ReadStatus::TooLarge)
    throw EInOutError(path + ": larger than " + std::to_string(kLargestStoredForm >> 20) +
                      " MiB, the most a stored form may hold");
  if (file.status != lexora::ReadStatus::Ok)
    throw EInOutError(lexora::ReadFailureMessage(path, file));
  return ReadForm(file.bytes, &file.bytes, path, owner, options);
}

AnsiString WriteComponentToText(TComponent* root) {
  return FormWriter(root).Write();
}

void WriteComponentToFile(TComponent* root, const AnsiString& path) {
  // The whole text is made before the file is touched, so a getter that throws leaves the existing
  // file as it was.
  AnsiString text = WriteComponentToText(root);
  lexora::ReplaceFile(path, [&](lexora::FileSink& sink) { sink.Append(text); });
}
