// Previews of stored forms in a language, and overflow findings for `check --forms`.
#include <algorithm>
#include <iostream>
#include <map>

#include "Commands.h"
#include "Previews.h"

#ifdef LEXORA_WITH_RENDER
#include "Overflow.h"
#include "Picture.h"
#include "RestoredForms.h"
#include "vcl/SysUtils.h"
#endif

namespace cli {

// Draws one restored form as a picture, and turns texts that do not fit their controls into
// findings. Render, OverflowFindings and ImportedOverflows restore the forms and switch their
// language through RestoredForms before they measure, since what overflows depends on the texts
// the controls hold at that moment. The two finding functions share Describe for the wording and
// differ in where a finding points: a line of a language file or a line of the catalog. Without
// LEXORA_WITH_RENDER the helpers drop out, the command and both finding functions throw
// PreviewsMissing, and ControlRooms returns an empty measure.
PreviewsMissing::PreviewsMissing()
    : std::runtime_error(
          "this lexora was built without the renderer: install libpango1.0-dev, "
          "libcairo2-dev and fonts-dejavu-core (pkg-config module pangocairo), then configure "
          "and build again") {}

namespace {

#ifdef LEXORA_WITH_RENDER

// The root's type is known only at run time, so a root that is no TWinControl ends in an error
// that names the file, the root and its class. The reference returned is to the caller's own
// component and takes no ownership.
const TWinControl& DrawableRoot(const TComponent* root, const AnsiString& file) {
  if (auto* drawable = dynamic_cast<const TWinControl*>(root)) return *drawable;
  throw std::runtime_error(file + ": " + root->GetName() + " is a " + root->ClassName() +
                           ", not a form or frame: there is nothing to draw");
}

// A file de.lng with the display name Deutsch gives "Deutsch (de.lng)"; without a display name the
// title is "de.lng" alone.
std::string TitleOf(const AnsiString& languagePath) {
  LanguageEntries entries = ReadLanguageEntries(languagePath);
  std::string file = ExtractFileName(languagePath);
  return entries.displayName.empty() ? file : entries.displayName + " (" + file + ")";
}

// The format itself is dropped, as just the exception matters here: it becomes a UsageError, so
// that a bad -o value counts as a wrong command line. Render calls this before it restores any
// form.
void CheckImagePath(const AnsiString& path) {
  try {
    render::FormatOfPath(path);
  } catch (const std::invalid_argument& e) {
    throw UsageError(e.what());
  }
}

void ReportDrawing(const render::Drawing& drawing, const std::vector<render::SheetPanel>& panels,
                   const AnsiString& out, size_t overflows) {
  std::cout << "Wrote " << out;
  // The first title follows a colon and a later one follows "and", so two panels read "Wrote
  // o.png: English (en.lng) and Deutsch (de.lng), ...".
  const char* separator = ": ";
  for (const render::SheetPanel& panel : panels) {
    std::cout << separator << panel.title;
    separator = " and ";
  }
  std::cout << ", " << drawing.size.width << " x " << drawing.size.height << " pixels\n";
  if (overflows)
    std::cout << overflows
              << (overflows == 1 ? " text does not fit its control"
                                 : " texts do not fit their controls")
              << " (lexora check --forms lists them)\n";
  if (drawing.unknownGlyphs)
    PrintError("warning: " + std::to_string(drawing.unknownGlyphs) +
               " characters have no glyph in any installed font");
}

int Render(const Args& args) {
  if (args.positional.size() != 1) throw UsageError("expects one stored form");
  if (!args.HasValue("--language")) throw UsageError("needs --language FILE.lng");
  if (!args.HasValue("-o")) throw UsageError("needs -o OUT.png or -o OUT.svg");
  const AnsiString out = args.Value("-o");
  CheckImagePath(out);
  render::TextSetter text;
  RestoredForms forms({args.positional[0]});
  const TWinControl& root = DrawableRoot(forms.Roots().front(), args.positional[0]);
  std::vector<AnsiString> languages = {args.Value("--language")};
  // The base language goes in front, which leaves the --language file as the last panel.
  if (args.HasValue("--side-by-side"))
    languages.insert(languages.begin(), args.Value("--side-by-side"));
  std::vector<render::SheetPanel> panels;
  // Each panel carries the step that puts the forms into its language. The path is captured by
  // value because the loop variable is gone when the step runs; the forms are captured by
  // reference and outlive the panels' use.
  for (const AnsiString& language : languages)
    panels.push_back({TitleOf(language), [&forms, language] { forms.SwitchTo(language); }});
  render::OverflowMarks marks =
      args.Has("--no-marks") ? render::OverflowMarks::Omitted : render::OverflowMarks::Drawn;
  ForceDirectories(ExtractFilePath(out));
  render::Drawing drawing = render::WriteImage(root, panels, text, out, marks);
  // The overflows are searched after the drawing, in the forms as WriteImage leaves them, so the
  // count belongs to the language switched to last and is not a sum over the panels.
  ReportDrawing(drawing, panels, out, render::FindOverflows(forms.Roots().front(), text).size());
  return kSuccess;
}

// A negative item stands for the whole text, otherwise it is a zero-based index into a list. The
// entry holds the value as stored, so a list is split with DecodeCommaText first. The index comes
// from the translated list, which can be longer than the base list, hence the bounds check.
std::string BaseText(const LanguageEntries& base, const render::Overflow& o) {
  const LanguageEntries::Entry* entry = base.Find(o.section, o.key);
  if (!entry) return "not in the base";
  if (o.item < 0) return "base \"" + AnsiString(entry->value) + "\"";
  std::vector<AnsiString> items = DecodeCommaText(entry->value);
  if (o.item >= static_cast<int>(items.size())) return "the base has no such item";
  return "base \"" + items[static_cast<size_t>(o.item)] + "\"";
}

// The base text of an overflow from an exchange entry's source (a list one item per line).
std::string BaseText(const exchange::CatalogEntry& e, const render::Overflow& o) {
  if (o.item < 0) return "base \"" + e.source + "\"";
  // The source has one item per line, so it is turned back into list form and then split in the
  // same way as a value from a language file.
  std::vector<AnsiString> items = DecodeCommaText(exchange::LinesAsList(e.source));
  if (o.item >= static_cast<int>(items.size())) return "the base has no such item";
  return "base \"" + items[static_cast<size_t>(o.item)] + "\"";
}

// The height case is told first because `needed` and `room` are then heights, not widths. Items
// are counted from 1 in the message: item index 2 is reported as "item 3".
std::string Describe(const render::Overflow& o, const std::string& baseText) {
  std::string room = std::to_string(o.room), excess = std::to_string(o.Excess());
  if (o.tooTall)
    return "the lines need " + std::to_string(o.needed) + " px of height, the control has " + room +
           ": " + excess + " px too tall (" + baseText + ")";
  std::string what = o.item < 0 ? "\"" + o.text + "\""
                                : "item " + std::to_string(o.item + 1) + " \"" + o.text + "\"";
  return what + " is " + std::to_string(o.needed) + " px wide, the control has room for " + room +
         ": " + excess + " px too wide (" + baseText + ")";
}

#endif

}  // namespace

// The command is listed in both builds with the same usage text; just the handler differs, so a
// build without the renderer answers with what to install.
std::vector<Command> RenderCommands() {
  return {
      {"render",
       "render FORM --language FILE.lng -o OUT.png|OUT.svg [--side-by-side BASE.lng] "
       "[--no-marks]",
       "draw a stored form in a language as a PNG or SVG picture",
       "Restores FORM at run time, switches it to FILE.lng through its TQLexora (the folder\n"
       "of FILE.lng becomes Directory) and draws the form as a desktop window: caption bar,\n"
       "menu bar and every visible control with its texts. --side-by-side draws the form\n"
       "in BASE.lng and in FILE.lng next to each other. Texts are set in DejaVu Sans 12 px;\n"
       "the count of texts that do not fit their controls is printed, and each control such a\n"
       "text overflows is outlined in red (in every panel, for its language) unless\n"
       "--no-marks is given. The folder of OUT is created when missing.",
#ifdef LEXORA_WITH_RENDER
       Render,
#else
       [](const Args&) -> int { throw PreviewsMissing(); },
#endif
       {"--language", "-o", "--side-by-side"},
       {"--no-marks"}},
  };
}

std::vector<Finding> OverflowFindings(const LanguageEntries& translation,
                                      const LanguageEntries& base,
                                      const std::vector<AnsiString>& forms,
                                      const Fallbacks& fallbacks) {
#ifdef LEXORA_WITH_RENDER
  render::TextSetter text;
  RestoredForms restored(ExpandFormArguments(forms));
  restored.SwitchTo(translation.file);
  std::vector<Finding> findings;
  for (TComponent* root : restored.Roots())
    for (const render::Overflow& o : render::FindOverflows(root, text)) {
      // Built once, as the three outcomes below use the same message and differ in its prefix and
      // in the file and line they point to.
      std::string message = Describe(o, BaseText(base, o));
      const LanguageEntries::Entry* ours = translation.Find(o.section, o.key);
      // An entry with an empty value counts as not given, so the search goes on to the fallbacks.
      if (ours && !ours->value.empty()) {
        findings.push_back({translation.file, ours->line, o.section, o.key, "overflow", message});
        continue;
      }
      if (const LanguageEntries* file = fallbacks.Giving(o.section, o.key)) {
        // The entry found is used without a null check, which relies on Giving returning a file
        // that holds this section and key.
        findings.push_back({file->file, file->Find(o.section, o.key)->line, o.section, o.key,
                            "overflow", "inherited: " + message});
        continue;
      }
      // The form shows its own text: the translation has none to give.
      const LanguageEntries::Entry* inBase = base.Find(o.section, o.key);
      Finding f{translation.file, 0, o.section, o.key, "overflow", "untranslated: " + message};
      if (inBase) f.file = base.file, f.line = inBase->line;
      findings.push_back(std::move(f));
    }
  return findings;
#else
  (void)translation, (void)base, (void)forms, (void)fallbacks;
  throw PreviewsMissing();
#endif
}

exchange::RoomMeasure ControlRooms() {
#ifdef LEXORA_WITH_RENDER
  return [](const TTextSlot& slot) -> std::optional<exchange::ControlRoom> {
    // A slot without known room gives no value. Otherwise the renderer's type is copied field by
    // field into the exchange type, which exists in builds without the renderer as well.
    std::optional<render::TextRoomOf> room = render::RoomOf(slot);
    if (!room) return std::nullopt;
    return exchange::ControlRoom{room->width, room->height, room->font};
  };
#else
  return {};
#endif
}

std::vector<Finding> ImportedOverflows(const exchange::Catalog& catalog,
                                       const std::string& catalogName,
                                       const AnsiString& translation,
                                       const std::vector<AnsiString>& forms) {
#ifdef LEXORA_WITH_RENDER
  // The pointers lead into catalog.entries, so the catalog must not change while this map is in
  // use.
  std::map<std::string, const exchange::CatalogEntry*> taken;
  for (const exchange::CatalogEntry& e : catalog.entries) {
    // The context is split at its first slash: "MainForm/TitleLabel.Caption" gives the section
    // MainForm and the key TitleLabel.Caption. A context without a slash names no key and is
    // skipped.
    const size_t slash = e.context.find('/');
    if (e.obsolete || e.fuzzy || e.target.empty() || slash == std::string::npos) continue;
    // emplace keeps the entry already there, so the first of two entries for the same section and
    // key is the one reported.
    taken.emplace(exchange::KeyId(e.context.substr(0, slash), e.context.substr(slash + 1)), &e);
  }
  render::TextSetter text;
  RestoredForms restored(ExpandFormArguments(forms));
  restored.SwitchTo(translation);
  std::vector<Finding> findings;
  for (TComponent* root : restored.Roots())
    for (const render::Overflow& o : render::FindOverflows(root, text)) {
      auto found = taken.find(exchange::KeyId(o.section, o.key));
      // The form also shows texts that did not come from the catalog; their overflows are left
      // out.
      if (found == taken.end()) continue;
      const exchange::CatalogEntry& e = *found->second;
      findings.push_back(
          {catalogName, e.line, o.section, o.key, "overflow", Describe(o, BaseText(e, o))});
    }
  return findings;
#else
  (void)catalog, (void)catalogName, (void)translation, (void)forms;
  throw PreviewsMissing();
#endif
}

}  // namespace cli
