// Feeds arbitrary bytes to the table reader as a whole data file. Every data
// set it delivers must be one the estimation may be given, and must be the
// data set a straightforward reference count of the table's rows gives: the
// text split into records and cells one character at a time, the header found,
// the rows grouped by label and counted. The data sets before a fault must be
// the reference's first ones, and a fault is one line that names the file.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "data_set.h"
#include "fault.h"
#include "fuzz/checks.h"
#include "reader/table_file.h"
#include "reader/table_reader.h"
#include "text/utf8.h"

namespace {

using kvalo::fuzz::require;

using Record = std::vector<std::string>;

// Its own trimming and splitting: a reference that shared the reader's would
// share its faults.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string lower(std::string_view text) {
  std::string result(text);
  for (char& c : result)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return result;
}

/// RFC 4180 by the letter: records end at CR LF, LF or CR outside quotes; a
/// quote opens a cell's quotes only as its first character, and in quotes a
/// doubled quote is one.
std::vector<Record> recordsOf(std::string_view text, char separator) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  std::vector<Record> records;
  Record record(1);
  bool quoted = false;
  bool cellStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c != '"') {
        record.back() += c;
      } else if (i + 1 < text.size() && text[i + 1] == '"') {
        record.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
      continue;
    }
    if (c == '"' && cellStart) {
      quoted = true;
      cellStart = false;
    } else if (c == separator) {
      record.emplace_back();
      cellStart = true;
    } else if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      records.push_back(record);
      record.assign(1, "");
      cellStart = true;
    } else {
      record.back() += c;
      cellStart = false;
    }
  }
  if (!(record.size() == 1 && record[0].empty() && cellStart)) records.push_back(record);
  return records;
}

bool isBlankRecord(const Record& record) {
  return std::all_of(record.begin(), record.end(),
                     [](const std::string& cell) { return trimmed(cell).empty(); });
}

struct Expected {
  std::string label;
  std::vector<double> sizes;
  std::vector<long long> tested;
  std::vector<long long> positive;
};

double numberIn(std::string_view cell, char separator) {
  std::string text(trimmed(cell));
  if (separator != ',') std::replace(text.begin(), text.end(), ',', '.');
  double value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

long long wholeIn(std::string_view cell) {
  long long value = 0;
  const std::string_view text = trimmed(cell);
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

bool positiveResult(std::string_view cell) {
  const std::string word = lower(trimmed(cell));
  return word == "1" || word == "+" || word == "positive" || word == "pos" || word == "yes";
}

/// The data sets of the table as its rows count them, checked or not.
std::vector<Expected> referenceCount(std::string_view text, char separator) {
  const std::vector<Record> records = recordsOf(text, separator);
  std::size_t header = 0;
  while (header < records.size() && isBlankRecord(records[header])) ++header;
  std::vector<Expected> dataSets;
  if (header == records.size()) return dataSets;
  std::map<std::string, std::size_t> columns;
  for (std::size_t i = 0; i < records[header].size(); ++i) {
    // A name longer than a cell the reader keeps names no column.
    if (records[header][i].size() > kvalo::MAX_CELL_LENGTH) continue;
    columns.emplace(lower(trimmed(records[header][i])), i);
  }
  const auto cell = [&](const Record& record, const char* name) -> std::string_view {
    const auto found = columns.find(name);
    if (found == columns.end() || found->second >= record.size()) return {};
    return record[found->second];
  };
  const bool samples = columns.contains("result");
  for (std::size_t r = header + 1; r < records.size(); ++r) {
    const Record& record = records[r];
    if (isBlankRecord(record)) continue;
    std::string_view label = cell(record, "label");
    while (!label.empty() && label.back() == ' ') label.remove_suffix(1);
    if (dataSets.empty() || dataSets.back().label != label) {
      dataSets.emplace_back();
      dataSets.back().label = label;
    }
    Expected& dataSet = dataSets.back();
    const double size = numberIn(cell(record, "size"), separator);
    const auto at = std::find(dataSet.sizes.begin(), dataSet.sizes.end(), size);
    if (samples) {
      const int positive = positiveResult(cell(record, "result")) ? 1 : 0;
      if (at == dataSet.sizes.end()) {
        dataSet.sizes.push_back(size);
        dataSet.tested.push_back(1);
        dataSet.positive.push_back(positive);
      } else {
        const auto i = static_cast<std::size_t>(at - dataSet.sizes.begin());
        ++dataSet.tested[i];
        dataSet.positive[i] += positive;
      }
    } else {
      dataSet.sizes.push_back(size);
      dataSet.tested.push_back(wholeIn(cell(record, "tested")));
      dataSet.positive.push_back(wholeIn(cell(record, "positive")));
    }
  }
  return dataSets;
}

void requireSane(const kvalo::DataSet& dataSet) {
  require(dataSet.label.size() == kvalo::LABEL_LENGTH, "label length");
  const int k = dataSet.sizeCount;
  require(k >= 1 && k <= kvalo::MAX_SIZES, "number of sizes in range");
  for (int i = 0; i < k; ++i) {
    require(std::isfinite(dataSet.sampleSize[i]) && dataSet.sampleSize[i] > 0,
            "sample size positive and finite");
    require(dataSet.tested[i] > 0, "number tested positive");
    require(dataSet.positive[i] >= 0 && dataSet.positive[i] <= dataSet.tested[i],
            "number positive within 0 ... number tested");
    for (int j = 0; j < i; ++j)
      require(dataSet.sampleSize[j] != dataSet.sampleSize[i], "a data set's sizes distinct");
  }
  // The report's label: the whole label's start, on one line, cut where a
  // UTF-8 character begins.
  std::string shown(kvalo::utf8Prefix(dataSet.wholeLabel, kvalo::LABEL_READ_LENGTH));
  std::replace_if(
      shown.begin(), shown.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
  shown.resize(kvalo::LABEL_LENGTH, ' ');
  require(dataSet.label == shown, "the report's label is the whole label's start");
}

bool matches(const kvalo::DataSet& dataSet, const Expected& expected) {
  if (dataSet.wholeLabel != expected.label) return false;
  if (static_cast<std::size_t>(dataSet.sizeCount) != expected.sizes.size()) return false;
  for (std::size_t i = 0; i < expected.sizes.size(); ++i) {
    if (dataSet.sampleSize[i] != expected.sizes[i] || dataSet.tested[i] != expected.tested[i] ||
        dataSet.positive[i] != expected.positive[i])
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char separator = [&text] {
    std::istringstream stream(text);
    kvalo::TableFile file(stream);
    return file.findSeparator();
  }();
  std::istringstream stream(text);
  kvalo::TableReader reader(stream, "data file fuzz.csv");
  std::vector<kvalo::DataSet> delivered;
  bool accepted = true;
  try {
    kvalo::DataSet dataSet;
    while (reader.read(dataSet)) {
      requireSane(dataSet);
      delivered.push_back(dataSet);
    }
  } catch (const kvalo::Fault& fault) {
    kvalo::fuzz::requireFaultReport(fault);
    require(fault.lines.size() == 1, "a table's fault is one line");
    require(fault.lines[0].starts_with(" *** FAULT - data file fuzz.csv, row ") ||
                fault.lines[0] == " *** FAULT - cannot read the temporary file ***",
            "a table's fault names the file and the row");
    accepted = false;
  }
  const std::vector<Expected> reference = referenceCount(text, separator);
  if (accepted) require(reference.size() == delivered.size(), "as many data sets as the reference");
  require(delivered.size() <= reference.size(), "no more data sets than the reference");
  for (std::size_t i = 0; i < delivered.size(); ++i)
    require(matches(delivered[i], reference[i]), "each data set as the reference counts it");
  return 0;
}
