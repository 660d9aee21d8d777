// Running the built lexora executable from a test, and a scratch copy of the shipped example.
// The including target defines LEXORA_TOOL (the executable) and LEXORA_EXAMPLE_DIR (the
// example's folder, with a trailing "/").
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TempDir.h"

struct Result {
  int status = -1;
  std::string out, err;
};

// Runs `lexora ARGS` in `folder`, capturing standard output and standard error.
inline Result Lexora(const std::string& args, const std::string& folder = ".") {
  TempDir capture;
  std::string command = "cd '" + folder + "' && '" LEXORA_TOOL "' " + args + " >'" +
                        capture.File("out") + "' 2>'" + capture.File("err") + "' </dev/null";
  int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadWholeFile(capture.File("out")),
          ReadWholeFile(capture.File("err"))};
}

inline bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A copy of the example's forms and language files to work on.
class ExampleCopy : public ::testing::Test {
 protected:
  ExampleCopy() {
    for (const char* part : {"forms", "lang"})
      std::filesystem::copy(std::string(LEXORA_EXAMPLE_DIR) + part, dir.File(part),
                            std::filesystem::copy_options::recursive);
  }
  // Runs `lexora ARGS` in the copy.
  Result Run(const std::string& args) { return Lexora(args, dir.Folder()); }

  TempDir dir;
};
