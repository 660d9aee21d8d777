// The Notes example's own window code, run without a window on a copy of the example: the
// language a start shows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "NotesWindow.h"
#include "TempDir.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"
#include "vcl/StdCtrls.h"
#include "vcl/StoredForms.h"
#include "vcl/SysUtils.h"

namespace fs = std::filesystem;

namespace {

const char* const kLocaleVariables[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG",
                                        "XDG_CONFIG_HOME"};

// Sets the given environment variables of the list above and unsets the others, for the
// lifetime of the object.
class ScopedEnvironment {
 public:
  // A listed variable that `values` lacks is unset, so the locale of the machine running the tests
  // cannot decide a result. A name in `values` that is not in the list is ignored.
  explicit ScopedEnvironment(const std::map<std::string, std::string>& values) {
    for (const char* name : kLocaleVariables) {
      const char* value = std::getenv(name);
      // Copied into a string because the pointer from getenv need not survive the setenv below.
      // nullopt keeps "was not set" apart from "was set to an empty text", so the destructor can
      // restore either.
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
      auto given = values.find(name);
      given != values.end() ? setenv(name, given->second.c_str(), 1) : unsetenv(name);
    }
  }
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_)
      value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

class NotesStart : public ::testing::Test {
 protected:
  // previous_ takes the current directory before the body changes it.
  NotesStart() : previous_(fs::current_path()) {
    fs::create_directories(dir.File("notes"));
    fs::copy(LEXORA_EXAMPLE_DIR "forms", dir.File("notes/forms"), fs::copy_options::recursive);
    fs::copy(LEXORA_EXAMPLE_DIR "lang", dir.File("notes/lang"), fs::copy_options::recursive);
    SetCurrentDir(dir.File("notes"));
  }
  // The body runs before the members are destroyed, so the process has left the copied folder by
  // the time `dir` goes.
  ~NotesStart() override {
    Application->DestroyComponents();
    fs::current_path(previous_);
  }

  // The language shown after a start of the program with these locale settings (LANG=...).
  std::string LanguageOfAStart(std::map<std::string, std::string> environment) {
    // Set after the caller's values, so settings are read and written below the temporary folder
    // whatever a case asks for.
    environment["XDG_CONFIG_HOME"] = dir.File("config");
    ScopedEnvironment scope(environment);
    Application->DestroyComponents();
    auto* main = static_cast<TForm*>(ReadComponentFromFile("forms/MainForm.form", Application));
    NotesWindow window(main, static_cast<TQLexora*>(main->FindComponent("Lexora1")));
    ::testing::internal::CaptureStderr();
    window.RestoreLanguage();
    errors = ::testing::internal::GetCapturedStderr();
    // Read before KeepLanguage, which stores the language shown for the next start. A caller that
    // wants a first start again has to remove the config folder.
    const std::string shown = static_cast<TQLexora*>(main->FindComponent("Lexora1"))->GetLanguage();
    window.KeepLanguage();
    return shown;
  }

  void KeepInSettings(const std::string& language) {
    ForceDirectories(dir.File("config/lexora-notes"));
    TIniFile settings(dir.File("config/lexora-notes/settings.ini"));
    settings.WriteString("Notes", "Language", language);
    settings.UpdateFile();
  }

  TempDir dir;
  std::string errors;  // what the last start wrote to standard error

 private:
  fs::path previous_;
};

}  // namespace

// The expected files follow gettext's precedence: LC_MESSAGES wins over LANG (fr_CA with ru_RU
// gives Russian), the LANGUAGE list wins over both and is tried in order, and LANGUAGE is ignored
// while the locale is C.
TEST_F(NotesStart, TheFirstStartShowsTheLanguageOfTheLocaleSettings) {
  const struct {
    std::map<std::string, std::string> environment;
    const char* file;
  } cases[] = {
      {{{"LANG", "de_AT.UTF-8"}}, "german.lng"},  // Locale=de-DE: another region of German
      {{{"LANG", "ru_RU.UTF-8"}}, "russian.lng"},
      {{{"LANG", "fr_CA.UTF-8"}, {"LC_MESSAGES", "ru_RU.UTF-8"}}, "russian.lng"},
      {{{"LANG", "pt_BR.UTF-8"}, {"LANGUAGE", "es:fr"}}, "french.lng"},
      {{{"LANG", "ja_JP.UTF-8"}}, "english.lng"},  // no file answers: the stored language
      {{{"LANG", "C.UTF-8"}, {"LANGUAGE", "de"}}, "english.lng"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    // The start before this one kept its language; without the removal the second case would still
    // show german.lng.
    fs::remove_all(dir.File("config"));
    EXPECT_EQ(LanguageOfAStart(c.environment), c.file);
    EXPECT_EQ(errors, "");
  }
}

TEST_F(NotesStart, ALaterStartShowsTheLanguageChosenLast) {
  KeepInSettings("french.lng");
  EXPECT_EQ(LanguageOfAStart({{"LANG", "de_AT.UTF-8"}}), "french.lng");
  EXPECT_EQ(errors, "");
  EXPECT_EQ(ReadWholeFile(dir.File("config/lexora-notes/settings.ini")),
            "[Notes]\nLanguage=french.lng\nNoteCount=0\n");
}

// The last case leaves russian.lng in the settings. The final start runs in the C locale, which
// alone would give English, so Russian there can only come from the settings.
TEST_F(NotesStart, AChosenLanguageFileThatIsGoneGivesTheLocalesChoiceAndSaysSo) {
  const struct {
    const char* kept;
    const char* lang;
    const char* shown;
  } cases[] = {
      {"klingon.lng", "de_AT.UTF-8", "german.lng"},
      {"klingon.lng", "ja_JP.UTF-8", "english.lng"},         // no file answers: the stored language
      {"../lang/german.lng", "ru_RU.UTF-8", "russian.lng"},  // not a name in the folder
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kept);
    KeepInSettings(c.kept);
    EXPECT_EQ(LanguageOfAStart({{"LANG", c.lang}}), c.shown);
    EXPECT_EQ(errors, "notes_example: " + dir.File("config/lexora-notes/settings.ini") +
                          ": the language chosen last, " + c.kept +
                          ", is not in lang/ any more; showing " + c.shown + "\n");
  }
  // The language shown is kept: the next start says nothing.
  EXPECT_EQ(LanguageOfAStart({{"LANG", "C.UTF-8"}}), "russian.lng");
  EXPECT_EQ(errors, "");
}

// The status line says how many notes were saved, in the form the language takes for the count.
TEST_F(NotesStart, TheStatusLineCountsTheNotesInTheFormOfTheLanguage) {
  // Russian chooses by the last digits: 21 takes the form of 1, but 11 and 111 take the form of 5.
  // French uses the singular for 0, English the plural.
  const struct {
    const char* language;
    int notes;
    const char* status;
  } cases[] = {
      {"russian.lng", 1, "1 заметка"},   {"russian.lng", 2, "2 заметки"},
      {"russian.lng", 5, "5 заметок"},   {"russian.lng", 11, "11 заметок"},
      {"russian.lng", 21, "21 заметка"}, {"russian.lng", 111, "111 заметок"},
      {"english.lng", 1, "1 note"},      {"english.lng", 0, "0 notes"},
      {"french.lng", 0, "0 note"},       {"german.lng", 2, "2 Notizen"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + std::to_string(c.notes));
    // The window is built here and not through LanguageOfAStart, which returns only the language
    // and not the form. The config folder therefore has to be redirected here too.
    ScopedEnvironment scope({{"XDG_CONFIG_HOME", dir.File("config")}});
    KeepInSettings(c.language);
    {
      TIniFile settings(dir.File("config/lexora-notes/settings.ini"));
      settings.WriteString("Notes", "NoteCount", std::to_string(c.notes));
      settings.UpdateFile();
    }
    Application->DestroyComponents();
    auto* main = static_cast<TForm*>(ReadComponentFromFile("forms/MainForm.form", Application));
    NotesWindow window(main, static_cast<TQLexora*>(main->FindComponent("Lexora1")));
    window.RestoreLanguage();
    auto* status = static_cast<TLabel*>(main->FindComponent("StatusLabel"));
    EXPECT_EQ(status->GetCaption(), c.status);
  }
}

// The settings hold no count at first, so counting starts at 0. Two clicks give 2 in the status
// line, and the same 2 must be in the file after KeepLanguage.
TEST_F(NotesStart, SavingANoteCountsItAndTheCountIsKept) {
  ScopedEnvironment scope({{"XDG_CONFIG_HOME", dir.File("config")}});
  KeepInSettings("russian.lng");
  auto* main = static_cast<TForm*>(ReadComponentFromFile("forms/MainForm.form", Application));
  NotesWindow window(main, static_cast<TQLexora*>(main->FindComponent("Lexora1")));
  window.RestoreLanguage();
  auto* status = static_cast<TLabel*>(main->FindComponent("StatusLabel"));
  EXPECT_EQ(status->GetCaption(), "0 заметок");
  auto* save = static_cast<TButton*>(main->FindComponent("SaveButton"));
  save->Click();
  EXPECT_EQ(status->GetCaption(), "1 заметка");
  save->Click();
  EXPECT_EQ(status->GetCaption(), "2 заметки");
  window.KeepLanguage();
  EXPECT_EQ(ReadWholeFile(dir.File("config/lexora-notes/settings.ini")),
            "[Notes]\nLanguage=russian.lng\nNoteCount=2\n");
}
