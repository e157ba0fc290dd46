#pragma once
// The plan of a test as a small report and as CSV: the samples each pool
// size needs to detect an infection (with what a number of negative samples
// gives), or to estimate its level to a precision, as planOf computed them.

#include <string>
#include <string_view>

#include "estimation/planning.h"

namespace kvalo {

class Channel;

/// Writes the plan's report: the title and time line, then a section for
/// detection and one for precision, as the plan holds them.
void writePlanReport(Channel& out, const Plan& plan, std::string_view title,
                     std::string_view timeLine);

/// The header row of the plan's CSV file, without the line end.
extern const std::string_view PLAN_CSV_HEADER;

/// The plan's CSV text: the header row and one row per pool size, LF ended.
std::string planCsv(const Plan& plan);

}  // namespace kvalo
