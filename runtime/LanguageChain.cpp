/*
 * Follows the fallback names from one language file to the next and keeps an open TIniFile on each
 * file it takes. Each name is read from the header of the file opened last, and its identity is
 * checked before it is opened, so a missing file or a loop ends the chain instead of joining it.
 * Only such an end makes the last file be read a second time, to find the line to report.
 */
#include "LanguageChain.h"

#include <algorithm>

#include "LanguageFile.h"
#include "vcl/FileSystem.h"
#include "vcl/IniFiles.h"
#include "vcl/IniLines.h"

namespace lexora {

namespace {

struct Place {
  dev_t device;
  ino_t inode;
  bool operator==(const Place&) const = default;
};

// The line of the first "Fallback=" in the first "[Language]" section of the file, as TIniFile
// takes it; 0 when the file cannot be read again.
int FallbackLine(const AnsiString& path) {
  const FileContents contents = ReadWholeFile(path);
  std::string_view rest = contents.bytes;
  bool inHeader = false, headerSeen = false;
  for (int line = 1; !rest.empty(); ++line) {
    const size_t end = rest.find('\n');
    const TIniLine parsed = ReadIniLine(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (parsed.Kind == TIniLine::TKind::Section) {
      // A second "[Language]" section leaves inHeader false, so its keys are passed over.
      // "[Language]", "Language=x", "Fallback=b.lng" gives 3.
      inHeader = !headerSeen && SameText(parsed.Name, LanguageFile::kHeaderSection);
      headerSeen = headerSeen || inHeader;
    } else if (inHeader && parsed.Kind == TIniLine::TKind::Key &&
               SameText(parsed.Name, LanguageFile::kFallbackKey)) {
      return line;
    }
  }
  return 0;
}

}  // namespace

OpenedLanguageChain OpenLanguageChain(const AnsiString& folder, const AnsiString& fileName) {
  OpenedLanguageChain opened;
  LanguageChain& chain = opened.chain;
  // Name and TIniFile are added together, so both lists share their indexes. The returned
  // reference survives growth of the vector, which holds only pointers.
  auto open = [&](const AnsiString& name) -> const TIniFile& {
    chain.files.push_back(name);
    return *opened.files.emplace_back(std::make_unique<TIniFile>(folder + name));
  };
  auto fallbackOf = [](const TIniFile& file) {
    return file.ReadString(LanguageFile::kHeaderSection, LanguageFile::kFallbackKey, "");
  };
  AnsiString next = fallbackOf(open(fileName));
  if (next.empty()) return opened;
  std::vector<Place> seen;
  const FileIdentity first = IdentityOf(folder + fileName);
  if (first.exists) seen.push_back({first.device, first.inode});
  while (!next.empty()) {
    const FileIdentity identity = IdentityOf(folder + next);
    // With a.lng naming b.lng and b.lng naming "./a.lng", the third name has the device and inode
    // of the first, so it is a loop although the spelling differs.
    const bool loops =
        identity.exists &&
        std::find(seen.begin(), seen.end(), Place{identity.device, identity.inode}) != seen.end();
    if (!identity.exists || loops) {
      chain.end = loops ? LanguageChain::TEnd::Loop : LanguageChain::TEnd::Missing;
      chain.stopName = next;
      chain.stopLine = FallbackLine(folder + chain.files.back());
      break;
    }
    // Every pass adds an identity not seen before, which is what makes the walk end.
    seen.push_back({identity.device, identity.inode});
    next = fallbackOf(open(next));
  }
  return opened;
}

LanguageChain ResolveLanguageChain(const AnsiString& folder, const AnsiString& fileName) {
  return OpenLanguageChain(folder, fileName).chain;
}

AnsiString ChainStopReason(const LanguageChain& chain) {
  switch (chain.end) {
    case LanguageChain::TEnd::Complete:
      return "";
    case LanguageChain::TEnd::Missing:
      return "fallback \"" + chain.stopName + "\" does not exist";
    case LanguageChain::TEnd::Loop: {
      AnsiString path;
      for (const AnsiString& file : chain.files) path += file + " -> ";
      return "fallback \"" + chain.stopName + "\" is already in the chain (" + path +
             chain.stopName + ")";
    }
  }
  return "";
}

}  // namespace lexora
