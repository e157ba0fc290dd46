#pragma once
// Machine-readable results beside the report: one CSV row per data set, every
// number at full double precision where the report rounds it to two digits.
// Comma separated, fields holding a comma, a quote or a line break quoted with
// their quotes doubled, labels as valid UTF-8 sanitised as the HTML page's,
// LF line ends.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data_set.h"
#include "estimation/analysis.h"
#include "float32.h"
#include "io/checked_file.h"
#include "report/reported.h"
#include "report/run_output.h"

namespace kvalo {

/// The header row's column names, in order, without the line end.
extern const std::string_view CSV_HEADER;

/// One data set's values; an empty optional writes an empty field.
struct CsvRow {
  std::string label;  // as stored; its trailing blanks are not written
  EstimationMode mode = EstimationMode::SeedProportion;
  double confidencePercent = 0;
  int sizes = 0;
  std::int64_t testedTotal = 0;
  std::int64_t positiveTotal = 0;
  EstimateCase estimateCase = EstimateCase::Normal;
  std::optional<double> lambda, lambdaLower, lambdaUpper;              // lambda units
  std::optional<double> proportion, proportionLower, proportionUpper;  // SeedProportion only
  std::optional<double> chiSquared;
  std::optional<int> degreesOfFreedom;
  std::optional<double> pValue;
  std::optional<double> rarityIndex, lambdaAdjusted;
  std::optional<double> proportionFirth;  // SeedProportion only
  std::optional<double> lambdaWaldLower, lambdaWaldUpper;
  int dataSet = 0;                      // the data set's number, from 1 in the order read
  std::string reported;                 // "330", "<3.0", ">1100"; empty without a figure
  std::string_view censored;            // "below", "above" or empty
  std::optional<double> reportedValue;  // the reported figures, scaled
  std::optional<double> reportedLower, reportedUpper;
  double perAmount = 1;
  std::string unit;
  double sensitivity = 1;  // the test the data set was analysed under
  double specificity = 1;
  /// The interval methods' columns, in the order of csvMethodColumns.
  std::vector<std::optional<double>> methodLimits;
};

/// The columns the interval methods add after CSV_HEADER's, each with a
/// comma before it: lambda_METHOD_lower and _upper for each method (Wald's
/// stand in the header already), then proportion_METHOD_lower and _upper,
/// the method's name with _ for -.
std::string csvMethodColumns(const std::vector<IntervalMethod>& methods);

/// The row of an analysed data set: the estimate, the limits and the fit (when
/// K > 1) from its accurate figures, which it must hold, the checks after
/// them, the result reported in the units, then the limits of methods; the
/// number is the file's to give.
CsvRow csvRowOf(const DataSet& dataSet, EstimationMode mode, const Level& level,
                const Analysis& analysis, const ReportingUnits& units = {},
                const std::vector<IntervalMethod>& methods = {});

/// A field as written: quoted, quotes doubled, when it holds a comma, a quote, CR or LF.
std::string csvField(std::string_view text);

/// The shortest text that reads back to the same double.
std::string csvNumber(double value);

/// The row's line, LF ended.
std::string csvRecord(const CsvRow& row);

/// The CSV file: the header row, on disk at once, then one row per data set,
/// gathered in the file's buffer and written a buffer at a time, at the end,
/// and when a fault ends the run, so that the rows before a fault are kept. A
/// failed create, write or close raises " *** FAULT - cannot write the CSV file
/// NAME ***".
class CsvOutput : public RunOutput {
 public:
  /// Writes the header to a file already opened and emptied (a file or
  /// standard output, which is left open at the end). The reported columns
  /// are in the units; the methods' limits follow them.
  CsvOutput(CheckedFile file, EstimationMode mode, const Level& level, ReportingUnits units = {},
            std::vector<IntervalMethod> methods = {});

  bool needsAccurateFigures() const override { return true; }
  /// Writes one data set's row, straight into the file's buffer.
  void add(const DataSet& dataSet, const Analysis& analysis) override;
  /// Closes, raising the write fault if the data did not reach the file.
  void finish() override;
  /// Writes out the rows the buffer holds and closes; the CSV write fault
  /// when they could not be written.
  std::vector<std::string> endWithFault(
      const std::vector<std::string>& faultLines) noexcept override;

 private:
  void writeHeader();

  CheckedFile file_;
  EstimationMode mode_;
  Level level_;
  ReportingUnits units_;
  int dataSets_ = 0;
  std::vector<IntervalMethod> methods_;
};

}  // namespace kvalo
