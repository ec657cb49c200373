#pragma once
// WalkRandom: the one source of randomness of the automaton walkers.
//
// By default it is what the walkers have always used: the DFA walker reseeds
// the C library's generator with the current time in seconds and draws from
// `rand`; every NFA shuffle seeds a new Mersenne Twister from a new random
// device. `setFixedSeed` makes both reproducible (for tests): reseeding uses
// the fixed seed instead of the time, and the shuffle engines are seeded from
// a sequence derived from it. The settings are process-wide; the walkers run
// on one thread.
#include <random>

namespace ZE {
namespace Dialog {

class WalkRandom {
public:
  // srand with the current time in seconds, or with the fixed seed.
  static void reseedFromClock();
  // A value uniform in [0, bound) drawn from `rand`; 0 when bound <= 1.
  static int draw(int bound);
  // A new engine for one NFA shuffle.
  static std::mt19937 shuffleEngine();

  static void setFixedSeed(unsigned seed);
  static void clearFixedSeed();
  static bool hasFixedSeed();
};

}  // namespace Dialog
}  // namespace ZE
