// lexora: extract, translate, check and switch the texts of stored forms.
#include <iostream>

#include "Commands.h"
#include "Previews.h"
#include "vcl/System.h"

#ifndef LEXORA_VERSION
// A build that defines LEXORA_VERSION itself keeps its value; otherwise --version prints "lexora
// 0.0.0".
#define LEXORA_VERSION "0.0.0"
#endif

namespace {

std::vector<cli::Command> AllCommands() {
  std::vector<cli::Command> all;
  // The order here is the order in which the overview lists the commands and FindCommand searches
  // them, so of two commands with one name the earlier is run.
  for (auto part : {cli::DesignCommands, cli::RuntimeCommands, cli::CheckCommands,
                    cli::TranslateCommands, cli::ExchangeCommands, cli::RenderCommands})
    for (auto& c : part()) all.push_back(std::move(c));
  return all;
}

void PrintOverview(std::ostream& out, const std::vector<cli::Command>& commands) {
  out << "usage: lexora COMMAND [ARGS...]\n\ncommands:\n";
  for (const auto& c : commands) {
    std::string name = c.name;
    // Pads the name to 11 columns: "update" gets 5 spaces, a name of 11 or more characters gets
    // one. The size is compared first because the unsigned subtraction would wrap for a longer
    // name.
    out << "  " << name << std::string(name.size() < 11 ? 11 - name.size() : 1, ' ') << c.summary
        << "\n";
  }
  out << "\n'lexora COMMAND --help' or 'lexora help COMMAND' describes one command;\n"
         "'lexora --version' prints the version. An option's value may follow it as the next\n"
         "word or after '=' (--base=FILE).\n\n"
         "Exit status: 0 success, 1 findings (check), 2 bad usage, a missing or unreadable\n"
         "input, or a failed write (to standard output too).\n"
         "Written to a terminal, control characters that come from files (escape sequences)\n"
         "are shown as \\xHH.\n";
}

// The result points into `commands`, so the vector must outlive it unchanged; null means no such
// name.
const cli::Command* FindCommand(const std::vector<cli::Command>& commands, const AnsiString& name) {
  for (const auto& c : commands)
    if (name == c.name) return &c;
  return nullptr;
}

void PrintCommandHelp(const cli::Command& c) {
  std::cout << "usage: lexora " << c.usage << "\n\n" << c.summary << "\n";
  if (c.details && *c.details) std::cout << "\n" << c.details << "\n";
}

int Run(const cli::Command& command, const std::vector<AnsiString>& words) {
  try {
    cli::Args args = cli::Parse(words, command.valued, command.flags);
    if (args.help) {
      // Help is answered before the command runs, so the operands a command checks for itself,
      // such as the base file of init, may be missing.
      PrintCommandHelp(command);
      return cli::kSuccess;
    }
    return command.run(args);
  } catch (const cli::UsageError& e) {
    // Bad usage names the command and repeats its usage line; other exceptions print their message
    // alone. Both then reach the kFailure below.
    cli::PrintError(std::string(command.name) + ": " + e.what());
    std::cerr << "usage: lexora " << command.usage << "\n";
  } catch (const std::exception& e) {
    cli::PrintError(e.what());
  }
  return cli::kFailure;
}

int RefuseUnknownCommand(const std::string& context, const AnsiString& name) {
  cli::PrintError(context + "unknown command '" + name + "'");
  std::cerr << "try 'lexora --help'\n";
  return cli::kFailure;
}

// "lexora help [COMMAND]": the overview, or one command's help.
int Help(const std::vector<cli::Command>& commands, const std::vector<AnsiString>& words) {
  // `words` still starts with "help" itself, or is empty when RunWords answers --help, so a
  // command name can only be at index 1.
  if (words.size() < 2) {
    PrintOverview(std::cout, commands);
    return cli::kSuccess;
  }
  if (const cli::Command* command = FindCommand(commands, words[1])) {
    PrintCommandHelp(*command);
    return cli::kSuccess;
  }
  return RefuseUnknownCommand("help: ", words[1]);
}

int RunWords(const std::vector<cli::Command>& commands, const std::vector<AnsiString>& words) {
  // With no words the overview is an error message: it goes to standard error with a failure
  // status, while a requested one goes to standard output.
  if (words.empty()) {
    PrintOverview(std::cerr, commands);
    return cli::kFailure;
  }
  if (words[0] == "help") return Help(commands, words);
  if (words[0] == "--help" || words[0] == "-h") return Help(commands, {});
  if (words[0] == "--version") {
    std::cout << "lexora " << LEXORA_VERSION << "\n";
    return cli::kSuccess;
  }
  if (const cli::Command* command = FindCommand(commands, words[0]))
    return Run(*command, {words.begin() + 1, words.end()});
  return RefuseUnknownCommand("", words[0]);
}

}  // namespace

int main(int argc, char** argv) {
  cli::SetUpStandardStreams();
  int status = RunWords(AllCommands(), std::vector<AnsiString>(argv + 1, argv + argc));
  // Buffered output may fail to be written only at this point, so a failed flush overrides even a
  // successful status.
  return cli::FlushStandardOutput() ? status : cli::kFailure;
}
