// The subcommands of the lexora tool.
#pragma once

#include <vector>

#include "Cli.h"

namespace cli {

std::vector<Command> RuntimeCommands();    // languages, show, demo
std::vector<Command> CheckCommands();      // check, stats
std::vector<Command> DesignCommands();     // save, load, package
std::vector<Command> TranslateCommands();  // update, init, pseudo
std::vector<Command> ExchangeCommands();   // export, import

// The stored forms after "--forms": its value and the positional words after the first one.
std::vector<AnsiString> FormsOption(const Args& args);

// The stored form files an argument stands for: the file itself, or a folder's "*.form" files
// in name order. Raises EInOutError "<folder>: <reason>" for a folder without any.
std::vector<AnsiString> ExpandFormArguments(const std::vector<AnsiString>& arguments);

}  // namespace cli
