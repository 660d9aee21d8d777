// PO files through libgettextpo. The library reads and writes only named files, so the bytes
// pass through a MemoryFile; the real files are read and written through the platform's seam.
#include "PoFormat.h"

#include <gettext-po.h>

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <type_traits>

#include "MemoryFile.h"
#include "TextMarks.h"
#include "vcl/System.h"

namespace exchange {

namespace {

struct Problem {
  size_t line;  // (size_t)-1 when the library names none
  std::string what;
};

// Collects the errors the library reports; warnings (a missing charset) are checked here.
struct ProblemLog {
  std::vector<Problem> problems;
  static thread_local ProblemLog* current;
};
thread_local ProblemLog* ProblemLog::current = nullptr;

void Record(int severity, size_t line, const char* text) {
  if (severity == PO_SEVERITY_WARNING || !ProblemLog::current) return;
  std::string what = text ? text : "error";
  while (!what.empty() && what.back() == '\n') what.pop_back();
  ProblemLog::current->problems.push_back({line, what});
  // The library must not go on after a fatal error; the exception unwinds out of it (its state
  // is lost, the process reports and ends).
  if (severity == PO_SEVERITY_FATAL_ERROR) throw ExchangeError(what);
}

void OnError(int severity, po_message_t, const char*, size_t line, size_t, int, const char* text) {
  Record(severity, line, text);
}

// Two messages, such as a duplicate and its first definition: the first names the problem.
void OnError2(int severity, po_message_t, const char*, size_t line, size_t, int, const char* text,
              po_message_t, const char*, size_t, size_t, int, const char*) {
  Record(severity, line, text);
}

const po_xerror_handler kHandler = {OnError, OnError2};

// Routes the library's reports into `log` while it lives.
class Reporting {
 public:
  explicit Reporting(ProblemLog& log) : previous_(ProblemLog::current) {
    ProblemLog::current = &log;
  }
  ~Reporting() { ProblemLog::current = previous_; }

 private:
  ProblemLog* previous_;
};

struct FileDeleter {
  void operator()(po_file_t file) const { po_file_free(file); }
};
using PoFile = std::unique_ptr<std::remove_pointer_t<po_file_t>, FileDeleter>;

struct IteratorDeleter {
  void operator()(po_message_iterator_t it) const { po_message_iterator_free(it); }
};
using PoIterator = std::unique_ptr<std::remove_pointer_t<po_message_iterator_t>, IteratorDeleter>;

std::string HeaderField(const char* header, const char* field) {
  if (!header) return "";
  char* value = po_header_field(header, field);
  std::string result = value ? value : "";
  std::free(value);
  return result;
}

std::string Header(const Catalog& catalog) {
  const std::string language = PoLanguage(catalog.targetLanguage);
  const std::string name = catalog.displayName.empty() ? "lexora" : catalog.displayName;
  std::string header = "Project-Id-Version: " + name + "\nPO-Revision-Date: \nLast-Translator: \n" +
                       "Language-Team: " + name + "\n";
  if (!language.empty()) header += "Language: " + language + "\n";
  return header +
         "MIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
         "Content-Transfer-Encoding: 8bit\nPlural-Forms: " +
         (catalog.pluralForms.empty() ? PluralFormsFor(language) : catalog.pluralForms) +
         "\nX-Generator: lexora\n";
}

// Lines for a comment of the library: each ended by LF, the empty ones left out.
std::string CommentLines(std::initializer_list<const std::string*> parts) {
  std::string lines;
  for (const std::string* part : parts)
    if (!part->empty()) lines += *part + "\n";
  return lines;
}

po_message_t NewMessage(const CatalogEntry& e) {
  po_message_t m = po_message_create();
  po_message_set_msgctxt(m, e.context.c_str());
  po_message_set_msgid(m, e.source.c_str());
  if (e.plural) {
    po_message_set_msgid_plural(m, e.sourcePlural.c_str());
    for (size_t k = 0; k < e.forms.size(); ++k)
      po_message_set_msgstr_plural(m, static_cast<int>(k), e.forms[k].target.c_str());
  } else {
    po_message_set_msgstr(m, e.target.c_str());
  }
  const std::string room = RoomNote(e);
  // What a fallback gives is a note of the tool's, not the translator's: an import takes the
  // translator's comments (#) back into the file, and leaves the extracted ones (#.).
  const std::string inherited = e.inheritedFrom.empty() ? std::string() : InheritedNote(e);
  const std::string extracted = CommentLines({&e.componentClass, &room, &e.note, &inherited});
  if (!extracted.empty()) po_message_set_extracted_comments(m, extracted.c_str());
  if (!e.comment.empty()) po_message_set_comments(m, CommentLines({&e.comment}).c_str());
  if (!e.formFile.empty())
    po_message_add_filepos(m, e.formFile.c_str(),
                           e.formLine > 0 ? static_cast<size_t>(e.formLine) : size_t(-1));
  // gettext's flag is "object-pascal-format" set to yes or to no ("no-object-pascal-format").
  if (const translate::FormatMark mark = translate::FormatMarkOf(e.source);
      mark != translate::FormatMark::None)
    po_message_set_format(m, "object-pascal-format",
                          mark == translate::FormatMark::ObjectPascalFormat);
  if (e.fuzzy) po_message_set_fuzzy(m, 1);
  if (!e.previousSource.empty()) {  // as msgmerge writes it: the previous context too
    po_message_set_prev_msgctxt(m, e.context.c_str());
    po_message_set_prev_msgid(m, e.previousSource.c_str());
    if (e.plural) po_message_set_prev_msgid_plural(m, e.previousSourcePlural.c_str());
  }
  if (e.obsolete) po_message_set_obsolete(m, 1);
  return m;
}

[[noreturn]] void ThrowProblems(const ProblemLog& log, const std::string& sourceName) {
  std::vector<std::string> problems;
  for (const Problem& p : log.problems)
    problems.push_back(
        AtLine(sourceName, p.line == size_t(-1) ? 0 : static_cast<int>(p.line), p.what));
  exchange::ThrowProblems(problems, sourceName);
}

bool StartsWithWord(std::string_view line, std::string_view word) {
  return line.substr(0, word.size()) == word && line.size() > word.size() &&
         (line[word.size()] == ' ' || line[word.size()] == '\t' || line[word.size()] == '"');
}

std::string_view SkipBlanks(std::string_view text) {
  size_t at = text.find_first_not_of(" \t");
  return at == std::string_view::npos ? std::string_view() : text.substr(at);
}

// Calls `visit(number, line)` for each line of `bytes`, counted from 1, without its LF.
template <class Visit>
void ForEachLine(std::string_view bytes, Visit visit) {
  int number = 0;
  for (size_t start = 0; start < bytes.size();) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    visit(++number, bytes.substr(start, end - start));
    start = end + 1;
  }
}

// The lines of the keyword `word` that begin lines of the file, in file order; those of obsolete
// entries ("#~ msgid") too. For "msgid" there is one per entry, so entry i of the library's list
// starts at line i of this.
std::vector<int> KeywordLines(std::string_view bytes, std::string_view word) {
  std::vector<int> lines;
  ForEachLine(bytes, [&](int number, std::string_view line) {
    line = SkipBlanks(line);
    if (line.substr(0, 2) == "#~") line = SkipBlanks(line.substr(2));
    if (StartsWithWord(line, word)) lines.push_back(number);
  });
  return lines;
}

bool IsOctalDigit(char c) {
  return c >= '0' && c <= '7';
}

unsigned HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 16;
}

// The byte of the escape sequence whose first character after the backslash is at `at`, as
// gettext reads it: up to three octal digits, or "x" and every hex digit after it, taken modulo
// 256; -1 for any other escape. `at` is left on the sequence's last character.
int EscapedByte(std::string_view line, size_t& at) {
  unsigned value = 0;
  if (IsOctalDigit(line[at])) {
    for (size_t end = std::min(at + 3, line.size()); at < end && IsOctalDigit(line[at]); ++at)
      value = value * 8 + static_cast<unsigned>(line[at] - '0');
  } else if (line[at] == 'x' && at + 1 < line.size() && HexDigit(line[at + 1]) < 16) {
    for (++at; at < line.size() && HexDigit(line[at]) < 16; ++at)
      value = value * 16 + HexDigit(line[at]);
  } else {
    return -1;
  }
  --at;
  return static_cast<int>(value & 0xFF);
}

// Whether a string of the PO line `line` (no comment) holds an escaped NUL: "\0", "\000",
// "\x00", "\400" and the like.
bool HoldsEscapedNul(std::string_view line) {
  bool inString = false;
  for (size_t at = 0; at < line.size(); ++at) {
    if (line[at] == '"') {
      inString = !inString;
    } else if (inString && line[at] == '\\' && at + 1 < line.size()) {
      ++at;
      if (EscapedByte(line, at) == 0) return true;
    }
  }
  return false;
}

// The library hands every string over as a C string, so a NUL in one, raw or escaped, would cut
// the text there without a word: each line that holds one is refused. A raw NUL is refused
// anywhere, as a PO file is text; an escaped one in strings only, comments aside (but not the
// "#~" lines of obsolete entries and the "#|" lines of previous texts, which hold strings).
std::string NulProblem(std::string_view line) {
  if (line.find('\0') != std::string_view::npos)
    return "a NUL byte, at which the text would be cut: a PO file is text";
  line = SkipBlanks(line);
  if (!line.empty() && line[0] == '#' && line.substr(0, 2) != "#~" && line.substr(0, 2) != "#|")
    return "";
  if (HoldsEscapedNul(line))
    return "a string holds an escaped NUL (such as \\0), at which the text would be cut";
  return "";
}

void CheckNoNul(std::string_view bytes, ProblemLog& log) {
  ForEachLine(bytes, [&](int number, std::string_view line) {
    if (std::string what = NulProblem(line); !what.empty())
      log.problems.push_back({static_cast<size_t>(number), what});
  });
}

// Entries after a "domain" directive belong to another catalog than the default one, which alone
// is read: refused rather than passed over.
void CheckOneDomain(po_file_t file, std::string_view bytes, ProblemLog& log) {
  for (const char* const* domain = po_file_domains(file); *domain; ++domain) {
    if (std::string_view(*domain) == "messages") continue;
    std::vector<int> lines = KeywordLines(bytes, "domain");
    log.problems.push_back({lines.empty() ? size_t(-1) : static_cast<size_t>(lines.front()),
                            std::string("entries of domain \"") + *domain +
                                "\": a translation's entries are all of one domain"});
    return;
  }
}

bool OtherDomain(po_file_t file) {
  for (const char* const* domain = po_file_domains(file); *domain; ++domain)
    if (std::string_view(*domain) != "messages") return true;
  return false;
}

bool IsUtf8Charset(const std::string& charset) {
  return SameText(charset, "UTF-8") || SameText(charset, "UTF8");
}

// The charset of a Content-Type value, "" when it declares none (or the template's "CHARSET").
std::string Charset(const std::string& contentType) {
  size_t at = contentType.find("charset=");
  if (at == std::string::npos) return "";
  std::string charset = contentType.substr(at + 8);
  charset = charset.substr(0, charset.find_first_of(" ;\t\n"));
  return charset == "CHARSET" ? "" : charset;
}

// The context of an entry without msgctxt: its one reference, when that carries no line.
std::string ContextFromReference(po_message_t m) {
  po_filepos_t first = po_message_filepos(m, 0);
  if (!first || po_message_filepos(m, 1)) return "";
  if (po_filepos_start_line(first) != size_t(-1)) return "";
  return po_filepos_file(first);
}

void CheckText(const std::string& text, int line, ProblemLog& log) {
  if (!IsUtf8(text)) log.problems.push_back({static_cast<size_t>(line), "the text is not UTF-8"});
}

// The forms of a plural entry: msgstr[k] answers to msgid for k = 0 and to msgid_plural after.
void ReadPluralForms(po_message_t m, CatalogEntry& e) {
  e.plural = true;
  e.target.clear();
  e.sourcePlural = po_message_msgid_plural(m);
  if (const char* previous = po_message_prev_msgid_plural(m)) e.previousSourcePlural = previous;
  for (int k = 0; const char* target = po_message_msgstr_plural(m, k); ++k) {
    const bool first = k == 0;
    e.forms.push_back({first ? e.source : e.sourcePlural, target,
                       first ? e.previousSource : e.previousSourcePlural});
  }
}

bool IsHeader(po_message_t m) {
  return !po_message_msgctxt(m) && *po_message_msgid(m) == '\0' && !po_message_is_obsolete(m);
}

// The charset the header declares, refused at `line` when it is not UTF-8.
void CheckCharset(const char* header, int line, const std::string& sourceName) {
  std::string charset = Charset(HeaderField(header, "Content-Type"));
  if (!charset.empty() && !IsUtf8Charset(charset))
    ThrowAt(sourceName, line,
            "charset " + charset +
                " is not UTF-8; convert the file with 'msgconv "
                "--to-code=UTF-8'");
}

// The entry of a message that is not the header, whose msgid is at `line`; texts that are not
// UTF-8 go to `log`.
CatalogEntry EntryOf(po_message_t m, int line, ProblemLog& log) {
  const char* context = po_message_msgctxt(m);
  CatalogEntry e;
  e.line = line;
  e.context = context ? context : ContextFromReference(m);
  e.source = po_message_msgid(m);
  e.target = po_message_msgstr(m);
  if (const char* previous = po_message_prev_msgid(m)) e.previousSource = previous;
  e.comment = po_message_comments(m);
  if (!e.comment.empty() && e.comment.back() == '\n') e.comment.pop_back();
  e.fuzzy = po_message_is_fuzzy(m);
  e.obsolete = po_message_is_obsolete(m);
  if (po_message_msgid_plural(m)) ReadPluralForms(m, e);
  for (const std::string* text : {&e.context, &e.source, &e.target, &e.sourcePlural, &e.comment,
                                  &e.previousSource, &e.previousSourcePlural})
    CheckText(*text, line, log);
  for (const PluralForm& form : e.forms) CheckText(form.target, line, log);
  return e;
}

// The library's model of the PO text `bytes`, read through a MemoryFile; its errors go to the
// log of the Reporting alive.
PoFile ReadWithLibrary(std::string_view bytes) {
  MemoryFile in(bytes);
  return PoFile(po_file_read(in.Path().c_str(), &kHandler));
}

// Puts the library's reader in the state of a fresh process. It keeps the count of the plural
// forms read so far from one file to the next (a msgstr[n] is checked against it), so that a read
// after another, or after a piece of a file, would tell of the forms of a file otherwise than a
// read in a process of its own does: a message with a msgid_plural and no msgstr sets it to 0, as
// it is in a fresh process.
void StartReadingAfresh() {
  ProblemLog ignored;
  Reporting reporting(ignored);
  ReadWithLibrary("msgid \"\"\nmsgid_plural \"\"\n");
}

// ParsePo, handing over the entries after the first `skip` ones.
void ParseWhole(std::string_view bytes, const std::string& sourceName, Catalog& catalog,
                const EntryVisitor& visit, size_t skip) {
  StartReadingAfresh();
  ProblemLog log;
  Reporting reporting(log);
  CheckNoNul(bytes, log);
  PoFile file = ReadWithLibrary(bytes);
  if (!log.problems.empty() || !file) {
    if (log.problems.empty()) log.problems.push_back({size_t(-1), "cannot be read as PO"});
    ThrowProblems(log, sourceName);
  }
  CheckOneDomain(file.get(), bytes, log);
  const std::vector<int> lines = KeywordLines(bytes, "msgid");
  const char* header = po_file_domain_header(file.get(), nullptr);
  catalog.targetLanguage = HeaderField(header, "Language");
  PoIterator it(po_message_iterator(file.get(), nullptr));
  size_t index = 0, entries = 0;
  for (po_message_t m; (m = po_next_message(it.get())); ++index) {
    const int line = index < lines.size() ? lines[index] : 0;
    if (IsHeader(m)) {
      catalog.targetLanguageLine = line;
      CheckCharset(header, line, sourceName);
      continue;
    }
    CatalogEntry e = EntryOf(m, line, log);
    if (entries++ >= skip) visit(std::move(e));
  }
  if (!log.problems.empty()) ThrowProblems(log, sourceName);
}

// A set of 64-bit hashes, open addressing.
class HashSet {
 public:
  // Whether `hash` was new.
  bool Insert(uint64_t hash) {
    hash |= 1;  // 0 marks a free slot
    if ((count_ + 1) * 2 > slots_.size()) Grow();
    const size_t mask = slots_.size() - 1;
    size_t at = hash & mask;
    for (; slots_[at]; at = (at + 1) & mask)
      if (slots_[at] == hash) return false;
    slots_[at] = hash;
    ++count_;
    return true;
  }

 private:
  void Grow() {
    std::vector<uint64_t> old = std::move(slots_);
    slots_.assign(std::max<size_t>(1024, old.size() * 2), 0);
    count_ = 0;
    for (uint64_t hash : old)
      if (hash) Insert(hash);
  }
  std::vector<uint64_t> slots_;
  size_t count_ = 0;
};

uint64_t HashOf(po_message_t m) {
  uint64_t h = 1469598103934665603ULL;
  auto add = [&](std::string_view text) {
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    h = (h ^ 0x100) * 1099511628211ULL;  // the end of a text
  };
  const char* context = po_message_msgctxt(m);
  add(context ? "c" : "n");
  if (context) add(context);
  add(po_message_msgid(m));
  return h ^ (h >> 31);
}

// The lines of a PO file as they come, each without its LF, counted from 1.
class LineSource {
 public:
  explicit LineSource(InputBytes& bytes) : bytes_(bytes) {}
  // The next line, and whether an LF ended it; false past the last one.
  bool Next(std::string_view& line, bool& ended) {
    for (;;) {
      const size_t lf = buffer_.find('\n', start_);
      if (lf != std::string::npos || done_) {
        if (start_ == buffer_.size() && done_) return false;
        const size_t end = lf == std::string::npos ? buffer_.size() : lf;
        line = std::string_view(buffer_).substr(start_, end - start_);
        ended = lf != std::string::npos;
        start_ = ended ? end + 1 : end;
        ++number_;
        return true;
      }
      buffer_.erase(0, start_);
      start_ = 0;
      const size_t had = buffer_.size();
      buffer_.resize(had + kChunk);
      const size_t got = bytes_.Read(buffer_.data() + had, kChunk);
      buffer_.resize(had + got);
      done_ = got == 0;
    }
  }
  int Number() const { return number_; }

 private:
  static constexpr size_t kChunk = 1 << 16;
  InputBytes& bytes_;
  std::string buffer_;
  size_t start_ = 0;
  bool done_ = false;
  int number_ = 0;
};

// A PO file read in pieces of whole entries, each given to the library on its own after the
// header entry, so that its model of the file is never held whole. A cut falls only before
// the first line after an entry's msgstr strings (its blank lines, the comments of the next
// entry, its keyword), where the next entry's msgctxt or msgid follows. Each piece's entries
// are then what a read of the whole file gives, with the lines of their msgid there, as long
// as the file is plain: the library finds no fault in any piece, no two entries share a context
// and msgid, the header comes first and declares UTF-8, nothing belongs to another domain, no
// NUL, and each piece has one msgid line per entry. A file that is not is read whole instead,
// for the very messages a whole read gives.
class PoPieces {
 public:
  PoPieces(InputBytes& bytes, const std::string& sourceName, Catalog& catalog,
           const EntryVisitor& visit, size_t pieceBytes)
      : bytes_(bytes),
        lines_(bytes),
        sourceName_(sourceName),
        catalog_(catalog),
        visit_(visit),
        pieceBytes_(pieceBytes) {}

  void Read() {
    std::string piece, next;  // the lines of the piece, and those after a cut not yet sure
    size_t msgids = 0;        // the piece's msgid lines
    bool afterMsgstr = false, cut = false;
    std::string_view line;
    bool ended = false;
    while (plain_ && lines_.Next(line, ended)) {
      const Kind kind = KindOf(line);
      if (!plain_) break;
      // The first line after an entry's msgstr strings may begin the next entry's lines; they
      // do when a msgctxt or msgid follows, before any string.
      if (afterMsgstr && kind != Kind::kString) cut = true;
      afterMsgstr = kind == Kind::kMsgstr || (afterMsgstr && kind == Kind::kString);
      if (cut && kind == Kind::kStart) {
        if (firstEntry_.empty()) firstEntry_ = piece;
        if (piece.size() >= pieceBytes_) {
          Parse(piece, msgids);
          piece.clear();
          msgids = 0;
        }
      }
      if (cut && kind != Kind::kOther) {
        piece += next;
        next.clear();
        cut = false;
      }
      std::string& to = cut ? next : piece;
      to += line;
      if (ended) to += '\n';
      if (IsMsgidLine(line)) {
        msgidLines_.push_back(lines_.Number());
        ++msgids;
      }
    }
    if (plain_) {
      piece += next;
      Parse(piece, msgids);
    }
    if (!plain_) return ReadWhole();
    if (!problems_.problems.empty()) ThrowProblems(problems_, sourceName_);
  }

 private:
  enum class Kind { kStart, kMsgstr, kString, kOther };

  // What a line is to the cuts; marks the file not plain for a NUL or a domain.
  Kind KindOf(std::string_view line) {
    if (!NulProblem(line).empty()) plain_ = false;
    std::string_view text = SkipBlanks(line);
    if (text.substr(0, 2) == "#~") text = SkipBlanks(text.substr(2));
    if (StartsWithWord(text, "domain")) plain_ = false;
    if (StartsWithWord(text, "msgctxt") || StartsWithWord(text, "msgid")) return Kind::kStart;
    if (text.substr(0, 6) == "msgstr") return Kind::kMsgstr;
    if (!text.empty() && text[0] == '"') return Kind::kString;
    return Kind::kOther;
  }

  static bool IsMsgidLine(std::string_view line) {
    line = SkipBlanks(line);
    if (line.substr(0, 2) == "#~") line = SkipBlanks(line.substr(2));
    return StartsWithWord(line, "msgid");
  }

  // Hands over the entries of one piece, holding `msgids` msgid lines.
  void Parse(const std::string& piece, size_t msgids) {
    const bool first = pieces_++ == 0;
    ProblemLog log;
    Reporting reporting(log);
    MemoryFile in(first ? std::string_view(piece) : header_ + piece);
    PoFile file;
    try {
      file.reset(po_file_read(in.Path().c_str(), &kHandler));
    } catch (const ExchangeError&) {  // a fatal error of the library's: the whole read tells it
      plain_ = false;
      return;
    }
    if (!log.problems.empty() || !file || OtherDomain(file.get())) {
      plain_ = false;
      return;
    }
    std::vector<po_message_t> messages;
    {
      PoIterator it(po_message_iterator(file.get(), nullptr));
      for (po_message_t m; (m = po_next_message(it.get()));) messages.push_back(m);
    }
    const size_t own = first ? 0 : headered_;  // the header put before the piece is not its own
    if (messages.size() < own || (own && !IsHeader(messages.front())) ||
        messages.size() - own != msgids) {
      plain_ = false;
      return;
    }
    if (first) {
      if (!messages.empty() && IsHeader(messages.front())) {
        const char* header = po_file_domain_header(file.get(), nullptr);
        catalog_.targetLanguage = HeaderField(header, "Language");
        catalog_.targetLanguageLine = msgidLines_.front();
        std::string charset = Charset(HeaderField(header, "Content-Type"));
        if (!charset.empty() && !IsUtf8Charset(charset)) {
          plain_ = false;
          return;
        }
        // The library takes the header's charset once the token after its strings is read: an
        // empty flags line, which flags nothing, makes it read before the piece's first line is.
        header_ = firstEntry_.empty() ? "" : firstEntry_ + "#,\n";
        headered_ = header_.empty() ? 0 : 1;
      }
    }
    for (size_t i = own; i < messages.size(); ++i) {
      po_message_t m = messages[i];
      if (!seen_.Insert(HashOf(m)) || ((!first || i > 0) && IsHeader(m))) {
        plain_ = false;  // the whole read tells of the duplicate, or of a header not first
        return;
      }
    }
    for (size_t i = own; i < messages.size(); ++i) {
      const int line = msgidLines_[entriesRead_ + i - own];
      if (IsHeader(messages[i])) continue;
      visit_(EntryOf(messages[i], line, problems_));
      ++visited_;
    }
    entriesRead_ += messages.size() - own;
  }

  void ReadWhole() {
    bytes_.Rewind();
    std::string all;
    char buffer[1 << 16];
    while (size_t n = bytes_.Read(buffer, sizeof buffer)) all.append(buffer, n);
    ParseWhole(all, sourceName_, catalog_, visit_, visited_);
  }

  InputBytes& bytes_;
  LineSource lines_;
  const std::string& sourceName_;
  Catalog& catalog_;
  const EntryVisitor& visit_;
  const size_t pieceBytes_;
  bool plain_ = true;
  std::vector<int> msgidLines_;  // of the whole file so far
  std::string firstEntry_;       // the lines of the file's first entry
  std::string header_;           // the header entry's lines, put before each later piece
  size_t headered_ = 0;          // the messages header_ holds
  size_t pieces_ = 0, entriesRead_ = 0, visited_ = 0;
  HashSet seen_;
  ProblemLog problems_;  // the texts that are not UTF-8
};

}  // namespace

bool PoSupported() {
  return true;
}

namespace {

// Writes through libgettextpo a batch of entries at a time: each batch a file of the header and
// its entries, written out with the header's bytes left out of every batch but the first. The
// library writes each entry on its own, after a blank line, so the batches join into the text of
// one file of them all; the obsolete entries, which it writes after the others, come last in a
// catalog anyway.
class PoWriter final : public CatalogSink {
 public:
  explicit PoWriter(ByteOutput out) : out_(std::move(out)) {}
  ~PoWriter() override {
    iterator_.reset();
    DropContexts();
  }
  PoWriter(const PoWriter&) = delete;
  PoWriter& operator=(const PoWriter&) = delete;

  void Begin(const Catalog& header) override {
    header_ = Header(header);
    StartBatch();
    headerBytes_ = Written();
    StartBatch();
  }
  void Add(const CatalogEntry& e) override {
    po_message_insert(iterator_.get(), NewMessage(e));
    if (++entries_ == kBatch) Flush();
  }
  void End() override {
    if (entries_ > 0 || !flushed_) Flush();
  }

 private:
  static constexpr size_t kBatch = 4096;

  void StartBatch() {
    iterator_.reset();
    DropContexts();
    file_.reset(po_file_create());
    iterator_.reset(po_message_iterator(file_.get(), nullptr));
    po_message_t header = po_message_create();
    po_message_set_msgid(header, "");
    po_message_set_msgstr(header, header_.c_str());
    po_message_insert(iterator_.get(), header);
    entries_ = 0;
  }
  // The library frees a file's messages without their contexts (gettext 0.21): freed here, as
  // setting another context frees the one before.
  void DropContexts() {
    if (!file_) return;
    PoIterator messages(po_message_iterator(file_.get(), nullptr));
    while (po_message_t m = po_next_message(messages.get())) po_message_set_msgctxt(m, nullptr);
  }
  // The text of the batch.
  std::string Written() {
    ProblemLog log;
    Reporting reporting(log);
    iterator_.reset();
    if (!po_file_write(file_.get(), memory_.Path().c_str(), &kHandler) || !log.problems.empty())
      ThrowProblems(log, "PO output");
    return memory_.Contents();
  }
  void Flush() {
    std::string text = Written();
    if (text.compare(0, headerBytes_.size(), headerBytes_) != 0)
      throw ExchangeError("PO output: gettext's library wrote the header otherwise");
    out_(flushed_ ? std::string_view(text).substr(headerBytes_.size()) : std::string_view(text));
    flushed_ = true;
    StartBatch();
  }

  ByteOutput out_;
  std::string header_;       // the header entry's text
  std::string headerBytes_;  // the header entry as the library writes it
  MemoryFile memory_;
  PoFile file_;
  PoIterator iterator_;
  size_t entries_ = 0;  // in the batch
  bool flushed_ = false;
};

}  // namespace

std::unique_ptr<CatalogSink> WritePo(ByteOutput out) {
  return std::make_unique<PoWriter>(std::move(out));
}

std::string FormatPo(const Catalog& catalog) {
  std::string text;
  WriteCatalog(catalog, *WritePo([&](std::string_view bytes) { text += bytes; }));
  return text;
}
Catalog ParsePo(std::string_view bytes, const std::string& sourceName) {
  Catalog catalog;
  ParseWhole(
      bytes, sourceName, catalog,
      [&](CatalogEntry&& e) { catalog.entries.push_back(std::move(e)); }, 0);
  return catalog;
}

void ReadPoEntries(InputBytes& bytes, const std::string& sourceName, Catalog& catalog,
                   const EntryVisitor& visit) {
  ReadPoEntriesInPieces(bytes, sourceName, catalog, visit, 256 << 10);
}

void ReadPoEntriesInPieces(InputBytes& bytes, const std::string& sourceName, Catalog& catalog,
                           const EntryVisitor& visit, size_t pieceBytes) {
  PoPieces(bytes, sourceName, catalog, visit, pieceBytes).Read();
}

}  // namespace exchange
