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

void WalkRandom::reseedFromClock() {
  const Settings& s = settings();
  std::srand(s.fixed ? s.seed : static_cast<unsigned>(std::time(nullptr)));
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
  const uint64_t high = static_cast<uint64_t>(std::rand());
  const uint64_t low = static_cast<uint64_t>(std::rand());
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
