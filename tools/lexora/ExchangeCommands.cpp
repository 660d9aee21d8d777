// Commands that exchange translations with translation tools: export and import.
#include <iostream>

#include "Commands.h"
#include "Exchange.h"
#include "PoFormat.h"
#include "Previews.h"
#include "XliffFormat.h"
#include "vcl/FileSystem.h"
#include "vcl/JsonWriter.h"
#include "vcl/SysUtils.h"

namespace cli {

namespace {

enum class Format { Po, Xliff };

// An explicit --format wins over the extension, and a wrong one is refused even when the extension
// is clear. For Export `path` is the output, for Import the input.
Format FormatOf(const AnsiString& path, const AnsiString& given) {
  if (given == "po") return Format::Po;
  if (given == "xliff" || given == "xlf") return Format::Xliff;
  if (!given.empty()) throw UsageError("--format must be po or xliff, not '" + given + "'");
  std::string name = ExtractFileName(path);
  size_t dot = name.rfind('.');
  // Taken from the last dot and compared without regard to case: "app.de.PO" gives ".PO", which is
  // PO. A name without a dot gives an empty extension and ends in the UsageError.
  std::string extension = dot == std::string::npos ? "" : name.substr(dot);
  if (SameText(extension, ".po") || SameText(extension, ".pot")) return Format::Po;
  if (SameText(extension, ".xlf") || SameText(extension, ".xliff")) return Format::Xliff;
  throw UsageError("cannot tell the format of '" + path +
                   "' from its extension (.po, .xlf, .xliff): give --format po|xliff");
}

// An entry that is not obsolete adds one to exactly one of the other four counts, so those four
// add up to the entries that are not obsolete.
struct Counts {
  size_t translated = 0, fuzzy = 0, untranslated = 0, obsolete = 0, inherited = 0;
};

// Counts the entries on their way to the file's writer.
class Counting final : public exchange::CatalogSink {
 public:
  // Keeps only a reference to the writer, so the writer must outlive this object; Export declares
  // it first.
  Counting(exchange::CatalogSink& writer, Format format) : writer_(writer), format_(format) {}
  void Begin(const exchange::Catalog& header) override { writer_.Begin(header); }
  void Add(const exchange::CatalogEntry& e) override {
    Count(e);
    writer_.Add(e);
  }
  void End() override { writer_.End(); }
  const Counts& Total() const { return counts_; }

 private:
  void Count(const exchange::CatalogEntry& e) {
    if (e.obsolete) {
      counts_.obsolete += format_ == Format::Po;  // XLIFF has no obsolete units
      return;
    }
    // Untranslated() is tested before the fuzzy mark, so a fuzzy entry without a translation
    // counts as untranslated, or as inherited when inheritedFrom is not empty.
    ++(e.Untranslated() ? (e.inheritedFrom.empty() ? counts_.untranslated : counts_.inherited)
       : e.fuzzy        ? counts_.fuzzy
                        : counts_.translated);
  }

  exchange::CatalogSink& writer_;
  Format format_;
  Counts counts_;
};

// Streams the catalog from ExportCatalog through Counting into the PO or XLIFF writer, and from
// there into the new file. The option checks, the choice of format and the expansion of form
// arguments come before ReplaceFile, so their errors leave OUT alone.
int Export(const Args& args) {
  if (args.positional.empty()) throw UsageError("expects one translation file");
  // Further positional words are stored forms, which make sense only after --forms; FormsOption
  // collects them.
  if (args.positional.size() > 1 && !args.HasValue("--forms"))
    throw UsageError("expects one translation file");
  if (!args.HasValue("--base")) throw UsageError("needs --base BASE.lng");
  if (!args.HasValue("-o")) throw UsageError("needs -o OUT.po or -o OUT.xlf");
  const AnsiString out = args.Value("-o");
  const Format format = FormatOf(out, args.Value("--format"));
  const AnsiString& translation = args.positional[0];
  exchange::FormOrigins origins =
      exchange::FormOrigins::Of(ExpandFormArguments(FormsOption(args)), ControlRooms());
  Counts c;
  size_t missingKeys = 0;
  // The entries go to the file as they are made; a failure leaves the old file as it was.
  lexora::ReplaceFile(out, [&](lexora::FileSink& sink) {
    // Captures the callback's sink by reference, so the writer built on it must not leave this
    // callback.
    auto bytes = [&sink](std::string_view piece) { sink.Append(piece); };
    std::unique_ptr<exchange::CatalogSink> writer =
        format == Format::Po
            ? exchange::WritePo(bytes)
            : exchange::WriteXliff(exchange::HeaderText(ExtractFileName(translation)), bytes);
    Counting counting(*writer, format);
    missingKeys = exchange::ExportCatalog(translation, args.Value("--base"), origins, counting);
    // `counting` ends with the callback, so its totals are copied out for the report.
    c = counting.Total();
  });
  // The JSON branch returns before any plain text is printed, which keeps standard output a single
  // JSON document.
  if (args.Has("--json")) {
    lexora::JsonWriter json(std::cout);
    auto top = json.Object();
    json.String("file", out);
    json.String("format", format == Format::Po ? "po" : "xliff");
    {
      // The inner braces end `row` before "missing_keys" is written, so that number comes after
      // the row and not inside it.
      auto row = json.Row();
      json.Number("translated", c.translated);
      json.Number("fuzzy", c.fuzzy);
      json.Number("untranslated", c.untranslated);
      json.Number("obsolete", c.obsolete);
    }
    json.Number("missing_keys", missingKeys);
    return kSuccess;
  }
  std::cout << "Wrote " << out << ": " << c.translated << " translated, " << c.fuzzy << " fuzzy, "
            << c.untranslated << " untranslated";
  if (c.inherited) std::cout << ", " << c.inherited << " inherited";
  if (c.obsolete) std::cout << ", " << c.obsolete << " obsolete";
  std::cout << "\n";
  if (missingKeys)
    std::cout << "Note: " << translation << " lacks the keys of " << missingKeys
              << (missingKeys == 1 ? " text" : " texts")
              << " of the base; run 'lexora update' on it before importing their translations\n";
  return kSuccess;
}

void WriteContexts(lexora::JsonWriter& json, const char* name,
                   const std::vector<std::string>& contexts) {
  // The name and its array are written even for an empty list, so a reader finds each of the four
  // keys in every import result.
  json.Key(name);
  auto list = json.Array();
  for (const std::string& context : contexts) json.String(context);
}

void WriteImportJson(const AnsiString& translation, const AnsiString& in,
                     const exchange::ImportSummary& summary) {
  // Declared before `top` and `row`, so the writer outlives them; `row` ends first, then `top`,
  // which is the order the nesting needs.
  lexora::JsonWriter json(std::cout);
  auto top = json.Object();
  json.String("file", translation);
  json.String("from", in);
  WriteContexts(json, "changed", summary.changed);
  WriteContexts(json, "reviewed", summary.reviewed);
  WriteContexts(json, "confirmed", summary.confirmed);
  WriteContexts(json, "commented", summary.commented);
  auto row = json.Row();
  json.Number("fuzzy_left_out", summary.fuzzySkipped);
  json.Number("unchanged", summary.unchanged);
}

// Lets ImportFile do the whole import and then reports from its summary. By the time anything is
// printed the import is done, so the previews of --forms can only tell what does not fit; they do
// not undo it or change the exit status.
int Import(const Args& args) {
  // Exactly two words without --forms, two or more with it; those past the second are further
  // stored forms.
  if (args.positional.size() != 2 && !(args.HasValue("--forms") && args.positional.size() > 2))
    throw UsageError("expects an exchange file and a translation file");
  const AnsiString& in = args.positional[0];
  const AnsiString& translation = args.positional[1];
  const Format format = FormatOf(in, args.Value("--format"));
  // The previews of --forms look at the catalog again; a plain import holds none of it.
  exchange::Catalog catalog;
  // The format picks the reader function handed to ImportFile; the rest of this function does not
  // depend on it.
  exchange::ImportSummary summary = exchange::ImportFile(
      format == Format::Po ? exchange::ReadPoEntries : exchange::ReadXliffEntries, in, translation,
      args.HasValue("--forms") ? &catalog : nullptr);
  if (args.Has("--json")) {
    WriteImportJson(translation, in, summary);
    return kSuccess;
  }
  // One line per affected context, then a summary line; a changed text is the bare context, the
  // other kinds say what happened.
  for (const std::string& context : summary.changed) std::cout << context << "\n";
  for (const std::string& context : summary.reviewed)
    std::cout << context << ": reviewed, no longer outdated\n";
  for (const std::string& context : summary.confirmed)
    std::cout << context << ": confirmed the same as the base, no longer identical\n";
  for (const std::string& context : summary.commented)
    std::cout << context << ": translator's comment changed\n";
  // The changed count is printed even as 0, the later parts only when there is something to tell:
  // "de.lng: 1 text changed, 2 comments changed".
  std::cout << translation << ": " << summary.changed.size()
            << (summary.changed.size() == 1 ? " text" : " texts") << " changed";
  if (!summary.reviewed.empty())
    std::cout << ", " << summary.reviewed.size() << " outdated "
              << (summary.reviewed.size() == 1 ? "text" : "texts") << " reviewed";
  if (!summary.confirmed.empty())
    std::cout << ", " << summary.confirmed.size() << " identical "
              << (summary.confirmed.size() == 1 ? "text" : "texts") << " confirmed";
  if (!summary.commented.empty())
    std::cout << ", " << summary.commented.size()
              << (summary.commented.size() == 1 ? " comment" : " comments") << " changed";
  if (summary.inherited)
    std::cout << ", " << summary.inherited << (summary.inherited == 1 ? " text" : " texts")
              << " left to the fallback";
  if (summary.fuzzySkipped)
    std::cout << ", " << summary.fuzzySkipped << " fuzzy "
              << (summary.fuzzySkipped == 1 ? "entry" : "entries") << " left out";
  std::cout << "\n";
  // The texts taken are in; what does not fit is told, not refused.
  if (args.HasValue("--forms")) {
    // The first form is the value of --forms and the rest follow the two file arguments, hence
    // begin() + 2. FormsOption skips one word, not two, and would take the translation for a form.
    std::vector<AnsiString> forms = {args.Value("--forms")};
    forms.insert(forms.end(), args.positional.begin() + 2, args.positional.end());
    for (const Finding& f : ImportedOverflows(catalog, in, translation, forms))
      std::cout << FormatFinding(f) << "\n";
  }
  return kSuccess;
}

}  // namespace

// An option takes one word, so with "--forms a.form b.form" the value is a.form and b.form lands
// among the positional words after the translation; both are joined again here as {a.form,
// b.form}. With --forms there must be at least one positional word, or begin() + 1 would be out of
// range; Export checks that first.
std::vector<AnsiString> FormsOption(const Args& args) {
  if (!args.HasValue("--forms")) return {};
  std::vector<AnsiString> forms = {args.Value("--forms")};
  forms.insert(forms.end(), args.positional.begin() + 1, args.positional.end());
  return forms;
}

// Each entry's option lists must name what its function reads: "-o" and "--base" stand among
// export's valued options, "--json" among the flags. --forms is listed as valued although it may
// be followed by several words, since the later ones arrive as positional words.
std::vector<Command> ExchangeCommands() {
  return {
      {"export",
       "export TRANSLATION.lng --base BASE.lng -o OUT.po|OUT.xlf [--format po|xliff] "
       "[--forms FORM...] [--json]",
       "write a translation as a PO or XLIFF 1.2 file for translation tools",
       "One entry per text of the base: context Section/Key, source the base text, target\n"
       "the translation (empty when untranslated); lists one item per line; outdated texts\n"
       "fuzzy with their previous base text; keys the base no longer has as obsolete PO\n"
       "entries (XLIFF leaves them out). A comment right above a key is a note for\n"
       "translators in the base (#. / <note from=\"developer\">) and the translator's own\n"
       "comment in the translation (# / <note from=\"translator\">). A translation that\n"
       "builds on other files ([Language] Fallback=, a regional variant) lists every text\n"
       "too: those it inherits with an empty target and the inherited text in an extracted\n"
       "comment (PO) or a note from lexora (XLIFF).\n"
       "--forms adds each text's component class and the\n"
       "stored form and line defining it, and the room its control gives it: the pixels\n"
       "and the font it is measured in (#. room: ..., XLIFF maxwidth with size-unit\n"
       "pixel). The format comes from the extension of OUT.\n"
       "Values must be UTF-8. --json writes what it wrote as {file, format, translated,\n"
       "fuzzy, untranslated, obsolete, missing_keys}.",
       Export,
       {"--base", "-o", "--format", "--forms"},
       {"--json"}},
      {"import",
       "import IN.po|IN.xlf TRANSLATION.lng [--format po|xliff] [--json] [--forms FORM...]",
       "write the translations of a PO or XLIFF file back into a translation",
       "Changes only the values that differ and keeps every other byte of the file.\n"
       "Records what each text taken was made from: an outdated text taken unchanged is\n"
       "reviewed, and a text the same as its base (\"OK\") is confirmed as meant, so check\n"
       "no longer reports it as identical.\n"
       "Into a translation that builds on other files ([Language] Fallback=) only what\n"
       "differs from them goes: a text the file does not give and its fallback gives as\n"
       "imported stays inherited; another one is written, its key added if need be.\n"
       "Translator comments (PO #, XLIFF <note> from neither the developer nor lexora) are\n"
       "kept above their keys as ; lines. Fuzzy entries are not taken (clear the fuzzy mark,\n"
       "e.g. with msgattrib\n"
       "--clear-fuzzy, to take them), nor are empty or obsolete ones. Unknown contexts,\n"
       "duplicate entries, lists whose item count differs and malformed files are reported\n"
       "with the line, and so are texts the file would not give exactly or export could\n"
       "not write back: a NUL in a PO string, control bytes, XLIFF inline elements, XLIFF\n"
       "entities whose text the file does not hold, entries without context; then nothing\n"
       "is written and the exit status is 2. With --forms, each text taken that does not\n"
       "fit its control is reported as check --forms does, at its line in IN, and kept.\n"
       "--json writes {file, from, changed, reviewed, confirmed, commented (the contexts of\n"
       "each), fuzzy_left_out, unchanged}.",
       Import,
       {"--format", "--forms"},
       {"--json"}},
  };
}

}  // namespace cli
