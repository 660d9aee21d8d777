/*
 * Turns a base language file into a pseudo-translation whose texts are accented, padded and
 * bracketed. WritePseudoLanguage checks the base and the output path, builds the header, and hands
 * NewLanguageText a callback that sends each value through PseudoValue. From there PseudoText sets
 * outer blanks aside and Bracketed rewrites the rest byte by byte, leaving placeholders and
 * accelerators intact. The whole result is built in memory before the output file is replaced.
 */
#include "Pseudo.h"

#include "LanguageFile.h"
#include "NewLanguage.h"
#include "PluralRules.h"
#include "TextMarks.h"
#include "TranslationState.h"
#include "vcl/Classes.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"
#include "vcl/Utf8.h"

namespace translate {

namespace {

// The accented form of each ASCII letter, in UTF-8: characters of the Latin blocks that common
// fonts have, each about as wide as the letter.
const char* const kLower[26] = {"á", "ƀ", "ç", "đ", "é", "ƒ", "ĝ", "ĥ", "î", "ĵ", "ķ", "ļ", "ṁ",
                                "ñ", "ö", "þ", "ǫ", "ŕ", "š", "ţ", "û", "ṽ", "ŵ", "ẋ", "ý", "ž"};
// Same order as kLower: Bracketed indexes both tables by a letter's distance from 'a' or 'A'.
const char* const kUpper[26] = {"Å", "Ɓ", "Ç", "Đ", "É", "Ƒ", "Ĝ", "Ĥ", "Î", "Ĵ", "Ķ", "Ļ", "Ṁ",
                                "Ñ", "Ö", "Þ", "Ǫ", "Ŕ", "Š", "Ţ", "Û", "Ṽ", "Ŵ", "Ẋ", "Ý", "Ž"};
constexpr std::string_view kPadding = "·";
// The bidirectional marks of a right-to-left pseudo-text.
constexpr std::string_view kRightToLeftOverride = "\u202E";
constexpr std::string_view kLeftToRightOverride = "\u202D";
constexpr std::string_view kPopDirection = "\u202C";

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

}  // namespace

// The pseudo form of a text that has letters and no blanks at either end.
AnsiString Bracketed(std::string_view text, const PseudoOptions& options) {
  AnsiString out = options.rightToLeft ? AnsiString(kRightToLeftOverride) + "[" : "[";
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Tested ahead of the letters, so that the "d" of "%d" is copied and not accented.
    if (const size_t length = PlaceholderLength(text, i)) {
      if (options.rightToLeft) out += kLeftToRightOverride;
      out.append(text.substr(i, length));
      if (options.rightToLeft) out += kPopDirection;
      i += length - 1;
    } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      // Taken as a pair: in "%%d" the second "%" would otherwise start a placeholder, and the "d"
      // would stay unaccented.
      out += "%%";
      ++i;
    } else if (c == '&' && i + 1 < text.size()) {
      out += c;
      out += text[++i];  // the accelerator letter stays, and "&&" stays "&&"
    } else if (IsAsciiLetter(c)) {
      out += c >= 'a' ? kLower[c - 'a'] : kUpper[c - 'A'];
    } else {
      // Bytes of a multi-byte character pass one at a time, unchanged, so the UTF-8 stays whole.
      out += c;
    }
  }
  // Adding 50 rounds to the nearest whole: "Open" at 35 percent gives (4 * 35 + 50) / 100 = 1 dot.
  const size_t padding =
      (lexora::CharacterCount(text) * static_cast<size_t>(options.expandPercent) + 50) / 100;
  for (size_t i = 0; i < padding; ++i) out += kPadding;
  out += "]";
  if (options.rightToLeft) out += kPopDirection;
  return out;
}

AnsiString PseudoText(std::string_view text, const PseudoOptions& options) {
  // Past this check the text has a character that is no blank, so neither search below returns
  // npos.
  if (!HasLetter(text)) return AnsiString(text);
  const size_t begin = text.find_first_not_of(" \t");
  const size_t end = text.find_last_not_of(" \t") + 1;
  return AnsiString(text.substr(0, begin)) + Bracketed(text.substr(begin, end - begin), options) +
         AnsiString(text.substr(end));
}

AnsiString PseudoValue(std::string_view key, std::string_view value, const PseudoOptions& options) {
  if (!IsListKey(key)) return PseudoText(value, options);
  // Decoded first, so that each item gets brackets of its own and the separators stay outside
  // them.
  std::vector<AnsiString> items = DecodeCommaText(value);
  for (AnsiString& item : items) item = PseudoText(item, options);
  return EncodeCommaText(items);
}

void WritePseudoLanguage(const AnsiString& basePath, const AnsiString& outPath,
                         const PseudoOptions& options) {
  // Called for its exception alone: an unreadable base stops the run before the output is touched.
  ReadableFileContents(basePath);
  const lexora::FileIdentity base = lexora::IdentityOf(basePath);
  if (lexora::IdentityOf(outPath) == base)
    throw EInOutError(outPath +
                      ": is the base file; the pseudo-translation needs a file of its own");
  const TIniFile baseFile(basePath);
  const AnsiString baseName =
      baseFile.ReadString(LanguageFile::kHeaderSection, LanguageFile::kDisplayNameKey, "");
  const AnsiString named = baseName.empty() ? "" : " (" + baseName + ")";
  LanguageHeader header =
      options.rightToLeft
          ? LanguageHeader{"Pseudo right to left" + named, "qps-plocm", true, "", ""}
          : LanguageHeader{"Pseudo" + named, "qps-ploc", false, "", ""};
  // The base's plural rule, named where the pseudo-locale's own (the default) differs from it.
  const std::string baseRule = lexora::PluralRuleOfFile(baseFile).Header();
  if (baseRule != PluralRuleOf(header).Header()) header.pluralForms = baseRule;
  const AnsiString text = NewLanguageText(
      basePath, header, [&](std::string_view, std::string_view key, std::string_view value) {
        return PseudoValue(key, value, options);
      });
  lexora::ReplaceFile(outPath, [&](lexora::FileSink& out) { out.Append(text); });
}

}  // namespace translate
