// Telling what is wrong with an INI file that TIniFile reads anyway: TIniFile ignores what it
// cannot read, so a half-written or hand-broken file loses texts without a word. This names
// each such line, for a program that reloads files as they are saved.
#pragma once

#include <vector>

#include "vcl/System.h"

// One message per problem, "<path>:<line>: <what>" or "<path>: <what>", in file order: a file
// that cannot be read; a line that is not a section, a key line or a comment; a key line
// before the first section; a line that is not UTF-8; a last line without its line break (the
// file may be half written). An empty list for a file without problems.
std::vector<AnsiString> IniFileProblems(const AnsiString& path);
