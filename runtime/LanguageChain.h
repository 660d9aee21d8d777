// The files a translation builds on. A language file may name, in its header, the file it falls
// back to for every text it does not give itself:
//
//   [Language]
//   Language=Deutsch (Schweiz)
//   Fallback=german.lng        joined to the folder as the component's Language is
//
// and that file may name another one, and so on: a regional variant builds on its language, a
// language on the base. The chain of a file is the file itself, then its fallback, then that
// file's fallback, up to a file that names none.
#pragma once

#include <memory>
#include <vector>

#include "vcl/IniFiles.h"
#include "vcl/System.h"

namespace lexora {

struct LanguageChain {
  // Why the chain ends where it does.
  enum class TEnd {
    Complete,  // the last file names no fallback (or its own file does not exist)
    Loop,      // the last file names a file already in the chain
    Missing,   // the last file names a file that does not exist
  };

  // The names of the files as written (the first one as given, the others as their
  // predecessor's header names them), from the file itself to the far end. The first name is
  // always there, whether its file exists or not; every later one names an existing file.
  std::vector<AnsiString> files;
  TEnd end = TEnd::Complete;
  // Of a Loop or Missing end: the fallback named that was not taken, and the line (from 1) of
  // its "Fallback=" in the header of the last file of `files`.
  AnsiString stopName;
  int stopLine = 0;
};

// The chain of `fileName` in `folder` (the folder and each name joined as they stand, with no
// separator added). A file is recognised again by its identity (device and inode), so "./a.lng"
// or a link to a.lng closes a loop as a.lng does. Never raises: a file that cannot be read
// names no fallback.
LanguageChain ResolveLanguageChain(const AnsiString& folder, const AnsiString& fileName);

// The chain together with a TIniFile on each of its files, in the order of `chain.files`; the
// first one is bound to `fileName` whether it exists or not. A file that names no fallback is
// only read through its TIniFile: nothing else is looked at.
struct OpenedLanguageChain {
  LanguageChain chain;
  std::vector<std::unique_ptr<TIniFile>> files;
};
OpenedLanguageChain OpenLanguageChain(const AnsiString& folder, const AnsiString& fileName);

// "" for a Complete chain, else what stopped it: `fallback "x.lng" is already in the chain
// (a.lng -> x.lng -> a.lng)` or `fallback "x.lng" does not exist`.
AnsiString ChainStopReason(const LanguageChain& chain);

}  // namespace lexora
