#pragma once
// The report block of one data set: heading, table of the data with the
// fitted numbers positive, the estimate with its confidence limits and the
// goodness-of-fit line. Proportions are trimmed to two significant digits
// where they were rendered.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_set.h"
#include "estimation/analysis.h"
#include "float32.h"
#include "report/reported.h"
#include "report/shown.h"

namespace kvalo {

class Channel;
class LineSink;

/// The first lines of a report: its title and a rule of equals signs as long.
void writeTitle(Channel& out, std::string_view title);

/// The levels in percent that the limits lines show: those below this. The
/// level's field (F4.1) rounds 99.95 to 100.0, which does not fit and prints
/// as ****, and a proportions line then lacks the point its trimming counts on.
constexpr double LEVEL_SHOWN_BELOW = 99.95;

/// The sample size as a whole number of seeds: truncated toward zero after
/// adding 0.1, saturating at the largest 64-bit value (which prints as asterisks).
std::int64_t seedCount(double sampleSize);

/// The empty line, the label line (first 79 characters), the rules and the column head.
void writeTableHead(Channel& out, EstimationMode mode, std::string_view label);

/// One row of the table: the size (concentration or seeds), tested, positive, fitted.
void writeTableRow(Channel& out, EstimationMode mode, double sampleSize, int tested, int positive,
                   double fitted);

/// The closing rule of the table and the empty line after it.
void writeTableEnd(Channel& out);

/// The whole report block of one data set; trimming faults go to faultSink.
/// Extended, and with the accurate figures, the block ends with the
/// bias-adjusted estimate, the rarity index and, below 1e-4, the warning of
/// an improbable outcome. With reporting units, and the accurate figures, the
/// reported result follows the estimate lines.
void writeReportBlock(Channel& out, LineSink& faultSink, EstimationMode mode,
                      const DataSet& dataSet, const Analysis& analysis, const Level& level,
                      bool extended = false,
                      const std::optional<ReportingUnits>& reporting = std::nullopt,
                      const std::vector<IntervalMethod>& methods = {});

/// The line of one interval method's limits, after the block's limits line:
/// " 95.0 % score limits 0.0063 to 0.052", in the estimate's form, or why the
/// method has none.
void writeMethodLimits(Channel& out, LineSink& faultSink, EstimationMode mode,
                       const Analysis& analysis, IntervalMethod method, double confidencePercent);

/// What a proportion of the report shows: its number trimmed to two
/// significant digits, or the word 0, 1 or "< 0.0000000001".
enum class ProportionShows { Number, Zero, One, BelowTenDecimals };

/// How the report shows a proportion of the shown figures: the classic ones
/// always as their number, the accurate ones as a word where ten decimals
/// show them as 0.0000000000 or 1.0000000000.
ProportionShows proportionShowsOf(const Shown& shown, double value);

/// How the report shows an accurate proportion: its number, or a word where
/// ten decimals cannot hold it.
ProportionShows proportionShowsAt(double value);

/// The two estimate lines of the report's figures on the mode's scale;
/// trimming faults go to faultSink.
void writeEstimateLines(Channel& out, LineSink& faultSink, EstimationMode mode, const Shown& shown,
                        double confidencePercent);

/// The reported result's line: " Reported: 330 per 100 mL (95.0 % limits 110
/// to 980)", " Reported: < 3.0 per g".
void writeReportedLine(Channel& out, const Reported& reported, const ReportingUnits& units,
                       EstimationMode mode, double confidencePercent);

/// The goodness-of-fit line for a test with at least one degree of freedom;
/// P below the 32-bit 0.001 prints as "P < 0.001".
void writeGoodnessOfFit(Channel& out, double chiSquared, int degreesOfFreedom, double P);

/// The line that replaces the test for a data set of one row.
void writeNoGoodnessOfFit(Channel& out);

/// The line after the run's header that names an imperfect test's sensitivity
/// and specificity, each to ten decimals without trailing zeros.
void writeTestLine(Channel& out, const Assay& assay);

}  // namespace kvalo
