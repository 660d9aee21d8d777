// The TIniFile facade: checks the names of a write, and passes every call to the document the
// object shares with the others on its file (platform/src/ini/).
#include "vcl/IniFiles.h"

#include <optional>
#include <string_view>

#include "ini/Document.h"
#include "ini/Registry.h"
#include "ini/StorableNames.h"
#include "ini/Values.h"
#include "vcl/SysUtils.h"

namespace {

using lexora::ini::UnstorableKey;
using lexora::ini::UnstorableSection;

// What `use` yields from the shared document once it has seen one version of the file: a use
// that met a change of the file is made again on the file as it is now. A write made again
// finds its value stored already, as the restarted document made the pending writes again.
template <class Use>
[[gnu::always_inline]] inline auto Consistently(lexora::SharedIniDocument& shared, const Use& use) {
  for (int attempt = 0;; ++attempt) {
    lexora::ini::IniDocument& document = shared.Get();
    auto result = use(document);
    if (!document.Torn()) [[likely]]
      return result;
    shared.Restart(attempt < lexora::ini::kRestarts);
  }
}

// The stored form of the value of `key` in `section`, valid until the next use of the document.
[[gnu::always_inline]] inline lexora::ini::StoredText Stored(lexora::SharedIniDocument& shared,
                                                             std::string_view section,
                                                             std::string_view key) {
  return Consistently(
      shared, [&](lexora::ini::IniDocument& document) { return document.Lookup(section, key); });
}

// The value stored as `stored`: most are stored as they stand, and are copied without a call.
[[gnu::always_inline]] inline AnsiString ValueOf(lexora::ini::StoredText stored) {
  if (!stored.View().starts_with(lexora::ini::kEscapeMark)) [[likely]]
    return AnsiString(stored.data, stored.size);
  return DecodeIniValue(stored.View());
}

[[noreturn, gnu::cold, gnu::noinline]] void ThrowUnstorable(const AnsiString& fileName,
                                                            std::string_view section,
                                                            std::string_view key,
                                                            const char* reason) {
  throw EIniFileError(fileName + ": cannot store key \"" + lexora::ini::Printable(key) +
                      "\" in section \"" + lexora::ini::Printable(section) + "\": " + reason);
}

// Raises for a name that could not be read back; `checkedSection`, the section of the last write,
// becomes `section` otherwise.
[[gnu::noinline]] void CheckNames(const AnsiString& fileName, std::string_view section,
                                  std::string_view key, AnsiString& checkedSection) {
  const bool sectionChecked = lexora::ini::SameBytes(section, checkedSection);
  const char* reason = sectionChecked ? nullptr : UnstorableSection(section);
  if (!reason) reason = UnstorableKey(key);
  if (reason) ThrowUnstorable(fileName, section, key, reason);
  if (!sectionChecked) checkedSection = section;
}

// A write whose names are checked first, made again on the file as it is now when it met a change
// of the file; `checkedSection` is the section of the last write checked.
[[gnu::noinline]] void WriteChecked(const AnsiString& fileName, AnsiString& checkedSection,
                                    lexora::SharedIniDocument& shared, std::string_view section,
                                    std::string_view key, std::string_view value) {
  if (!lexora::ini::SameBytes(section, checkedSection) || !lexora::ini::StorableKey(key))
      [[unlikely]]
    CheckNames(fileName, section, key, checkedSection);
  Consistently(shared, [&](lexora::ini::IniDocument& document) {
    document.WriteValue(section, key, value);
    return true;
  });
}

}  // namespace

TIniFile::TIniFile(const AnsiString& fileName)
    : fileName_(fileName), document_(lexora::AcquireIniDocument(fileName)) {}

TIniFile::~TIniFile() {
  try {
    if (!updateFailed_) document_->Save();
  } catch (...) {
    // UpdateFile is the way to learn of a failed save.
  }
  lexora::ReleaseIniDocument(document_);
}

AnsiString TIniFile::ReadString(const AnsiString& section, const AnsiString& key,
                                const AnsiString& defaultValue) const {
  return ReadString(std::string_view(section), std::string_view(key),
                    std::string_view(defaultValue));
}

AnsiString TIniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view defaultValue) const {
  const lexora::ini::StoredText stored = Stored(*document_, section, key);
  return stored.found ? ValueOf(stored) : AnsiString(defaultValue);
}

std::optional<AnsiString> TIniFile::ReadValue(std::string_view section,
                                              std::string_view key) const {
  const lexora::ini::StoredText stored = Stored(*document_, section, key);
  if (!stored.found) return std::nullopt;
  return ValueOf(stored);
}

void TIniFile::WriteString(const AnsiString& section, const AnsiString& key,
                           const AnsiString& value) {
  WriteString(std::string_view(section), std::string_view(key), std::string_view(value));
}

// Most writes go to the section the one before went to, whose name has been checked then.
void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  lexora::ini::IniDocument& document = document_->Get();
  if (!document.WriteValueToLast(section, key, value) || document.Torn()) [[unlikely]]
    WriteChecked(fileName_, storableSection_, *document_, section, key, value);
  updateFailed_ = false;
}

bool TIniFile::SectionExists(const AnsiString& section) const {
  return Consistently(
      *document_, [&](lexora::ini::IniDocument& document) { return document.HasSection(section); });
}

bool TIniFile::ValueExists(const AnsiString& section, const AnsiString& key) const {
  return Stored(*document_, section, key).found;
}

void TIniFile::ReadSection(const AnsiString& section, std::vector<AnsiString>& keys) const {
  keys.clear();
  auto entries = Consistently(*document_, [&](lexora::ini::IniDocument& document) {
    return document.Entries(section, false);
  });
  for (auto& entry : entries) keys.push_back(std::move(entry.first));
}

void TIniFile::ReadSectionValues(const AnsiString& section,
                                 std::vector<std::pair<AnsiString, AnsiString>>& values) const {
  values = Consistently(*document_, [&](lexora::ini::IniDocument& document) {
    return document.Entries(section, true);
  });
}

void TIniFile::ReadSections(std::vector<AnsiString>& sections) const {
  sections = Consistently(
      *document_, [&](lexora::ini::IniDocument& document) { return document.SectionNames(); });
}

int TIniFile::ReadError() const {
  return document_->Get().ReadError();
}

void TIniFile::UpdateFile() {
  updateFailed_ = true;
  try {
    document_->Save();
  } catch (...) {
    // The caller is told the save failed: no other object's save may write what it held.
    if (document_->Registered()) {
      auto own = document_->TakePendingWrites();
      lexora::ReleaseIniDocument(document_);
      document_ = std::move(own);
    }
    throw;
  }
  updateFailed_ = false;
  if (!document_->Registered()) document_ = lexora::AcquireIniDocument(fileName_);
}
