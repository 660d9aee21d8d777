// XLIFF files through libxml2: written with its text writer as they go, read a unit at a time.
#include "XliffFormat.h"

#include "InputBytes.h"

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlwriter.h>

#include <cstring>
#include <deque>
#include <exception>
#include <memory>

namespace exchange {

namespace {

// Turns a catalog into XLIFF text and XLIFF text back into a catalog. FormatXliff drives a Writer,
// which streams elements into a libxml2 memory buffer, and WriteUnit emits one unit for each entry
// that is not obsolete. ParseXliff goes the other way: it parses the bytes into a tree, checks the
// root, then walks files, groups and units, copying strings into entries before the tree is freed.
// Parse errors arrive through a callback that ErrorCapture installs, and the first one becomes the
// message of the exception.
const char kNamespace12[] = "urn:oasis:names:tc:xliff:document:1.2";
const char kNamespace11[] = "urn:oasis:names:tc:xliff:document:1.1";

const xmlChar* X(const char* text) {
  return reinterpret_cast<const xmlChar*>(text);
}

// The text writer into `out`, through an output buffer of libxml2's that hands its bytes on as
// it fills; each call checked.
class Writer {
 public:
  explicit Writer(ByteOutput out) : out_(std::move(out)) {
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(Pass, nullptr, this, nullptr);
    if (buffer) writer_ = xmlNewTextWriter(buffer);  // which then owns the buffer
    if (!writer_) {
      if (buffer) xmlOutputBufferClose(buffer);
      throw ExchangeError("XLIFF output: out of memory");
    }
    xmlTextWriterSetIndent(writer_, 1);
    xmlTextWriterSetIndentString(writer_, X("  "));
  }
  ~Writer() {
    if (writer_) xmlFreeTextWriter(writer_);
  }
  Writer(const Writer&) = delete;
  Writer& operator=(const Writer&) = delete;

  void StartDocument() { Check(xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", nullptr)); }
  void Start(const char* element) { Check(xmlTextWriterStartElement(writer_, X(element))); }
  // Works only between Start and the first Text or child element of that element. Once the start
  // tag is closed, libxml2 reports an error and Check throws.
  void Attribute(const char* name, const std::string& value) {
    Check(xmlTextWriterWriteAttribute(writer_, X(name), X(value.c_str())));
  }
  void Text(const std::string& text) { Check(xmlTextWriterWriteString(writer_, X(text.c_str()))); }
  void End() { Check(xmlTextWriterEndElement(writer_)); }
  void Element(const char* element, const std::string& text) {
    Start(element);
    Text(text);
    End();
  }

  void Finish() {
    Check(xmlTextWriterEndDocument(writer_));
    Check(xmlTextWriterFlush(writer_));
  }

 private:
  // The buffer's write: an exception of `out_` (a failed write of the file) must not pass
  // through libxml2, so it is kept for Check to raise once the library has returned.
  static int Pass(void* context, const char* bytes, int length) {
    auto* self = static_cast<Writer*>(context);
    try {
      self->out_(std::string_view(bytes, static_cast<size_t>(length)));
      return length;
    } catch (...) {
      self->failure_ = std::current_exception();
      return -1;
    }
  }
  void Check(int result) {
    if (failure_) std::rethrow_exception(failure_);
    if (result < 0) throw ExchangeError("XLIFF output: the XML writer failed");
  }

  ByteOutput out_;
  xmlTextWriterPtr writer_ = nullptr;
  std::exception_ptr failure_;
};

void WriteNote(Writer& w, const char* from, const std::string& text) {
  w.Start("note");
  w.Attribute("from", from);
  w.Text(text);
  w.End();
}

// A <trans-unit> of `id` with the room of `e` and the source and target given, up to its
// target.
void StartUnit(Writer& w, const CatalogEntry& e, const std::string& id, const std::string& source,
               const std::string& target) {
  w.Start("trans-unit");
  w.Attribute("id", id);
  w.Attribute("resname", id);
  w.Attribute("xml:space", "preserve");
  const bool translated = !target.empty() && !e.fuzzy;
  if (translated) w.Attribute("approved", "yes");
  if (e.roomWidth > 0) {
    w.Attribute("maxwidth", std::to_string(e.roomWidth));
    if (e.roomHeight > 0) w.Attribute("maxheight", std::to_string(e.roomHeight));
    w.Attribute("size-unit", "pixel");
  }
  w.Element("source", source);
  w.Start("target");
  w.Attribute("state", target.empty() ? "needs-translation"
                       : e.fuzzy      ? "needs-review-translation"
                                      : "translated");
  w.Text(target);
  w.End();
}

// The notes of `e` and where its component is defined.
void WriteNotesAndPlace(Writer& w, const CatalogEntry& e) {
  if (!e.inheritedFrom.empty()) WriteNote(w, "lexora", InheritedNote(e));
  const std::string room = RoomNote(e);
  for (const std::string* note : {&e.componentClass, &room, &e.note})
    if (!note->empty()) WriteNote(w, "developer", *note);
  if (!e.comment.empty()) WriteNote(w, "translator", e.comment);
  if (!e.formFile.empty()) {
    w.Start("context-group");
    w.Attribute("purpose", "location");
    w.Start("context");
    w.Attribute("context-type", "sourcefile");
    w.Text(e.formFile);
    w.End();
    if (e.formLine > 0) {
      w.Start("context");
      w.Attribute("context-type", "linenumber");
      w.Text(std::to_string(e.formLine));
      w.End();
    }
    w.End();
  }
}

void WritePreviousVersion(Writer& w, const std::string& previousSource, const std::string& target) {
  if (previousSource.empty()) return;
  w.Start("alt-trans");
  w.Attribute("alttranstype", "previous-version");
  w.Element("source", previousSource);
  w.Element("target", target);
  w.End();
}

// A plural message as translate-toolkit's po2xliff writes one: a group of one unit per form,
// "Id[0]", "Id[1]" ..., each with the base text its form answers to; the message's notes in the
// first.
void WritePluralGroup(Writer& w, const CatalogEntry& e) {
  w.Start("group");
  w.Attribute("id", e.context);
  w.Attribute("resname", e.context);
  w.Attribute("restype", "x-gettext-plurals");
  for (size_t k = 0; k < e.forms.size(); ++k) {
    const PluralForm& form = e.forms[k];
    StartUnit(w, e, e.context + "[" + std::to_string(k) + "]", form.source, form.target);
    if (k == 0) WriteNotesAndPlace(w, e);
    WritePreviousVersion(w, form.previousSource, form.target);
    w.End();
  }
  w.End();
}

void WriteUnit(Writer& w, const CatalogEntry& e) {
  if (e.plural) return WritePluralGroup(w, e);
  StartUnit(w, e, e.context, e.source, e.target);
  WriteNotesAndPlace(w, e);
  WritePreviousVersion(w, e.previousSource, e.target);
  w.End();
}

// --- reading

struct DocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct ContextDeleter {
  void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};

// Compares the local name, without any namespace prefix. The type test lets callers run over all
// children, since text and comments between elements are nodes too.
bool Is(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// A missing attribute and an empty one both give "", so callers that must tell them apart ask
// HasAttribute. xmlGetProp returns a copy that has to be freed here.
std::string Attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, X(name));
  std::string result = value ? reinterpret_cast<const char*>(value) : "";
  xmlFree(value);
  return result;
}

bool HasAttribute(const xmlNode* node, const char* name) {
  return xmlHasProp(node, X(name)) != nullptr;
}

int LineOf(const xmlNode* node) {
  return static_cast<int>(xmlGetLineNo(node));
}

// Looks at direct children only. That keeps the source inside an alt-trans from being taken for
// the source of its unit.
const xmlNode* Child(const xmlNode* node, const char* name) {
  for (const xmlNode* c = node->children; c; c = c->next)
    if (Is(c, name)) return c;
  return nullptr;
}

// The one child `name` of a unit, or null; a second one (which XLIFF does not allow) is refused
// at its line, as its text would be left out.
const xmlNode* SoleChild(const xmlNode* unit, const char* name, const std::string& sourceName,
                         const std::string& context) {
  const xmlNode* first = Child(unit, name);
  for (const xmlNode* c = first ? first->next : nullptr; c; c = c->next)
    if (Is(c, name))
      ThrowAt(sourceName, LineOf(c),
              "the unit \"" + context + "\" has a second <" + std::string(name) + ">");
  return first;
}

// Where a text is read, for messages: its element and its unit's context.
struct TextPlace {
  const std::string& sourceName;
  const char* element;  // "source" or "target"
  const std::string& context;
  [[noreturn]] void Refuse(int line, const std::string& what) const {
    ThrowAt(sourceName, line, "the <" + std::string(element) + "> of \"" + context + "\" " + what);
  }
};

int LineOr(const xmlNode* node, int fallback) {
  const int line = LineOf(node);
  return line > 0 ? line : fallback;
}

// Appends the text of the nodes from `first` on; `line` is that of the nearest node in the
// document, for the nodes of an entity's text.
void AppendText(const xmlNode* first, int line, const TextPlace& place, std::string& text) {
  for (const xmlNode* node = first; node; node = node->next) {
    switch (node->type) {
      case XML_TEXT_NODE:
      case XML_CDATA_SECTION_NODE:
        if (node->content) text += reinterpret_cast<const char*>(node->content);
        break;
      case XML_ELEMENT_NODE:
        place.Refuse(LineOr(node, line),
                     "holds the inline element <" +
                         std::string(reinterpret_cast<const char*>(node->name)) +
                         ">, whose markup a language file's text cannot hold");
      case XML_ENTITY_REF_NODE: {
        const std::string name = reinterpret_cast<const char*>(node->name);
        line = LineOr(node, line);
        const xmlEntity* entity = xmlGetDocEntity(node->doc, node->name);
        if (!entity)
          place.Refuse(line, "refers to the entity &" + name +
                                 ";, which the file does not declare (a DTD outside the file is "
                                 "not read)");
        if (entity->etype == XML_INTERNAL_PREDEFINED_ENTITY) {
          text += reinterpret_cast<const char*>(entity->content);
        } else if (entity->etype == XML_INTERNAL_GENERAL_ENTITY &&
                   (entity->children || !entity->content || !*entity->content)) {
          AppendText(entity->children, line, place, text);
        } else {
          place.Refuse(line, "refers to the external entity &" + name + ";, which is not read");
        }
        break;
      }
      default:  // comments and processing instructions are no text
        break;
    }
  }
}

// The text of a <source> or <target> exactly as the file holds it: its text and CDATA, with
// character and predefined entities and the internal entities the file declares expanded. (The
// parser refuses a reference loop and an expansion out of proportion to the file, the "billion
// laughs", before any of it is read here.) Comments and processing instructions are no text.
// Raises ExchangeError at its line where the text would differ from the file's: for an element
// inside (XLIFF's inline codes <g>, <x/>, <ph>, <bpt>, <ept>, <it>, <mrk>, <sub>, ...), and for
// an entity whose text the file does not hold (external, or not declared in the file).
std::string PlainText(const xmlNode* element, const std::string& sourceName,
                      const std::string& context) {
  const TextPlace place{sourceName, reinterpret_cast<const char*>(element->name), context};
  std::string text;
  AppendText(element->children, LineOf(element), place, text);
  return text;
}

// rfind with position 0 can match only at the start, which makes it a prefix test.
// "needs-review-translation" is fuzzy; "translated" and a missing state, read as "", are not.
bool IsFuzzyState(const std::string& state) {
  return state.rfind("needs-", 0) == 0 || state == "new";
}

CatalogEntry ReadUnit(const xmlNode* unit, const std::string& sourceName) {
  CatalogEntry e;
  e.line = LineOf(unit);
  e.context = HasAttribute(unit, "resname") ? Attribute(unit, "resname") : Attribute(unit, "id");
  const xmlNode* source = SoleChild(unit, "source", sourceName, e.context);
  if (!source) ThrowAt(sourceName, e.line, "trans-unit \"" + e.context + "\" has no <source>");
  e.source = PlainText(source, sourceName, e.context);
  if (const xmlNode* target = SoleChild(unit, "target", sourceName, e.context)) {
    e.target = PlainText(target, sourceName, e.context);
    e.fuzzy = !e.target.empty() && IsFuzzyState(Attribute(target, "state"));
  }
  for (const xmlNode* c = unit->children; c; c = c->next) {
    if (Is(c, "alt-trans") && Attribute(c, "alttranstype") == "previous-version")
      if (const xmlNode* previous = Child(c, "source"))
        e.previousSource = PlainText(previous, sourceName, e.context);
    // The developer's notes and the tool's (what a fallback gives) are not the translator's.
    if (Is(c, "note") && Attribute(c, "from") != "developer" && Attribute(c, "from") != "lexora")
      e.comment += (e.comment.empty() ? "" : "\n") + PlainText(c, sourceName, e.context);
  }
  return e;
}

// A group of restype "x-gettext-plurals": one plural message, its context the group's resname
// (or id), one form per unit in document order, its translator's comment that of the first;
// fuzzy when a form with a text is.
CatalogEntry ReadPluralGroup(const xmlNode* group, const std::string& sourceName) {
  CatalogEntry e;
  e.plural = true;
  e.line = LineOf(group);
  e.context = HasAttribute(group, "resname") ? Attribute(group, "resname") : Attribute(group, "id");
  for (const xmlNode* c = group->children; c; c = c->next) {
    if (!Is(c, "trans-unit")) continue;
    CatalogEntry unit = ReadUnit(c, sourceName);
    if (e.forms.empty()) e.comment = unit.comment;  // the message's, as export writes it
    e.fuzzy = e.fuzzy || unit.fuzzy;
    e.forms.push_back({unit.source, unit.target, unit.previousSource});
  }
  if (e.forms.empty())
    ThrowAt(sourceName, e.line, "the plural group \"" + e.context + "\" has no <trans-unit>");
  e.source = e.forms.front().source;
  e.sourcePlural = e.forms.back().source;
  e.previousSource = e.forms.front().previousSource;
  e.previousSourcePlural = e.forms.back().previousSource;
  return e;
}

// The first error of a parse, which explains it; later ones follow from it.
struct FirstError {
  bool seen = false;
  int line = 0;
  std::string what;
  // The first reference to an entity the file does not declare (beside a DTD outside it, the
  // parser takes that for no fault of the file's), whose text is lost: in an attribute value no
  // trace of it is left.
  int undeclaredLine = 0;
  std::string undeclared;
};

std::string MessageOf(xmlErrorPtr error) {
  std::string what = error->message ? error->message : "not well-formed XML";
  while (!what.empty() && what.back() == '\n') what.pop_back();
  return what;
}

void RecordError(void* data, xmlErrorPtr error) {
  auto* first = static_cast<FirstError*>(data);
  if (!error || error->level < XML_ERR_ERROR) return;
  if (error->code == XML_WAR_UNDECLARED_ENTITY && first->undeclared.empty()) {
    first->undeclaredLine = error->line;
    first->undeclared = MessageOf(error);
  }
  if (first->seen) return;
  first->seen = true;
  first->line = error->line;
  first->what = MessageOf(error);
}

// Routes libxml2's errors to `first` while it lives.
class ErrorCapture {
 public:
  explicit ErrorCapture(FirstError& first)
      : previous_(xmlStructuredError), previousData_(xmlStructuredErrorContext) {
    xmlSetStructuredErrorFunc(&first, RecordError);
  }
  // Puts back the handler found at construction, also when ParseXliff leaves by an exception;
  // otherwise libxml2 would keep a pointer to a dead FirstError.
  ~ErrorCapture() { xmlSetStructuredErrorFunc(previousData_, previous_); }

 private:
  xmlStructuredErrorFunc previous_;
  void* previousData_;
};

// Accepts a null root, which it rejects. The namespace is compared by its URI, so any prefix will
// do, but an xliff root without a namespace is refused.
bool IsXliffRoot(const xmlNode* root) {
  if (!root || !Is(root, "xliff") || !root->ns || !root->ns->href) return false;
  const char* href = reinterpret_cast<const char*>(root->ns->href);
  return std::strcmp(href, kNamespace12) == 0 || std::strcmp(href, kNamespace11) == 0;
}

// The units of a file read as the parser goes, each handed over and freed once it is whole, so
// that the tree never holds more than a few units: libxml2's own parser builds the tree as for a
// whole document, with the same messages and lines, and the units are read from it exactly as
// from a whole tree. A unit counts where a whole read finds it: a <trans-unit> or plural <group>
// in the first <body> of a <file> of an XLIFF root, or in a <group> there. The line of an
// element past line 65535 is looked up among its siblings, up to the fifth one on either side
// (xmlGetLineNo): a unit is read once five more siblings follow it or its parent ends, and a
// sibling is freed once ten follow it.
class UnitStream {
 public:
  UnitStream(xmlParserCtxt* parser, InputBytes& bytes, const std::string& sourceName,
             Catalog& catalog, const EntryVisitor& visit)
      : parser_(parser), bytes_(bytes), sourceName_(sourceName), catalog_(catalog), visit_(visit) {
    parser->_private = this;
    parser->sax->startElementNs = Started;
    parser->sax->endElementNs = Ended;
  }

  static int ReadMore(void* context, char* buffer, int size) {
    auto* self = static_cast<UnitStream*>(context);
    try {
      return static_cast<int>(self->bytes_.Read(buffer, static_cast<size_t>(size)));
    } catch (...) {
      self->readFailure_ = std::current_exception();
      return -1;
    }
  }

  // Raises what a whole read raises, in its order: a file that cannot be read, malformed XML,
  // a root that is no XLIFF, the first unit that cannot be read, an undeclared entity.
  void Finish(xmlDoc* doc, int wellFormed, const FirstError& first) {
    if (readFailure_) std::rethrow_exception(readFailure_);
    if (!doc || !wellFormed)
      ThrowAt(sourceName_, first.line, first.seen ? first.what : "not well-formed XML");
    TakeUnits(true);
    const xmlNode* root = xmlDocGetRootElement(doc);
    if (!IsXliffRoot(root))
      ThrowAt(sourceName_, root ? LineOf(root) : 0,
              "not an XLIFF document (the root must be <xliff> of XLIFF 1.2)");
    if (unitFailure_) std::rethrow_exception(unitFailure_);
    // A text refers to such an entity where the units do not tell: an attribute value, a note.
    if (!first.undeclared.empty())
      ThrowAt(
          sourceName_, first.undeclaredLine,
          first.undeclared + ": its text is not in the file (a DTD outside the file is not read)");
  }

 private:
  // What an element is to the stream, kept in its _private.
  enum Role : char { kFile, kFileWithBody, kContainer, kUnit, kPluralGroup };
  static void* Mark(Role role) { return const_cast<char*>(&kRoles[role]); }
  static bool Is(const xmlNode* node, Role role) {
    return node && node->type == XML_ELEMENT_NODE && node->_private == Mark(role);
  }
  static constexpr char kRoles[] = {kFile, kFileWithBody, kContainer, kUnit, kPluralGroup};

  static UnitStream& Of(void* context) {
    return *static_cast<UnitStream*>(static_cast<xmlParserCtxt*>(context)->_private);
  }

  static void Started(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri,
                      int namespaces, const xmlChar** namespaceList, int attributes, int defaulted,
                      const xmlChar** attributeList) {
    xmlSAX2StartElementNs(context, name, prefix, uri, namespaces, namespaceList, attributes,
                          defaulted, attributeList);
    UnitStream& self = Of(context);
    self.Place(self.parser_->node);
  }

  static void Ended(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri) {
    UnitStream& self = Of(context);
    xmlNode* node = self.parser_->node;
    xmlSAX2EndElementNs(context, name, prefix, uri);
    if (!node || !node->parent) return;
    if (Is(node, kUnit) || Is(node, kPluralGroup)) self.pending_.push_back(node);
    self.TakeUnits(Is(node, kContainer));
    if (Is(node->parent, kContainer) || node->parent == self.root_) Prune(node->parent);
  }

  // Gives a new element its role by where it stands.
  void Place(xmlNode* node) {
    if (!node) return;
    xmlNode* parent = node->parent;
    if (parent && parent->type == XML_DOCUMENT_NODE) {
      root_ = node;
      xliff_ = IsXliffRoot(node);
    } else if (parent == root_ && xliff_ && exchange::Is(node, "file")) {
      node->_private = Mark(kFile);
      if (catalog_.targetLanguage.empty()) {
        catalog_.targetLanguage = Attribute(node, "target-language");
        catalog_.targetLanguageLine = LineOf(node);
      }
      if (catalog_.sourceLanguage.empty())
        catalog_.sourceLanguage = Attribute(node, "source-language");
    } else if (Is(parent, kFile) && exchange::Is(node, "body")) {
      parent->_private = Mark(kFileWithBody);  // the first body alone counts
      node->_private = Mark(kContainer);
    } else if (Is(parent, kContainer) && exchange::Is(node, "trans-unit")) {
      node->_private = Mark(kUnit);
    } else if (Is(parent, kContainer) && exchange::Is(node, "group")) {
      node->_private =
          Mark(Attribute(node, "restype") == "x-gettext-plurals" ? kPluralGroup : kContainer);
    }
  }

  static bool HasSiblingsAfter(const xmlNode* node, int count) {
    for (; count > 0; --count)
      if (!(node = node->next)) return false;
    return true;
  }

  // Reads the units that ended, in order, and hands them over: each once five siblings follow
  // it, or all of them (`all`) when a parent of theirs ended.
  void TakeUnits(bool all) {
    while (!pending_.empty() && (all || HasSiblingsAfter(pending_.front(), 5))) {
      xmlNode* unit = pending_.front();
      pending_.pop_front();
      if (unitFailure_) continue;
      try {
        visit_(Is(unit, kUnit) ? ReadUnit(unit, sourceName_) : ReadPluralGroup(unit, sourceName_));
      } catch (...) {
        unitFailure_ = std::current_exception();  // told once the whole file is known good
      }
    }
  }

  // Frees the children of `parent` that ten siblings follow: read, or no units.
  static void Prune(xmlNode* parent) {
    while (parent->children && HasSiblingsAfter(parent->children, 10)) {
      xmlNode* child = parent->children;
      xmlUnlinkNode(child);
      xmlFreeNode(child);
    }
  }

  xmlParserCtxt* parser_;
  InputBytes& bytes_;
  const std::string& sourceName_;
  Catalog& catalog_;
  const EntryVisitor& visit_;
  xmlNode* root_ = nullptr;
  bool xliff_ = false;
  std::deque<xmlNode*> pending_;  // units that ended, not read yet
  std::exception_ptr readFailure_, unitFailure_;
};

}  // namespace

bool XliffSupported() {
  return true;
}

namespace {

// One <file> of the entries in order, obsolete ones left out.
class XliffWriter final : public CatalogSink {
 public:
  XliffWriter(std::string original, ByteOutput out)
      : original_(std::move(original)), w_(std::move(out)) {}

  void Begin(const Catalog& header) override {
    w_.StartDocument();
    w_.Start("xliff");
    w_.Attribute("version", "1.2");
    w_.Attribute("xmlns", kNamespace12);
    w_.Start("file");
    w_.Attribute("original", original_);
    w_.Attribute("source-language", header.sourceLanguage.empty() ? "en" : header.sourceLanguage);
    if (!header.targetLanguage.empty()) w_.Attribute("target-language", header.targetLanguage);
    w_.Attribute("datatype", "plaintext");
    w_.Start("body");
  }
  void Add(const CatalogEntry& e) override {
    if (!e.obsolete) WriteUnit(w_, e);
  }
  void End() override {
    w_.End();  // body
    w_.End();  // file
    w_.End();  // xliff
    w_.Finish();
  }

 private:
  std::string original_;
  Writer w_;
};

}  // namespace

std::unique_ptr<CatalogSink> WriteXliff(const std::string& original, ByteOutput out) {
  return std::make_unique<XliffWriter>(original, std::move(out));
}

std::string FormatXliff(const Catalog& catalog, const std::string& original) {
  std::string text;
  WriteCatalog(catalog, *WriteXliff(original, [&](std::string_view bytes) { text += bytes; }));
  return text;
}

void ReadXliffEntries(InputBytes& bytes, const std::string& sourceName, Catalog& catalog,
                      const EntryVisitor& visit) {
  FirstError first;
  ErrorCapture capture(first);
  std::unique_ptr<xmlParserCtxt, ContextDeleter> parser(xmlNewParserCtxt());
  if (!parser) throw ExchangeError(sourceName + ": out of memory");
  UnitStream stream(parser.get(), bytes, sourceName, catalog, visit);
  // No network, no external entities or DTDs: a file names nothing else to load.
  std::unique_ptr<xmlDoc, DocDeleter> doc(xmlCtxtReadIO(
      parser.get(), UnitStream::ReadMore, nullptr, &stream, sourceName.c_str(), nullptr,
      XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  stream.Finish(doc.get(), parser->wellFormed, first);
}

Catalog ParseXliff(std::string_view bytes, const std::string& sourceName) {
  Catalog catalog;
  MemoryBytes input(bytes);
  ReadXliffEntries(input, sourceName, catalog,
                   [&](CatalogEntry&& e) { catalog.entries.push_back(std::move(e)); });
  return catalog;
}

}  // namespace exchange
