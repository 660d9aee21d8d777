// What the lexora tool writes: failures to write it, JSON that stays JSON whatever bytes a file
// holds, and terminals that are shown no control bytes from files.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <string>

#include "LexoraRun.h"
#include "ParsedJson.h"
#include "TempDir.h"

namespace {

const std::string kExample = LEXORA_EXAMPLE_DIR;

TEST(ToolOutput, AFailedWriteToStandardOutputIsExitStatusTwo) {
  const std::string commands[] = {
      "show " + kExample + "forms/AboutForm.form",
      "show --json " + kExample + "forms",
      "languages " + kExample + "lang",
      "stats " + kExample + "lang/english.lng " + kExample + "lang",
      "check " + kExample + "lang/german.lng --base " + kExample + "lang/english.lng",
      "help",
  };
  for (const std::string& args : commands) {
    SCOPED_TRACE(args);
    TempDir capture;
    std::string command =
        "'" LEXORA_TOOL "' " + args + " >/dev/full 2>'" + capture.File("err") + "'";
    int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), 2);
    EXPECT_EQ(ReadWholeFile(capture.File("err")),
              "lexora: standard output: No space left on device\n");
  }
}

// A language folder whose file holds bytes that are not UTF-8 and control characters, for the
// example's about form.
class HostileTexts : public ::testing::Test {
 protected:
  HostileTexts() {
    WriteWholeFile(dir.File("evil.lng"),
                   "[Language]\nLanguage=Evil\n[AboutForm]\n"
                   "AboutForm.Caption=Fran\xE7" "ais\n"                   // Latin-1
                   "VersionLabel.Caption=\x1B]0;owned\x07red\x1B[31m\n"  // escape sequences
                   "CloseAboutButton.Caption=Schlie\xC3\x9F" "en\x7F\xC2\x9B" "2J\n"
                   "Bad\xFFKey=\xC0\xAF\n");
  }
  std::string Show(const std::string& options) {
    return "show " + options + " --dir " + dir.Folder() + " --language evil.lng " + kExample +
           "forms/AboutForm.form";
  }
  TempDir dir;
};

TEST_F(HostileTexts, JsonIsValidAndShowsForeignBytesByTheirLatin1Reading) {
  Result show = Lexora(Show("--json"));
  ASSERT_EQ(show.status, 0) << show.err;
  const nlohmann::json shownJson = ParsedJson(show.out);
  std::map<std::string, std::string> shown;
  for (const nlohmann::json& text : shownJson["forms"][0]["texts"])
    shown[text["key"]] = text["value"];
  // A byte that is not UTF-8 reads as the character of its number (U+00E7, U+009B as UTF-8).
  EXPECT_EQ(shown["AboutForm.Caption"], "Fran\u00e7ais");
  EXPECT_EQ(shown["VersionLabel.Caption"], "\x1B]0;owned\x07red\x1B[31m");
  EXPECT_EQ(shown["CloseAboutButton.Caption"], "Schlie\u00dfen\x7F\u009b2J");
  WriteWholeFile(dir.File("base.lng"), "[Language]\nLanguage=English\n[AboutForm]\nX=y\n");
  Result check = Lexora("check " + dir.File("evil.lng") + " --base " + dir.File("base.lng") +
                        " --json");
  EXPECT_EQ(check.status, 1);
  const nlohmann::json checked = ParsedJson(check.out);
  std::set<std::string> stale;
  for (const nlohmann::json& finding : checked["findings"])
    if (finding["kind"] == "stale") stale.insert(finding["key"]);
  EXPECT_EQ(stale, (std::set<std::string>{"AboutForm.Caption", "Bad\u00ffKey",
                                          "CloseAboutButton.Caption", "VersionLabel.Caption"}));
}

// Runs the tool with standard output and standard error on a terminal and returns what the
// terminal was sent.
std::string OnATerminal(const std::string& args) {
  int master = -1;
  pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  if (child == 0) {
    execl("/bin/sh", "sh", "-c", ("exec '" LEXORA_TOOL "' " + args).c_str(), nullptr);
    _exit(127);
  }
  std::string received;
  char buffer[4096];
  for (;;) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // EIO once the child has gone
    received.append(buffer, static_cast<size_t>(n));
  }
  close(master);
  int status = 0;
  waitpid(child, &status, 0);
  return received;
}

TEST_F(HostileTexts, ATerminalIsShownControlBytesEscapedAPipeGetsThemAsTheyAre) {
  struct Case {
    std::string expected;
  };
  std::string terminal = OnATerminal(Show(""));
  for (const char* shown : {"AboutForm/AboutForm.Caption = Fran\\xe7ais",
                            "AboutForm/VersionLabel.Caption = \\x1b]0;owned\\x07red\\x1b[31m",
                            "AboutForm/CloseAboutButton.Caption = Schließen\\x7f\\xc2\\x9b2J"})
    EXPECT_TRUE(Contains(terminal, shown)) << shown << "\n" << terminal;
  EXPECT_EQ(terminal.find('\x1B'), std::string::npos) << terminal;
  EXPECT_EQ(terminal.find('\x07'), std::string::npos) << terminal;
  // Error messages on a terminal are shown the same way.
  std::string error = OnATerminal("languages 'no\x1B[2Jsuch'");
  EXPECT_TRUE(Contains(error, "lexora: no\\x1b[2Jsuch: No such file or directory")) << error;
  // Through a pipe the texts are data, passed on byte for byte.
  Result piped = Lexora(Show(""));
  EXPECT_TRUE(Contains(piped.out, "AboutForm/VersionLabel.Caption = \x1B]0;owned\x07red\x1B[31m\n"))
      << piped.out;
}

}  // namespace
