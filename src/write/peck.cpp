#include "write/peck.h"

namespace velkaro {

std::vector<PeckMove> PeckMoves(Extended r, Extended bottom, Extended q) {
  std::vector<PeckMove> moves{{false, r}};
  if (bottom >= r) return moves;
  for (Extended depth = r - q; depth > bottom; depth = depth - q) {
    moves.push_back({true, depth});
    moves.push_back({false, r});
    moves.push_back({false, depth + kPeckBackOff});
  }
  moves.push_back({true, bottom});
  moves.push_back({false, r});
  return moves;
}

}  // namespace velkaro
