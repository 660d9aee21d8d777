// IniDocument::CheckInvariants: each invariant of the design notes in ini/Document.h, checked
// against the document's text by line rules read here afresh, not by the document's own scans,
// so that a fault in those shows too.
#include "ini/DocumentChecks.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "ini/Document.h"
#include "ini/StorableNames.h"

namespace lexora::ini {

namespace {

// Throws at the first condition that does not hold, so one run reports one broken invariant. The
// message is an ordinary argument, built even when the condition holds, so whatever a caller puts
// into it must be valid to evaluate in the passing case too.
void Require(bool holds, int invariant, const std::string& what) {
  if (!holds) throw InvariantBroken(invariant, what);
}

// Folds ASCII letters alone and leaves other bytes as they are, so "Port" and "PORT" both become
// "port" while bytes of a non-ASCII letter stay distinct.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

bool Blank(char c) {
  return c == ' ' || c == '\t';
}

// One line of `text` from `begin`: its text ends before its LF (and the CR before that), and the
// next line starts after the LF.
struct TextLine {
  size_t begin, end, next;
};

// In "a=1\r\n" read from 0 the line ends at 3 and the next starts at 5. Without a further LF the
// line runs to the end of the text, and a CR there stays part of it.
TextLine LineFrom(std::string_view text, size_t begin) {
  const size_t lf = text.find('\n', begin);
  if (lf == std::string_view::npos) return {begin, text.size(), text.size()};
  // The test against begin keeps a CR that lies before the starting point from being taken off,
  // and keeps lf - 1 from wrapping when the LF is the first byte of the text.
  const bool cr = lf > begin && text[lf - 1] == '\r';
  return {begin, cr ? lf - 1 : lf, lf + 1};
}

// A key line of a body: where its key starts, its key, and where its value lies.
struct KeyLine {
  size_t key;
  std::string_view name;
  size_t valueBegin, valueEnd;
};

// Blanks around the key are dropped but those of the value are kept: "  Key = v\r\n" gives key 2,
// name "Key", valueBegin 7 and valueEnd 9, so the value is " v". The result is filled in on
// success alone; after false the caller's KeyLine must not be read.
bool KeyLineOf(std::string_view text, const TextLine& line, KeyLine& found) {
  size_t p = line.begin;
  while (p < line.end && Blank(text[p])) ++p;
  if (p == line.end || text[p] == ';' || text[p] == '#' || text[p] == '[') return false;
  const size_t equals = text.find('=', p);
  // The search runs over the whole text, so on a line without '=' it can find one on a later line.
  // The comparison with the line's end rejects that.
  if (equals == std::string_view::npos || equals >= line.end) return false;
  size_t keyEnd = equals;
  while (keyEnd > p && Blank(text[keyEnd - 1])) --keyEnd;
  // A line such as "=v" or "  =v" has nothing before its '=' and is no key line.
  if (keyEnd == p) return false;
  // The value ends where the line that starts at it ends, as the document reads it.
  const size_t valueEnd = std::max(equals + 1, LineFrom(text, equals + 1).end);
  found = KeyLine{p, text.substr(p, keyEnd - p), equals + 1, valueEnd};
  return true;
}

// What the line rules make of a section's body.
struct Body {
  std::vector<KeyLine> keyLines;        // every key line, in file order
  std::map<std::string, size_t> first;  // the first key line of each folded key
  std::map<size_t, size_t> byOffset;    // every key line by the offset of its key
  // Counts all lines, blank ones and comments included, because it is compared with the number of
  // lines a lookup reads.
  size_t lines = 0;
  // Set when two key lines fold to the same key, as "a=1" and "A=2" do.
  bool repeats = false;
};

// Offsets are into the whole text, not the body, so they compare directly with index entries. From
// 0, the body "a=1\n;x\nA=2\n" gives three lines, key lines at 0 and 7, first["a"] = 0 and repeats
// set.
Body BodyOf(std::string_view text, size_t begin, size_t end) {
  Body body;
  for (size_t at = begin; at < end;) {
    const TextLine line = LineFrom(text, at);
    // Advanced before the test for a key line, since the continue below would otherwise read the
    // same line for ever.
    at = line.next;
    ++body.lines;
    KeyLine key;
    if (!KeyLineOf(text, line, key)) continue;
    body.byOffset.emplace(key.key, body.keyLines.size());
    // emplace leaves an existing entry alone, so the earliest line keeps the key and a refused
    // insertion is what marks a repeat. The position stored is the one the push_back below fills.
    if (!body.first.emplace(Folded(key.name), body.keyLines.size()).second) body.repeats = true;
    body.keyLines.push_back(key);
  }
  return body;
}

}  // namespace

// The checks, with the document's private state in reach.
class DocumentChecks {
 public:
  // Keeps a reference and a view, not copies, so the document must outlive this object and stay
  // unchanged while the checks run.
  explicit DocumentChecks(const IniDocument& document)
      : d_(document), text_(document.text_.Bytes(), document.text_.Size()) {}

  // The order matters. The bounds of the reading state come first, and CheckSectionIndex proves
  // that each extra is in range before CheckFlags uses it as a subscript. The caches come last,
  // because CheckFlat leans on what the loop has proved about the section's index.
  void Run() {
    CheckReading();
    CheckLineBreak();
    CheckSavedMarks();
    CheckSectionIndex();
    for (uint32_t i = 0; i < d_.sections_.size(); ++i) {
      const Section& section = d_.sections_[i];
      CheckFlags(section);
      if (section.added) {
        CheckAddedSection(i, section);
      } else if (i == d_.current_) {
        // The lines of a partial section are still being read, so its body is not walked here; it
        // is only required to carry nothing that depends on a complete body.
        Require(!section.indexed && !section.edited && section.cursor == kNone, 2,
                "the partial section " + Named(section) + " has an index, edits or a cursor");
      } else {
        CheckFileSection(section);
      }
    }
    CheckLastSection();
    CheckFlat();
    CheckFoundValue();
  }

 private:
  std::string Named(const Section& section) const {
    return "[" + std::string(d_.NameOf(section)) + "]";
  }
  // Lines and headers of additions are offsets into this text, whereas entries of file keys are
  // offsets into text_.
  std::string_view Added() const { return d_.writes_.addedText_.View(); }

  void CheckReading() const {
    // File offsets and added keys share one 32-bit entry and are told apart by kAddedKey, so no
    // offset in the file may reach that value.
    Require(d_.text_.size_ <= kLargestFile && kLargestFile < kAddedKey, 1, "the text is too large");
    Require(d_.text_.parsed_ <= d_.text_.size_ && d_.text_.size_ <= d_.text_.capacity_, 2,
            "parsed past the bytes read");
    const size_t parsed = d_.text_.parsed_;
    // In "a=1\nb=2" the parsed mark may stand at 0 or 4, and at 7 once the end of the file has
    // been reached, since the last line needs no LF. A mark at 6 fails.
    Require(parsed == 0 || text_[parsed - 1] == '\n' || (parsed == text_.size() && d_.text_.atEnd_),
            2, "parsed up to the middle of a line");
    Require(d_.current_ == kNone || d_.current_ + 1 == d_.sections_.size(), 2,
            "the partial section is not the last");
    Require(d_.current_ == kNone || d_.sections_[d_.current_].bodyBegin <= parsed, 2,
            "the partial section starts past the lines parsed");
    // Reads as an implication: a torn text, a read error or the end of the file each demand that
    // reading has stopped.
    Require(!(d_.text_.torn_ || d_.text_.readError_ != 0 || d_.text_.atEnd_) || !d_.text_.reading_,
            2, "reading goes on after it is over");
  }

  void CheckSavedMarks() const {
    // A mark equal to the size of its text is allowed.
    Require(d_.writes_.savedChanges_ <= d_.writes_.changedText_.size() &&
                d_.writes_.savedAdditions_ <= d_.writes_.addedText_.size(),
            17, "a saved mark lies past the end of its text");
  }

  void CheckLineBreak() const {
    // Holds trivially while nothing has been added. The later checks measure added lines with the
    // file's line break, so they depend on this equality.
    Require(d_.writes_.AddedText().empty() || d_.writes_.LineBreak() == d_.text_.LineBreak(), 13,
            "the added lines end with another line break than the file's");
  }

  void CheckSectionIndex() const {
    const KeyTable& index = d_.sectionIndex_;
    // Together with the lookup of each section below, equal counts leave no room for a stale or
    // doubled entry in the index.
    Require(index.Size() == d_.sections_.size(), 3, "the index of sections misses some");
    std::set<std::string> names;
    bool added = false;
    std::set<uint32_t> extras;
    for (uint32_t i = 0; i < d_.sections_.size(); ++i) {
      const Section& section = d_.sections_[i];
      const std::string_view name = d_.NameOf(section);
      Require(names.insert(Folded(name)).second, 3, "two sections named " + Named(section));
      // The predicate accepts this section's own position and no other, so the lookup tests that
      // the entry can be reached under the hash of the name, whatever else shares that hash.
      Require(index.Find(FoldedHash(name), [&](uint32_t entry) { return entry == i; }) == i, 3,
              Named(section) + " is not found under its name");
      // Tested before the flag is updated, so the first added section passes and a file section
      // after it fails.
      Require(!added || section.added, 3, "a file section after an added one: " + Named(section));
      added = added || section.added;
      if (section.extra != kNoExtra) {
        // Extras are held by position, and two sections sharing one would share its edits. The
        // range is tested first, so an invalid position never enters the set.
        Require(section.extra < d_.extras_.size() && extras.insert(section.extra).second, 4,
                Named(section) + " has an extra that is none or another's");
      }
    }
    // Sections still to come from the file would land after the added one and break the order
    // checked above.
    Require(!added || (!d_.text_.reading_ && !d_.text_.linesPending_ && d_.current_ == kNone), 3,
            "a section was added before reading was over");
  }

  void CheckFlags(const Section& section) const {
    const std::string name = Named(section);
    const bool extra = section.extra != kNoExtra;
    Require(!section.indexed || extra, 4, name + " is indexed without an extra");
    // The flag and the edits must agree in both directions. Testing for an extra first keeps
    // kNoExtra from being used as a subscript.
    Require(section.edited == (extra && d_.extras_[section.extra]->edits != nullptr), 4,
            name + " is edited without edits, or has edits without being edited");
    Require(!section.added || section.edited, 4, "added " + name + " is not edited");
    Require(!section.hasDuplicates || (section.indexed && !section.added), 4,
            name + " has repeats without being an indexed file section");
  }

  // The keys of a section's index, each reachable under the hash of its key.
  std::set<uint32_t> IndexEntries(const Section& section, int invariant) const {
    const KeyTable& keys = d_.KeysOf(section);
    std::set<uint32_t> entries;
    keys.ForEach([&](uint32_t entry) {
      Require(entries.insert(entry).second, invariant,
              Named(section) + " has an entry twice in its index");
    });
    Require(entries.size() == keys.Size(), invariant, Named(section) + " miscounts its index");
    for (uint32_t entry : entries) {
      // The hash is computed from the key's text as found through the entry, so an entry stored
      // under another key's hash is caught.
      const uint64_t hash = FoldedHash(KeyText(section, entry));
      Require(keys.Find(hash, [&](uint32_t candidate) { return candidate == entry; }) == entry,
              invariant, Named(section) + ": an entry is not found under the hash of its key");
    }
    return entries;
  }

  // An entry is read in one of three ways. Without kAddedKey it is the offset of a key in the
  // file. In an unbroken added section the rest is an offset from its header: in "[A]\na=1\nb=2\n"
  // the entry of b is kAddedKey | 8. Otherwise the rest is a position in addedKeys.
  std::string_view KeyText(const Section& section, uint32_t entry) const {
    if ((entry & kAddedKey) == 0) {
      const TextLine line = LineFrom(text_, entry);
      const size_t equals = text_.find('=', entry);
      // Where no '=' follows, equals is npos and the line's end is taken, so a wrong entry still
      // yields some text for the caller to reject.
      size_t end = std::min(equals, line.end);
      while (end > entry && Blank(text_[end - 1])) --end;
      return text_.substr(entry, end - entry);
    }
    const SectionEdits& edits = d_.EditsOf(section);
    const size_t i = entry & ~kAddedKey;
    if (section.added && PendingWrites::Unbroken(edits)) {
      const size_t begin = edits.header + i;
      return Added().substr(begin, Added().find('=', begin) - begin);
    }
    // A position past the records gives an empty name instead of a read out of bounds.
    if (i >= edits.addedKeys.size()) return {};
    return d_.writes_.AddedKeyText(edits.addedKeys[i]);
  }

  // (13): the line of an added key.
  void CheckAddedLine(const Section& section, const AddedKey& added) const {
    const std::string_view text = Added();
    const std::string_view lineBreak = d_.text_.LineBreak();
    // Key, '=', value and line break: "a=10\r\n" takes 1 + 1 + 2 + 2 = 6 bytes.
    const size_t size = added.keyLength + 1 + added.valueLength + lineBreak.size();
    // The offset is compared first, so the subtraction after it cannot wrap.
    Require(added.line <= text.size() && text.size() - added.line >= size, 13,
            Named(section) + ": an added line lies outside the added text");
    const std::string_view line = text.substr(added.line, size);
    const std::string_view key = line.substr(0, added.keyLength);
    const std::string_view value = line.substr(added.keyLength + 1, added.valueLength);
    Require(added.keyLength > 0 && key.find_first_of("=\r\n") == std::string_view::npos &&
                line[added.keyLength] == '=' && value.find('\n') == std::string_view::npos &&
                line.substr(size - lineBreak.size()) == lineBreak,
            13, Named(section) + ": the added line of " + std::string(key) + " is no key line");
  }

  void CheckFileSection(const Section& section) const {
    const std::string name = Named(section);
    // These bounds must hold before BodyOf walks the body, as it reads the text between them
    // without checks of its own.
    Require(section.bodyBegin <= section.bodyEnd && section.bodyEnd <= d_.text_.parsed_ &&
                section.nameBegin + section.nameLength <= d_.text_.size_,
            2, name + " lies outside the text parsed");
    const Body body = BodyOf(text_, section.bodyBegin, section.bodyEnd);
    const bool large = section.extra != kNoExtra && d_.extras_[section.extra]->indexWhenNeeded;
    // The demand goes one way: a section of few lines may be marked as wanting an index too.
    Require(large || body.lines <= kScannedLines, 4,
            name + " has more lines than a lookup reads and is not told to want an index");
    const SectionEdits& edits = d_.EditsOf(section);
    CheckAddedKeysOfFileSection(section, body, edits);
    if (section.indexed) CheckFileIndex(section, body, edits);
    CheckChanges(section, body, edits);
    CheckCursor(section, body);
  }

  void CheckAddedKeysOfFileSection(const Section& section, const Body& body,
                                   const SectionEdits& edits) const {
    // Added lines lie outside the section's body, so a lookup that reads the body's lines cannot
    // come upon them; the index is what leads to them.
    Require(edits.addedKeys.empty() || section.indexed, 6,
            Named(section) + " has added keys and no index");
    std::set<std::string> added;
    for (const AddedKey& key : edits.addedKeys) {
      CheckAddedLine(section, key);
      const std::string folded = Folded(d_.writes_.AddedKeyText(key));
      // A key that the file already has must be recorded as a change of its value. With "Port=1"
      // in the file, an added "port" fails here.
      Require(!body.first.count(folded) && added.insert(folded).second, 6,
              Named(section) + ": " + folded + " is added twice or is a key of the file");
    }
  }

  void CheckFileIndex(const Section& section, const Body& body, const SectionEdits& edits) const {
    const std::string name = Named(section);
    const std::set<uint32_t> entries = IndexEntries(section, 5);
    // Entries are distinct, so this count and the tests below make the index exactly the first key
    // lines plus the added keys. A body with a, b and A and one added key needs 3 entries.
    Require(entries.size() == body.first.size() + edits.addedKeys.size(), 5,
            name + ": its index holds " + std::to_string(entries.size()) + " keys, not " +
                std::to_string(body.first.size() + edits.addedKeys.size()));
    for (uint32_t entry : entries) {
      if (entry & kAddedKey) {
        Require((entry & ~kAddedKey) < edits.addedKeys.size(), 5,
                name + ": an entry names an added key it does not have");
        continue;
      }
      const auto line = body.byOffset.find(entry);
      Require(line != body.byOffset.end(), 5, name + ": an entry is no key line of its body");
      const KeyLine& key = body.keyLines[line->second];
      // An entry at a later repeat would make a lookup through the index answer with another value
      // than a reading from the top of the body.
      Require(body.first.at(Folded(key.name)) == line->second, 5,
              name + ": the entry of " + std::string(key.name) + " is not its first key line");
    }
    Require(section.hasDuplicates == body.repeats, 5,
            name + (body.repeats ? " has repeats of a key and does not say so"
                                 : " says it has repeats of a key and has none"));
  }

  // Ties each change to the bytes it replaces. Changes are looked up by the offset of their key,
  // so a key may have one change at most, and it must belong to the first line of that key.
  void CheckChanges(const Section& section, const Body& body, const SectionEdits& edits) const {
    const std::string name = Named(section);
    std::set<uint32_t> keys;
    for (size_t i = 0; i < edits.changes.size(); ++i) {
      const ChangedValue& changed = edits.changes[i];
      const auto line = body.byOffset.find(changed.key);
      Require(line != body.byOffset.end() && keys.insert(changed.key).second, 7,
              name + ": a change names no key line, or one changed twice");
      const KeyLine& key = body.keyLines[line->second];
      Require(body.first.at(Folded(key.name)) == line->second, 7,
              name + ": a change of " + std::string(key.name) + " is not of its first key line");
      // The range covers blanks after the '=' as well: for "Port = 80" with its key at 10, the old
      // value runs from 16 to 19.
      Require(changed.oldBegin == key.valueBegin && changed.oldEnd == key.valueEnd, 7,
              name + ": the change of " + std::string(key.name) + " replaces other bytes");
      Require(changed.value + changed.length <= d_.writes_.changedText_.size(), 7,
              name + ": a changed value lies outside the changed text");
      if (edits.changesInOrder && i > 0) {
        Require(edits.changes[i - 1].key < changed.key, 7,
                name + ": changes said to be in file order are not");
      }
    }
    // Changes in file order have strictly rising offsets, as just checked, and need no index; the
    // index of changes is examined only when that order is lost.
    if (edits.changesInOrder) return;
    Require(edits.changeIndex.Size() == edits.changes.size(), 7,
            name + ": the index of changes misses some");
    for (uint32_t i = 0; i < edits.changes.size(); ++i) {
      const uint64_t hash = OffsetHash(edits.changes[i].key);
      Require(edits.changeIndex.Find(hash, [&](uint32_t entry) { return entry == i; }) == i, 7,
              name + ": a change is not found under its key's offset");
    }
  }

  void CheckCursor(const Section& section, const Body& body) const {
    const std::string name = Named(section);
    if (section.cursor == kNone) return;
    const uint32_t at = section.cursor;
    // The cursor may stand at either end of the body or right after an LF. The start of the body
    // is tested before the byte in front of the cursor is read.
    Require(at >= section.bodyBegin && at <= section.bodyEnd &&
                (at == section.bodyBegin || at == section.bodyEnd || text_[at - 1] == '\n'),
            8, name + ": the cursor is at no line of its body");
    if (section.indexed) return;
    Require(section.cursorHits, 8, name + " has no index and a cursor that missed");
    // The filter of passed keys belongs to one body at a time, so for any other section it says
    // nothing about the cursor.
    if (section.bodyBegin != d_.caches_.runBody_) return;  // not trusted (8)
    for (const KeyLine& key : body.keyLines) {
      // Key lines are in file order, so the first one at or past the cursor ends the part the run
      // has passed.
      if (key.key >= at) break;
      // The filter may claim keys it was never given; what breaks the rule is denying a key that
      // was passed.
      Require(d_.caches_.passed_.MayHold(FoldedHash(key.name)), 9,
              name + ": the run passed " + std::string(key.name) + " and its filter lacks it");
    }
  }

  // An added section is kept in one of two forms: unbroken, with its lines in one stretch after
  // its section line and no records, or recorded, with an AddedKey for each line. The unbroken
  // form is walked here line by line, the other goes to CheckRecordedSection.
  void CheckAddedSection(uint32_t index, const Section& section) const {
    const std::string name = Named(section);
    const SectionEdits& edits = d_.EditsOf(section);
    Require(edits.changes.empty() && section.bodyBegin == 0 && section.bodyEnd == 0 &&
                section.cursor == kNone,
            4, name + ": an added section has changes, a body or a cursor");
    if (!PendingWrites::Unbroken(edits)) return CheckRecordedSection(section, edits);
    const std::string_view text = Added();
    const std::string_view sectionName = d_.NameOf(section);
    const std::string line =
        "[" + std::string(sectionName) + "]" + std::string(d_.text_.LineBreak());
    // The length must stay below kAddedKey because entries of this section hold an offset from its
    // header beside that flag.
    Require(edits.header < edits.end && edits.end <= text.size() &&
                edits.end - edits.header < kAddedKey &&
                text.substr(edits.header, line.size()) == line,
            14, name + ": its lines do not start with its section line, where they lie");
    Require(edits.addedKeys.empty(), 14, name + " is unbroken and has records");
    std::map<std::string, uint32_t> keys;  // the entry of each line by its folded key
    for (size_t at = edits.header + line.size(); at < edits.end;) {
      const size_t equals = text.find('=', at);
      const size_t lineBreak = text.find(d_.text_.LineBreak().front(), equals + 1);
      // With no '=' left, equals is npos and equals + 1 wraps to 0, so the second search merely
      // starts over; the first comparison here then fails. An '=' found on a later line puts a
      // line break into the key, which CheckAddedLine rejects.
      Require(equals < edits.end && lineBreak < edits.end, 14,
              name + ": its lines are broken before their end");
      // Builds the record this line would have, so that both forms go through the same line check.
      const AddedKey added{at, static_cast<uint32_t>(equals - at),
                           static_cast<uint32_t>(lineBreak - equals - 1)};
      CheckAddedLine(section, added);
      const std::string folded = Folded(d_.writes_.AddedKeyText(added));
      Require(keys.emplace(folded, kAddedKey | static_cast<uint32_t>(at - edits.header)).second, 14,
              name + ": " + folded + " has two lines");
      at += d_.writes_.AddedLineSize(added);
      Require(at <= edits.end, 14, name + ": its last line runs past its end");
    }
    if (section.indexed) {
      const std::set<uint32_t> entries = IndexEntries(section, 14);
      std::set<uint32_t> lines;
      for (const auto& [folded, entry] : keys) lines.insert(entry);
      Require(entries == lines, 14, name + ": its index is not of its lines");
      return;
    }
    // There is one filter of written keys, and it describes the section whose lines end the added
    // text. A section with other text after it has no claim on it.
    if (edits.end != text.size()) return;  // the filter is not its (15)
    Require(index + 1 == d_.sections_.size(), 15,
            name + " ends where the added text ends and is not the last section added");
    for (const auto& [folded, entry] : keys) {
      // This filter is asked with QuickFoldedHash, not with the FoldedHash that the key tables and
      // the filter of passed keys use.
      Require(d_.writes_.writtenKeys_.MayHold(QuickFoldedHash(folded)), 15,
              name + ": the filter of written keys lacks " + folded);
    }
  }

  void CheckRecordedSection(const Section& section, const SectionEdits& edits) const {
    const std::string name = Named(section);
    Require(section.indexed, 16, name + " is recorded without an index");
    std::set<std::string> keys;
    for (const AddedKey& added : edits.addedKeys) {
      CheckAddedLine(section, added);
      Require(keys.insert(Folded(d_.writes_.AddedKeyText(added))).second, 16,
              name + ": a key has two records");
    }
    std::set<uint32_t> records;
    // Entries here are positions, not offsets: three records need exactly kAddedKey | 0, kAddedKey
    // | 1 and kAddedKey | 2.
    for (uint32_t i = 0; i < edits.addedKeys.size(); ++i) records.insert(kAddedKey | i);
    Require(IndexEntries(section, 16) == records, 16, name + ": its index is not of its records");
  }

  void CheckLastSection() const {
    if (d_.caches_.lastSection_ == kNone) {
      Require(!d_.caches_.lastWritten_, 10, "a write went to no last section");
      return;
    }
    // The range must be proved before the section is used as a subscript for its name below.
    Require(d_.caches_.lastSection_ < d_.sections_.size() && d_.caches_.lastSection_ != d_.current_,
            10, "the last section is none, or partial");
    Require(d_.caches_.lastName_ == d_.NameOf(d_.sections_[d_.caches_.lastSection_]), 10,
            "the last section's name is remembered as [" + std::string(d_.caches_.lastName_) + "]");
    // Applies only after a write; a section that was merely looked up may have a name that cannot
    // be stored.
    Require(!d_.caches_.lastWritten_ || UnstorableSection(d_.caches_.lastName_) == nullptr, 10,
            "the last section written to has a name that cannot be stored");
  }

  void CheckFlat() const {
    size_t held = 0;
    d_.caches_.flat_.ForEach([&](const FlatKey&) { ++held; });
    if (d_.caches_.flatSection_ == kNone) {
      Require(held == 0, 11, "a flat table of no section");
      return;
    }
    Require(d_.caches_.flatSection_ < d_.sections_.size(), 11, "the flat table's section is none");
    const Section& section = d_.sections_[d_.caches_.flatSection_];
    const std::string name = Named(section);
    // Without edits a section has no added keys, so the entries of its index are plain file
    // offsets and can be used as such below.
    Require(!section.added && section.indexed && !section.edited &&
                d_.caches_.flatSection_ != d_.current_,
            11, name + " has the flat table and edits, or no index");
    const std::set<uint32_t> entries = IndexEntries(section, 11);
    // Equal counts plus a successful lookup of each entry rule out leftover keys in the flat
    // table.
    Require(held == entries.size(), 11, name + ": the flat table misses keys of its index");
    for (uint32_t entry : entries) {
      const TextLine line = LineFrom(text_, entry);
      KeyLine key;
      // The line is cut to start at the key itself. The result needs no test, because
      // CheckFileIndex has already shown each entry of this section to be a key line.
      KeyLineOf(text_, {entry, line.end, line.next}, key);
      const StoredText found = d_.caches_.flat_.Find(text_.data(), key.name);
      // Pointers are compared, not contents, so an equal value at another place in the text fails.
      Require(found.found && found.data == text_.data() + key.valueBegin &&
                  found.size == key.valueEnd - key.valueBegin,
              11, name + ": the flat table has " + std::string(key.name) + " elsewhere");
    }
  }

  void CheckFoundValue() const {
    if (d_.caches_.foundKey_ == kNone) return;
    const size_t at = d_.caches_.foundKey_;
    Require(at < text_.size(), 12, "the found key lies outside the text");
    // On the first line rfind gives npos, and adding 1 wraps it to 0, the start of the text. In
    // "[s]\n  a=1" the key at 6 finds the LF at 3, so its line starts at 4.
    const size_t lineStart = at == 0 ? 0 : text_.rfind('\n', at - 1) + 1;
    KeyLine key;
    // Requiring the key to start exactly at the offset rejects one that points into the middle of
    // a key or into a value.
    const bool keyLine = KeyLineOf(text_, LineFrom(text_, lineStart), key) && key.key == at;
    Require(keyLine && d_.caches_.foundValueBegin_ == key.valueBegin &&
                d_.caches_.foundValueEnd_ == key.valueEnd,
            12, "the found value is not where the found key's line has it");
  }

  const IniDocument& d_;
  std::string_view text_;
};

// Returns normally when all the checks pass and throws InvariantBroken at the first that fails. It
// walks whole bodies and builds sets of their keys, so its cost grows with the document.
void IniDocument::CheckInvariants() const {
  DocumentChecks(*this).Run();
}

}  // namespace lexora::ini
