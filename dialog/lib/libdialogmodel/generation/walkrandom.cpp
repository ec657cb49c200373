#include "generation/walkrandom.h"

#include <cstdlib>
#include <ctime>

namespace ZE {
namespace Dialog {

namespace {

struct Settings {
  bool fixed = false;
  unsigned seed = 0;
  // Seeds of the successive shuffle engines under a fixed seed.
  std::mt19937 seeds;
};

Settings& settings() {
  static Settings instance;
  return instance;
}

}  // namespace

unsigned WalkRandom::clockSeed() {
  const Settings& s = settings();
  return s.fixed ? s.seed : static_cast<unsigned>(std::time(nullptr));
}

void WalkRandom::reseedFromClock() { std::srand(clockSeed()); }

void WalkRandom::firstValues(unsigned seed, uint64_t& first, uint64_t& second) {
  struct Remembered {
    bool known = false;
    unsigned seed = 0;
    uint64_t first = 0;
    uint64_t second = 0;
  };
  thread_local Remembered last;
  if (!last.known || last.seed != seed) {
#if defined(__GLIBC__)
    // The C library's `rand` after `srand(seed)` is its `random` generator
    // in its default state (128 bytes): the same one, made here with a
    // state of its own, gives the same values without touching the shared
    // generator, which another thread may be drawing from.
    char state[128] = {};
    random_data data{};
    int32_t value = 0;
    initstate_r(seed, state, sizeof state, &data);
    random_r(&data, &value);
    last.first = static_cast<uint64_t>(value);
    random_r(&data, &value);
    last.second = static_cast<uint64_t>(value);
#else
    std::srand(seed);
    last.first = static_cast<uint64_t>(std::rand());
    last.second = static_cast<uint64_t>(std::rand());
#endif
    last.seed = seed;
    last.known = true;
  }
  first = last.first;
  second = last.second;
}

int WalkRandom::draw(int bound) {
  if (bound <= 1) return 0;
  // Rejection keeps every value equally likely whatever RAND_MAX is.
  const long range = static_cast<long>(RAND_MAX) + 1;
  const long limit = range - range % bound;
  long value;
  do {
    value = std::rand();
  } while (value >= limit);
  return static_cast<int>(value % bound);
}

std::mt19937 WalkRandom::shuffleEngine() {
  Settings& s = settings();
  if (s.fixed) return std::mt19937(s.seeds());
  std::random_device device;
  return std::mt19937(device());
}

void WalkDraws::xSeed() {
  // Two values of the C generator: whatever RAND_MAX is, at least 30 bits.
  uint64_t high = 0;
  uint64_t low = 0;
  if (fromClock) {
    WalkRandom::firstValues(clockSeed, high, low);
  } else {
    high = static_cast<uint64_t>(std::rand());
    low = static_cast<uint64_t>(std::rand());
  }
  state = (high << 32) ^ low;
  if (state == 0) state = 0x9E3779B97F4A7C15ull;
  seeded = true;
}

void WalkRandom::setFixedSeed(unsigned seed) {
  Settings& s = settings();
  s.fixed = true;
  s.seed = seed;
  s.seeds.seed(seed);
}

void WalkRandom::clearFixedSeed() { settings().fixed = false; }

bool WalkRandom::hasFixedSeed() { return settings().fixed; }

}  // namespace Dialog
}  // namespace ZE
