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
#include <cstdint>
#include <cstdlib>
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

// WalkDraws: draws like `WalkRandom::draw` (uniform, from `rand`, so seeded
// the same way), but takes several draws from one `rand` value: each draw is
// one uniform digit of what is left of the value (rejection keeps it
// uniform). A walk drawing once per sentence among a few choices calls `rand`
// about once every nine sentences. One instance per walk.
class WalkDraws {
public:
  // A value uniform in [0, bound); 0 when bound <= 1.
  int draw(int bound) {
    if (bound <= 1) return 0;
    const uint32_t b = static_cast<uint32_t>(bound);
    for (;;) {
      if (range < b) {
        value = static_cast<uint32_t>(std::rand());
        range = static_cast<uint32_t>(RAND_MAX) + 1u;
      }
      const uint32_t quotient = range / b;
      const uint32_t whole = quotient * b;
      if (value < whole) {
        const uint32_t rest = value / b;
        const int digit = static_cast<int>(value - rest * b);
        value = rest;
        range = quotient;
        return digit;
      }
      // Uniform again over what is left above the last whole multiple.
      value -= whole;
      range -= whole;
    }
  }

private:
  // `value` is uniform in [0, range); `rand` gives at most 31 bits.
  uint32_t value = 0;
  uint32_t range = 1;
};

}  // namespace Dialog
}  // namespace ZE
