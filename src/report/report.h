#pragma once
// The report block of one data set: heading, table of the data with the
// fitted numbers positive, the estimate with its confidence limits and the
// goodness-of-fit line. Proportions are trimmed to two significant digits in
// a work line before they are written.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "data_set.h"
#include "estimation/analysis.h"
#include "float32.h"

namespace kvalo {

class Channel;
class LineSink;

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

/// The estimate and its limits as reported: lambda in Density mode, proportions in
/// SeedProportion mode. The estimate of a one-sided case is 0 or infinity, and is not read.
struct ReportedEstimate {
  EstimateCase estimateCase = EstimateCase::Normal;
  double estimate = 0;
  std::optional<double> lowerLimit, upperLimit;  // absent where the case has none
};

/// The estimate and limits of an analysis in the units of the mode.
ReportedEstimate reportedEstimate(const Analysis& analysis, EstimationMode mode);

/// The whole report block of one data set; trimming faults go to faultSink.
/// Extended, and with the accurate figures, the block ends with the
/// bias-adjusted estimate, the rarity index and, below 1e-4, the warning of
/// an improbable outcome.
void writeReportBlock(Channel& out, LineSink& faultSink, EstimationMode mode,
                      const DataSet& dataSet, const Analysis& analysis, const Level& level,
                      bool extended = false);

/// The two estimate lines; trimming faults go to faultSink.
void writeEstimateLines(Channel& out, LineSink& faultSink, EstimationMode mode,
                        const ReportedEstimate& reported, double confidencePercent);

/// The goodness-of-fit line for a test with at least one degree of freedom.
void writeGoodnessOfFit(Channel& out, double chiSquared, int degreesOfFreedom, Float32 P);

/// The line that replaces the test for a data set of one row.
void writeNoGoodnessOfFit(Channel& out);

}  // namespace kvalo
