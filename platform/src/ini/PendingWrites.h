// The writes a document has not saved: the stored forms of changed values of key lines of the
// file (the changed text), the lines of added keys and sections (the added text), the filter of
// written keys of the section being appended, and whether anything is pending. It makes the
// writes to sections the file did not have whole, through their records (ini/Sections.h); a
// write to a section of the file is the document's, which reads the file's index for it. It
// gives every pending write back for a replay after a restart, and the texts to a rendering.
// The invariants it keeps are (7) and (13) to (16) of the design notes in ini/Document.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "ini/FileText.h"
#include "ini/KeyTable.h"
#include "ini/PageBlock.h"
#include "ini/PassedKeys.h"
#include "ini/Sections.h"
#include "ini/Values.h"
#include "vcl/IniFiles.h"

namespace lexora::ini {

// What the text of a write is: the stored form of its value, or the value itself, which the
// write escapes when it needs to be.
enum class ValueForm { kStored, kValue };

class PendingWrites {
 public:
  PendingWrites() = default;
  PendingWrites(const PendingWrites&) = delete;
  PendingWrites& operator=(const PendingWrites&) = delete;

  bool Dirty() const { return dirty_; }
  void MarkDirty() { dirty_ = true; }
  // The writes made so far are saved: no longer pending, and left out of ForEachWrite.
  void MarkSaved() {
    dirty_ = false;
    savedChanges_ = changedText_.size();
    savedAdditions_ = addedText_.size();
  }
  // Lines are written with the line break of the file, told before the first write: the one of
  // its first line, which is known once a section has been read or reading is over.
  void UseLineBreakOf(const FileText& text) { crlf_ = text.LineBreak().size() == 2; }
  std::string_view LineBreak() const { return crlf_ ? "\r\n" : "\n"; }

  // The added text
  std::string_view AddedText() const { return addedText_.View(); }
  std::string_view AddedText(size_t begin, size_t length) const {
    return addedText_.View().substr(begin, length);
  }
  std::string_view AddedKeyText(const AddedKey& added) const {
    return AddedText(added.line, added.keyLength);
  }
  std::string_view AddedValue(const AddedKey& added) const {
    return AddedText(added.ValueBegin(), added.valueLength);
  }
  size_t AddedLineSize(const AddedKey& added) const {
    return added.keyLength + 1 + added.valueLength + LineBreak().size();
  }
  size_t SectionLineSize(size_t nameLength) const { return nameLength + 2 + LineBreak().size(); }
  // The name of a section the file did not have.
  std::string_view NameOfAdded(const SectionEdits& edits) const {
    return AddedText(edits.header + 1, edits.nameLength);
  }
  // Whether the added section of `edits` has its lines unbroken (SectionEdits).
  static bool Unbroken(const SectionEdits& edits) { return edits.end != 0; }
  // The bytes of the lines of an added section while they are unbroken, else 0.
  static size_t UnbrokenBytes(const SectionEdits& edits) {
    return Unbroken(edits) ? edits.end - edits.header : 0;
  }
  // The line of `key` with `text` at the end of the added text.
  template <ValueForm form>
  AddedKey AppendAddedLine(std::string_view key, std::string_view text);
  AddedKey AddedLineAt(size_t begin) const;
  // The added key that `entry`, an entry of the index of `section` with kAddedKey, stands for.
  AddedKey AddedKeyOf(const Section& section, const SectionEdits& edits, uint32_t entry) const;
  // Calls visit(added, entry) for every added key of `section`, in the order first written.
  template <class Visit>
  void ForEachAddedKey(const Section& section, const SectionEdits& edits, const Visit& visit) const;

  // Changed values of key lines of the file
  std::string_view ChangedText(const ChangedValue& changed) const {
    return changedText_.View().substr(changed.value, changed.length);
  }
  // The index into edits.changes of the change of the key line at `key`, or kNone.
  uint32_t FindChange(const SectionEdits& edits, uint32_t key) const;
  // Gives the key line at `key`, whose value lies at [oldBegin, oldEnd) of the file, the value
  // `stored`; `existing` is its change so far, or kNone.
  void ChangeValue(SectionEdits& edits, uint32_t key, uint32_t existing, std::string_view stored,
                   uint32_t oldBegin, uint32_t oldEnd);
  // The changes of `edits` ordered by key offset: its own list when they were made in that
  // order, else a sorted copy in `sorted`.
  static const std::vector<ChangedValue>& ChangesInFileOrder(const SectionEdits& edits,
                                                             std::vector<ChangedValue>& sorted);

  // Sections the file did not have
  // The edits of a new section named `name`, with its line appended. Its keys are told apart by
  // the filter of written keys while its lines are unbroken, sized after `expectedBytes`, those
  // of the section added before, as sections of a file tend to be alike.
  std::unique_ptr<SectionEdits> NewSection(std::string_view name, size_t expectedBytes);
  // The way of most writes to a new file: the write of a key to the added section of `edits`,
  // which has no index, when its lines end where the added text ends and the filter of written
  // keys tells the key new for certain (P8). False, with nothing written, otherwise.
  template <ValueForm form>
  bool AppendNewKey(SectionEdits& edits, std::string_view key, std::string_view text);
  // A write to an added section, of which `extra` is the extra.
  template <ValueForm form>
  void WriteToAddedSection(Section& section, SectionExtra& extra, std::string_view key,
                           std::string_view text);
  // Gives an added section without an index, whose lines are unbroken, the index of its lines.
  void IndexAddedLines(Section& section, SectionExtra& extra) const;
  // Grows the index of an added section when it has no room for one more; true when it grew.
  bool MakeRoomInAddedIndex(const Section& section, SectionExtra& extra) const {
    if (extra.keys.HasRoomForOneMore()) [[likely]]
      return false;
    extra.keys = IndexOfAddedKeys(section, *extra.edits, extra.keys.Size());
    return true;
  }
  // Gives an added key the value `stored`: a line of its own at the end of the added text.
  void ChangeAddedValue(SectionEdits& edits, AddedKey& added, std::string_view stored);

  // Calls write(key, stored) for every pending write to `section`, as a replay makes them: its
  // changes in file order, then its added keys in the order first written, each unless it was
  // saved, so that a saved write is never made again over another program's change of the file
  // (17). keyAt(offset) is the key of a key line of the file.
  template <class KeyAt, class Write>
  void ForEachWrite(const Section& section, const SectionEdits& edits, const KeyAt& keyAt,
                    const Write& write) const;

 private:
  friend class DocumentChecks;
  friend struct DocumentFaults;

  // The fewest bytes writtenKeys_ is sized for, so that a first section of a few hundred keys
  // rarely meets a key that only may have been written.
  static constexpr size_t kFewestWrittenBytes = 8192;

  // Whether a write of `text` stores it as `stored`.
  template <ValueForm form>
  static bool StoredAs(std::string_view text, std::string_view stored) {
    if (form == ValueForm::kValue && NeedsEscape(text)) return EncodeIniValue(text) == stored;
    return text == stored;
  }
  bool UnbrokenLineHasKey(const SectionEdits& edits, uint32_t entry, std::string_view key) const;
  AddedKey AppendEscapedLine(size_t unescaped, std::string_view key, std::string_view value);
  size_t AppendSectionLine(std::string_view name);
  template <ValueForm form>
  void WriteToRecordedSection(Section& section, SectionExtra& extra, std::string_view key,
                              std::string_view text);
  // A write to an added section that AppendNewKey did not make: one whose lines are broken, or
  // that has an index, or that gets one as its filter tells the key may have been written.
  template <ValueForm form>
  void WriteToIndexedLines(Section& section, SectionExtra& extra, std::string_view key,
                           std::string_view text);
  void RecordLines(Section& section, SectionExtra& extra) const;
  KeyTable IndexOfAddedKeys(const Section& section, const SectionEdits& edits, size_t count) const;
  void IndexChanges(SectionEdits& edits) const;

  bool crlf_ = false;
  // How far the two texts reached at the last save: a write stores its text past the end of one
  // of them, so a ChangedValue or AddedKey whose text lies before that mark has been saved (17).
  size_t savedChanges_ = 0;
  size_t savedAdditions_ = 0;
  GrowingText changedText_;  // the stored forms of every ChangedValue
  GrowingText addedText_;    // the lines of every AddedKey
  // The keys written to the last section added while it has no index (15).
  PassedKeys writtenKeys_;
  bool dirty_ = false;
};

// A value is copied as it stands, and the line made again with its stored form when the copy
// tells that it may need escaping and it does.
template <ValueForm form>
[[gnu::always_inline]] inline AddedKey PendingWrites::AppendAddedLine(std::string_view key,
                                                                      std::string_view text) {
  const AddedKey added{addedText_.size(), static_cast<uint32_t>(key.size()),
                       static_cast<uint32_t>(text.size())};
  char* out = addedText_.Extend(AddedLineSize(added));
  out = CopyBytes(out, key);
  *out++ = '=';
  if constexpr (form == ValueForm::kValue) {
    if (CopyTellingEscapes(out, text) && NeedsEscape(text)) [[unlikely]]
      return AppendEscapedLine(added.line, key, text);
    out += text.size();
  } else {
    out = CopyBytes(out, text);
  }
  CopyBytes(out, LineBreak());
  return added;
}

// Whether the line that `entry` of the index of an unbroken added section stands for holds `key`,
// which is storable: the key of the line is the text before its first "=".
inline bool PendingWrites::UnbrokenLineHasKey(const SectionEdits& edits, uint32_t entry,
                                              std::string_view key) const {
  const size_t begin = edits.header + (entry & ~kAddedKey);
  const std::string_view text = addedText_.View();
  if (text.size() - begin <= key.size()) return false;
  return text[begin + key.size()] == '=' && SameFolded(text.substr(begin, key.size()), key);
}

template <class Visit>
void PendingWrites::ForEachAddedKey(const Section& section, const SectionEdits& edits,
                                    const Visit& visit) const {
  if (!section.added || !Unbroken(edits)) {
    for (uint32_t i = 0; i < edits.addedKeys.size(); ++i) visit(edits.addedKeys[i], kAddedKey | i);
    return;
  }
  for (size_t at = edits.header + SectionLineSize(edits.nameLength); at < edits.end;) {
    const AddedKey added = AddedLineAt(at);
    visit(added, kAddedKey | static_cast<uint32_t>(at - edits.header));
    at += AddedLineSize(added);
  }
}

// Lines that end where the added text ends prove writtenKeys_ to be this section's (15).
template <ValueForm form>
[[gnu::always_inline]] inline bool PendingWrites::AppendNewKey(SectionEdits& edits,
                                                               std::string_view key,
                                                               std::string_view text) {
  if (edits.end != addedText_.size() || edits.end - edits.header >= kAddedKey) [[unlikely]]
    return false;
  if (!writtenKeys_.Add(QuickFoldedHash(key))) [[unlikely]]
    return false;
  AppendAddedLine<form>(key, text);
  edits.end = addedText_.size();
  dirty_ = true;
  return true;
}

// A write to a section the file did not have, which has its edits from the start and whose index
// holds added keys only: a new file gets most of its writes this way, each a new key appended to
// the unbroken lines of the section the write before went to, while that section has no index
// and the filter of written keys tells the key new for certain (P8). Every other write is
// WriteToIndexedLines's.
template <ValueForm form>
[[gnu::always_inline]] inline void PendingWrites::WriteToAddedSection(Section& section,
                                                                      SectionExtra& extra,
                                                                      std::string_view key,
                                                                      std::string_view text) {
  if (!section.indexed && AppendNewKey<form>(*extra.edits, key, text)) [[likely]]
    return;
  WriteToIndexedLines<form>(section, extra, key, text);
}

[[gnu::always_inline]] inline void PendingWrites::ChangeValue(SectionEdits& edits, uint32_t key,
                                                              uint32_t existing,
                                                              std::string_view stored,
                                                              uint32_t oldBegin, uint32_t oldEnd) {
  ChangedValue changed{key, static_cast<uint32_t>(stored.size()), changedText_.size(), 0, 0};
  changedText_.append(stored);
  if (existing != kNone) {
    changed.oldBegin = edits.changes[existing].oldBegin;
    changed.oldEnd = edits.changes[existing].oldEnd;
    edits.changes[existing] = changed;
    return;
  }
  changed.oldBegin = oldBegin;
  changed.oldEnd = oldEnd;
  const bool inOrder =
      edits.changesInOrder && (edits.changes.empty() || edits.changes.back().key < key);
  edits.changes.push_back(changed);
  if (inOrder) return;
  if (edits.changesInOrder) {
    edits.changesInOrder = false;
    IndexChanges(edits);
  } else if (edits.changeIndex.HasRoomForOneMore()) {
    edits.changeIndex.Insert(OffsetHash(key), static_cast<uint32_t>(edits.changes.size() - 1));
  } else {
    IndexChanges(edits);
  }
}

template <class KeyAt, class Write>
void PendingWrites::ForEachWrite(const Section& section, const SectionEdits& edits,
                                 const KeyAt& keyAt, const Write& write) const {
  std::vector<ChangedValue> sorted;
  for (const ChangedValue& changed : ChangesInFileOrder(edits, sorted))
    if (changed.value >= savedChanges_) write(keyAt(changed.key), ChangedText(changed));
  ForEachAddedKey(section, edits, [&](const AddedKey& added, uint32_t) {
    if (added.line >= savedAdditions_) write(AddedKeyText(added), AddedValue(added));
  });
}

}  // namespace lexora::ini
