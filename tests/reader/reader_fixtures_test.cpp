// Every fault report of the data-set reader, one small data file per fault,
// against the standard-error text written out from the report layouts.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "data_set.h"
#include "fault.h"
#include "reader/reader.h"

namespace kvalo {
namespace {

std::string fixture(const std::string& name) {
  std::ifstream file(std::string(KVALO_SOURCE_DIR) + "/tests/reader/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

/// A fault's lines as the console shows them: each on a new line, without its
/// control column.
std::string onConsole(const Fault& fault) {
  std::string text;
  for (const std::string& line : fault.lines) text += "\n" + (line.empty() ? "" : line.substr(1));
  return text;
}

TEST(ReaderFaults, ReportEveryFaultAsItsLayoutsGiveIt) {
  const struct {
    const char* data;
    const char* expected;
    int delivered;  // data sets read before the fault
  } cases[] = {
      {"count_plus_sign.dat", "count_plus_sign.err", 0},    // "+" is no sign
      {"count_lone_minus.dat", "count_lone_minus.err", 0},  // form passes, conversion fails
      {"count_token_25.dat", "count_token_25.err", 0},      // 20 shown, quote closes up
      {"count_zero.dat", "count_zero.err", 0},
      {"count_negative.dat", "count_negative.err", 0},
      {"count_51.dat", "count_51.err", 0},
      {"count_marker.dat", "count_marker.err", 0},  // and a label cut to 65 when shown
      {"size_comma.dat", "size_comma.err", 0},      // a comma separates nothing
      {"size_two_points.dat", "size_two_points.err", 0},
      {"size_exponent_without_digits.dat", "size_exponent_without_digits.err", 0},
      {"size_token_40.dat", "size_token_40.err", 0},
      {"size_overflow.dat", "size_overflow.err", 0},  // 1E999 is no double
      {"size_zero.dat", "size_zero.err", 0},
      {"size_zero_crlf.dat", "size_zero.err", 0},     // CR LF reads like LF
      {"size_negative.dat", "size_negative.err", 0},  // tab kept in the label
      {"size_end_of_file.dat", "size_end_of_file.err", 0},
      {"positive_colon_suffix.dat", "positive_colon_suffix.err", 0},
      {"positive_too_large.dat", "positive_too_large.err", 0},  // beyond 32 bits
      {"positive_negative.dat", "positive_negative.err", 0},
      {"tested_zero.dat", "tested_zero.err", 0},
      {"tested_marker.dat", "tested_marker.err", 0},
      {"tested_wrong_before_check.dat", "tested_wrong_before_check.err", 0},  // file order
      {"marker_missing.dat", "marker_missing.err", 0},
      {"positive_exceeds_tested.dat", "positive_exceeds_tested.err", 0},
      {"tested_crosses_column_300.dat", "tested_crosses_column_300.err", 0},  // 100 is no 1
      {"marker_crosses_column_300.dat", "marker_crosses_column_300.err", 0},  // cut first
      {"nul_byte.dat", "nul_byte.err", 0},  // no text file, wherever it stands
      {"label_then_end.dat", "label_then_end.err", 1},
      {"second_marker_label.dat", "second_marker_label.err", 1},  // ":" becomes a label
  };
  for (const auto& c : cases) {
    std::istringstream stream(fixture(c.data));
    Reader reader(stream);
    DataSet dataSet;
    int delivered = 0;
    try {
      while (reader.read(dataSet)) ++delivered;
      ADD_FAILURE() << c.data << ": no fault";
    } catch (const Fault& fault) {
      EXPECT_EQ(onConsole(fault), fixture(c.expected)) << c.data;
      EXPECT_EQ(delivered, c.delivered) << c.data;
    }
  }
}

}  // namespace
}  // namespace kvalo
