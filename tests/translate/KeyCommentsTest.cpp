// The comments above the keys of a language file, read and replaced in its bytes.
#include "KeyComments.h"

#include <gtest/gtest.h>

using namespace translate;

namespace {

struct ReadCase {
  const char* name;
  std::string bytes;
  std::map<std::string, std::string> comments;  // "Section/Key" -> comment
};

std::map<std::string, std::string> Named(const std::map<std::string, std::string>& byId) {
  std::map<std::string, std::string> named;
  for (const auto& [id, text] : byId)
    named[id.substr(0, id.find('\n')) + "/" + id.substr(id.find('\n') + 1)] = text;
  return named;
}

TEST(KeyComments, AKeysCommentIsTheRunOfCommentLinesRightAboveIt) {
  const ReadCase cases[] = {
      {"one line",
       "[S]\n; Shown when the disk is full\nK=v\n",
       {{"S/K", "Shown when the disk is full"}}},
      {"lines, both markers, blanks before them",
       "[S]\n  # first\n;second\n;\n\t; fourth\nK=v\n",
       {{"S/K", "first\nsecond\n\nfourth"}}},
      {"only one blank after the marker goes", "[S]\n;   indented\nK=v\n", {{"S/K", "  indented"}}},
      {"a blank line ends the run", "[S]\n; lost\n\nK=v\n", {}},
      {"another key's line ends it", "[S]\n; of A\nA=1\nB=2\n", {{"S/A", "of A"}}},
      {"above a section: no key's", "; file\n[S]\nK=v\n", {}},
      {"right below a section line", "[S]\n; first key\nK=v\n", {{"S/K", "first key"}}},
      {"CRLF and a byte-order mark", "\xEF\xBB\xBF[S]\r\n; note\r\nK=v\r\n", {{"S/K", "note"}}},
      {"a key read once: its later lines have none", "[S]\nK=v\n; later\nK=w\n", {}},
      {"a section read once: its later occurrence has none", "[S]\nK=v\n[s]\n; later\nL=w\n", {}},
      {"a comment above a line without \"=\" is not above the key", "[S]\n; c\nstray\nK=v\n", {}},
      {"letter case folded in the identity",
       "[Form]\n; n\nButton.Caption=OK\n",
       {{"FORM/BUTTON.CAPTION", "n"}}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Named(CommentsAboveKeys(c.bytes)), c.comments);
  }
}

struct WriteCase {
  const char* name;
  std::string before;
  std::vector<KeyComment> comments;
  std::string after;
};

TEST(KeyComments, ReplacingACommentChangesOnlyItsLines) {
  const WriteCase cases[] = {
      {"added", "[S]\nA=1\nB=2\n", {{"S", "B", "new"}}, "[S]\nA=1\n; new\nB=2\n"},
      {"replaced, however it was marked",
       "[S]\n  # old\n;older\nK=v\n",
       {{"s", "k", "new"}},
       "[S]\n; new\nK=v\n"},
      {"removed", "[S]\nA=1\n; old\nK=v\n", {{"S", "K", ""}}, "[S]\nA=1\nK=v\n"},
      {"several lines, an empty one",
       "[S]\nK=v\n",
       {{"S", "K", "one\n\nthree"}},
       "[S]\n; one\n;\n; three\nK=v\n"},
      {"the same text: left as written",
       "[S]\n#same\nK=v\n",
       {{"S", "K", "same"}},
       "[S]\n#same\nK=v\n"},
      {"CRLF file: CRLF lines",
       "\xEF\xBB\xBF[S]\r\nK=v",
       {{"S", "K", "n"}},
       "\xEF\xBB\xBF[S]\r\n; n\r\nK=v"},
      {"a comment above the section stays",
       "; file\n[S]\nK=v\n",
       {{"S", "K", "n"}},
       "; file\n[S]\n; n\nK=v\n"},
      {"a blank line keeps the comment before it",
       "[S]\n; other\n\nK=v\n",
       {{"S", "K", "n"}},
       "[S]\n; other\n\n; n\nK=v\n"},
      {"a key the file lacks: nothing", "[S]\nK=v\n", {{"S", "L", "n"}}, "[S]\nK=v\n"},
      {"only the line the file reads",
       "[S]\nK=v\n[S]\nK=w\n",
       {{"S", "K", "n"}},
       "[S]\n; n\nK=v\n[S]\nK=w\n"},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string after = WithCommentsAbove(c.before, c.comments);
    EXPECT_EQ(after, c.after);
    // What was written reads back as the comment: writing it again changes nothing.
    EXPECT_EQ(WithCommentsAbove(after, c.comments), after);
  }
}

TEST(KeyComments, ACommentWithACrCannotBeKept) {
  EXPECT_EQ(UnstorableComment("fine\nlines"), "");
  EXPECT_NE(UnstorableComment("a\rb"), "");
}

}  // namespace
