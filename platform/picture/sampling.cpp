#include "platform/picture/sampling.hpp"

namespace platform {

std::vector<int> NearestMap(int destination, int source) {
  std::vector<int> map(destination > 0 ? static_cast<std::size_t>(destination) : 0);
  for (int d = 0; d < destination; ++d) {
    map[d] = static_cast<int>(((2LL * d + 1) * source - 1) / (2LL * destination));
  }
  return map;
}

}  // namespace platform
