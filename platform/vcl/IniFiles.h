// The language file object: an INI text file, read lazily and replaced atomically on save.
//
// The file is a sequence of lines, each ended by LF; a CR right before the LF belongs to the
// line break, a lone CR does not break a line. A UTF-8 byte-order mark at the very start is
// skipped for reading and kept on rewrite. Per line, after leading blanks (space, tab):
//  - ";" or "#": a comment.
//  - "[": a section line. The name runs to the last "]" of the line (to its end without one)
//    with the blanks around it trimmed: "[ Form1 ] ; x" names section "Form1", and what follows
//    the "]" is ignored.
//  - a line with "=": a key line. The key is the text before the first "=" with the blanks
//    around it trimmed; the value is everything after it, exactly, so a hand-edited
//    "Key = value" holds " value". A line with an empty key is ignored.
//  - anything else (blank lines, text without "="): ignored.
// Key lines before the first section line belong to no section and are ignored. Section and key
// names match without regard to ASCII letter case; other bytes match exactly. Only the first
// line of a section name counts: the keys under a later line with the same name are ignored,
// and so is every later line of a key already seen in its section. Ignored lines are kept on
// rewrite byte for byte.
//
// Values come back exactly as written, NUL and 8-bit bytes included. A value that contains CR
// or LF, or that begins with the two bytes "\^", is stored as "\^" followed by the value with
// "\" written "\\", CR "\r" and LF "\n"; a stored value beginning with "\^" is decoded back on
// read, keeping any other "\" as it stands. Every other value is stored verbatim.
//
// Every TIniFile of the process on one file shares one document: a write through any of them
// is seen at once by all. Paths are told apart by the identity of their folder and the file
// name, symbolic links followed, so "dir/../dir/a.lng" and a symbolic link to the file share
// too. The document is read from the file the first time it is needed and only as far as a
// lookup needs; no read makes a system call once the part it looks at has been read. Every read
// past the first checks that the file at the path is still the one first read (device, inode,
// size, modification and change time); when another program has changed it since, in place or by
// putting another file in its place, the document starts again from the file as it is now, as a
// newly constructed object would, keeping its pending writes. A file that changes again each time
// it is read counts as unreadable (ESTALE). A TIniFile constructed on a file changed on disk
// since the shared document read it rereads it, unless the document has pending writes.
//
// The pending writes are those not saved yet: a write is pending from the WriteString that makes
// it to the first save that succeeds after it (UpdateFile, or the destructor's), and is never
// made again once saved. A save applies the pending writes to the file as it is then: when
// another program changed the file since it was read or last saved, the save reads it afresh and
// makes only the pending writes to it, so that the other program's changes stay beside them, its
// changed or removed keys and sections included. The look at the file, the writes made again and
// the replacement are one step under the lock of the file's saves (lexora::SaveLock): a save of
// the same file by another process waits for it, and so finds the file this one wrote. Where the
// file system has no locks, saves go on without them, and two at the same moment may lose the
// writes of one. A save of a file whose identity looks unchanged first compares the bytes it read
// with the file's (a rewrite in place within one tick of the file system's clock keeps the
// identity), and reads the file afresh when they differ: no save writes a mix of two versions.
// Reads rely on the identity alone. Use from one thread at a time. Files of 2^31 - 1 bytes
// (2 GiB less one byte) or more cannot be read.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "vcl/System.h"

namespace lexora {
class SharedIniDocument;  // the document of one file, shared by every TIniFile on it
}  // namespace lexora

class TIniFile {
 public:
  // Binds the object to `fileName` (used as given; "" is allowed). Never fails: a file that
  // does not exist, cannot be read or is a folder reads as empty, and is only touched by a save.
  explicit TIniFile(const AnsiString& fileName);
  // Saves pending writes like UpdateFile, but swallows a failure: the writes of a failed save
  // are lost once no other TIniFile shares the document. When this object's last UpdateFile
  // raised and nothing was written through it since, it does not try again: its caller has been
  // told that the save failed, and the file stays as it was; the writes of that save are lost.
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const AnsiString& FileName() const { return fileName_; }
  const AnsiString& GetFileName() const { return fileName_; }

  // The value of `key` in `section`; `defaultValue` only when the file, the section or the key
  // is absent (a key with an empty value yields ""). Never throws; a read error of the file
  // counts as its end.
  AnsiString ReadString(const AnsiString& section, const AnsiString& key,
                        const AnsiString& defaultValue) const;
  // The same for names and a default that are not AnsiStrings, such as string literals: no text
  // is built but the one returned.
  AnsiString ReadString(std::string_view section, std::string_view key,
                        std::string_view defaultValue) const;
  AnsiString ReadString(const char* section, const char* key, const char* defaultValue) const {
    return ReadString(std::string_view(section), std::string_view(key),
                      std::string_view(defaultValue));
  }

  // Stores `value` as the value of `key` in `section`, in memory until the next save. An
  // existing key line gets the new value and keeps everything else; a missing key is added
  // after the last key line of its section (right after the section line when it has none); a
  // missing section is added at the end of the file. Writing the value already stored changes
  // nothing. Raises EIniFileError naming the file, the section and the key, and stores nothing,
  // for a section name that contains CR, LF or "]" or has blanks at either end, and for a key
  // that is empty, contains CR, LF or "=", starts with "[", ";" or "#", or has blanks at either
  // end: they could not be read back. The message shows CR and LF in names as "\r" and "\n".
  void WriteString(const AnsiString& section, const AnsiString& key, const AnsiString& value);
  // The same for names and a value that are not AnsiStrings, such as string literals: the call
  // builds no text of its own.
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteString(const char* section, const char* key, const char* value) {
    WriteString(std::string_view(section), std::string_view(key), std::string_view(value));
  }

  // The value of `key` in `section` as ReadString yields it, or nothing when the file, the
  // section or the key is absent: one lookup where ValueExists and then ReadString make two.
  std::optional<AnsiString> ReadValue(std::string_view section, std::string_view key) const;

  bool SectionExists(const AnsiString& section) const;
  bool ValueExists(const AnsiString& section, const AnsiString& key) const;

  // Replaces `keys` with the keys of `section` as written, in file order, each key once; keys
  // added since the last read of the file come after the others in the order written.
  void ReadSection(const AnsiString& section, std::vector<AnsiString>& keys) const;
  // Replaces `values` with the keys of `section` and their values, ordered as ReadSection.
  void ReadSectionValues(const AnsiString& section,
                         std::vector<std::pair<AnsiString, AnsiString>>& values) const;
  // Replaces `sections` with the names of all sections as first written, in file order, the
  // sections added since then last in the order written.
  void ReadSections(std::vector<AnsiString>& sections) const;

  // The errno of the read error met so far when the file exists but could not be read, else 0.
  // Reads then yielded their defaults, so they did not tell what the file holds.
  int ReadError() const;

  // Saves the pending writes of the shared document, if any, by replacing the file atomically
  // (lexora::ReplaceFile): every line not written to stays byte for byte, added lines use the
  // line break of the file's first line (LF for a file without one), and a last line without a
  // line break gets one before a line is added after it (CRLF when it ends in a CR, which stays
  // part of its text). A file that exists but could not be read is never replaced. Raises
  // EInOutError naming the path and the system's reason; the old file is then as it was. The
  // writes of the failed save, whichever object on the file made them, then stay pending in this
  // object alone, so that a later call may save them; until then this object reads them and
  // the other objects on the file read it as it is on disk, and no save of theirs writes them.
  // Once a later call succeeds, this object shares the document of the file again.
  void UpdateFile();

 private:
  AnsiString fileName_;
  std::shared_ptr<lexora::SharedIniDocument> document_;
  bool updateFailed_ = false;   // the last UpdateFile raised, and nothing was written since
  AnsiString storableSection_;  // the section of the last write, whose name has been checked
};

// The stored form of a value under the line-break rule above, and back.
AnsiString EncodeIniValue(std::string_view value);
AnsiString DecodeIniValue(std::string_view stored);
