// Google Benchmark figures of Lexora alone; bench/compare.py sets them beside the peers.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Inputs.h"
#include "QLexora.h"
#include "SyncFreeFileOps.h"
#include "vcl/IniFiles.h"
#include "vcl/StoredForms.h"

namespace {

using lexbench::Entry;

// A scratch folder for the whole run, removed at exit.
const std::string& Scratch() {
  static const std::string folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "lexora-bench-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer itself, so from here on pattern holds the name of the
    // folder it created.
    if (!mkdtemp(pattern.data())) std::abort();
    std::atexit([] { std::filesystem::remove_all(Scratch()); });
    return pattern + "/";
  }();
  return folder;
}

// Google Benchmark may call a benchmark function several times while it looks for an iteration
// count, so the entries of each count are kept between calls. Adding another count to the map
// leaves references handed out earlier valid.
const std::vector<Entry>& Entries(int64_t count) {
  static std::map<int64_t, std::vector<Entry>> made;
  auto& entries = made[count];
  if (entries.empty()) entries = lexbench::MakeEntries(count);
  return entries;
}

// The file a save of `count` keys makes, written once.
const std::string& SavedFile(int64_t count) {
  static std::map<int64_t, std::string> made;
  auto& path = made[count];
  // An empty path marks a count whose file has not been written yet. The file comes from the same
  // Entries(count) that the benchmarks loop over, so its keys match theirs.
  if (path.empty()) {
    path = Scratch() + "keys" + std::to_string(count) + ".lng";
    lexbench::WriteFile(path, lexbench::RenderFile(Entries(count)));
  }
  return path;
}

void SetKeyCounters(benchmark::State& state, int64_t keys) {
  state.SetItemsProcessed(state.iterations() * keys);
  // The rate flag divides the keys by the measured time and the invert flag turns that into time
  // per key, in seconds: 1,000 keys in 1 ms give 0.000001.
  state.counters["ns_per_key"] =
      benchmark::Counter(static_cast<double>(state.iterations() * keys),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Save(benchmark::State& state, bool sync) {
  const auto& entries = Entries(state.range(0));
  const std::string path = Scratch() + "save.lng";
  // Declared before scope, so it is destroyed after it and outlives the override of the file
  // operations.
  lexbench::SyncFreeFileOps noSync;
  std::unique_ptr<lexora::ScopedFileOps> scope;
  if (!sync) scope = std::make_unique<lexora::ScopedFileOps>(noSync);
  for (auto _ : state) {
    state.PauseTiming();
    unlink(path.c_str());
    state.ResumeTiming();
    // The file object dies at the end of the loop body, before the next PauseTiming, so the work
    // of its destructor is part of the measured save.
    TIniFile file(path);
    for (const Entry& e : entries) file.WriteString(e.section, e.key, e.value);
  }
  SetKeyCounters(state, state.range(0));
}

void BM_Save(benchmark::State& state) {
  Save(state, true);
}
void BM_SaveWithoutFsync(benchmark::State& state) {
  Save(state, false);
}

void BM_Update(benchmark::State& state) {
  const auto& entries = Entries(state.range(0));
  // Read once, outside the loop. Each iteration puts these bytes back untimed, so every
  // WriteString meets the old value and not the newValue left by the previous iteration.
  const std::string original = lexbench::ReadFile(SavedFile(state.range(0)));
  const std::string path = Scratch() + "update.lng";
  for (auto _ : state) {
    state.PauseTiming();
    lexbench::WriteFile(path, original);
    state.ResumeTiming();
    TIniFile file(path);
    for (const Entry& e : entries) file.WriteString(e.section, e.key, e.newValue);
  }
  SetKeyCounters(state, state.range(0));
}

void BM_Read(benchmark::State& state) {
  const auto& entries = Entries(state.range(0));
  const std::string& path = SavedFile(state.range(0));
  for (auto _ : state) {
    // Opened anew in each iteration, so the figure covers opening and loading as well as the
    // lookups.
    TIniFile file(path);
    for (const Entry& e : entries) benchmark::DoNotOptimize(file.ReadString(e.section, e.key, ""));
  }
  SetKeyCounters(state, state.range(0));
}

void BM_Message(benchmark::State& state) {
  const std::string folder = Scratch() + "messages/";
  std::filesystem::create_directories(folder);
  lexbench::WriteFile(folder + "messages.lng", lexbench::RenderFile(lexbench::MakeMessages(10000)));
  const auto ids = lexbench::RandomMessageIds(10000, 100000);
  TQLexora lexora(nullptr);
  lexora.SetDirectory(folder);
  lexora.SetLanguage("messages.lng");
  size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(lexora.Message(ids[next]));
    // Wraps to the first id after the last of the 100,000, since the library picks the number of
    // iterations and may exceed that.
    next = next + 1 == ids.size() ? 0 : next + 1;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_HeaderScan(benchmark::State& state) {
  const std::string folder = Scratch() + "scan" + std::to_string(state.range(0)) + "/";
  std::filesystem::create_directories(folder);
  std::string body;
  // The argument sets the number of lines: 1 << 20 divided by 40 gives 26,214. The entries' own
  // sections are dropped, and all lines go under the single [Form1] added below.
  for (const Entry& e : Entries(state.range(0) / 40)) body += e.key + "=" + e.value + "\n";
  body = "[Form1]\n" + body;
  for (int i = 0; i < 20; ++i)
    lexbench::WriteFile(folder + "lang" + std::to_string(i) + ".lng",
                        "[Language]\nLanguage=L" + std::to_string(i) + "\n" + body);
  TQLexora lexora(nullptr);
  for (auto _ : state) {
    lexora.SetDirectory(folder);  // the list is made by what first shows it
    benchmark::DoNotOptimize(lexora.GetLanguages()->Count());
  }
  // The 20 is the number of files written above; the two must change together.
  state.SetItemsProcessed(state.iterations() * 20);
}

void BM_WriteToIniComp(benchmark::State& state) {
  std::unique_ptr<TComponent> form(lexbench::MakeForm(static_cast<int>(state.range(0))));
  const std::string path = Scratch() + "walk.lng";
  for (auto _ : state) {
    state.PauseTiming();
    unlink(path.c_str());
    // Held by pointer so that it can be destroyed at a chosen point: the reset below runs with the
    // timer paused, which keeps the destructor out of the figure, unlike in Save.
    auto file = std::make_unique<TIniFile>(path);
    state.ResumeTiming();
    WriteToIniComp(form.get(), file.get());
    state.PauseTiming();
    file.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ReadFromIniComp(benchmark::State& state) {
  std::unique_ptr<TComponent> form(lexbench::MakeForm(static_cast<int>(state.range(0))));
  const std::string path = Scratch() + "walk-read.lng";
  {
    TIniFile file(path);
    WriteToIniComp(form.get(), &file);
  }
  for (auto _ : state) {
    TIniFile file(path);
    ReadFromIniComp(form.get(), &file);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Restores a stored form of that many labels, runs the write walk over it and destroys it.
void BM_RestoreWalkFree(benchmark::State& state) {
  const std::string form = lexbench::StoredLabelForm(static_cast<int>(state.range(0)));
  const std::string path = Scratch() + "restore.lng";
  std::unique_ptr<TIniFile> file;
  for (auto _ : state) {
    state.PauseTiming();
    // The old object must go before the unlink. Left to the assignment below, it would be
    // destroyed only after the new object on the same path had been constructed.
    file.reset();
    unlink(path.c_str());
    file = std::make_unique<TIniFile>(path);
    state.ResumeTiming();
    // Parsed from text in memory, so no reading of a form file is timed. The root is freed at the
    // end of the loop body, with the timer running.
    std::unique_ptr<TComponent> root(ReadComponentFromText(form, "labels.form", nullptr));
    WriteToIniComp(root.get(), file.get());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

}  // namespace

BENCHMARK(BM_Save)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveWithoutFsync)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Update)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Read)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Message);
// The two sizes differ tenfold in what follows the header, which shows whether the scan's cost
// grows with the rest of the file.
BENCHMARK(BM_HeaderScan)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WriteToIniComp)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFromIniComp)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RestoreWalkFree)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
