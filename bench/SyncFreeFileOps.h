// The system's file operations with fsync (and the early start of writeback that serves it)
// turned into a no-op, to show what the syncs of a crash-safe save cost.
#pragma once

#include "testing/FileOpsDoubles.h"

namespace lexbench {

class SyncFreeFileOps final : public lexora::ForwardingFileOps {
 public:
  int Fsync(int) override { return 0; }
  int StartWriteback(int, off_t, off_t) override { return 0; }
};

}  // namespace lexbench
