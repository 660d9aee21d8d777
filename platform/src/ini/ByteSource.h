// Where a document's bytes come from: a file read through the file seam, chunk by chunk as
// lookups need them, or bytes in memory. A source also tells whether its origin has changed
// since it was first read, so that a document never mixes two versions.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <memory>

#include "vcl/FileSystem.h"
#include "vcl/System.h"

namespace lexora::ini {

// How a language file is opened for reading: a FIFO must not block a read.
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

struct SourceStart {
  // 0 when there are bytes to read; ENOENT when there is nothing at all, which reads as empty
  // and is no error; else why the bytes cannot be read.
  int error = 0;
  size_t size = 0;  // the number of bytes expected when there are some; more or fewer may come
};

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Opens the bytes; called once, before anything else.
  virtual SourceStart Start() = 0;
  // Reads up to `size` bytes into `buffer`: their count, 0 at the end, or -1 with errno set.
  virtual ssize_t Read(char* buffer, size_t size) = 0;
  // Ends reading: Read is not called again. May be called more than once.
  virtual void Stop() = 0;
  // Whether the origin holds another version now than the one Start met (or the one last
  // saved there).
  virtual bool Changed() const = 0;
  // The origin now holds a version of the document saved there, which has `identity`.
  virtual void Saved(const FileIdentity& identity) = 0;
  // A source of the same origin, not started.
  virtual std::unique_ptr<ByteSource> Reopened() const = 0;
};

// The file at `path`, symbolic links followed. `opened`, unless -1, is a descriptor of it opened
// with kReadFlags, which the source takes over. A folder cannot be read (EISDIR), nor anything
// else that is not a regular file (EINVAL).
std::unique_ptr<ByteSource> FileBytes(AnsiString path, int opened = -1);

// A copy of `bytes`, which never change.
std::unique_ptr<ByteSource> MemoryBytes(std::string_view bytes);

}  // namespace lexora::ini
