#include "ini/PendingWrites.h"

#include <algorithm>

namespace lexora::ini {

// ---------------------------------------------------------------------------------------------
// The added text

// The line of `key` with the stored form of `value`, in place of the line at `unescaped`, the last
// of the added text, which holds the value as it stands.
AddedKey PendingWrites::AppendEscapedLine(size_t unescaped, std::string_view key,
                                          std::string_view value) {
  addedText_.DropFrom(unescaped);
  return AppendAddedLine<ValueForm::kStored>(key, EncodeIniValue(value));
}

// The section line of a section the file did not have, in the added text before its keys.
size_t PendingWrites::AppendSectionLine(std::string_view name) {
  const size_t begin = addedText_.size();
  char* out = addedText_.Extend(SectionLineSize(name.size()));
  *out++ = '[';
  out = CopyBytes(out, name);
  *out++ = ']';
  CopyBytes(out, LineBreak());
  return begin;
}

// The added key whose line starts at `begin` in the added text: its key ends at the first "=",
// and its value at the line break, as a stored form holds none (13).
AddedKey PendingWrites::AddedLineAt(size_t begin) const {
  const std::string_view text = addedText_.View();
  const size_t equals = text.find('=', begin);
  const size_t lineBreak = text.find(LineBreak().front(), equals + 1);
  return AddedKey{begin, static_cast<uint32_t>(equals - begin),
                  static_cast<uint32_t>(lineBreak - equals - 1)};
}

// The offset of its line from the section line while the section is unbroken (14), else its
// record (16).
AddedKey PendingWrites::AddedKeyOf(const Section& section, const SectionEdits& edits,
                                   uint32_t entry) const {
  if (section.added && Unbroken(edits)) return AddedLineAt(edits.header + (entry & ~kAddedKey));
  return edits.addedKeys[entry & ~kAddedKey];
}

// ---------------------------------------------------------------------------------------------
// Changed values

// Changes made in file order are found without an index (7).
uint32_t PendingWrites::FindChange(const SectionEdits& edits, uint32_t key) const {
  const std::vector<ChangedValue>& changes = edits.changes;
  if (changes.empty()) return kNone;
  if (edits.changesInOrder) {
    if (key > changes.back().key) return kNone;
    auto found = std::lower_bound(changes.begin(), changes.end(), key,
                                  [](const ChangedValue& c, uint32_t k) { return c.key < k; });
    return found != changes.end() && found->key == key
               ? static_cast<uint32_t>(found - changes.begin())
               : kNone;
  }
  return edits.changeIndex.Find(OffsetHash(key),
                                [&](uint32_t change) { return changes[change].key == key; });
}

void PendingWrites::IndexChanges(SectionEdits& edits) const {
  edits.changeIndex.Reset(2 * edits.changes.size());
  for (uint32_t i = 0; i < edits.changes.size(); ++i)
    edits.changeIndex.Insert(OffsetHash(edits.changes[i].key), i);
}

const std::vector<ChangedValue>& PendingWrites::ChangesInFileOrder(
    const SectionEdits& edits, std::vector<ChangedValue>& sorted) {
  if (edits.changesInOrder) return edits.changes;
  sorted = edits.changes;
  std::sort(sorted.begin(), sorted.end(),
            [](const ChangedValue& a, const ChangedValue& b) { return a.key < b.key; });
  return sorted;
}

// ---------------------------------------------------------------------------------------------
// Sections the file did not have

std::unique_ptr<SectionEdits> PendingWrites::NewSection(std::string_view name,
                                                        size_t expectedBytes) {
  auto edits = std::make_unique<SectionEdits>();
  edits->header = AppendSectionLine(name);
  // After the section line, which ends the lines of the section before where the added text
  // ends, so that the filter is no longer its (15); should this throw, they stay broken.
  writtenKeys_.Reset(std::max(expectedBytes, kFewestWrittenBytes));
  edits->nameLength = name.size();
  edits->end = edits->header + SectionLineSize(name.size());
  return edits;
}

// A write to a section the file did not have whose lines do not follow each other (any more):
// its keys have records.
template <ValueForm form>
void PendingWrites::WriteToRecordedSection(Section& section, SectionExtra& extra,
                                           std::string_view key, std::string_view text) {
  if (Unbroken(*extra.edits)) RecordLines(section, extra);
  std::vector<AddedKey>& addedKeys = extra.edits->addedKeys;
  KeyTable& keys = extra.keys;
  const uint64_t hash = FoldedHash(key);
  size_t vacancy = kNoVacancy;
  const uint32_t entry = keys.Find(
      hash,
      [&](uint32_t candidate) {
        return SameFolded(AddedKeyText(addedKeys[candidate & ~kAddedKey]), key);
      },
      &vacancy);
  SectionEdits& edits = *extra.edits;
  if (entry != kNone) {
    AddedKey& added = addedKeys[entry & ~kAddedKey];
    if (form == ValueForm::kValue && NeedsEscape(text))
      return ChangeAddedValue(edits, added, EncodeIniValue(text));
    return ChangeAddedValue(edits, added, text);
  }
  const bool grown = MakeRoomInAddedIndex(section, extra);  // before the key is added
  addedKeys.push_back(AppendAddedLine<form>(key, text));
  const uint32_t added = kAddedKey | static_cast<uint32_t>(addedKeys.size() - 1);
  if (grown) {
    keys.Insert(hash, added);
  } else {
    keys.InsertAt(vacancy, hash, added);
  }
  dirty_ = true;
}

template <ValueForm form>
void PendingWrites::WriteToIndexedLines(Section& section, SectionExtra& extra, std::string_view key,
                                        std::string_view text) {
  SectionEdits& edits = *extra.edits;
  // Lines that end where the added text ends prove writtenKeys_ to be this section's (15).
  if (edits.end != addedText_.size() || edits.end - edits.header >= kAddedKey)
    return WriteToRecordedSection<form>(section, extra, key, text);
  if (!section.indexed) IndexAddedLines(section, extra);  // the filter said the key may be there
  const uint64_t hash = FoldedHash(key);
  KeyTable& keys = extra.keys;
  size_t vacancy = kNoVacancy;
  const uint32_t entry = keys.Find(
      hash, [&](uint32_t candidate) { return UnbrokenLineHasKey(edits, candidate, key); },
      &vacancy);
  if (entry != kNone) {
    if (StoredAs<form>(text, AddedValue(AddedKeyOf(section, edits, entry)))) return;
    return WriteToRecordedSection<form>(section, extra, key, text);
  }
  const bool grown = MakeRoomInAddedIndex(section, extra);  // before the key is added
  const size_t line = addedText_.size();
  AppendAddedLine<form>(key, text);
  edits.end = addedText_.size();
  const uint32_t added = kAddedKey | static_cast<uint32_t>(line - edits.header);
  if (grown) {
    keys.Insert(hash, added);
  } else {
    keys.InsertAt(vacancy, hash, added);
  }
  dirty_ = true;
}

template void PendingWrites::WriteToIndexedLines<ValueForm::kStored>(Section&, SectionExtra&,
                                                                     std::string_view,
                                                                     std::string_view);
template void PendingWrites::WriteToIndexedLines<ValueForm::kValue>(Section&, SectionExtra&,
                                                                    std::string_view,
                                                                    std::string_view);

template void PendingWrites::WriteToRecordedSection<ValueForm::kStored>(Section&, SectionExtra&,
                                                                        std::string_view,
                                                                        std::string_view);
template void PendingWrites::WriteToRecordedSection<ValueForm::kValue>(Section&, SectionExtra&,
                                                                       std::string_view,
                                                                       std::string_view);

void PendingWrites::IndexAddedLines(Section& section, SectionExtra& extra) const {
  size_t lines = 0;
  ForEachAddedKey(section, *extra.edits, [&](const AddedKey&, uint32_t) { ++lines; });
  extra.keys = IndexOfAddedKeys(section, *extra.edits, lines);
  section.indexed = true;
}

// An index of the first `count` added keys of `section`, with room for as many again. They are
// placed in the order written, so that their text is read front to back rather than in the
// table's order, a cache miss per key in a large section.
KeyTable PendingWrites::IndexOfAddedKeys(const Section& section, const SectionEdits& edits,
                                         size_t count) const {
  KeyTable keys;
  keys.Reset(2 * (count + 1));
  ForEachAddedKey(section, edits, [&](const AddedKey& added, uint32_t entry) {
    if (keys.Size() < count) keys.Insert(FoldedHash(AddedKeyText(added)), entry);
  });
  return keys;
}

// Gives the keys of an unbroken added section records of their lines, and indexes it by them:
// from now on its lines may lie anywhere in the added text. What may want memory comes first,
// so that the section changes whole or not at all.
void PendingWrites::RecordLines(Section& section, SectionExtra& extra) const {
  std::vector<AddedKey> records;
  records.reserve(extra.keys.Size());
  ForEachAddedKey(section, *extra.edits,
                  [&](const AddedKey& added, uint32_t) { records.push_back(added); });
  KeyTable keys;
  keys.Reset(2 * (records.size() + 1));
  for (uint32_t i = 0; i < records.size(); ++i)
    keys.Insert(FoldedHash(AddedKeyText(records[i])), kAddedKey | i);
  extra.edits->addedKeys = std::move(records);
  extra.keys = std::move(keys);
  extra.edits->end = 0;
  section.indexed = true;
}

void PendingWrites::ChangeAddedValue(SectionEdits& edits, AddedKey& added,
                                     std::string_view stored) {
  if (AddedValue(added) == stored) return;
  const AnsiString key(AddedKeyText(added));  // the added text may move as it grows
  added = AppendAddedLine<ValueForm::kStored>(key, stored);
  edits.end = 0;
  dirty_ = true;
}

}  // namespace lexora::ini
