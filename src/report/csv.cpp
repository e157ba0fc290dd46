/*
 * Turns an analysed data set into one CSV line and keeps the CSV file of a run. CsvOutput writes
 * and flushes the header when it is constructed; add then lets csvRowOf collect the figures in a
 * CsvRow, gives the row its number and has writeRecord write it through a FileSink. csvRecord
 * sends the same writeRecord to a string through a TextSink, so both ways give the same line.
 * Nothing but order ties a value to its column: the header, writeRecord, csvMethodColumns and the
 * limits loop in csvRowOf have to change together.
 */
#include "report/csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>

#include "report/shown.h"
#include "text/float_chars.h"
#include "text/text.h"
#include "text/utf8.h"

namespace kvalo {

// These are 31 names, and writeRecord writes 31 fields in this order before the methods' limits. A
// column added here needs its field at the same place there.
const std::string_view CSV_HEADER =
    "label,mode,confidence_percent,sizes,tested_total,positive_total,case,"
    "lambda,lambda_lower,lambda_upper,proportion,proportion_lower,proportion_upper,"
    "chi_squared,df,p_value,"
    "rarity_index,lambda_adjusted,proportion_firth,lambda_wald_lower,lambda_wald_upper,"
    "data_set,"
    "reported,censored,reported_value,reported_lower,reported_upper,per_amount,unit,"
    "sensitivity,specificity";

namespace {

constexpr char SEPARATOR = ',';
constexpr char QUOTE = '"';
constexpr char LINE_END = '\n';
// "-2.2250738585072014e-308" is the longest shortest form of a double.
constexpr std::size_t NUMBER_CHARACTERS = 32;

std::string_view modeName(EstimationMode mode) {
  return mode == EstimationMode::Density ? "density" : "seed_proportion";
}

// Normal leaves the switch for the return below it, which also gives a value outside the
// enumerators a name.
std::string_view caseName(EstimateCase estimateCase) {
  switch (estimateCase) {
    case EstimateCase::ZeroEstimate:
      return "zero_estimate";
    case EstimateCase::InfiniteEstimate:
      return "infinite_estimate";
    case EstimateCase::Normal:
      break;
  }
  return "normal";
}

std::string_view censoringName(Censoring censoring) {
  switch (censoring) {
    case Censoring::Below:
      return "below";
    case Censoring::Above:
      return "above";
    case Censoring::None:
      break;
  }
  return "";
}

// A figure as a number field: infinity, which no CSV reader takes, is none.
std::optional<double> finiteOrNone(std::optional<double> value) {
  // The emptiness test comes first because an empty optional must not be dereferenced. NaN is
  // dropped as well as infinity.
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// The lambda columns of a method, which Wald's stand in the header already.
bool addsLambdaColumns(IntervalMethod method) { return method != IntervalMethod::Wald; }

std::string columnName(IntervalMethod method) {
  std::string name(methodName(method));
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

}  // namespace

// A method other than Wald adds four columns, two for each scale, while Wald adds only its two
// proportion columns. The scale is the outer loop, so the lambda columns of the methods come
// before the first proportion column; csvRowOf pushes its limits in the same order.
std::string csvMethodColumns(const std::vector<IntervalMethod>& methods) {
  std::string columns;
  for (const std::string_view scale : {"lambda_", "proportion_"})
    for (const IntervalMethod method : methods) {
      if (scale == "lambda_" && !addsLambdaColumns(method)) continue;
      for (const std::string_view end : {"_lower", "_upper"})
        columns += SEPARATOR + std::string(scale) + columnName(method) + std::string(end);
    }
  return columns;
}

// Leaves the row's dataSet at 0, for CsvOutput::add to set. analysis.accurate is dereferenced
// without a test, so the caller must have filled it in.
CsvRow csvRowOf(const DataSet& dataSet, EstimationMode mode, const Level& level,
                const Analysis& analysis, const ReportingUnits& units,
                const std::vector<IntervalMethod>& methods) {
  CsvRow row;
  row.label = wholeLabelOf(dataSet);
  row.mode = mode;
  row.confidencePercent = level.percent;
  row.sizes = dataSet.sizeCount;
  // The totals are 64-bit although the counts are added one by one: two sizes of 2000000000
  // already exceed a 32-bit int.
  for (int i = 0; i < dataSet.sizeCount; ++i) {
    row.testedTotal += dataSet.tested[i];
    row.positiveTotal += dataSet.positive[i];
  }

  row.estimateCase = analysis.estimateCase;
  const Shown lambda = shownOf(analysis, Scale::Density, Precision::Accurate);
  row.lambda = finiteOrNone(lambda.estimate);
  row.lambdaLower = lambda.lowerEnd();
  row.lambdaUpper = finiteOrNone(lambda.upper);  // an imperfect test's may be infinite
  row.lambdaAdjusted = lambda.adjusted;
  // In density mode these four stay empty, which writes empty fields and keeps the later columns
  // in place.
  if (mode == EstimationMode::SeedProportion) {
    const Shown proportion = shownOf(analysis, Scale::Proportion, Precision::Accurate);
    row.proportion = proportion.estimate;
    row.proportionLower = proportion.lowerEnd();
    row.proportionUpper = proportion.upper;
    row.proportionFirth = proportion.adjusted;
  }

  const AccurateFigures& accurate = *analysis.accurate;
  // The chi-squared decides for the three columns of the test, so that degrees of freedom or a p
  // value never stand without it.
  if (accurate.chiSquared) {
    row.chiSquared = accurate.chiSquared;
    row.degreesOfFreedom = analysis.degreesOfFreedom;
    row.pValue = accurate.P;
  }
  row.rarityIndex = accurate.rarityIndex;
  row.lambdaWaldLower = accurate.waldLower;
  row.lambdaWaldUpper = accurate.waldUpper;
  row.sensitivity = analysis.assay.sensitivity;
  row.specificity = analysis.assay.specificity;

  const Reported reported = reportedOf(analysis, mode, units);
  row.reported = reportedText(reported, units, false);
  row.censored = censoringName(reported.censoring);
  row.reportedValue = reported.value;
  row.reportedLower = reported.lower;
  row.reportedUpper = reported.upper;
  row.perAmount = units.amount();
  row.unit = unitName(units, mode);

  // Two entries are pushed for each pair of scale and method that has columns, even when there is
  // no interval or the mode hides it. Leaving them out would move the later limits under the wrong
  // headings.
  for (const Scale scale : {Scale::Density, Scale::Proportion})
    for (const IntervalMethod method : methods) {
      if (scale == Scale::Density && !addsLambdaColumns(method)) continue;
      const std::optional<ShownInterval> limits = shownInterval(analysis, method, scale);
      // Proportions in seed-proportion mode only, as the other proportion columns.
      const bool shown =
          limits && (scale == Scale::Density || mode == EstimationMode::SeedProportion);
      row.methodLimits.push_back(shown ? limits->lowerEnd() : std::nullopt);
      row.methodLimits.push_back(shown ? limits->upper : std::nullopt);
    }
  return row;
}

// The text a"b comes out as "a""b", and a lone quote as four quotes. An empty text stays empty,
// without quotes.
std::string csvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string field(1, QUOTE);
  for (const char c : text) {
    if (c == QUOTE) field += QUOTE;
    field += c;
  }
  field += QUOTE;
  return field;
}

// No terminating zero is written, so the string is built from the end pointer. The longest form
// takes 24 characters and fits in the 32.
std::string csvNumber(double value) {
  char text[NUMBER_CHARACTERS];
  const auto result = floatToChars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

namespace {

// Where a row is written: a text, or the file's own buffer, which a row
// reaches with no text of its own in between.
class TextSink {
 public:
  // Keeps a reference, so the string must outlive the sink.
  explicit TextSink(std::string& text) : text_(text) {}
  // Grows the string by the most the caller may need and returns where the new bytes start. The
  // pointer holds only until the string is resized again, so commit has to follow before another
  // room or write.
  char* room(std::size_t bytes) {
    used_ = text_.size();
    text_.resize(used_ + bytes);
    return text_.data() + used_;
  }
  // Cuts off what was not used: if room(33) is followed by 3 written characters, the string ends 3
  // characters longer than before.
  void commit(const char* end) { text_.resize(static_cast<std::size_t>(end - text_.data())); }
  void write(std::string_view bytes) { text_.append(bytes); }

 private:
  std::string& text_;
  std::size_t used_ = 0;
};

class FileSink {
 public:
  explicit FileSink(CheckedFile& file) : file_(file) {}
  char* room(std::size_t bytes) { return file_.room(bytes); }
  void commit(const char* end) { file_.commit(end); }
  void write(std::string_view bytes) { file_.write(bytes); }

 private:
  CheckedFile& file_;
};

// The longest field of a number: its separator and the number.
constexpr std::size_t NUMBER_FIELD = 1 + NUMBER_CHARACTERS;

// Printable ASCII: a text that sanitising leaves as it is, as most labels
// and units are, and that holds no line break.
bool isPrintableAscii(std::string_view text) {
  // The test holds whether char is signed or not: a byte from 0x80 up is either negative, and so
  // below the space, or above the tilde. An empty text passes.
  return std::all_of(text.begin(), text.end(), [](char c) { return c >= ' ' && c <= '~'; });
}

// Writes single fields to either sink. number and integer put their own comma first, while text
// and name do not, so the caller calls separator before them except at the start of the line.
template <typename Sink>
class RowWriter {
 public:
  explicit RowWriter(Sink& sink) : sink_(sink) {}

  // A text from the data or an argument, as the page shows it (a CSV reader
  // expects UTF-8), quoted as csvField quotes it.
  void text(std::string_view value) {
    // Sanitising can change the text, so the need for quotes is judged on its result.
    if (!isPrintableAscii(value)) {
      sink_.write(csvField(sanitisedText(value)));
      return;
    }
    // CR and LF need no look here, since a text holding one has failed the printable test above.
    if (value.find_first_of(",\"") == std::string_view::npos) {
      sink_.write(value);
      return;
    }
    put(QUOTE);
    // Each round writes up to and including a quote, then a second quote. For 7, "B" the pieces
    // are 7, " then " then B" then " and the rest is empty; the outer quotes go around them.
    for (std::size_t quote; (quote = value.find(QUOTE)) != std::string_view::npos;) {
      sink_.write(value.substr(0, quote + 1));
      put(QUOTE);
      value.remove_prefix(quote + 1);
    }
    sink_.write(value);
    put(QUOTE);
  }
  // Writes without looking for characters to quote, so it suits only values that hold no comma,
  // quote or line break.
  void name(std::string_view value) { sink_.write(value); }
  void separator() { put(SEPARATOR); }
  void put(char c) {
    char* at = sink_.room(1);
    *at = c;
    sink_.commit(at + 1);
  }
  // Without a value only the comma is committed, which makes the empty field. After the comma
  // exactly NUMBER_CHARACTERS of the room are left, the bound given to the conversion.
  void number(const std::optional<double>& value) {
    char* at = sink_.room(NUMBER_FIELD);
    *at++ = SEPARATOR;
    if (value) at = floatToChars(at, at + NUMBER_CHARACTERS, *value).ptr;
    sink_.commit(at);
  }
  // Serves both the int and the 64-bit fields; the longest 64-bit value takes 20 characters.
  template <typename Integer>
  void integer(Integer value) {
    char* at = sink_.room(NUMBER_FIELD);
    *at++ = SEPARATOR;
    at = std::to_chars(at, at + NUMBER_CHARACTERS, value).ptr;
    sink_.commit(at);
  }

 private:
  Sink& sink_;
};

template <typename Sink>
void writeRecord(Sink& sink, const CsvRow& row) {
  RowWriter<Sink> out(sink);
  // A label of blanks alone becomes an empty first field, and the line then starts with a comma.
  out.text(withoutTrailingBlanks(row.label));
  out.separator();
  out.name(modeName(row.mode));
  out.number(row.confidencePercent);
  out.integer(row.sizes);
  out.integer(row.testedTotal);
  out.integer(row.positiveTotal);
  out.separator();
  out.name(caseName(row.estimateCase));
  for (const auto& value : {row.lambda, row.lambdaLower, row.lambdaUpper, row.proportion,
                            row.proportionLower, row.proportionUpper, row.chiSquared})
    out.number(value);
  // The bare separator leaves df empty, as number does for a missing double.
  if (row.degreesOfFreedom)
    out.integer(*row.degreesOfFreedom);
  else
    out.separator();
  for (const auto& value : {row.pValue, row.rarityIndex, row.lambdaAdjusted, row.proportionFirth,
                            row.lambdaWaldLower, row.lambdaWaldUpper})
    out.number(value);
  out.integer(row.dataSet);
  out.separator();
  out.name(row.reported);
  out.separator();
  out.name(row.censored);
  // perAmount is always present; it is wrapped because the elements of the braced list must share
  // one type.
  for (const auto& value : {row.reportedValue, row.reportedLower, row.reportedUpper,
                            std::optional<double>(row.perAmount)})
    out.number(value);
  out.separator();
  out.text(row.unit);
  out.number(row.sensitivity);
  out.number(row.specificity);
  for (const auto& value : row.methodLimits) out.number(value);
  out.put(LINE_END);
}

}  // namespace

std::string csvRecord(const CsvRow& row) {
  std::string line;
  TextSink sink(line);
  writeRecord(sink, row);
  return line;
}

CsvOutput::CsvOutput(CheckedFile file, EstimationMode mode, const Level& level,
                     ReportingUnits units, std::vector<IntervalMethod> methods)
    : file_(std::move(file)),
      mode_(mode),
      level_(level),
      units_(std::move(units)),
      methods_(std::move(methods)) {
  writeHeader();
}

// Flushed at once: a file that cannot be written is a fault before any data
// set is analysed.
void CsvOutput::writeHeader() {
  file_.write(std::string(CSV_HEADER) + csvMethodColumns(methods_) + LINE_END);
  file_.flush();
}

// The rows gather in the file's buffer; a fault that ends the run writes out
// those it holds (endWithFault).
void CsvOutput::add(const DataSet& dataSet, const Analysis& analysis) {
  // The number is raised before it is stored, so the first row gets 1.
  CsvRow row = csvRowOf(dataSet, mode_, level_, analysis, units_, methods_);
  row.dataSet = ++dataSets_;
  FileSink sink(file_);
  writeRecord(sink, row);
}

void CsvOutput::finish() { file_.close(); }

// The fault lines passed in are not written to the CSV. An empty result means there is no fault of
// the CSV's own to add; only a close that fails here gives one.
std::vector<std::string> CsvOutput::endWithFault(
    const std::vector<std::string>& /*faultLines*/) noexcept {
  // A failed write has closed the file already, and its fault is on its way.
  if (!file_.isOpen() || file_.closeQuietly()) return {};
  return file_.writeFault();
}

}  // namespace kvalo
