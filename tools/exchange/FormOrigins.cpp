/*
 * Restores stored forms to learn which component stands behind each language text, and scans the
 * same form text for the line of that component's header. The two results meet in FormOrigins::Of
 * through a key of block root and name, so BlockRootOf and ObjectLines must name block roots
 * alike. Find then answers from the finished map.
 */
#include "FormOrigins.h"

#include <cctype>
#include <memory>

#include "Catalog.h"
#include "ComponentTexts.h"
#include "TranslationState.h"
#include "vcl/StoredForms.h"

namespace exchange {

namespace {

bool IsIdentifierByte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The identifier at `at` (blanks before it skipped), advancing `at` past it.
std::string_view Identifier(std::string_view line, size_t& at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  size_t start = at;
  while (at < line.size() && IsIdentifierByte(line[at])) ++at;
  return line.substr(start, at - start);
}

// The block root of the component `c` as ObjectLines names it: the component that owns it when
// that is a restored root or frame, else the component itself.
std::string BlockRootOf(const TComponent* c, const TComponent* root) {
  if (c == root || !c->GetOwner()) return c->GetName();
  return c->GetOwner()->GetName();
}

}  // namespace

std::map<std::string, int> ObjectLines(std::string_view text) {
  std::map<std::string, int> lines;
  std::vector<std::string> blockRoots;  // one per open object: the block root of its contents
  int number = 0;
  for (size_t start = 0; start <= text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    ++number;
    size_t at = 0;
    // KeyId with an empty section gives LF and the upper-cased word; dropping the LF leaves a word
    // that compares without letter case.
    std::string word = KeyId("", Identifier(line, at)).substr(1);
    if (word == "OBJECT" || word == "INLINE") {
      std::string_view name = Identifier(line, at);
      while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
      if (at >= line.size() || line[at] != ':') name = {};  // "object TClass": unnamed
      const bool isBlockRoot = word == "INLINE" || blockRoots.empty();
      // An inline frame is filed under the enclosing block and again under itself. With Frame1
      // inline in Main, its line is under MAIN/FRAME1 and FRAME1/FRAME1, and a Button1 inside it
      // under FRAME1/BUTTON1.
      const std::string block = blockRoots.empty() ? std::string(name) : blockRoots.back();
      if (!name.empty()) {
        lines.emplace(KeyId(block, name), number);
        if (isBlockRoot) lines.emplace(KeyId(name, name), number);
      }
      // Unnamed objects are pushed too, because their "end" pops an entry like that of a named
      // one.
      blockRoots.push_back(isBlockRoot ? std::string(name) : block);
    } else if (word == "END" && !blockRoots.empty()) {
      blockRoots.pop_back();
    }
    start = end + 1;
  }
  return lines;
}

FormOrigins FormOrigins::Of(const std::vector<AnsiString>& formFiles, const RoomMeasure& room) {
  FormOrigins result;
  for (const AnsiString& file : formFiles) {
    const AnsiString text = translate::ReadableFileContents(file);
    std::unique_ptr<TComponent> root(ReadComponentFromText(text, file, nullptr));
    const std::map<std::string, int> lines = ObjectLines(text);
    ForEachAppliedText(root.get(), [&](const TTextSlot& slot) {
      const TComponent* c = slot.Component;
      auto line = lines.find(KeyId(BlockRootOf(c, root.get()), c->GetName()));
      result.origins_.emplace(
          KeyId(slot.Section, slot.Key),
          ComponentOrigin{c->ClassName(), file, line == lines.end() ? 0 : line->second,
                          room ? room(slot) : std::nullopt});
    });
  }
  return result;
}

// The pointer leads into the map, so it must not outlive this object.
const ComponentOrigin* FormOrigins::Find(const std::string& section, const std::string& key) const {
  auto found = origins_.find(KeyId(section, key));
  return found == origins_.end() ? nullptr : &found->second;
}

}  // namespace exchange
