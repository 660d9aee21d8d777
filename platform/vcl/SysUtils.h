// Text and file-name helpers, the running executable, the current and the settings folder, and
// searching a folder for names matching a wildcard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "vcl/System.h"

const char PathDelim = '/';

// `text` with the ASCII letters a to z made capital; every other byte, those of UTF-8 included,
// as it stands.
AnsiString UpperCase(std::string_view text);

// A hash of `text` under the rule of SameText: texts that SameText matches hash alike, others
// only by chance. Seeded afresh in each process: never store it.
uint64_t TextHash(std::string_view text);

// Everything up to and including the last "/"; "" when there is none.
AnsiString ExtractFilePath(const AnsiString& fileName);
// Everything after the last "/"; the whole name when there is none.
AnsiString ExtractFileName(const AnsiString& fileName);

// The real path of the running executable (read through /proc/self/exe). Raises EInOutError
// naming /proc/self/exe when the system cannot tell.
AnsiString ExecutablePath();

// The process's current folder, against which relative paths are resolved, and changing it.
// SetCurrentDir raises EInOutError naming the folder and the reason when it cannot be entered.
AnsiString GetCurrentDir();
void SetCurrentDir(const AnsiString& folder);

// Creates the folder `folder` and every missing folder above it (0777 less the umask); a folder
// that exists already is left alone, and "" names the current folder. Raises EInOutError
// "<path>: <reason>" naming the first folder that could not be made, or `folder` itself when it
// names a file.
void ForceDirectories(const AnsiString& folder);
// Whether `fileName` names an existing file that is not a folder (symbolic links followed).
bool FileExists(const AnsiString& fileName);
// The folder where `application` keeps its settings, with a trailing "/":
// $XDG_CONFIG_HOME/<application>/, or $HOME/.config/<application>/ when the variable is unset,
// empty or not an absolute path. Created when missing (ForceDirectories); raises EInOutError
// when neither variable names a folder or it cannot be made.
AnsiString GetConfigFolder(const AnsiString& application);

// ---------------------------------------------------------------------------------------------
// Folder search

const int faReadOnly = 1;    // no write permission bit is set (mode & 0222 == 0)
const int faHidden = 2;      // the name starts with "."
const int faSysFile = 4;     // neither file nor folder: device, pipe, socket, dangling link
const int faVolumeID = 8;    // never set
const int faDirectory = 16;  // a folder, or a link to one
const int faArchive = 32;    // a regular file, or a link to one
const int faAnyFile = 63;

// One match of a folder search. Copyable: a copy continues the search on its own.
struct TSearchRec {
  AnsiString Name;  // the bare entry name, without the folder

  // The fa* bits that apply, and the bytes of a file (0 for a folder). The search itself looks
  // at no entry the folder tells the type of; these look at the entry (symbolic links followed)
  // when first asked for, once per match. An entry gone since the listing keeps the type the
  // folder told, with a size of 0.
  int Attr() const;
  int64_t Size() const;

 private:
  friend int FindFirst(const AnsiString&, int, TSearchRec&);
  friend int FindNext(TSearchRec&);
  friend void FindClose(TSearchRec&);

  // Fills the cached description of the current match from a look at it; false when it is
  // gone.
  bool Describe() const;

  AnsiString folder_;                 // "" or ending in "/"
  AnsiString mask_;                   // the wildcard name
  int attributes_ = 0;                // the attribute mask
  std::vector<AnsiString> entries_;   // every entry of the folder, sorted bytewise
  std::vector<unsigned char> types_;  // the type of each as the folder told it (d_type)
  size_t next_ = 0;                   // the entry to look at next
  int kind_ = 0;                      // faDirectory, faArchive or faSysFile; 0 when unknown
  mutable bool described_ = false;    // attr_ and size_ hold the current match's
  mutable int attr_ = 0;
  mutable int64_t size_ = 0;
};

// Starts a search for `pattern`: a folder prefix (everything up to the last "/"; none means
// the current folder) and a wildcard name in which "*" stands for any run of bytes and "?"
// for exactly one byte; "*.*" stands for every name, as "*" does. Names match without regard
// to ASCII letter case, so "*.lng" also finds "FR.LNG". "." and ".." are never found.
//
// Entries are returned in bytewise order of their names. Every matching entry is returned
// whose special attributes (faHidden, faSysFile, faDirectory) are all in `attr`; faReadOnly and
// faArchive never exclude an entry, so faAnyFile finds everything and 0 finds the visible files.
//
// Returns 0 and fills `rec` with the first match, or a non-zero errno: ENOENT when nothing
// matches or the folder does not exist, else the system's reason the folder cannot be listed.
// The folder is listed once, here; its later changes are not seen by this search.
int FindFirst(const AnsiString& pattern, int attr, TSearchRec& rec);

// Moves `rec` to the next match: 0, or ENOENT when there is none (more).
int FindNext(TSearchRec& rec);

// Releases the search state of `rec`; FindNext then finds nothing. Safe to call again, and
// needless after a failing FindFirst.
void FindClose(TSearchRec& rec);

// True when `name` matches the wildcard `mask` by the rules of FindFirst.
bool MatchesMask(const AnsiString& name, const AnsiString& mask);
