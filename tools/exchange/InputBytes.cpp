/*
 * Serves bytes in memory piece by piece, shrinking the rest until reads give 0.
 */
#include "InputBytes.h"

#include <algorithm>
#include <cstring>

namespace exchange {

size_t MemoryBytes::Read(char* buffer, size_t size) {
  const size_t n = std::min(size, rest_.size());
  std::memcpy(buffer, rest_.data(), n);
  rest_.remove_prefix(n);
  return n;
}

}  // namespace exchange
