// Feeds arbitrary bytes to the data-set reader as a whole data file. Every
// data set it delivers must be one the estimation may be given; a Fault is a
// legal end, as long as it carries a fault report.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "data_set.h"
#include "fault.h"
#include "fuzz/checks.h"
#include "reader/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::istringstream file(std::string(reinterpret_cast<const char*>(data), size));
  kvalo::Reader reader(file);
  kvalo::DataSet dataSet;
  try {
    while (reader.read(dataSet)) {
      kvalo::fuzz::require(dataSet.label.size() == kvalo::LABEL_LENGTH, "label length");
      const int k = dataSet.sizeCount;
      kvalo::fuzz::require(k >= 1 && k <= kvalo::MAX_SIZES, "number of sizes in range");
      for (int i = 0; i < k; ++i) {
        kvalo::fuzz::require(std::isfinite(dataSet.sampleSize[i]) && dataSet.sampleSize[i] > 0,
                             "sample size positive and finite");
        kvalo::fuzz::require(dataSet.tested[i] > 0, "number tested positive");
        kvalo::fuzz::require(dataSet.positive[i] >= 0 && dataSet.positive[i] <= dataSet.tested[i],
                             "number positive within 0 ... number tested");
      }
    }
  } catch (const kvalo::Fault& fault) {
    kvalo::fuzz::requireFaultReport(fault);
  }
  return 0;
}
