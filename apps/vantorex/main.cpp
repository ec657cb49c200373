// vantorex: writes example sentences of every topic of one language.
#include <iostream>

int main(int argc, char** argv) {
  if (argc < 4) {
    std::cerr << "usage: " << (argc > 0 ? argv[0] : "vantorex")
              << " <language> <output root> <topic directory>...\n";
    return 0;
  }
  std::cerr << "vantorex: the topic compiler is not built yet\n";
  return 0;
}
