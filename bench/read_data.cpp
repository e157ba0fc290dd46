// The reading alone of data files, each by the reader of its form (a name
// ending in .csv is a table), nothing analysed or written:
//
//   kvalo_read_data [-r RUNS] DATA_FILE ...
//
// Reads the files in turn, RUNS times over (default 1), so that the files
// meet the same load on a shared machine, and prints for each file the data
// sets, their sizes, and the median and the least of its reading times in
// seconds. bench/table.sh sets the classic data file and the tables of the
// same data sets side by side.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data_set.h"
#include "fault.h"
#include "reader/reader.h"
#include "reader/table_reader.h"
#include "startup/start.h"

namespace kvalo {
namespace {

struct Reading {
  long dataSets = 0;
  long sizes = 0;
  double seconds = 0;
};

bool readAll(const std::string& path, Reading& reading) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "cannot open %s\n", path.c_str());
    return false;
  }
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<DataSetSource> source;
  if (dataFormatOf(path) == DataFormat::Table)
    source = std::make_unique<TableReader>(file, "data file " + path);
  else
    source = std::make_unique<Reader>(file);
  DataSet dataSet;
  reading = {};
  try {
    while (source->read(dataSet)) {
      ++reading.dataSets;
      reading.sizes += dataSet.sizeCount;
    }
  } catch (const Fault& fault) {
    for (const std::string& line : fault.lines) std::fprintf(stderr, "%s\n", line.c_str());
    return false;
  }
  reading.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return true;
}

int readFiles(int runs, const std::vector<std::string>& paths) {
  std::vector<std::vector<double>> seconds(paths.size());
  std::vector<Reading> last(paths.size());
  for (int run = 0; run < runs; ++run) {
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (!readAll(paths[i], last[i])) return EXIT_FAILURE;
      seconds[i].push_back(last[i].seconds);
    }
  }
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::vector<double>& times = seconds[i];
    std::sort(times.begin(), times.end());
    std::printf("%s %ld %ld %.6f %.6f\n", paths[i].c_str(), last[i].dataSets, last[i].sizes,
                times[times.size() / 2], times.front());
  }
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kvalo

int main(int argc, char** argv) {
  int runs = 1;
  int first = 1;
  if (argc >= 3 && std::string_view(argv[1]) == "-r") {
    runs = std::atoi(argv[2]);
    first = 3;
  }
  if (argc <= first || runs < 1) {
    std::fprintf(stderr, "usage: %s [-r RUNS] DATA_FILE ...\n", argv[0]);
    return 2;
  }
  return kvalo::readFiles(runs, std::vector<std::string>(argv + first, argv + argc));
}
