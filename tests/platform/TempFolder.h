// A fresh folder per test with short-hand file access, removed with everything in it afterwards.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "TempDir.h"

class TempFolder : public TempDir {
 public:
  // The path of `name` inside the folder.
  std::string operator/(const std::string& name) const { return File(name); }

  void Put(const std::string& name, const std::string& bytes) const {
    WriteWholeFile(File(name), bytes);
  }
  std::string Get(const std::string& name) const { return ReadWholeFile(File(name)); }

  // The names in the folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};
