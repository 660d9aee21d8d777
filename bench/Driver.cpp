// Command-line driver of the comparison script: makes the inputs and times one workload of
// Lexora per call, printing "ns <elapsed>" once per repetition.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Inputs.h"
#include "QLexora.h"
#include "SyncFreeFileOps.h"
#include "vcl/IniFiles.h"
#include "vcl/StoredForms.h"
#include "vcl/SysUtils.h"

namespace {

using Args = std::vector<std::string>;
using lexbench::Entry;

int64_t Number(const std::string& text) {
  return std::strtoll(text.c_str(), nullptr, 10);
}

// Runs `setup` untimed and `work` timed, `reps` times, printing each time.
void Repeat(int64_t reps, const std::function<void()>& setup, const std::function<void()>& work) {
  for (int64_t i = 0; i < reps; ++i) {
    setup();
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto stop = std::chrono::steady_clock::now();
    std::printf("ns %lld\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count()));
    std::fflush(stdout);
  }
}

std::vector<Entry> LoadTable(const std::string& path) {
  return lexbench::ParseTable(lexbench::ReadFile(path));
}

// generate N DIR: DIR/keys.lng and DIR/keys.tsv.
void Generate(const Args& a) {
  const auto entries = lexbench::MakeEntries(Number(a[0]));
  lexbench::WriteFile(a[1] + "/keys.lng", lexbench::RenderFile(entries));
  lexbench::WriteFile(a[1] + "/keys.tsv", lexbench::RenderTable(entries));
}

// messages COUNT LOOKUPS DIR [FORMKEYS [first]]: DIR/messages.lng, DIR/messages.po, DIR/ids.txt.
// With FORMKEYS, the messages come last in a language file that holds that many keys of forms
// first, as an application's file does; with "first" as well, the messages come first and the
// forms after them.
void GenerateMessages(const Args& a) {
  const int count = static_cast<int>(Number(a[0]));
  const auto entries = lexbench::MakeMessages(count);
  std::string file = lexbench::RenderFile(entries);
  if (a.size() > 3) {
    auto forms = lexbench::MakeEntries(Number(a[3]) + 1);
    forms.erase(forms.begin());  // the header, which the messages' rendering has
    const std::string formLines = lexbench::RenderFile(forms);
    file.insert(a.size() > 4 && a[4] == "first" ? file.size() : file.find("[Messages]"), formLines);
  }
  lexbench::WriteFile(a[2] + "/messages.lng", file);
  std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
  for (size_t i = 1; i < entries.size(); ++i)
    po += "msgid \"" + entries[i].key + "\"\nmsgstr \"" + entries[i].value + "\"\n\n";
  lexbench::WriteFile(a[2] + "/messages.po", po);
  std::string ids;
  for (const std::string& id : lexbench::RandomMessageIds(count, Number(a[1]))) ids += id + "\n";
  lexbench::WriteFile(a[2] + "/ids.txt", ids);
}

// shape KIND N DIR: DIR/shape.lng and DIR/shape.tsv of N keys, each in a section of its own
// (KIND "sections") or spread over ten sections (KIND "few").
void GenerateShape(const Args& a) {
  const int64_t count = Number(a[1]);
  const bool ownSections = a[0] == "sections";
  lexbench::EntryStream stream;
  std::vector<Entry> entries{stream.Next()};
  for (int64_t i = 0; i < count; ++i) {
    Entry e = stream.Next();
    e.section = "Form" + std::to_string(ownSections ? i + 1 : i % 10 + 1);
    e.key = "Label" + std::to_string(i + 1) + ".Caption";
    entries.push_back(std::move(e));
  }
  if (!ownSections)
    std::stable_sort(entries.begin() + 1, entries.end(),
                     [](const Entry& x, const Entry& y) { return x.section < y.section; });
  lexbench::WriteFile(a[2] + "/shape.lng", lexbench::RenderFile(entries));
  lexbench::WriteFile(a[2] + "/shape.tsv", lexbench::RenderTable(entries));
}

// translation N OUT: the file of "generate N" translated: every text changed, its placeholders,
// accelerators and list items kept, so that a check finds nothing.
void GenerateTranslation(const Args& a) {
  auto entries = lexbench::MakeEntries(Number(a[0]));
  for (Entry& e : entries) e.value = UpperCase(e.value);
  lexbench::WriteFile(a[1], lexbench::RenderFile(entries));
}

// The body of a language file of about `bytes` bytes, without the header section.
std::string Body(int64_t bytes) {
  lexbench::EntryStream stream;
  stream.Next();
  std::vector<Entry> entries;
  std::string body;
  while (static_cast<int64_t>(body.size()) < bytes) {
    entries.clear();
    for (int i = 0; i < lexbench::kKeysPerSection; ++i) entries.push_back(stream.Next());
    body += lexbench::RenderFile(entries);
  }
  return body;
}

// folder DIR FILES BYTES: DIR/lang001.lng... of BYTES bytes each, the header first. Only the
// first 256 KB hold lines; the rest is a hole, which a reader that stops after the header never
// reaches, so that a folder of large files costs no disk.
void GenerateFolder(const Args& a) {
  const int64_t bytes = Number(a[2]);
  const std::string body = Body(std::min<int64_t>(bytes, 256 << 10) - 64);
  for (int64_t i = 1; i <= Number(a[1]); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "lang%04lld", static_cast<long long>(i));
    std::string file = "[Language]\nLanguage=Bench ";
    file.append(name).append("\n").append(body);
    const std::string path = a[0] + "/" + name + ".lng";
    lexbench::WriteFile(path, file);
    if (truncate(path.c_str(), bytes) != 0) throw std::runtime_error("cannot size " + path);
  }
}

// big BYTES FILE: a language file of at least BYTES bytes; prints its key count.
void GenerateBig(const Args& a) {
  const int64_t bytes = Number(a[0]);
  lexbench::EntryStream stream;
  std::string out;
  const std::string* section = nullptr;
  std::string last;
  int64_t keys = 0;
  while (static_cast<int64_t>(out.size()) < bytes) {
    const Entry e = stream.Next();
    if (!section || last != e.section) out += "[" + e.section + "]\n";
    last = e.section;
    section = &last;
    out += e.key + "=" + e.value + "\n";
    ++keys;
  }
  lexbench::WriteFile(a[1], out);
  std::printf("keys %lld\n", static_cast<long long>(keys));
}

// labels-form N FILE: a stored form of N labels.
void GenerateLabelForm(const Args& a) {
  lexbench::WriteFile(a[1], lexbench::StoredLabelForm(static_cast<int>(Number(a[0]))));
}

// The file operations, without fsync when `noSync` is set.
std::unique_ptr<lexora::ScopedFileOps> MaybeWithoutSync(bool noSync) {
  static lexbench::SyncFreeFileOps ops;
  return noSync ? std::make_unique<lexora::ScopedFileOps>(ops) : nullptr;
}

bool HasFlag(const Args& a, size_t index, const char* flag) {
  return a.size() > index && a[index] == flag;
}

// save TSV OUT REPS [nosync]
void Save(const Args& a) {
  const auto entries = LoadTable(a[0]);
  const auto scope = MaybeWithoutSync(HasFlag(a, 3, "nosync"));
  Repeat(
      Number(a[2]), [&] { unlink(a[1].c_str()); },
      [&] {
        TIniFile file(a[1]);
        for (const Entry& e : entries) file.WriteString(e.section, e.key, e.value);
      });
}

// update TSV SRC WORK REPS [nosync]
void Update(const Args& a) {
  const auto entries = LoadTable(a[0]);
  const std::string original = lexbench::ReadFile(a[1]);
  const auto scope = MaybeWithoutSync(HasFlag(a, 4, "nosync"));
  Repeat(
      Number(a[3]), [&] { lexbench::WriteFile(a[2], original); },
      [&] {
        TIniFile file(a[2]);
        for (const Entry& e : entries) file.WriteString(e.section, e.key, e.newValue);
      });
}

// read TSV FILE REPS
void Read(const Args& a) {
  const auto entries = LoadTable(a[0]);
  size_t bytes = 0;
  Repeat(
      Number(a[2]), [] {},
      [&] {
        TIniFile file(a[1]);
        for (const Entry& e : entries) bytes += file.ReadString(e.section, e.key, "").size();
      });
  std::printf("bytes %zu\n", bytes);
}

// scan DIR REPS: DIR ends in "/".
void Scan(const Args& a) {
  TQLexora lexora(nullptr);
  int languages = 0;
  // Without a menu item the folder is scanned by what first shows the list.
  Repeat(
      Number(a[1]), [] {},
      [&] {
        lexora.SetDirectory(a[0]);
        languages = lexora.GetLanguages()->Count();
      });
  std::printf("languages %d\n", languages);
}

// message DIR IDS REPS: DIR (ending in "/") holds messages.lng.
void Message(const Args& a) {
  std::vector<std::string> ids;
  std::istringstream lines(lexbench::ReadFile(a[1]));
  for (std::string id; std::getline(lines, id);) ids.push_back(id);
  TQLexora lexora(nullptr);
  lexora.SetDirectory(a[0]);
  lexora.SetLanguage("messages.lng");
  size_t bytes = 0;
  for (const std::string& id : ids) bytes += lexora.Message(id).size();
  Repeat(
      Number(a[2]), [] {},
      [&] {
        for (const std::string& id : ids) bytes += lexora.Message(id).size();
      });
  std::printf("bytes %zu\n", bytes);
}

// Replaces `file` with a new object bound to `path`, where no file is left.
void Renew(std::unique_ptr<TIniFile>& file, const std::string& path) {
  file.reset();
  unlink(path.c_str());
  file = std::make_unique<TIniFile>(path);
}

// walk-write COMPONENTS OUT REPS
void WalkWrite(const Args& a) {
  std::unique_ptr<TComponent> form(lexbench::MakeForm(static_cast<int>(Number(a[0]))));
  std::unique_ptr<TIniFile> file;
  Repeat(
      Number(a[2]), [&] { Renew(file, a[1]); }, [&] { WriteToIniComp(form.get(), file.get()); });
}

// walk-read COMPONENTS FILE REPS: writes FILE from the form first.
void WalkRead(const Args& a) {
  std::unique_ptr<TComponent> form(lexbench::MakeForm(static_cast<int>(Number(a[0]))));
  unlink(a[1].c_str());
  {
    TIniFile file(a[1]);
    WriteToIniComp(form.get(), &file);
  }
  Repeat(
      Number(a[2]), [] {},
      [&] {
        TIniFile file(a[1]);
        ReadFromIniComp(form.get(), &file);
      });
}

// restore COMPONENTS FORM OUT REPS: writes FORM, a stored form of that many labels, first;
// each repetition restores it, runs the write walk into a new OUT and destroys the form.
void Restore(const Args& a) {
  lexbench::WriteFile(a[1], lexbench::StoredLabelForm(static_cast<int>(Number(a[0]))));
  std::unique_ptr<TIniFile> file;
  Repeat(
      Number(a[3]), [&] { Renew(file, a[2]); },
      [&] {
        std::unique_ptr<TComponent> form(ReadComponentFromFile(a[1], nullptr));
        WriteToIniComp(form.get(), file.get());
      });
}

// The peak resident set of this process image. Not getrusage's ru_maxrss: that carries over
// the peak of the process that forked and executed the driver.
long MaxRssKb() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kb = -1;
  while (std::fgets(line, sizeof line, status))
    if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) break;
  std::fclose(status);
  return kb;
}

// rss FILE KEYS: reads every key of a file made by "big"; prints the peak resident set.
void Rss(const Args& a) {
  const long before = MaxRssKb();
  lexbench::EntryStream stream;
  size_t bytes = 0;
  {
    TIniFile file(a[0]);
    for (int64_t i = 0; i < Number(a[1]); ++i) {
      const Entry e = stream.Next();
      bytes += file.ReadString(e.section, e.key, "").size();
    }
    std::printf("rss_kb %ld\n", MaxRssKb());
  }
  std::printf("rss_before_kb %ld\nbytes %zu\n", before, bytes);
}

const std::map<std::string, std::pair<size_t, void (*)(const Args&)>> kCommands = {
    {"generate", {2, Generate}},
    {"messages", {3, GenerateMessages}},
    {"shape", {3, GenerateShape}},
    {"translation", {2, GenerateTranslation}},
    {"folder", {3, GenerateFolder}},
    {"big", {2, GenerateBig}},
    {"labels-form", {2, GenerateLabelForm}},
    {"save", {3, Save}},
    {"update", {4, Update}},
    {"read", {3, Read}},
    {"scan", {2, Scan}},
    {"message", {3, Message}},
    {"walk-write", {3, WalkWrite}},
    {"walk-read", {3, WalkRead}},
    {"restore", {4, Restore}},
    {"rss", {2, Rss}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || !kCommands.count(argv[1])) {
    std::fprintf(stderr, "usage: lexora_driver COMMAND ARGS...\n");
    return 2;
  }
  const auto& [arity, run] = kCommands.at(argv[1]);
  const Args args(argv + 2, argv + argc);
  if (args.size() < arity) {
    std::fprintf(stderr, "%s needs %zu arguments\n", argv[1], arity);
    return 2;
  }
  try {
    run(args);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
