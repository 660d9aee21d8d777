/*
 * Reading and replacing comments both walk the lines once and gather comment lines in a
 * PendingComment until another kind of line ends the run. CommentsAboveKeys stores the run when
 * that line is a counted key. WithCommentsAbove copies each line to the output as it goes, so to
 * replace a comment it cuts the output back to where the run began and writes the new lines there.
 */
#include "KeyComments.h"

#include "IniLineWalk.h"
#include "LanguageFile.h"

namespace translate {

namespace {

bool IsComment(std::string_view text) {
  const size_t at = text.find_first_not_of(" \t");
  return at != std::string_view::npos && (text[at] == ';' || text[at] == '#');
}

std::string_view CommentText(std::string_view text) {
  // The text must have passed IsComment: its first character that is not a blank is then the mark
  // to drop.
  text.remove_prefix(text.find_first_not_of(" \t") + 1);
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return text;
}

// The comment lines met since the last line of another kind.
struct PendingComment {
  size_t start = 0;  // offset in the output where its first line begins
  std::string text;
  bool any = false;

  void Add(std::string_view line, size_t offset) {
    if (!any)
      start = offset, text.clear();
    else
      text += '\n';
    text += CommentText(line);
    any = true;
  }
};

std::string LineBreakOf(std::string_view bytes) {
  const size_t lineFeed = bytes.find('\n');
  return lineFeed != std::string_view::npos && lineFeed > 0 && bytes[lineFeed - 1] == '\r' ? "\r\n"
                                                                                           : "\n";
}

}  // namespace

// A name read from a line holds no LF, so the separator keeps "ab" and "c" apart from "a" and
// "bc".
std::string CommentKey(std::string_view section, std::string_view key) {
  return LanguageFile::NameKey(section) + '\n' + LanguageFile::NameKey(key);
}

std::map<std::string, std::string> CommentsAboveKeys(std::string_view bytes) {
  std::map<std::string, std::string> comments;
  PendingComment pending;
  WalkIniLines(bytes, [&](const WalkedLine& line) {
    if (IsComment(line.text)) return pending.Add(line.text, 0);
    if (line.countingKey && pending.any)
      comments.emplace(CommentKey(line.section, line.read.Name), pending.text);
    pending.any = false;
  });
  return comments;
}

std::string WithCommentsAbove(std::string_view bytes, const std::vector<KeyComment>& comments) {
  std::map<std::string, const std::string*> wanted;
  // A key given twice takes its last text.
  for (const KeyComment& c : comments) wanted[CommentKey(c.section, c.key)] = &c.text;
  const std::string lineBreak = LineBreakOf(bytes);
  std::string out;
  out.reserve(bytes.size());
  PendingComment pending;
  WalkIniLines(bytes, [&](const WalkedLine& line) {
    const bool comment = IsComment(line.text);
    // The offset is taken before the line is copied, so the cut below removes the run's first line
    // too.
    if (comment) pending.Add(line.text, out.size());
    if (!comment && line.countingKey) {
      auto found = wanted.find(CommentKey(line.section, line.read.Name));
      const std::string current = pending.any ? pending.text : "";
      if (found != wanted.end() && *found->second != current) {
        // A counted key stands below a section line, which ended any earlier run, so this never
        // cuts off the file's BOM.
        if (pending.any) out.resize(pending.start);
        // The text "a", LF, LF, "b" writes "; a", ";" and "; b"; an empty text writes nothing,
        // which just removes the comment.
        for (size_t start = 0; !found->second->empty();) {
          const size_t end = found->second->find('\n', start);
          std::string_view part = std::string_view(*found->second).substr(start, end - start);
          out += part.empty() ? ";" : "; ";
          out.append(part);
          out += lineBreak;
          if (end == std::string::npos) break;
          start = end + 1;
        }
      }
    }
    if (!comment) pending.any = false;
    out.append(line.whole);
  });
  return out;
}

std::string UnstorableComment(std::string_view text) {
  if (text.find('\r') != std::string_view::npos)
    return "a comment line holds a CR, which a language file's comment line cannot keep";
  return "";
}

}  // namespace translate
