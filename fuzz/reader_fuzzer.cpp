// Feeds arbitrary bytes to the data-set reader as a whole data file. Every
// data set it delivers must be one the estimation may be given; a Fault is a
// legal end, as long as it carries a fault report. Every token of the file is
// also converted both ways, the quick way for plain numbers and the general
// one: they must accept the same tokens and give the same values, bit for bit.
// The first byte may stretch a line past column 300 so that a value crosses
// it, and NUL bytes are given their own dictionary entry: a file the reader
// completes holds no NUL byte and reads as it does with every line cut to its
// first 300 columns, so no value was cut by the limit; a NUL fault names the
// first line with a NUL byte, a fault of a value that crosses column 300 a
// line where one does.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data_set.h"
#include "fault.h"
#include "fuzz/checks.h"
#include "reader/reader.h"
#include "reader/scanner.h"

namespace {

using kvalo::fuzz::require;

bool sameBits(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

// The bytes of the file's lines as the reader takes them: split at LF, a
// CR before the LF (or the end) no part of the line.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    const bool last = end == std::string::npos;
    if (last) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!last || !line.empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The first byte, if odd, moves a line's first token to end near column 300:
// blanks in front of it, so that it ends in column 299, 300, 301 or 302.
std::string stretched(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || (data[0] & 1) == 0) return {reinterpret_cast<const char*>(data), size};
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> lines = linesOf(text);
  if (lines.empty()) return text;
  std::string& line = lines[(data[0] >> 3) % lines.size()];
  const std::size_t tokenEnd = std::min(line.find_first_of(" \t"), line.size());
  constexpr std::size_t LIMIT = kvalo::VALUE_LINE_LENGTH;
  const std::size_t end = LIMIT - 1 + ((data[0] >> 1) & 3);  // 299 ... 302
  if (tokenEnd < end) line.insert(0, end - tokenEnd, ' ');
  std::string joined;
  for (const std::string& each : lines) joined += each + "\r\n";
  return joined;
}

// Every line cut to the columns the reader scans for values; ended by CR LF,
// so that a CR of its own at its end stays its own.
std::string cutToTheLimit(const std::string& text) {
  std::string cut;
  for (const std::string& line : linesOf(text))
    cut += line.substr(0, static_cast<std::size_t>(kvalo::VALUE_LINE_LENGTH)) + "\r\n";
  return cut;
}

// The faults that name a line, by the start of the line that names it (a
// label, which any fault may show, stands in a line of its own after "Dataset:").
const std::string NUL_FAULT = " *** FAULT - the data file is not text: line ";
const std::string CROSSING_DETAIL = "     Line ";

// The line number a fault names after `start`, 0 when it is no such fault.
int lineNamed(const kvalo::Fault& fault, const std::string& start) {
  for (const std::string& line : fault.lines)
    if (line.starts_with(start)) return std::atoi(line.c_str() + start.size());
  return 0;
}

bool isToken(char c) { return c != ' ' && c != '\t'; }

using DataSets = std::vector<std::pair<std::string, std::vector<double>>>;

DataSets dataSetsOf(const std::string& text) {
  std::istringstream file(text);
  kvalo::Reader reader(file);
  kvalo::DataSet d;
  DataSets sets;
  while (reader.read(d)) {
    std::vector<double> values;
    for (int i = 0; i < d.sizeCount; ++i)
      values.insert(values.end(), {d.sampleSize[i], static_cast<double>(d.positive[i]),
                                   static_cast<double>(d.tested[i])});
    sets.emplace_back(d.label, values);
  }
  return sets;
}

void checkTheLimits(const std::string& text) {
  const std::vector<std::string> lines = linesOf(text);
  int firstNul = 0;
  for (std::size_t i = 0; i < lines.size() && firstNul == 0; ++i)
    if (lines[i].find('\0') != std::string::npos) firstNul = static_cast<int>(i) + 1;
  DataSets sets;
  try {
    sets = dataSetsOf(text);
  } catch (const kvalo::Fault& fault) {
    if (const int line = lineNamed(fault, NUL_FAULT)) {
      require(line == firstNul, "the NUL fault names the first line with a NUL byte");
      return;
    }
    if (const int line = lineNamed(fault, CROSSING_DETAIL)) {
      const std::string& crossed = lines.at(static_cast<std::size_t>(line) - 1);
      constexpr std::size_t LAST = kvalo::VALUE_LINE_LENGTH - 1;
      require(crossed.size() > LAST + 1 && isToken(crossed[LAST]) && isToken(crossed[LAST + 1]),
              "a value said to cross column 300 does");
    }
    return;
  }
  require(firstNul == 0, "a file with a NUL byte is never read to its end");
  try {
    require(sets == dataSetsOf(cutToTheLimit(text)), "no value is cut by column 300");
  } catch (const kvalo::Fault&) {
    require(false, "a file read to its end reads so with its lines cut to column 300");
  }
}

// A token as the scanner must give it: its characters up to column 300, and
// whether it goes on past that column.
using Token = std::pair<std::string, bool>;

// The tokens of every line, found without the scanner: split at blanks and
// tabs, a ":" where a token begins a token of its own, each token that
// starts in the first 300 columns taken whole.
std::vector<Token> tokensOf(std::string text) {
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);  // no text of the first line
  constexpr std::size_t LIMIT = kvalo::VALUE_LINE_LENGTH;
  std::vector<Token> tokens;
  for (const std::string& line : linesOf(text)) {
    for (std::size_t at = 0; at < std::min(line.size(), LIMIT);) {
      if (!isToken(line[at])) {
        ++at;
        continue;
      }
      std::size_t end = at + 1;
      if (line[at] != ':')
        while (end < line.size() && isToken(line[end])) ++end;
      tokens.emplace_back(line.substr(at, std::min(end, LIMIT) - at), end > LIMIT);
      at = end;
    }
  }
  return tokens;
}

void compareConversions(const std::string& text) {
  std::istringstream stream(text);
  kvalo::DataFile file(stream);
  kvalo::ScannerState state;
  std::vector<Token> scanned;
  while (kvalo::nextToken(state, file)) {
    scanned.emplace_back(state.tokenText, state.tokenCut);
    int whole = 0;
    int wholeGenerally = 0;
    const bool isWhole = kvalo::wholeNumberOf(state.tokenText, whole);
    require(isWhole == kvalo::wholeNumberGenerally(state.tokenText, wholeGenerally),
            "a whole number is accepted both ways or neither");
    require(!isWhole || whole == wholeGenerally, "a whole number's value both ways");
    double number = 0;
    double numberGenerally = 0;
    const bool isNumber = kvalo::numberOf(state.tokenText, number);
    require(isNumber == kvalo::numberGenerally(state.tokenText, numberGenerally),
            "a number is accepted both ways or neither");
    require(!isNumber || sameBits(number, numberGenerally),
            "a number's value both ways, to the bit");
  }
  require(scanned == tokensOf(text), "every token as the lines hold it, a cut one marked so");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text = stretched(data, size);
  try {
    compareConversions(text);
  } catch (const kvalo::Fault& fault) {
    kvalo::fuzz::require(lineNamed(fault, NUL_FAULT) > 0,
                         "scanning an in-memory file raises no fault but a NUL byte's");
  }
  checkTheLimits(text);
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
