// The comments of a language file that belong to its keys: the comment lines right above a key
// line. In the base they are notes for translators ("; Shown when the disk is full"); in a
// translation, the translator's own comments. Both are exchanged with translation tools.
//
// A key's comment is the run of comment lines (";" or "#" after leading blanks) directly above
// its key line, with no other line between; each line is taken without its leading blanks, its
// ";" or "#" and one blank after that, and the lines are joined by LF. Only key lines that
// TIniFile reads have comments (the first line of a key in the first occurrence of its
// section). Comments above a section line belong to no key.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace translate {

// The identity of a key in its section, letter case ignored as in the file.
std::string CommentKey(std::string_view section, std::string_view key);

// The comment of each key of `bytes` that has one, by CommentKey.
std::map<std::string, std::string> CommentsAboveKeys(std::string_view bytes);

struct KeyComment {
  std::string section, key;
  std::string text;  // lines joined by LF; "" for none
};

// `bytes` with the comment of each key in `comments` replaced by its text: the comment lines
// above the key line go, and the text's lines are written there, each as "; " and the line (";"
// alone for an empty line), with the line break of the file's first line (LF when it has none).
// A key the file does not read, and one whose comment already is the text, are left as they
// are; every other byte stays.
std::string WithCommentsAbove(std::string_view bytes, const std::vector<KeyComment>& comments);

// Why `text` cannot be a key's comment, or "" when it can: a CR, which would end up in the line
// break or the line's text, and is not kept.
std::string UnstorableComment(std::string_view text);

}  // namespace translate
