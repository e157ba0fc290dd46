// The floor of a whole run: the arithmetic alone (analyse(): estimate, limits,
// fitted values, statistic, P) of every data set of a data file, timed apart
// from the reading that fills them, and the writing alone of the bytes the run
// wrote, as the run writes them:
//
//   kvalo_floor DATA_FILE [LEVEL [OUTPUT_FILE ...]]   LEVEL as the dialogue takes it, default 95
//
// Prints the number of data sets, the seconds the arithmetic took and the
// seconds writing the bytes of every OUTPUT_FILE took (0 without one). The
// data sets are read a batch at a time so that memory stays flat, and only
// the calls of analyse() on a batch are timed. Each output file is copied to
// a new file beside it, which is removed again, a report buffer at a time
// through the run's own file writer: the kernel's copying of the bytes into
// the page cache, which is part of every run and of no arithmetic. Only the
// creation, the writes and the close are timed, not the reading of the
// output file. bench/run.sh sets a whole run's wall time beside the sum: their
// ratio is what reading and rendering add.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "data_set.h"
#include "estimation/analysis.h"
#include "fault.h"
#include "io/channel.h"
#include "io/checked_file.h"
#include "reader/reader.h"

namespace kvalo {
namespace {

constexpr std::size_t BATCH = 4096;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The seconds that writing the bytes of the file at path to a new file takes,
// in the run's buffer size and through its writer; negative when path cannot
// be read.
double writingSeconds(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  const std::string copy = path + ".floor";
  static_cast<void>(std::remove(copy.c_str()));  // the run, too, writes a new file
  const std::unique_ptr<char[]> buffer =
      std::make_unique_for_overwrite<char[]>(OutputFile::BUFFER_SIZE);
  Clock::time_point start = Clock::now();
  CheckedFile file(copy, "floor file");
  double seconds = secondsSince(start);
  for (;;) {
    in.read(buffer.get(), static_cast<std::streamsize>(OutputFile::BUFFER_SIZE));
    const auto size = static_cast<std::size_t>(in.gcount());
    if (size == 0) break;
    start = Clock::now();
    file.write({buffer.get(), size});
    seconds += secondsSince(start);
  }
  start = Clock::now();
  file.close();
  seconds += secondsSince(start);
  static_cast<void>(std::remove(copy.c_str()));
  return seconds;
}

int floorOf(const char* path, double percent, const std::vector<std::string>& outputs) {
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
    const Clock::time_point start = Clock::now();
    for (std::size_t i = 0; i < filled; ++i) {
      const Analysis analysis = analyse(batch[i], level);
      sink += analysis.lambdaHat.value_or(0) + analysis.chiSquared.value_or(0);
    }
    seconds += secondsSince(start);
    count += filled;
  }
  double writing = 0;
  for (const std::string& output : outputs) {
    const double written = writingSeconds(output);
    if (written < 0) {
      std::fprintf(stderr, "cannot read %s\n", output.c_str());
      return EXIT_FAILURE;
    }
    writing += written;
  }
  std::printf("%zu %.6f %.6f %g\n", count, seconds, writing, sink);
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kvalo

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kvalo_floor DATA_FILE [LEVEL [OUTPUT_FILE ...]]\n");
    return EXIT_FAILURE;
  }
  try {
    return kvalo::floorOf(argv[1], argc >= 3 ? std::atof(argv[2]) : 95.0,
                          std::vector<std::string>(argv + std::min(argc, 3), argv + argc));
  } catch (const kvalo::Fault& fault) {
    for (const std::string& line : fault.lines) std::fprintf(stderr, "%s\n", line.c_str());
    return EXIT_FAILURE;
  }
}
