// One measurement per process, as an application meets it: the process starts, loads what it
// holds anyway (its texts, the ids it asks for) untimed, then makes its first and only operation
// with C-string arguments and prints "ns <elapsed>". Nothing ran before it that could warm the
// heap, the lazy binding or the file's pages for it.
//
//   lexora_once save TSV OUT          a crash-safe save of every key into a new file
//   lexora_once update TSV SRC WORK   WORK made a copy of SRC (untimed), then every key updated
//   lexora_once read TSV FILE         every key of FILE read
//   lexora_once readstring FILE IDS   TIniFile::ReadString("Messages", id, id) for every id
//   lexora_once message DIR IDS       TQLexora::Message(id) for every id, DIR/messages.lng set
//   lexora_once scan DIR              TQLexora::SetDirectory(DIR) and GetLanguages: the header of
//   every file lexora_once list DIR              the "*.lng" of DIR listed as that scan lists them,
//   to
//                                     tell the system calls of the listing from the reading
//   lexora_once first-message DIR ID [N]  the first message of a process: SetDirectory(DIR) (the
//                                     scan of its one file), SetLanguage("messages.lng") and
//                                     TQLexora::Message(ID), or Message(ID, N) with N; prints
//                                     the minor page faults too
//   lexora_once first-readstring FILE ID  the same with FILE opened as a TIniFile and its first
//                                     ReadString("Messages", ID, ID)
//   lexora_once startup FOLDER [LANG] the Notes example's start without a window: its forms
//                                     restored from FOLDER/forms, then the language LANG chosen;
//                                     without LANG, the forms restored alone; prints the
//                                     minor page faults too
//   lexora_once rss TSV FILE          every key of FILE read; prints the growth of the resident
//                                     set over the process's baseline instead of a time
//   lexora_once restore FORM          FORM, a stored form, restored and freed; prints the time
//                                     and the peak resident set beside the process's baseline
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "LanguageFile.h"
#include "QLexora.h"
#include "vcl/IniFiles.h"
#include "vcl/StoredForms.h"
#include "vcl/SysUtils.h"

namespace {

// A text file split in place into NUL-terminated fields at every tab and line break.
class Fields {
 public:
  Fields(const char* path, size_t perLine) : perLine_(perLine) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + path);
    text_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const char* start = text_.data();
    for (char& c : text_) {
      if (c != '\t' && c != '\n') continue;
      c = '\0';
      fields_.push_back(start);
      start = &c + 1;
    }
    if (fields_.size() % perLine_ != 0) throw std::runtime_error(std::string("bad table ") + path);
  }
  size_t Lines() const { return fields_.size() / perLine_; }
  const char* At(size_t line, size_t field) const { return fields_[line * perLine_ + field]; }

 private:
  size_t perLine_;
  std::string text_;
  std::vector<const char*> fields_;
};

// The rows of a keys.tsv: section, key, value, new value.
enum Column { kSection, kKey, kValue, kNewValue, kColumns };

// Times `work` alone. What the untimed set-up freed goes back to the system first: the operation
// meets memory as the first operation of a process does, not blocks the loading of the key table
// left behind, which a read of 10,000 keys fits in and one of 100,000 does not.
long long Timed(const std::function<void()>& work) {
  malloc_trim(0);
  const auto start = std::chrono::steady_clock::now();
  work();
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(stop - start).count();
}

void Report(long long ns) {
  std::printf("ns %lld\n", ns);
}

void WriteAll(const Fields& rows, TIniFile& file, Column value) {
  for (size_t i = 0; i < rows.Lines(); ++i)
    file.WriteString(rows.At(i, kSection), rows.At(i, kKey), rows.At(i, value));
}

size_t ReadAll(const Fields& rows, const TIniFile& file) {
  size_t bytes = 0;
  for (size_t i = 0; i < rows.Lines(); ++i)
    bytes += file.ReadString(rows.At(i, kSection), rows.At(i, kKey), "").size();
  return bytes;
}

void Save(char** a) {
  const Fields rows(a[0], kColumns);
  unlink(a[1]);
  Report(Timed([&] {
    TIniFile file(a[1]);
    WriteAll(rows, file, kValue);
    file.UpdateFile();
  }));
}

void CopyFile(const char* from, const char* to) {
  std::ifstream in(from, std::ios::binary);
  std::ofstream out(to, std::ios::binary | std::ios::trunc);
  out << in.rdbuf();
  if (!in || !out) throw std::runtime_error(std::string("cannot copy ") + from);
}

void Update(char** a) {
  const Fields rows(a[0], kColumns);
  CopyFile(a[1], a[2]);
  Report(Timed([&] {
    TIniFile file(a[2]);
    WriteAll(rows, file, kNewValue);
    file.UpdateFile();
  }));
}

void Read(char** a) {
  const Fields rows(a[0], kColumns);
  size_t bytes = 0;
  Report(Timed([&] {
    TIniFile file(a[1]);
    bytes = ReadAll(rows, file);
  }));
  std::fprintf(stderr, "bytes %zu\n", bytes);
}

void ReadStringMessages(char** a) {
  const Fields ids(a[1], 1);
  const TIniFile file(a[0]);
  size_t bytes = 0;
  Report(Timed([&] {
    for (size_t i = 0; i < ids.Lines(); ++i)
      bytes += file.ReadString(LanguageFile::kMessagesSection, ids.At(i, 0), ids.At(i, 0)).size();
  }));
  std::fprintf(stderr, "bytes %zu\n", bytes);
}

void Messages(char** a) {
  const Fields ids(a[1], 1);
  TQLexora lexora(nullptr);
  lexora.SetDirectory(a[0]);
  lexora.SetLanguage("messages.lng");
  size_t bytes = 0;
  Report(Timed([&] {
    for (size_t i = 0; i < ids.Lines(); ++i) bytes += lexora.Message(ids.At(i, 0)).size();
  }));
  std::fprintf(stderr, "bytes %zu\n", bytes);
}

long MinorFaults() {
  struct rusage usage;
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

void FirstMessage(char** a, int given) {
  const long long count = given > 2 ? std::atoll(a[2]) : 0;
  AnsiString text;
  const long faults = MinorFaults();
  Report(Timed([&] {
    TQLexora lexora(nullptr);
    lexora.SetDirectory(a[0]);
    lexora.SetLanguage("messages.lng");
    text = given > 2 ? lexora.Message(a[1], count) : lexora.Message(a[1]);
  }));
  std::fprintf(stderr, "text %s\nminor faults %ld\n", text.c_str(), MinorFaults() - faults);
}

void FirstReadString(char** a) {
  AnsiString text;
  const long faults = MinorFaults();
  Report(Timed([&] {
    const TIniFile file(a[0]);
    text = file.ReadString(LanguageFile::kMessagesSection, a[1], a[1]);
  }));
  std::fprintf(stderr, "text %s\nminor faults %ld\n", text.c_str(), MinorFaults() - faults);
}

// What the example does before its window is shown: the forms restored, and the saved language
// chosen through the main form's TQLexora.
void Startup(char** a, int given) {
  SetCurrentDir(a[0]);
  const long faults = MinorFaults();
  Report(Timed([&] {
    TComponent* main = ReadComponentFromFile("forms/MainForm.form", Application);
    ReadComponentFromFile("forms/NotesData.form", Application);
    if (given < 2) return;
    auto* lexora = dynamic_cast<TQLexora*>(main->FindComponent("Lexora1"));
    if (!lexora) throw std::runtime_error("forms/MainForm.form holds no Lexora1");
    lexora->SetLanguage(a[1]);
  }));
  std::fprintf(stderr, "minor faults %ld\n", MinorFaults() - faults);
  Application->DestroyComponents();
}

void Scan(char** a) {
  TQLexora lexora(nullptr);
  int languages = 0;
  // Without a menu item the folder is scanned by what first shows the list.
  Report(Timed([&] {
    lexora.SetDirectory(a[0]);
    languages = lexora.GetLanguages()->Count();
  }));
  std::fprintf(stderr, "languages %d\n", languages);
}

void List(char** a) {
  int found = 0;
  Report(Timed([&] {
    TSearchRec rec;
    if (FindFirst(std::string(a[0]) + "*.lng", faAnyFile, rec) == 0) {
      do ++found;
      while (FindNext(rec) == 0);
    }
    FindClose(rec);
  }));
  std::fprintf(stderr, "files %d\n", found);
}

long StatusKb(const char* field) {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return -1;
  char line[256];
  long kb = -1;
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, status))
    if (std::strncmp(line, field, length) == 0 && std::sscanf(line + length, ": %ld", &kb) == 1)
      break;
  std::fclose(status);
  return kb;
}

// Forgets the peak resident set so far: the next VmHWM counts from the resident set of now.
bool ResetPeak() {
  std::FILE* refs = std::fopen("/proc/self/clear_refs", "w");
  if (!refs) return false;
  const bool done = std::fputs("5", refs) >= 0;
  return std::fclose(refs) == 0 && done;
}

// The baseline is what the process holds right before the file is opened (VmRSS), and the peak
// counts from there on, so that a passing peak of loading the key table, or memory it freed but
// kept, hides nothing.
void Rss(char** a) {
  const Fields rows(a[0], kColumns);
  malloc_trim(0);  // what loading the table freed is no longer resident, for the file to reuse
  if (!ResetPeak()) throw std::runtime_error("cannot reset the peak resident set");
  const long before = StatusKb("VmRSS");
  size_t bytes = 0;
  long peak = 0;
  {
    TIniFile file(a[1]);
    bytes = ReadAll(rows, file);
    peak = StatusKb("VmHWM");
  }
  std::printf("rss_before_kb %ld\nrss_peak_kb %ld\n", before, peak);
  std::fprintf(stderr, "bytes %zu\n", bytes);
}

// The peak counts from the resident set right before the restore, as for Rss.
void Restore(char** a) {
  malloc_trim(0);
  if (!ResetPeak()) throw std::runtime_error("cannot reset the peak resident set");
  const long before = StatusKb("VmRSS");
  long peak = 0;
  Report(Timed([&] {
    std::unique_ptr<TComponent> form(ReadComponentFromFile(a[0], nullptr));
    peak = StatusKb("VmHWM");
  }));
  std::printf("rss_before_kb %ld\nrss_peak_kb %ld\n", before, peak);
}

const std::map<std::string, std::pair<int, void (*)(char**)>> kCommands = {
    {"save", {2, Save}},
    {"update", {3, Update}},
    {"read", {2, Read}},
    {"readstring", {2, ReadStringMessages}},
    {"message", {2, Messages}},
    {"scan", {1, Scan}},
    {"list", {1, List}},
    {"rss", {2, Rss}},
    {"first-message", {2, nullptr}},
    {"startup", {1, nullptr}},
    {"first-readstring", {2, FirstReadString}},
    {"restore", {1, Restore}},
};

}  // namespace

int main(int argc, char** argv) {
  const auto found = argc < 2 ? kCommands.end() : kCommands.find(argv[1]);
  if (found == kCommands.end() || argc - 2 < found->second.first) {
    std::fprintf(stderr, "usage: lexora_once COMMAND ARGS... (see the source)\n");
    return 2;
  }
  try {
    if (found->first == "startup")
      Startup(argv + 2, argc - 2);
    else if (found->first == "first-message")
      FirstMessage(argv + 2, argc - 2);
    else
      found->second.second(argv + 2);
    std::fflush(stdout);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
