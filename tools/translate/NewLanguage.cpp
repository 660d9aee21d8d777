/*
 * Writes a new language file as one text: a header from the given fields, then the base's sections
 * with values a callback makes. LocaleTag and FallbackNameFor work out fields of that header.
 * WriteNewTranslation gives the callback two jobs: it returns an empty value for each key and
 * meanwhile adds the key's base text to a state section. That section is complete only once
 * NewLanguageText has returned, and both are then saved together.
 */
#include "NewLanguage.h"

#include <cctype>
#include <vector>

#include "LanguageChoice.h"
#include "LanguageFile.h"
#include "PluralForms.h"
#include "TranslationState.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"
#include "vcl/SysUtils.h"

namespace translate {

namespace {

// An empty part fails. The unsigned char matters: the ctype functions are undefined for negative
// values other than EOF.
bool AllOf(std::string_view part, int (*test)(int)) {
  for (unsigned char c : part)
    if (!test(c)) return false;
  return !part.empty();
}

AnsiString Cased(std::string_view part, int (*change)(int)) {
  AnsiString out(part);
  for (char& c : out) c = static_cast<char>(change(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string_view> LocaleParts(std::string_view given) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The loop runs one step past the end to close the last part, so there is at least one part,
  // perhaps an empty one: "de_" gives "de" and "", which LocaleTag turns down.
  for (size_t i = 0; i <= given.size(); ++i) {
    if (i < given.size() && given[i] != '_' && given[i] != '-') continue;
    parts.push_back(given.substr(start, i - start));
    start = i + 1;
  }
  return parts;
}

bool IsAsciiLetters(std::string_view part) {
  // Bytes from 0x80 up are refused first, because std::isalpha may accept them in some C locales.
  for (unsigned char c : part)
    if (c >= 0x80) return false;
  return AllOf(part, std::isalpha);
}

}  // namespace

AnsiString HeaderText(const LanguageHeader& header) {
  AnsiString text = "[" + AnsiString(LanguageFile::kHeaderSection) + "]\n";
  if (!header.displayName.empty())
    text +=
        AnsiString(LanguageFile::kDisplayNameKey) + "=" + EncodeIniValue(header.displayName) + "\n";
  if (!header.locale.empty()) text += AnsiString(kLocaleKey) + "=" + header.locale + "\n";
  if (header.rightToLeft) text += AnsiString(LanguageFile::kRightToLeftKey) + "=1\n";
  if (!header.fallback.empty())
    text += AnsiString(LanguageFile::kFallbackKey) + "=" + header.fallback + "\n";
  if (!header.pluralForms.empty())
    text += AnsiString(LanguageFile::kPluralFormsKey) + "=" + header.pluralForms + "\n";
  return text;
}

lexora::TPluralRule PluralRuleOf(const LanguageHeader& header) {
  // A Plural-Forms text that gives no rule falls through to the locale.
  if (auto rule = lexora::ParsePluralForms(header.pluralForms).Rule) return std::move(*rule);
  if (auto rule = lexora::PluralRuleForLocale(header.locale)) return std::move(*rule);
  return lexora::TPluralRule();
}

AnsiString FallbackNameFor(const AnsiString& basePath, const AnsiString& outPath,
                           std::string_view locale) {
  auto folderOf = [](const AnsiString& path) {
    const AnsiString folder = ExtractFilePath(path);
    return lexora::IdentityOf(folder.empty() ? AnsiString(".") : folder);
  };
  const lexora::FileIdentity base = folderOf(basePath), out = folderOf(outPath);
  // Device and inode are compared, not the path text, so two spellings of one folder match;
  // base.exists keeps two missing folders from passing as one.
  const bool oneFolder = base.exists && base.device == out.device && base.inode == out.inode;
  if (!oneFolder) return "";
  // For "de-AT" the language is "de"; for "zh-Hans-CN" it is "zh".
  const size_t region = locale.find('-');
  if (region != std::string_view::npos) {
    const AnsiString own = lexora::OwnLanguageFile(
        ExtractFilePath(outPath), locale.substr(0, region), ExtractFileName(outPath));
    if (!own.empty()) return own;
  }
  return ExtractFileName(basePath);
}

AnsiString LocaleTag(std::string_view given) {
  const std::vector<std::string_view> parts = LocaleParts(given);
  if (parts.size() > 3 || parts[0].size() < 2 || parts[0].size() > 3 || !IsAsciiLetters(parts[0]))
    return "";
  AnsiString tag = Cased(parts[0], std::tolower);
  for (size_t i = 1; i < parts.size(); ++i) {
    const std::string_view part = parts[i];
    const bool last = i + 1 == parts.size();
    // A script is taken only between language and region: "zh_hans_cn" becomes "zh-Hans-CN", while
    // "zh-Hans" alone gives "".
    if (i == 1 && !last && part.size() == 4 && IsAsciiLetters(part)) {
      tag += "-" + Cased(part.substr(0, 1), std::toupper) + Cased(part.substr(1), std::tolower);
    } else if (last && part.size() == 2 && IsAsciiLetters(part)) {
      tag += "-" + Cased(part, std::toupper);
    } else if (last && part.size() == 3 && AllOf(part, std::isdigit)) {
      tag += "-" + AnsiString(part);
    } else {
      return "";
    }
  }
  return tag;
}

AnsiString NewLanguageText(
    const AnsiString& basePath, const LanguageHeader& header,
    const std::function<AnsiString(std::string_view section, std::string_view key,
                                   std::string_view value)>& value) {
  // Called only for the exception it raises when the base cannot be read.
  ReadableFileContents(basePath);
  TIniFile base(basePath);
  AnsiString text = HeaderText(header);
  const int formCount = PluralRuleOf(header).FormCount();
  std::vector<AnsiString> sections;
  base.ReadSections(sections);
  std::vector<std::pair<AnsiString, AnsiString>> values;
  for (const AnsiString& section : sections) {
    if (SameText(section, LanguageFile::kHeaderSection) || SameText(section, kStateSection))
      continue;
    text += "[" + section + "]\n";
    base.ReadSectionValues(section, values);
    std::vector<std::string_view> keys;
    // These views point into values, which the next section refills, so they last for one pass of
    // the outer loop.
    for (const auto& [key, baseValue] : values) keys.push_back(key);
    // The from index counts in keys, and so in values too, as both have the same order.
    for (const NeededKey& needed : KeysNeededBy(section, keys, formCount))
      text += needed.key + "=" +
              EncodeIniValue(value(section, needed.key, values[needed.from].second)) + "\n";
  }
  return text;
}

void WriteNewTranslation(const AnsiString& basePath, const AnsiString& outPath,
                         const LanguageHeader& header, bool replace) {
  ReadableFileContents(basePath);
  const lexora::FileIdentity out = lexora::IdentityOf(outPath);
  // This check comes before the one on replace, so not even replacing allows writing over the
  // base.
  if (out == lexora::IdentityOf(basePath))
    throw EInOutError(outPath + ": is the base file; a translation needs a file of its own");
  if (out.exists && !replace)
    throw EInOutError(outPath +
                      ": exists already (lexora update brings a translation up to date; "
                      "--force replaces it)");
  AnsiString state = "[" + AnsiString(kStateSection) + "]\n";
  AnsiString text = NewLanguageText(
      basePath, header, [&](std::string_view section, std::string_view key, std::string_view base) {
        // A key with an empty base text gets its line in the file but no state entry.
        if (!base.empty())
          state += StateKey(section, key) + "=" +
                   EncodeIniValue(FormatStateEntry(RecordedEntry({}, base, ""))) + "\n";
        return AnsiString();
      });
  lexora::ReplaceFile(outPath, [&](lexora::FileSink& sink) {
    sink.Append(text);
    sink.Append(state);
  });
}

}  // namespace translate
