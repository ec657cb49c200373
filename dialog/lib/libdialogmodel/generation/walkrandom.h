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
    if (b != divisor) {
      divisor = b;
      reciprocal = UINT64_MAX / b + 1;
    }
    for (;;) {
      if (range < b) {
        value = static_cast<uint32_t>(std::rand());
        range = static_cast<uint32_t>(RAND_MAX) + 1u;
      }
      const uint32_t quotient = xDivide(range);
      const uint32_t whole = quotient * b;
      if (value < whole) {
        const uint32_t rest = xDivide(value);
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
  // n / divisor by one multiplication: with the rounded-up 64-bit reciprocal
  // the quotient is exact for every 32-bit n (the bound changes seldom, a
  // division per draw would be most of a draw's cost).
  uint32_t xDivide(uint32_t n) const {
    __extension__ typedef unsigned __int128 Wide;
    return static_cast<uint32_t>((static_cast<Wide>(reciprocal) * n) >> 64);
  }

  // `value` is uniform in [0, range); `rand` gives at most 31 bits.
  uint32_t value = 0;
  uint32_t range = 1;
  uint32_t divisor = 0;
  uint64_t reciprocal = 0;
};

}  // namespace Dialog
}  // namespace ZE
