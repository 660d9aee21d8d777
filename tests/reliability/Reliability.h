// Helpers of the reliability tests: folders, whole files, children that run a piece of the
// library and can be killed, and the temporary files a save leaves behind.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "vcl/System.h"

namespace reliability {

// Runs `body` in a forked child that exits with 0 when it returns and 1 when it throws. Returns
// the child's id.
inline pid_t Spawn(const std::function<void()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    int status = 0;
    try {
      body();
    } catch (...) {
      status = 1;
    }
    _exit(status);
  }
  return child;
}

// Waits for the child; its wait status.
inline int Reap(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

inline bool ExitedCleanly(int status) {
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The names in `folder` that a save of the file `name` uses for its temporary file, sorted.
inline std::vector<std::string> TemporariesOf(const TempDir& folder, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    const std::string file = entry.path().filename().string();
    if (file.starts_with("." + name + ".tmp-")) found.push_back(file);
  }
  std::sort(found.begin(), found.end());
  return found;
}

// Dates the file back by `seconds`, as a leftover of an earlier save would be.
inline void Age(const std::string& path, int seconds) {
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
  const timespec times[2] = {{info.st_atime - seconds, 0}, {info.st_mtime - seconds, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// A language file of `keys` keys in sections of 100, about 40 bytes a key.
inline std::string LargeLanguageFile(int keys, const std::string& tag) {
  std::string text = "[Language]\nLanguage=" + tag + "\n";
  for (int i = 0; i < keys; ++i) {
    if (i % 100 == 0) text += "[Form" + std::to_string(i / 100) + "]\n";
    text += "Label" + std::to_string(i) + ".Caption=" + tag + " text " + std::to_string(i) + "\n";
  }
  return text;
}

// A positive number from the environment, or `fallback`.
inline int EnvCount(const char* name, int fallback) {
  const char* value = std::getenv(name);
  const int parsed = value ? std::atoi(value) : 0;
  return parsed > 0 ? parsed : fallback;
}

// `text` with every byte that may not appear in a test name replaced by "_".
inline std::string IdentifierOf(std::string text) {
  for (char& c : text)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return text;
}

}  // namespace reliability
