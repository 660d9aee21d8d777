// Generated inputs shaped like real language files, shared by the benchmarks and the driver.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vcl/Classes.h"

namespace lexbench {

// One key of a language file, with the value it is saved with and the value an update gives it.
struct Entry {
  std::string section;
  std::string key;
  std::string value;
  std::string newValue;
};

constexpr int kKeysPerSection = 200;

// The keys of MakeEntries one at a time, for files too large to hold twice in memory.
class EntryStream {
 public:
  explicit EntryStream(uint64_t seed = 1) : state_(seed) {}
  Entry Next();

 private:
  uint64_t state_;
  int64_t index_ = 0;
};

// `count` keys: the header key first, then sections "Form1", "Form2", ... of 200 keys each,
// keys like "Button123.Caption", values of 5 to 40 bytes, every fifth component a list.
std::vector<Entry> MakeEntries(int64_t count, uint64_t seed = 1);

// The file a save of `entries` into a new file produces.
std::string RenderFile(const std::vector<Entry>& entries);

// One line per entry: section, key, value and new value, separated by tabs.
std::string RenderTable(const std::vector<Entry>& entries);
std::vector<Entry> ParseTable(const std::string& table);

// A file of `messages` keys "Msg00001".. in section "Messages", after the header.
std::vector<Entry> MakeMessages(int count);
// `count` message ids drawn at random from the `messages` ids.
std::vector<std::string> RandomMessageIds(int messages, int64_t count, uint64_t seed = 7);
std::string MessageId(int number);

// A form owning `count` components: labels, buttons, edits, check boxes, combo boxes, list boxes
// and memos with filled lists, and every 50th a frame that owns 20 more. Owned by the caller.
TComponent* MakeForm(int count, const std::string& name = "BenchForm");

// A stored form of a form that owns `count` labels "Label1".., each with a caption.
std::string StoredLabelForm(int count);

void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace lexbench
