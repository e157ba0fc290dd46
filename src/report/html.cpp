// The HTML page's life: its head, one section per data set as it comes (the
// rows, the plot and the accurate figures), the summary rows kept packed
// for the table and the forest plot at the end, and the end of a page that a
// fault stopped. The text and number forms are html_text's, the plots
// html_plot's, the style sheet html_style's.

#include "report/html.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "fault.h"
#include "report/csv.h"
#include "report/html_plot.h"
#include "report/html_style.h"
#include "report/html_text.h"
#include "report/plot_geometry.h"
#include "report/report.h"
#include "report/shown.h"
#include "text/text.h"

namespace kvalo {

namespace {

// An estimate at an end of the scale is worded by scaleEndText instead of being printed as a
// measured figure. The result is HTML ready to go on the page.
std::string estimateText(const Shown& shown) {
  return shown.estimateIsScaleEnd() ? scaleEndText(shown.estimate) : figureText(shown.estimate);
}

// The sections and the summary rows both need the accurate figures, so a data set without them
// stops the run here before the empty value is read. The reference belongs to the analysis and
// must not be kept beyond it.
const AccurateFigures& accurateOf(const Analysis& analysis) {
  if (!analysis.accurate)
    raiseFault(
        {" *** FAULT - the HTML page was handed a data set without its accurate figures ***"});
  return *analysis.accurate;
}

// The name holds character references, here a lambda with a circumflex over it, so it must go into
// the page as it is. Escaping it would print the references themselves.
std::string_view estimateName(EstimationMode mode) {
  return mode == EstimationMode::Density ? "Estimated density &#955;&#770;"
                                         : "Estimated proportion of infected seeds";
}

// An interval without a limit reaches the end of the scale.
std::string lowerText(const Shown& shown) {
  return shown.lower ? figureText(*shown.lower) : scaleEndText(0);
}

// The top comes from the scale that shown carries, so the same code serves both modes.
std::string upperText(const Shown& shown) {
  return shown.upper ? figureText(*shown.upper) : scaleEndText(shown.scaleTop());
}

// Row i of the table joins sampleSize, tested, positive and fitted by the same index, so each of
// them must hold at least sizeCount entries in the same order.
void appendRowsTable(std::string& out, const DataSet& dataSet, const Analysis& analysis,
                     EstimationMode mode) {
  out += "<table class=\"rows\"><thead><tr><th>";
  out += sizeName(mode);
  out +=
      "</th><th>Tested</th><th>Positive</th><th>Observed fraction positive</th>"
      "<th>Fitted positive</th></tr></thead><tbody>";
  for (int i = 0; i < dataSet.sizeCount; ++i) {
    out += "<tr><td>";
    // A density size is an amount of material and is printed as a data number, while a seed size
    // is a count and goes through seedCount to be printed as an integer.
    if (mode == EstimationMode::Density)
      appendDataNumberText(out, dataSet.sampleSize[i]);
    else
      appendInteger(out, seedCount(dataSet.sampleSize[i]));
    out += "</td><td>";
    appendInteger(out, dataSet.tested[i]);
    out += "</td><td>";
    appendInteger(out, dataSet.positive[i]);
    out += "</td><td>";
    // Both counts become doubles before the division, so that 3 positive of 8 tested gives 0.375.
    // Tested must be above zero for the fraction to be a finite number.
    appendFigureText(
        out, static_cast<double>(dataSet.positive[i]) / static_cast<double>(dataSet.tested[i]));
    out += "</td><td>";
    appendFigureText(out, analysis.fitted[i]);
    out += "</td></tr>";
  }
  out += "</tbody></table>";
}

// Name and value go in unescaped, because callers pass markup in them such as the strong element
// of the reported result. Plain text must be escaped before it comes here.
void appendFigure(std::string& out, std::string_view name, const std::string& value) {
  out += "<dt>";
  out += name;
  out += "</dt><dd>" + value + "</dd>";
}

// What the reported figures are per, as HTML text.
std::string unitPhraseHtml(const ReportingUnits& units, EstimationMode mode) {
  return htmlEscaped(unitHeading(units, mode));
}

// The ends of a reported interval that has none: 0, and the top of the scale.
std::string reportedLowerHtml(const Reported& reported, const ReportingUnits& units) {
  return reported.lower ? reportedFigureText(*reported.lower, units) : scaleEndText(0);
}

// There are three outcomes: the limit itself, the infinity form where the scale has no finite top,
// or the finite top written as a figure in the reporting units.
std::string reportedUpperHtml(const Reported& reported, const ReportingUnits& units,
                              EstimationMode mode) {
  if (reported.upper) return reportedFigureText(*reported.upper, units);
  const double top = reportedScaleTop(units, mode);
  return std::isinf(top) ? scaleEndText(top) : reportedFigureText(top, units);
}

// reportedText gives plain text, so it is escaped here. Without a value the cell or entry still
// gets a word, so that it does not look left out.
std::string reportedResultHtml(const Reported& reported, const ReportingUnits& units) {
  return reported.value ? htmlEscaped(reportedText(reported, units, true)) : "none";
}

// The reported result beside the estimate: "330 per 100 mL; 95 % limits 110
// to 980", a censored result with the one-sided limit it keeps.
void appendReported(std::string& out, const Analysis& analysis, const HtmlRunHeader& header,
                    const ReportingUnits& units) {
  const Reported reported = reportedOf(analysis, header.mode, units);
  std::string text = "<strong>" + reportedResultHtml(reported, units) + "</strong> " +
                     unitPhraseHtml(units, header.mode);
  // With no value, or with neither limit, the text ends after the units. With just one limit on an
  // uncensored result, the missing side is given as the end of the scale.
  if (reported.value && (reported.lower || reported.upper)) {
    text += "; " + percentText(header.level.percent);
    if (reported.censoring == Censoring::Below) {
      text += " upper limit " + reportedUpperHtml(reported, units, header.mode);
    } else if (reported.censoring == Censoring::Above) {
      text += " lower limit " + reportedLowerHtml(reported, units);
    } else {
      text += " limits " + reportedLowerHtml(reported, units) + " to " +
              reportedUpperHtml(reported, units, header.mode);
    }
  }
  appendFigure(out, "Reported result", text);
}

// Writes the definition list of a section in a fixed order, with the reported result directly
// after the estimate when reporting units are set. The values come from shownOf at accurate
// precision, as they do in recordOf, so the section and its summary row start from the same
// figures.
void appendFigures(std::string& out, const Analysis& analysis, const AccurateFigures& accurate,
                   const HtmlRunHeader& header, const std::optional<ReportingUnits>& reporting) {
  const EstimationMode mode = header.mode;
  const Shown shown = shownOf(analysis, scaleOf(mode), Precision::Accurate);
  // The figures every section has are written straight into the page's text.
  out += "<dl class=\"figures\"><dt>";
  out += estimateName(mode);
  out += "</dt><dd><strong>";
  // This is the choice estimateText makes for the summary row, appended in place without a string
  // in between. A change to one belongs in the other too, or the section and the summary will
  // differ.
  if (shown.estimateIsScaleEnd())
    out += scaleEndText(shown.estimate);
  else
    appendFigureText(out, shown.estimate);
  out += "</strong></dd>";
  if (reporting) appendReported(out, analysis, header, *reporting);
  out += "<dt>";
  out += percentText(header.level.percent);
  out += " confidence limits</dt><dd>";
  if (shown.lower)
    appendFigureText(out, *shown.lower);
  else
    out += scaleEndText(0);
  out += " to ";
  if (shown.upper)
    appendFigureText(out, *shown.upper);
  else
    out += scaleEndText(shown.scaleTop());
  out += "</dd><dt>Goodness of fit</dt><dd>";
  // Chi-squared and P are printed only together. If either is absent the entry says there was no
  // test, and the degrees of freedom are not shown.
  if (accurate.chiSquared && accurate.P) {
    out += "&#967;<sup>2</sup> = ";
    appendFigureText(out, *accurate.chiSquared);
    out += " on ";
    appendInteger(out, analysis.degreesOfFreedom);
    out += " df, P = ";
    appendFigureText(out, *accurate.P);
  } else {
    out += "no test: one sample size";
  }
  out += mode == EstimationMode::Density ? "</dd><dt>Bias-adjusted density</dt><dd>"
                                         : "</dd><dt>Bias-adjusted (Firth) proportion</dt><dd>";
  if (shown.adjusted)
    appendFigureText(out, *shown.adjusted);
  else
    out += "none: every sample positive";
  out += "</dd><dt>Rarity index</dt><dd>";
  appendFigureText(out, accurate.rarityIndex);
  out += "</dd>";
  for (const IntervalMethod method : header.methods) {
    // A method can end in three ways: no result at all, which leaves out its entry; a stated
    // reason for having no limits, which is printed in their place; or limits.
    const std::optional<ShownInterval> limits = shownInterval(analysis, method, scaleOf(mode));
    if (!limits) continue;
    // Each named with its bar beside the band in the plot, where the band is LR.
    const std::string name = percentText(header.level.percent) + " " +
                             std::string(shownMethodName(method)) + " limits (" +
                             std::string(methodBarName(method)) + ")";
    if (limits->none) {
      appendFigure(out, name, std::string(noLimitsText(*limits->none)));
      continue;
    }
    // A side without a limit is written as the end of the scale, 0 below and scaleTop above, as
    // for the main confidence limits.
    appendFigure(out, name,
                 (limits->lower ? figureText(*limits->lower) : scaleEndText(0)) + " to " +
                     (limits->upper ? figureText(*limits->upper) : scaleEndText(shown.scaleTop())));
  }
  out += "</dl>";
}

// The threshold is only worded here; the test itself is isImprobable's. The summary table repeats
// the same 10 to the power -4, so all three have to change together.
void appendImprobable(std::string& out, const AccurateFigures& accurate) {
  out +=
      "<p class=\"improbable\" role=\"alert\"><strong>&#9888; Improbable outcome</strong>: "
      "the rarity index " +
      figureText(accurate.rarityIndex) +
      " is below 10<sup>&#8722;4</sup>. Counts like these are too unlikely under the model "
      "to trust the estimate: check the counts and the sizes.</p>";
}

// Only spaces are skipped at the front. Empty or all-blank text gives npos, and passing that to
// substr would throw, so it returns an empty view. Otherwise the result points into the caller's
// text.
std::string_view trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  return first == std::string_view::npos ? std::string_view()
                                         : withoutTrailingBlanks(text.substr(first));
}

// What the summary table and the forest plot keep of a data set, packed.
struct SummaryRecord {
  // A fixed field with no terminating zero when the label fills it, so readers must pass
  // LABEL_READ_LENGTH with it.
  char label[LABEL_READ_LENGTH];
  EstimateCase estimateCase;
  // The flags take the place of optionals, so that the record stays plain bytes that memcpy can
  // store and restore. Where a flag is false its value is 0 and means nothing.
  bool hasLower, hasUpper, hasP, improbable, hasBound;
  double estimate, lower, upper, P, rarityIndex;
  double bound;  // of a censored result, lambda units
};

// Reduces a finished data set to the fixed-size row from which the summary and the forest plot are
// later written, since neither sees the DataSet or the Analysis again. A new column in either
// needs its field here.
SummaryRecord recordOf(const DataSet& dataSet, const Analysis& analysis,
                       const AccurateFigures& accurate, EstimationMode mode) {
  SummaryRecord record{};
  // Padding too: the bytes go to a file. All-zero bits are 0.0 in IEEE doubles.
  // cppcheck-suppress memsetClassFloat
  std::memset(&record, 0, sizeof record);
  // A label longer than the field is cut; a shorter one leaves the zero bytes of the memset behind
  // it.
  std::memcpy(record.label, dataSet.label.data(),
              std::min<std::size_t>(dataSet.label.size(), LABEL_READ_LENGTH));
  const Shown shown = shownOf(analysis, scaleOf(mode), Precision::Accurate);
  record.estimateCase = analysis.estimateCase;
  record.estimate = shown.estimate;
  record.hasLower = shown.lower.has_value();
  record.lower = shown.lower.value_or(0);
  record.hasUpper = shown.upper.has_value();
  record.upper = shown.upper.value_or(0);
  record.hasP = accurate.P.has_value();
  record.P = accurate.P.value_or(0);
  record.rarityIndex = accurate.rarityIndex;
  // The verdict is stored instead of being worked out again, so the row is marked exactly when its
  // section is.
  record.improbable = isImprobable(accurate);
  record.hasBound = analysis.censoringBound.has_value();
  record.bound = analysis.censoringBound.value_or(0);
  return record;
}

// The bytes are copied out because the pointer need not be aligned for a SummaryRecord, and
// reading doubles through a cast pointer would be undefined.
SummaryRecord recordAt(const char* bytes) {
  SummaryRecord record{};
  std::memcpy(&record, bytes, sizeof record);
  return record;
}

// Turns the flags back into optionals, so that the summary uses the same text functions as a live
// result. The bias-adjusted value is not kept in the record and stays empty here.
Shown shownOf(const SummaryRecord& record, EstimationMode mode) {
  Shown shown{record.estimateCase, record.estimate, std::nullopt,
              std::nullopt,        std::nullopt,    scaleOf(mode)};
  if (record.hasLower) shown.lower = record.lower;
  if (record.hasUpper) shown.upper = record.upper;
  return shown;
}

// The estimate and limits cells of a summary row: as the section gives them,
// or in the reporting units.
std::string summaryFigures(const SummaryRecord& record, EstimationMode mode,
                           const std::optional<ReportingUnits>& reporting) {
  const Shown shown = shownOf(record, mode);
  if (!reporting)
    return "<td>" + estimateText(shown) + "</td><td>" + lowerText(shown) + "</td><td>" +
           upperText(shown) + "</td>";
  const ReportingUnits& units = *reporting;
  // The flag decides, not the number: without it an uncensored row would pass on a bound of 0 as
  // though it were a real one.
  const std::optional<double> bound =
      record.hasBound ? std::optional<double>(record.bound) : std::nullopt;
  const Reported reported = reportedFrom(shown, bound, mode, units);
  return "<td>" + reportedResultHtml(reported, units) + "</td><td>" +
         reportedLowerHtml(reported, units) + "</td><td>" +
         reportedUpperHtml(reported, units, mode) + "</td>";
}

// The first character of the line is the control column, which faultEndHtml drops when it prints
// fault lines.
const std::vector<std::string> READ_BACK_FAULT = {
    " *** FAULT - cannot read back the summary rows of the HTML page ***"};

// A data set of more rows than this gets the smaller print table, so that
// its 50 rows and the plot stay on one page.
constexpr int LONG_TABLE_ROWS = 20;

// 8,192 summary rows of 128 bytes stay in memory, the rest in a temporary file.
constexpr int RECORDS_PER_BLOCK = 1024;
// Eight blocks of 1,024 rows make the 8,192; at 128 bytes a row that is 1 MiB.
constexpr int MEMORY_BLOCKS = 8;
constexpr std::size_t SECTION_BYTES = 8192;  // room for most sections at once
// 65,536 bytes. A section buffer that has grown beyond this is given back after use in add.
constexpr std::size_t SECTION_FLUSH_BYTES = 1 << 16;

// The run's test beside the level and the mode, where it is imperfect.
std::string testTerm(const Assay& assay) {
  if (isPerfect(assay)) return "";
  return "<dt>Test</dt><dd>sensitivity " + csvNumber(assay.sensitivity) + ", specificity " +
         csvNumber(assay.specificity) + "</dd>";
}

}  // namespace

// Blanks are trimmed first, so that an indented line still matches the label: "  Time: 10:15 "
// gives "10:15". A line without the label is returned trimmed. The view points into timeLine,
// which must outlive it.
std::string_view timeOf(std::string_view timeLine) {
  constexpr std::string_view TIME_LABEL = "Time: ";
  std::string_view text = trimmed(timeLine);
  if (text.starts_with(TIME_LABEL)) text.remove_prefix(TIME_LABEL.size());
  return text;
}

// Appends one complete section to out without clearing it. The accurate figures are fetched before
// anything is appended, so their absence raises the fault while out is still unchanged.
void appendDataSetSection(std::string& out, int number, const DataSet& dataSet,
                          const Analysis& analysis, const HtmlRunHeader& header,
                          const std::optional<ReportingUnits>& reporting) {
  const AccurateFigures& accurate = accurateOf(analysis);
  out.reserve(out.size() + SECTION_BYTES);
  out += "<section class=\"data-set";
  if (isImprobable(accurate)) out += " is-improbable";
  // The table turns long above the limit, not at it: 20 rows keep the normal print size and 21 get
  // the smaller one.
  if (dataSet.sizeCount > LONG_TABLE_ROWS) out += " is-long";
  // The summary table links to this id as "#set-" and the number, so the two forms must stay the
  // same.
  out += "\" id=\"set-";
  appendInteger(out, number);
  out += "\"><h2><span class=\"number\">Data set ";
  appendInteger(out, number);
  out += "</span>";
  appendLabelHtml(out, wholeLabelOf(dataSet));
  out += "</h2>";
  // First under the heading, where it cannot be missed.
  if (isImprobable(accurate)) appendImprobable(out, accurate);
  out += "<div class=\"body\">";
  appendRowsTable(out, dataSet, analysis, header.mode);
  appendDataSetPlot(out, dataSet, analysis, header.mode, header.level.percent, header.methods);
  appendFigures(out, analysis, accurate, header, reporting);
  out += "</div></section>\n";
}

// The row store is told the size of a SummaryRecord, which is what add copies into each place and
// recordAt copies out. The head is written last, because it reads the header and the reporting
// units from the members.
HtmlPage::HtmlPage(CheckedFile file, HtmlRunHeader header, std::optional<ReportingUnits> reporting)
    : file_(std::move(file)),
      header_(std::move(header)),
      reporting_(std::move(reporting)),
      rows_(sizeof(SummaryRecord), RECORDS_PER_BLOCK, MEMORY_BLOCKS) {
  writeHead();
}

void HtmlPage::writeHead() {
  const std::string dataFile = htmlEscaped(header_.dataFileName);
  // The view points into header_.timeLine, which lives as long as the page. pageOpening gets the
  // title and the time unescaped, as it does its own escaping.
  const std::string_view time = timeOf(header_.timeLine);
  // Every printed page names the run: its data file and its time.
  std::string head = pageOpening("Kvalo: " + header_.dataFileName, time) +
                     "<header class=\"run\"><h1>" + htmlEscaped(header_.title) +
                     "</h1><dl><dt>Data file</dt><dd>" + dataFile + "</dd><dt>Time</dt><dd>" +
                     htmlEscaped(time) + "</dd><dt>Confidence level</dt><dd>" +
                     percentText(header_.level.percent) + "</dd><dt>Mode</dt><dd>" +
                     std::string(modeHtml(header_.mode)) + "</dd>" +
                     (reporting_ ? reportingUnitsHtml(*reporting_, header_.mode) : std::string()) +
                     testTerm(header_.assay) + "</dl></header>\n";
  file_.write(head);
  // Flushed at once, so that the file names its run even if the run stops before the first data
  // set is finished.
  file_.flush();
}

std::string_view modeHtml(EstimationMode mode) {
  return mode == EstimationMode::Density
             ? "density: the sizes are amounts of material, the estimate is the density &#955;"
             : "seed proportion: the sizes are seeds per sample, the estimate is the proportion "
               "of infected seeds 1 &#8722; e<sup>&#8722;&#955;</sup>";
}

std::string reportingUnitsHtml(const ReportingUnits& units, EstimationMode mode) {
  std::string text = "<dt>Results reported</dt><dd>" + unitPhraseHtml(units, mode) + ", to " +
                     std::to_string(units.digits) + " significant digits";
  // The dilution is mentioned only for a density, even when the units carry one in the other mode.
  if (mode == EstimationMode::Density && units.dilution)
    text +=
        ", of the sample before its " + htmlEscaped(csvNumber(*units.dilution)) + "-fold dilution";
  return text + "</dd>";
}

// After finish the file is closed and this does nothing. It writes only for a page dropped while
// still open, for instance when an exception unwinds past it, so that the page still gets its
// closing tags.
HtmlPage::~HtmlPage() { endQuietly({" The run stopped before its end."}); }

// Gathers the range of the forest plot's log axis. Zero, infinity and NaN have no place on it; the
// negated comparison is what catches NaN. Values are kept as log10, so 0.001 and 10 leave a range
// of -3 to 1. Both ends are set together, so testing one tells whether there is a range.
void HtmlPage::keepRange(double value) {
  if (!(value > 0) || !std::isfinite(value)) return;
  const double log10Value = std::log10(value);
  smallest_ = smallest_ ? std::min(*smallest_, log10Value) : log10Value;
  largest_ = largest_ ? std::max(*largest_, log10Value) : log10Value;
}

// Writes the section and keeps its summary row. The section comes first: if building it raises a
// fault, no row has been stored and the counts are unchanged.
void HtmlPage::add(const DataSet& dataSet, const Analysis& analysis) {
  text_.clear();
  appendDataSetSection(text_, dataSets_ + 1, dataSet, analysis, header_, reporting_);
  // appendDataSetSection has already raised the fault for missing accurate figures, so they are
  // present by this line.
  const AccurateFigures& accurate = *analysis.accurate;
  const SummaryRecord record = recordOf(dataSet, analysis, accurate, header_.mode);
  // The row is filled in before it is committed. All of the record is copied, padding included,
  // which is why recordOf clears it first.
  std::memcpy(rows_.next(), &record, sizeof record);
  rows_.commit();
  ++dataSets_;
  if (record.improbable) ++improbable_;
  // dataSets_ already counts this data set, so the range covers just the rows the forest plot can
  // draw. A very wide interval further on would otherwise stretch the axis for a bar that is not
  // there.
  if (dataSets_ <= FOREST_MOST_ROWS) {
    keepRange(record.estimate);
    if (record.hasLower) keepRange(record.lower);
    if (record.hasUpper) keepRange(record.upper);
  }
  file_.write(text_);
  // Each section reaches the file as its data set finishes, so that a run
  // stopped later leaves a page that shows it.
  file_.flush();
  // Clearing a string normally keeps its memory for the next section, which is wanted for usual
  // sizes. Swapping with an empty string releases it after an unusually large one.
  if (text_.capacity() > SECTION_FLUSH_BYTES) std::string().swap(text_);
}

// The rows are written one by one as they are read back, so the table is never held in memory as a
// whole, however many data sets the run had.
void HtmlPage::writeSummaryTable() {
  const bool density = header_.mode == EstimationMode::Density;
  std::string out = "<section class=\"summary\"><h2>Summary of results</h2>";
  if (improbable_ > 0)
    out += "<p class=\"improbable\"><strong>&#9888; " +
           countText(static_cast<std::uint64_t>(improbable_), "data set has", "data sets have") +
           " an improbable outcome</strong> (rarity index below 10<sup>&#8722;4</sup>), marked "
           "below.</p>";
  out +=
      "<table class=\"summary-table\"><thead><tr><th>No.</th><th class=\"label\">Data set</th><th>";
  // The heading and the cells of summaryFigures both turn on reporting_, so the units named here
  // are those of the numbers below.
  if (reporting_) {
    out += "Reported, " + unitPhraseHtml(*reporting_, header_.mode);
  } else {
    out += density ? "Density" : "Proportion infected";
  }
  out +=
      "</th><th>Lower limit</th><th>Upper limit</th><th>P (fit)</th><th>Rarity index</th></tr>"
      "</thead><tbody>\n";
  file_.write(out);
  int number = 0;
  // The records hold no number of their own. Counting them in the order they were added gives back
  // the section numbers, so the first row links to set-1.
  rows_.forEach(
      [&](const char* bytes) {
        const SummaryRecord record = recordAt(bytes);
        const std::string count = std::to_string(++number);
        const std::string figures = summaryFigures(record, header_.mode, reporting_);
        std::string row = record.improbable ? "<tr class=\"is-improbable\">" : "<tr>";
        row += "<td><a href=\"#set-" + count + "\">" + count + "</a></td><td class=\"label\">" +
               labelHtml(std::string_view(record.label, LABEL_READ_LENGTH)) + "</td>" + figures +
               "<td>" + (record.hasP ? figureText(record.P) : "&#8211;") + "</td><td>" +
               figureText(record.rarityIndex) + (record.improbable ? " &#9888; improbable" : "") +
               "</td></tr>\n";
        file_.write(row);
      },
      READ_BACK_FAULT);
  file_.write("</tbody></table></section>\n");
}

void HtmlPage::writeForestPlot() {
  const int shown = std::min(dataSets_, FOREST_MOST_ROWS);
  // With no data sets there is no panel to begin or end, so the whole section is left out.
  if (shown == 0) return;
  file_.write(
      "<section class=\"forest\"><h2>Forest plot</h2><p class=\"note\">Each data set's "
      "estimate (dot) and confidence interval (bar); an arrow marks an interval that reaches 0 "
      "or infinity.");
  if (dataSets_ > FOREST_MOST_ROWS)
    file_.write(" It shows the first " + std::to_string(FOREST_MOST_ROWS) + " of " +
                std::to_string(dataSets_) + " data sets; the summary table above lists them all.");
  file_.write("</p>\n");
  // smallest_ is empty when no drawn row had a positive finite value. The axis then gets 0.0 for
  // both ends, which is log10 of 1, so the plot still has a scale.
  ForestPlot forest(smallest_ ? plot::logAxisOf(*smallest_, *largest_) : plot::logAxisOf(0.0, 0.0),
                    header_.mode, header_.level.percent);
  std::string panel;
  int number = 0;
  rows_.forEach(
      [&](const char* bytes) {
        // This return only skips a row; forEach goes on through the rest, and number stays at
        // shown.
        if (number >= shown) return;
        // A panel of at most FOREST_ROWS_PER_PANEL rows, each printed on a page of its own.
        const int row = number % FOREST_ROWS_PER_PANEL;
        // A panel is closed when the next one begins, so that its row count can be given at the
        // start. If a panel took 50 rows and 120 were shown, panels would begin at 0, 50 and 100
        // with 50, 50 and 20 rows.
        if (row == 0) {
          if (number > 0) writePanel(forest, panel);
          forest.beginPanel(panel, std::min(FOREST_ROWS_PER_PANEL, shown - number));
        }
        // Raised only after the row and the panel size are worked out from the zero-based value;
        // addRow then gets the data set's number counted from 1.
        ++number;
        const SummaryRecord record = recordAt(bytes);
        const Shown values = shownOf(record, header_.mode);
        forest.addRow(panel, row,
                      {number, std::string_view(record.label, LABEL_READ_LENGTH), record.improbable,
                       values.estimate, values.lower, values.upper});
      },
      READ_BACK_FAULT);
  // The loop closes a panel only when another follows, so the last one is written here.
  writePanel(forest, panel);
  file_.write("</section>\n");
}

// The panel is emptied after writing because the same string is used for the next one; otherwise
// its rows would appear twice.
void HtmlPage::writePanel(ForestPlot& forest, std::string& panel) {
  forest.endPanel(panel);
  file_.write(panel);
  panel.clear();
}

void HtmlPage::writeEnd() { file_.write("</body>\n</html>\n"); }

// The line saying the run completed comes after the summary and the plot, so a page that has it
// has both of them. Closing comes last, and it is what makes the destructor's call do nothing.
void HtmlPage::finish() {
  writeSummaryTable();
  writeForestPlot();
  file_.write("<p class=\"complete\">The run completed: " +
              countText(static_cast<std::uint64_t>(dataSets_), "data set", "data sets") +
              ".</p>\n");
  writeEnd();
  file_.close();
}

// An empty result means the page took the fault section or was already closed. Otherwise the lines
// are those of the page file's own write fault, for the caller to report beside the first one.
std::vector<std::string> HtmlPage::endWithFault(
    const std::vector<std::string>& faultLines) noexcept {
  if (endQuietly(faultLines)) return {};
  return file_.writeFault();
}

bool HtmlPage::endQuietly(const std::vector<std::string>& faultLines) noexcept {
  // A closed file counts as success: the page was finished, or an earlier failed write closed it,
  // and nothing more can be added.
  if (!file_.isOpen()) return true;
  // faultEndHtml closes the body and the document itself, so writeEnd must not follow it.
  const std::string out = faultEndHtml(
      "The " + countText(static_cast<std::uint64_t>(dataSets_), "data set", "data sets") +
          " above were analysed before it; the summary was not written.",
      faultLines);
  // A failed write has closed the file; a fault is already on its way.
  return file_.writeQuietly(out) && file_.closeQuietly();
}

// The title and the time must come in unescaped, since the title is used both as HTML text and as
// a CSS string, which need different escaping. The page rule follows PAGE_STYLE in the same style
// element. The body is left open for writeEnd or faultEndHtml to close.
std::string pageOpening(std::string_view title, std::string_view time) {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
         htmlEscaped(title) + "</title>\n<style>" + std::string(PAGE_STYLE) +
         "@page{@top-left{content:" + cssString(title) + "}@top-right{content:" + cssString(time) +
         "}}</style>\n</head>\n<body>\n";
}

// The text in before goes in as HTML, while the fault lines are escaped. Dropping the control
// column turns " *** FAULT" into "*** FAULT"; an empty line is taken from 0, because substr(1) on
// it would throw.
std::string faultEndHtml(std::string_view before, const std::vector<std::string>& faultLines) {
  std::string out = "<section class=\"fault\" role=\"alert\"><h2>The run ended in a fault</h2><p>" +
                    std::string(before) + "</p><pre>";
  // Each line without its control column.
  for (const std::string& line : faultLines)
    out += htmlEscaped(std::string_view(line).substr(line.empty() ? 0 : 1)) + "\n";
  out += "</pre></section>\n</body>\n</html>\n";
  return out;
}

}  // namespace kvalo
