// Feeds arbitrary bytes to the data-set reader as a whole data file. Every
// data set it delivers must be one the estimation may be given; a Fault is a
// legal end, as long as it carries a fault report. Every token of the file is
// also converted both ways, the quick way for plain numbers and the general
// one: they must accept the same tokens and give the same values, bit for bit.

#include <bit>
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
#include "reader/scanner.h"

namespace {

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

void compareConversions(const std::string& text) {
  std::istringstream stream(text);
  kvalo::DataFile file(stream);
  kvalo::ScannerState state;
  for (;;) {
    if (!kvalo::nextToken(state, file)) return;
    int whole = 0;
    int wholeGenerally = 0;
    const bool isWhole = kvalo::wholeNumberOf(state.tokenText, whole);
    kvalo::fuzz::require(isWhole == kvalo::wholeNumberGenerally(state.tokenText, wholeGenerally),
                         "a whole number is accepted both ways or neither");
    kvalo::fuzz::require(!isWhole || whole == wholeGenerally, "a whole number's value both ways");
    double number = 0;
    double numberGenerally = 0;
    const bool isNumber = kvalo::numberOf(state.tokenText, number);
    kvalo::fuzz::require(isNumber == kvalo::numberGenerally(state.tokenText, numberGenerally),
                         "a number is accepted both ways or neither");
    kvalo::fuzz::require(!isNumber || sameBits(number, numberGenerally),
                         "a number's value both ways, to the bit");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    compareConversions(text);
  } catch (const kvalo::Fault&) {
    kvalo::fuzz::require(false, "scanning an in-memory file raises no fault");
  }
  std::istringstream file(text);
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
