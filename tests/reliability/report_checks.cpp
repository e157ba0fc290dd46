/*
 * Two independent scans of a report's text: one walks its runs of letters for signs of a
 * non-finite number, the other looks only at its tail.
 */
#include "reliability/report_checks.h"

#include <cctype>

namespace kvalo::reliability {

bool showsNonFiniteNumber(const std::string& report, bool fieldsFit) {
  if (fieldsFit && report.find("**") != std::string::npos) return true;
  auto isLetter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  for (std::size_t start = 0; start < report.size();) {
    if (!isLetter(report[start])) {
      ++start;
      continue;
    }
    std::size_t end = start;
    std::string word;
    while (end < report.size() && isLetter(report[end]))
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(report[end++])));
    // The whole run must match, so "-NaN" counts but "information" does not.
    if (word == "nan" || word == "inf") return true;
    start = end;
  }
  return false;
}

bool endsWithSummary(const std::string& report) {
  static const std::string rule(52, '-');
  std::string text = report;
  // Tested before the bare "\n", which would leave a "\r" behind the rule. One line ending at most
  // is dropped, so a blank line after the rule gives false.
  if (text.ends_with("\r\n")) {
    text.resize(text.size() - 2);
  } else if (text.ends_with("\n")) {
    text.resize(text.size() - 1);
  }
  // The leading newline ties the rule to a line's start: 53 dashes do not match.
  return text.ends_with("\n" + rule) || text.ends_with("\n " + rule);
}

}  // namespace kvalo::reliability
