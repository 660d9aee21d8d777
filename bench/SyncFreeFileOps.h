// The system's file operations with fsync turned into a no-op, to show what the syncs of a
// crash-safe save cost.
#pragma once

#include "vcl/FileSystem.h"

namespace lexbench {

class SyncFreeFileOps final : public lexora::ForwardingFileOps {
 public:
  int Fsync(int) override { return 0; }
};

}  // namespace lexbench
