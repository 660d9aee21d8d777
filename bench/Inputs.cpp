/*
 * Makes the benchmarks' inputs: the entries of a language file, the text forms they are written
 * and read back in, and component forms to walk. Its random texts come from a generator whose seed
 * is a constant or an argument, so equal arguments give equal bytes in every process, and the
 * driver can make a file's keys again instead of storing them. EntryStream is the source of the
 * keys; MakeEntries collects them, and RenderFile and RenderTable turn them into text.
 */
#include "Inputs.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "LanguageFile.h"
#include "vcl/Forms.h"
#include "vcl/StdCtrls.h"

namespace lexbench {
namespace {

// SplitMix64: the state only moves on by a fixed step and the mixing works on a copy, so the seed
// alone settles the whole sequence.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Yields 0 to bound - 1. The bound must be positive, since zero would divide by zero.
  int Below(int bound) { return static_cast<int>(Next() % static_cast<uint64_t>(bound)); }

 private:
  uint64_t state_;
};

const char* const kWords[] = {"Open",   "Save", "file",    "Cancel", "the",   "of",
                              "Print",  "page", "Options", "all",    "Close", "window",
                              "Select", "new",  "data",    "Help",   "view",  "to"};
const char* const kKinds[] = {"Label", "Button", "Edit", "CheckBox", "ComboBox"};
const char* const kProperties[] = {"Caption", "Text", "Hint", "DisplayLabel"};

// Words joined by blanks, cut to a length of 5 to 40 bytes, never ending in a blank.
std::string Phrase(Random& random) {
  const size_t length = 5 + static_cast<size_t>(random.Below(36));
  std::string text;
  while (text.size() < length) {
    if (!text.empty()) text += ' ';
    text += kWords[random.Below(std::size(kWords))];
  }
  // The cut can fall right after a blank: at length 5, "Open file" becomes "Open ", and its last
  // blank then turns into "s", giving "Opens" at the same length.
  text.resize(length);
  while (text.back() == ' ') text.back() = 's';
  return text;
}

// A comma-text list of 5 to 40 bytes: quoted items where they hold blanks.
std::string CommaList(Random& random) {
  std::string text;
  const size_t length = 5 + static_cast<size_t>(random.Below(36));
  // Ends with the item that reaches the drawn length and leaves it uncut, so the quotes stay
  // paired.
  while (text.size() < length) {
    if (!text.empty()) text += ',';
    const bool quoted = random.Below(2) == 0;
    std::string item = kWords[random.Below(std::size(kWords))];
    text += quoted ? "\"" + item + " " + kWords[random.Below(std::size(kWords))] + "\"" : item;
  }
  return text;
}

// Four consecutive indexes share one component. In section 2, index 19 gives component 4 and
// property 3, so the key is "ComboBox205.Items". With 200 keys a section there are 50 components,
// below the step of 100, so numbers of different sections never collide.
Entry KeyOfSection(int section, int index, Random& random) {
  const int component = index / 4;
  const int property = index % 4;
  const char* kind = kKinds[component % std::size(kKinds)];
  // Relies on the order of kKinds, where index 4 is the ComboBox.
  const bool list = component % 5 == 4 && property == 3;
  Entry entry;
  entry.section = "Form" + std::to_string(section);
  entry.key = kind + std::to_string(section * 100 + component + 1) + "." +
              (list ? "Items" : kProperties[property]);
  entry.value = list ? CommaList(random) : Phrase(random);
  entry.newValue = list ? CommaList(random) : Phrase(random);
  return entry;
}

// Keeps empty fields: three tabs give four fields, and an empty line gives one.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

}  // namespace

Entry EntryStream::Next() {
  const int64_t index = index_++;
  if (index == 0)
    return {LanguageFile::kHeaderSection, LanguageFile::kDisplayNameKey, "English", "English (UK)"};
  // Each key has a generator of its own, whose first number seeds the next key. However many draws
  // a text takes, the keys after it stay the same.
  Random random(state_);
  state_ = random.Next();
  // Index 200 is the last key of section 1, as 199 / 200 + 1 is 1; index 201 starts section 2.
  return KeyOfSection(static_cast<int>((index - 1) / kKeysPerSection + 1),
                      static_cast<int>((index - 1) % kKeysPerSection), random);
}

// With the same seed, a shorter list is the beginning of a longer one. The count must not be
// negative, as reserve would take it for a huge size.
std::vector<Entry> MakeEntries(int64_t count, uint64_t seed) {
  EntryStream stream(seed);
  std::vector<Entry> entries;
  entries.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) entries.push_back(stream.Next());
  return entries;
}

std::string RenderFile(const std::vector<Entry>& entries) {
  std::string out;
  const std::string* section = nullptr;
  for (const Entry& e : entries) {
    // Compares neighbours only, so entries must be grouped by section; one that comes back later
    // gets a second heading.
    if (!section || *section != e.section) out += "[" + e.section + "]\n";
    section = &e.section;
    out += e.key + "=" + e.value + "\n";
  }
  return out;
}

// Nothing is escaped: a tab or line break inside a field would upset ParseTable, but the texts
// generated here hold neither.
std::string RenderTable(const std::vector<Entry>& entries) {
  std::string out;
  for (const Entry& e : entries)
    out += e.section + "\t" + e.key + "\t" + e.value + "\t" + e.newValue + "\n";
  return out;
}

std::vector<Entry> ParseTable(const std::string& table) {
  std::vector<Entry> entries;
  std::istringstream in(table);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f = SplitTabs(line);
    if (f.size() != 4) throw std::runtime_error("bad table line: " + line);
    entries.push_back({f[0], f[1], f[2], f[3]});
  }
  return entries;
}

// Pads to five digits: 7 gives "Msg00007", and 123456 stays whole. The size test keeps the
// unsigned subtraction from wrapping.
std::string MessageId(int number) {
  std::string digits = std::to_string(number);
  return "Msg" + std::string(digits.size() < 5 ? 5 - digits.size() : 0, '0') + digits;
}

std::vector<Entry> MakeMessages(int count) {
  Random random(3);
  std::vector<Entry> entries{
      {LanguageFile::kHeaderSection, LanguageFile::kDisplayNameKey, "English", "English"}};
  for (int i = 1; i <= count; ++i) {
    std::string text = Phrase(random);
    entries.push_back({LanguageFile::kMessagesSection, MessageId(i), text, text});
  }
  return entries;
}

// Ids may repeat. Numbers start at 1, as in MakeMessages, and `messages` must be positive for the
// draw.
std::vector<std::string> RandomMessageIds(int messages, int64_t count, uint64_t seed) {
  Random random(seed);
  std::vector<std::string> ids;
  ids.reserve(static_cast<size_t>(count));
  for (int64_t i = 0; i < count; ++i) ids.push_back(MessageId(1 + random.Below(messages)));
  return ids;
}

namespace {

TComponent* MakeControl(TComponent* owner, int number, Random& random) {
  const std::string n = std::to_string(number);
  TComponent* c = nullptr;
  TStrings* list = nullptr;
  switch (number % 7) {
    case 0:
      c = new TLabel(owner);
      break;
    case 1:
      c = new TButton(owner);
      break;
    case 2:
      c = new TEdit(owner);
      break;
    case 3:
      c = new TCheckBox(owner);
      break;
    case 4:
      // The comma expression sets c before the cast uses it.
      list = (c = new TComboBox(owner), static_cast<TComboBox*>(c)->GetItems());
      break;
    case 5:
      list = (c = new TListBox(owner), static_cast<TListBox*>(c)->GetItems());
      break;
    default:
      list = (c = new TMemo(owner), static_cast<TMemo*>(c)->GetLines());
      break;
  }
  // The class name without its first letter, then the number: 8 % 7 is 1, a TButton, so the name
  // is "Button8".
  c->SetName(std::string(c->ClassType()->ClassName()).substr(1) + n);
  if (IsPublishedProp(c, "Caption")) SetStrProp(c, "Caption", Phrase(random));
  if (IsPublishedProp(c, "Hint")) SetStrProp(c, "Hint", Phrase(random));
  if (list)
    for (int i = 0; i < 3; ++i) list->Add(Phrase(random));
  return c;
}

}  // namespace

TComponent* MakeForm(int count, const std::string& name) {
  Random random(5);
  auto* form = new TForm(nullptr);
  form->SetName(name);
  SetStrProp(form, "Caption", "Benchmark form");
  int made = 0;
  // `made` counts frames and their children too. Numbers 1 to 49 make controls and 50 a frame, so
  // a count of 70 ends with that frame's 20th child, and a count of 60 leaves it with 10.
  for (int i = 1; made < count; ++i) {
    if (i % 50 != 0) {
      MakeControl(form, i, random);
      ++made;
      continue;
    }
    auto* frame = new TFrame(form);
    frame->SetName("Frame" + std::to_string(i));
    ++made;
    // Numbers restart in each frame, so a control's name is unique only under its owner.
    for (int j = 1; j <= 20 && made < count; ++j, ++made) MakeControl(frame, j, random);
  }
  return form;
}

std::string StoredLabelForm(int count) {
  std::string text = "object LabelForm: TForm\n";
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    text += "  object Label" + n + ": TLabel\n    Caption = 'Text number " + n + "'\n  end\n";
  }
  return text + "end\n";
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Catches a failed open as well, since that leaves the stream in a failed state.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace lexbench
