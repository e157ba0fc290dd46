// Reading one data set from the data file: the label line, the values through
// the scanner with their form tests and conversions, the end marker and the
// rows check; and the same data set from a table. The file is held in memory
// so that only the reader is timed.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>

#include "data_set.h"
#include "reader/reader.h"
#include "reader/table_reader.h"

namespace kvalo {
namespace {

constexpr int DATA_SETS_PER_FILE = 1000;

// A dilution series of K twofold steps as a lab program writes it: a line
// for each list, broken after every ten values (only 300 characters of a line
// are read), the end marker after the numbers tested, a blank line.
std::string dilutionSeriesFile(int K) {
  std::string dataSet = "S0000003 river water, 2-fold series from 100, plot H18\n";
  dataSet += std::to_string(K) + '\n';
  std::string sizes, positives, tested;
  for (int i = 0; i < K; ++i) {
    const char* const separator = i == 0 ? "" : i % 10 == 0 ? "\n" : " ";
    char size[32];
    std::snprintf(size, sizeof size, "%g", 100 * std::pow(0.5, i));
    sizes.append(separator).append(size);
    positives.append(separator).append(std::to_string(20 - 20 * i / K));
    tested.append(separator).append("20");
  }
  dataSet += sizes + '\n' + positives + '\n' + tested + " :\n\n";
  std::string file;
  for (int n = 0; n < DATA_SETS_PER_FILE; ++n) file += dataSet;
  return file;
}

// Reads the file's data sets one an iteration, a new reader (open(stream))
// started untimed whenever the file runs out.
template <typename Open>
void readEachDataSet(benchmark::State& state, const std::string& file, Open open) {
  std::istringstream stream(file);
  auto reader = open(stream);
  DataSet dataSet;
  for (auto _ : state) {
    if (!reader->read(dataSet)) {
      state.PauseTiming();
      stream.clear();
      stream.str(file);
      reader = open(stream);
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(dataSet);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(file.size() / DATA_SETS_PER_FILE));
}

void readDataSet(benchmark::State& state) {
  readEachDataSet(state, dilutionSeriesFile(static_cast<int>(state.range(0))),
                  [](std::istream& stream) { return std::make_unique<Reader>(stream); });
}

BENCHMARK(readDataSet)->Arg(3)->Arg(8)->Arg(50)->Unit(benchmark::kMicrosecond);

// The same dilution series as a table of counts, one row per size, as a
// spreadsheet saves it: each data set's label quoted on each of its rows,
// and a label of its own, as a table's data sets must have.
std::string dilutionSeriesTable(int K) {
  std::string table = "label,size,tested,positive\n";
  for (int n = 0; n < DATA_SETS_PER_FILE; ++n) {
    const std::string label =
        "\"S" + std::to_string(1000000 + n) + " river water, 2-fold series from 100, plot H18\",";
    for (int i = 0; i < K; ++i) {
      char size[32];
      std::snprintf(size, sizeof size, "%g", 100 * std::pow(0.5, i));
      table += label + size + ",20," + std::to_string(20 - 20 * i / K) + "\n";
    }
  }
  return table;
}

void readTableDataSet(benchmark::State& state) {
  readEachDataSet(state, dilutionSeriesTable(static_cast<int>(state.range(0))),
                  [](std::istream& stream) {
                    return std::make_unique<TableReader>(stream, "data file bench.csv");
                  });
}

BENCHMARK(readTableDataSet)->Arg(3)->Arg(8)->Arg(50)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kvalo
