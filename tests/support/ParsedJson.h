// Reading JSON the tool wrote with a parser nobody here wrote: python3's json module.
#pragma once

#include <cstdlib>
#include <string>

#include "TempDir.h"

// Runs python3 on `json` (parsed with its own json module) and returns what `program` prints;
// the program sees the parsed document as `d`.
inline std::string WithParsedJson(const std::string& json, const std::string& program) {
  TempDir scratch;
  WriteWholeFile(scratch.File("in.json"), json);
  WriteWholeFile(scratch.File("run.py"),
                 "import json, sys\nd = json.load(open(sys.argv[1], encoding='utf-8'))\n" +
                     program + "\n");
  std::string command = "PYTHONIOENCODING=utf-8 python3 '" + scratch.File("run.py") + "' '" + scratch.File("in.json") +
                        "' >'" + scratch.File("out") + "' 2>&1";
  int status = std::system(command.c_str());
  std::string out = ReadWholeFile(scratch.File("out"));
  return status == 0 ? out : "python3 failed: " + out;
}
