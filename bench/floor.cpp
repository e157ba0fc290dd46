// The floor of a whole run: the arithmetic alone (analyse(): estimate, limits,
// fitted values, statistic, P) of every data set of a data file, timed apart
// from the reading that fills them, with no report written:
//
//   kvalo_floor DATA_FILE [LEVEL]        LEVEL as the dialogue takes it, default 95
//
// Prints the number of data sets and the seconds the arithmetic took. The data
// sets are read a batch at a time so that memory stays flat, and only the
// calls of analyse() on a batch are timed. bench/run.sh sets a whole run's
// wall time beside it: their ratio is what reading, rendering and writing add.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "data_set.h"
#include "estimation/analysis.h"
#include "fault.h"
#include "reader/reader.h"

namespace kvalo {
namespace {

constexpr std::size_t BATCH = 4096;

int floorOf(const char* path, double percent) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", path);
    return EXIT_FAILURE;
  }
  const Level level = levelOf(std::fabs(percent));
  Reader reader(file);
  std::vector<DataSet> batch(BATCH);
  std::size_t count = 0;
  double seconds = 0;
  double sink = 0;  // keeps the results alive
  for (bool more = true; more;) {
    std::size_t filled = 0;
    while (filled < BATCH) {
      if (!reader.read(batch[filled])) {
        more = false;
        break;
      }
      ++filled;
    }
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < filled; ++i) {
      const Analysis analysis = analyse(batch[i], level);
      sink += analysis.lambdaHat.value_or(0) + analysis.chiSquared.value_or(0);
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    count += filled;
  }
  std::printf("%zu %.6f %g\n", count, seconds, sink);
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kvalo

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: kvalo_floor DATA_FILE [LEVEL]\n");
    return EXIT_FAILURE;
  }
  try {
    return kvalo::floorOf(argv[1], argc == 3 ? std::atof(argv[2]) : 95.0);
  } catch (const kvalo::Fault& fault) {
    for (const std::string& line : fault.lines) std::fprintf(stderr, "%s\n", line.c_str());
    return EXIT_FAILURE;
  }
}
