#pragma once
// WalkRandom: the one source of randomness of the automaton walkers.
//
// By default it is what the walkers have always used: the DFA walker reseeds
// the C library's generator with the current time in seconds and draws from
// `rand`; every NFA shuffle seeds a new Mersenne Twister from a new random
// device. `setFixedSeed` makes both reproducible (for tests): reseeding uses
// the fixed seed instead of the time, and the shuffle engines are seeded from
// a sequence derived from it. The settings are process-wide: set them before
// walks start. Walks may be made on several threads at once (the tool sets up
// sentence files on threads of its own): `firstValues` works on a generator of
// its own, remembered per thread, and a `WalkDraws` seeded from the clock
// leaves the C library's generator alone; the walks that draw from `rand`
// (the general DFA walker, `draw`) share it.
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

  // The seed `reseedFromClock` gives the C generator now.
  static unsigned clockSeed();
  // The first two values of `rand` after seeding it with `seed`, without
  // seeding it (with the GNU C library; elsewhere the first asking per
  // thread seeds it). Remembered for the last seed asked for (per thread),
  // so walks started in the same second, or under the fixed seed, do not
  // each pay for working them out.
  static void firstValues(unsigned seed, uint64_t& first, uint64_t& second);

  static void setFixedSeed(unsigned seed);
  static void clearFixedSeed();
  static bool hasFixedSeed();
};

// WalkDraws: uniform draws for walks that draw once per sentence. A small
// generator (xorshift64*) seeded from `rand` at the first draw, so
// `WalkRandom`'s seeding governs it (a fixed seed reproduces the draws), but
// with no call into the C library per draw. Exactly uniform (multiply and
// shift, with rejection). One instance per walk.
class WalkDraws {
public:
  // Draws as after `WalkRandom::reseedFromClock` now, but without reseeding
  // the C generator (`WalkRandom::firstValues`): what a walk does that is
  // made for every rule of a sentence file.
  void startFromClock() {
    clockSeed = WalkRandom::clockSeed();
    fromClock = true;
  }

  // Seeds the generator now, as the first draw would: a walk that then
  // moves to another thread draws without the C library's generator.
  void seed() {
    if (!seeded) xSeed();
  }

  // A value uniform in [0, bound); 0 when bound <= 1.
  int draw(int bound) {
    if (bound <= 1) return 0;
    if (!seeded) xSeed();
    const uint64_t b = static_cast<uint64_t>(bound);
    uint64_t product = (xNext() >> 32) * b;
    if (static_cast<uint32_t>(product) < b) {
      // The few low values that would favour some results are drawn again.
      const uint32_t threshold = static_cast<uint32_t>(-static_cast<uint32_t>(b)) % static_cast<uint32_t>(b);
      while (static_cast<uint32_t>(product) < threshold) product = (xNext() >> 32) * b;
    }
    return static_cast<int>(product >> 32);
  }

private:
  // Its high 32 bits are the ones used (the low bits are weaker).
  uint64_t xNext() {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 0x2545F4914F6CDD1Dull;
  }
  void xSeed();

  uint64_t state = 0;  // never 0 once seeded
  bool seeded = false;
  bool fromClock = false;
  unsigned clockSeed = 0;
};

}  // namespace Dialog
}  // namespace ZE
