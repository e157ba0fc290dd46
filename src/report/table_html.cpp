/*
 * Streams a table of outcomes to an open file as one HTML page, so memory use does not grow with
 * the number of rows. The constructor writes the head, the design and the opening of the outcomes'
 * table, and each add appends one row to that still open table. From there the page ends in one of
 * two ways: finish writes the totals, or endQuietly closes the same elements with a note. Whether
 * the file is still open tells the later calls if an ending is due, and the running counts feed
 * either ending.
 */
#include "report/table_html.h"

#include <utility>

#include "report/html.h"
#include "report/html_plot.h"
#include "report/html_text.h"
#include "report/report.h"

namespace kvalo {

namespace {

constexpr std::string_view PAGE_TITLE = "Kvalo: the outcomes of a design";

std::string designHtml(const TableHeading& heading) {
  const DataSet& design = heading.design;
  std::string out =
      "<section class=\"summary\"><h2>The design</h2><table class=\"summary-table\"><thead><tr>"
      "<th>Size</th><th>";
  out += sizeName(heading.mode);
  out += "</th><th>Samples tested</th></tr></thead><tbody>";
  for (int i = 0; i < design.sizeCount; ++i) {
    out += "<tr><td>" + std::to_string(i + 1) + "</td><td>";
    out += heading.mode == EstimationMode::Density
               ? dataNumberText(design.sampleSize[i])
               : std::to_string(seedCount(design.sampleSize[i]));
    out += "</td><td>" + std::to_string(design.tested[i]) + "</td></tr>";
  }
  out += "</tbody></table></section>\n";
  return out;
}

// The head of the outcomes' table: the counts under their sizes' numbers.
std::string outcomesHeadHtml(const TableHeading& heading) {
  const int K = heading.design.sizeCount;
  // Leaves section, table and tbody open for the rows. The columns come to K + 4: with three
  // sizes, 3 counts, the result, two limits and the index make 7, and the second head row fills
  // only 5 because two cells span both rows.
  std::string out =
      "<section class=\"summary\"><h2>Outcomes</h2><table class=\"summary-table\"><thead><tr>"
      "<th colspan=\"" +
      std::to_string(K) + "\">Positive at size</th><th rowspan=\"2\">Result, " +
      htmlEscaped(unitHeading(heading.units, heading.mode)) + "</th><th colspan=\"2\">" +
      percentText(heading.level.percent) +
      " confidence limits</th><th rowspan=\"2\">Rarity index</th></tr><tr>";
  for (int i = 0; i < K; ++i) out += "<th>" + std::to_string(i + 1) + "</th>";
  out += "<th>Lower</th><th>Upper</th></tr></thead><tbody>\n";
  return out;
}

}  // namespace

TableHtmlPage::TableHtmlPage(CheckedFile file, TableHeading heading)
    : file_(std::move(file)), heading_(std::move(heading)) {
  writeHead();
}

// Does nothing after finish or endWithFault has closed the file.
TableHtmlPage::~TableHtmlPage() { endQuietly({" The table stopped before its end."}); }

void TableHtmlPage::writeHead() {
  const std::string_view time = timeOf(heading_.timeLine);
  std::string head = pageOpening(PAGE_TITLE, time) + "<header class=\"run\"><h1>" +
                     htmlEscaped(heading_.title) + "</h1><dl><dt>Table</dt><dd>the " +
                     countText(heading_.outcomes, "outcome", "outcomes") + " of a design" +
                     (heading_.probableOnly ? ", the improbable ones left out" : "") +
                     "</dd><dt>Time</dt><dd>" + htmlEscaped(time) +
                     "</dd><dt>Confidence level</dt><dd>" + percentText(heading_.level.percent) +
                     "</dd><dt>Mode</dt><dd>" + std::string(modeHtml(heading_.mode)) + "</dd>" +
                     reportingUnitsHtml(heading_.units, heading_.mode) + "</dl></header>\n";
  file_.write(head + designHtml(heading_) + outcomesHeadHtml(heading_));
  // Puts the head and the design in the file before the first outcome is analysed.
  file_.flush();
}

void TableHtmlPage::add(const DataSet& outcome, const Analysis& analysis) {
  // Reads the accurate figures through a pointer, which is why needsAccurateFigures returns true.
  const TableRow row = tableRowOf(analysis, heading_);
  text_ = row.improbable ? "<tr class=\"is-improbable\">" : "<tr>";
  // The outcome must have as many sizes as the design, or its cells shift from under their heads.
  for (int i = 0; i < outcome.sizeCount; ++i)
    text_ += "<td>" + std::to_string(outcome.positive[i]) + "</td>";
  text_ += "<td>" + htmlEscaped(row.texts.result) + "</td><td>" + htmlEscaped(row.texts.lower) +
           "</td><td>" + htmlEscaped(row.texts.upper) + "</td><td>" + figureText(row.rarityIndex) +
           (row.improbable ? " &#9888; improbable" : "") + "</td></tr>\n";
  ++listed_;
  if (row.improbable) ++improbable_;
  file_.write(text_);
}

void TableHtmlPage::finish() {
  std::string end = "</tbody></table><p class=\"complete\">";
  // Nothing is filtered here: the caller withholds the improbable outcomes, and their number is
  // what remains. With 64 outcomes and 50 added, 14 are reported as left out.
  if (heading_.probableOnly) {
    end += countText(listed_, "outcome", "outcomes") + " of " + std::to_string(heading_.outcomes) +
           " listed; " +
           countText(heading_.outcomes - listed_, "improbable one", "improbable ones") +
           " (rarity index below 10<sup>&#8722;4</sup>) left out.";
  } else {
    end += countText(listed_, "outcome", "outcomes") + ", " + std::to_string(improbable_) +
           " of them improbable" + " (rarity index below 10<sup>&#8722;4</sup>).";
  }
  end += "</p></section>\n</body>\n</html>\n";
  file_.write(end);
  file_.close();
}

std::vector<std::string> TableHtmlPage::endWithFault(
    const std::vector<std::string>& faultLines) noexcept {
  // An empty result means the page needed no ending or took the fault's lines; otherwise the
  // file's own fault lines go back to the caller.
  if (endQuietly(faultLines)) return {};
  return file_.writeFault();
}

bool TableHtmlPage::endQuietly(const std::vector<std::string>& faultLines) noexcept {
  if (!file_.isOpen()) return true;
  // Closes the elements in the order finish would, then words the count to suit: "1 outcome above
  // was", "2 outcomes above were".
  const std::string out =
      "</tbody></table></section>\n" +
      faultEndHtml("The " + countText(listed_, "outcome", "outcomes") +
                       (listed_ == 1 ? " above was" : " above were") + " analysed before it.",
                   faultLines);
  // A failed write has closed the file; a fault is already on its way.
  return file_.writeQuietly(out) && file_.closeQuietly();
}

}  // namespace kvalo
