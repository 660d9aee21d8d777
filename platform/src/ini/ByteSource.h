// Where a document's bytes come from: the file the document names, read through the file seam
// chunk by chunk as lookups need them, or bytes in memory. A source also tells whether its
// origin has changed since it was read, so that a document never mixes two versions. The
// document passes its path to the calls that need it.
//
// A file is opened and its first chunk read without a look at what the file is: a header read
// that needs no more is open, read, close. Before anything more is read or trusted, the source
// is settled: it learns what it reads (a regular file, its size and its identity) and makes
// sure the first chunk is what that file holds.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string_view>

#include "vcl/FileSystem.h"
#include "vcl/System.h"

namespace lexora::ini {

// How a language file is opened for reading: a FIFO must not block the open.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

// What a source tells once it is settled.
struct SourceStart {
  // 0 when the bytes can be read on; else why not: EISDIR for a folder, EINVAL for anything
  // else that is not a regular file, ESTALE when the bytes read so far are not what the origin
  // holds now (it changed since), or the error of the look at it.
  int error = 0;
  size_t size = 0;     // the number of bytes expected in all; more or fewer may come
  bool ended = false;  // the origin ends right after the bytes read so far
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Opens the bytes; called once, before anything else. 0 when there are bytes to read; ENOENT
  // when there is nothing at all, which reads as empty and is no error; else why the bytes
  // cannot be read.
  virtual int Start(const AnsiString& path) = 0;
  // Reads up to `size` bytes into `buffer`: their count, 0 at the end, or -1 with errno set
  // (EISDIR for a folder, EINVAL for a pipe, which no read takes a byte from).
  virtual ssize_t Read(char* buffer, size_t size) = 0;
  // Settles the source (see above); `readSoFar` is every byte Read gave. Called once, before a
  // Read after the first one, before Changed and before Stop once the end has been read.
  virtual SourceStart Settle(std::string_view readSoFar) = 0;
  // Settle, then, unless that ends reading, Read(ahead, aheadSize) into `aheadCount` (0 when
  // nothing was read on, -1 with errno set): a source may do both in one read.
  virtual SourceStart SettleAndRead(std::string_view readSoFar, char* ahead, size_t aheadSize,
                                    ssize_t& aheadCount);
  // Ends reading: Read is not called again. May be called more than once.
  virtual void Stop() = 0;
  // Whether the origin holds another version now than the one settled on (or the one last
  // saved there).
  virtual bool Changed(const AnsiString& path) const = 0;
  // Whether the origin, found unchanged by Changed, holds `bytes` now, every byte Read gave from
  // the first to the end: an identity can stay the same across a rewrite in place, and then
  // only the bytes tell. Reads all of them again; false when they differ or cannot be read.
  // True without a look once a save has put another version there (Saved): that version was
  // written whole, and only Changed tells a change since.
  virtual bool Holds(const AnsiString& path, std::string_view bytes) const = 0;
  // The origin now holds a version of the document saved there, which has `identity`.
  virtual void Saved(const FileIdentity& identity) = 0;
  // A source of the same origin, not started.
  virtual std::unique_ptr<ByteSource> Reopened() const = 0;
};

// The file at the path given to Start, symbolic links followed. `opened`, unless -1, is a
// descriptor of it opened with kReadFlags, which the source takes over.
std::unique_ptr<ByteSource> FileBytes(int opened = -1);

// A copy of `bytes`, which never change.
std::unique_ptr<ByteSource> MemoryBytes(std::string_view bytes);

}  // namespace lexora::ini
