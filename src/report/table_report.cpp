#include "report/table_report.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "io/channel.h"
#include "report/report.h"
#include "report/shown.h"

namespace kvalo {

namespace {

// The design: each size's number, the size and the samples tested, in the
// columns of the report's own table.
const std::string DESIGN_RULE(33, '-');
const Layout DESIGN_HEAD_DENSITY = {SLASH(), X(1), DESIGN_RULE,
                                    SLASH(), X(1), "  Size   Concentrn    No. samples"};
const Layout DESIGN_HEAD_SEEDS = {SLASH(), X(1), DESIGN_RULE,
                                  SLASH(), X(1), "  Size   No. seeds    No. samples"};
const Layout DESIGN_HEAD_SECOND = {X(1), "         in sample      tested", SLASH(), X(1),
                                   DESIGN_RULE};
const Layout DESIGN_ROW_DENSITY = {X(1), I(6), F(12, 6), I(12)};
const Layout DESIGN_ROW_SEEDS = {X(1), I(6), I(12), I(12)};
const Layout DESIGN_END = {X(1), DESIGN_RULE};

const Layout TABLE_TITLE = {SLASH(), X(1),    "Table of the outcomes of a design, results ",
                            A(),     SLASH(), A()};
// Counts as wide as a table holds: 1,000,000 outcomes.
const Layout OUTCOME_COUNT = {X(1), "Outcomes:  ", I(9)};
const Layout IMPROBABLE_COUNT = {X(1), "Improbable:", I(9), "  (rarity index below 0.0001)"};
const Layout IMPROBABLE_LEFT_OUT = {X(1), "Improbable:", I(9),
                                    "  (rarity index below 0.0001), not listed"};

// An outcome's line: the counts of positives at the right of their block,
// then the result, its limits and the rarity index, each beginning under its
// head word, and the mark of an improbable outcome.
constexpr std::string_view POSITIVE_HEAD = "Positive";
constexpr int MIN_COUNT_WIDTH = 4;
constexpr int COUNT_GAP = 2;  // blanks at least before each count
constexpr int FIGURE_WIDTH = 15;
constexpr int RARITY_WIDTH = 10;
constexpr std::string_view IMPROBABLE_MARK = "improbable";
constexpr int RARITY_DIGITS = 2;
// The rule reaches over the mark's column: the gap, three figures, the index and the mark.
constexpr int FIGURES_WIDTH =
    2 + 3 * FIGURE_WIDTH + RARITY_WIDTH + static_cast<int>(IMPROBABLE_MARK.size());

}  // namespace

TableRow tableRowOf(const Analysis& analysis, const TableHeading& heading) {
  TableRow row;
  row.texts =
      reportedTexts(reportedOf(analysis, heading.mode, heading.units), heading.units, heading.mode);
  row.rarityIndex = analysis.accurate->rarityIndex;
  row.improbable = isImprobable(*analysis.accurate);
  return row;
}

TableReport::TableReport(Channel& out, std::unique_ptr<OutputFile> file, TableHeading heading)
    : file_(std::move(file)), out_(out), heading_(std::move(heading)) {
  const DataSet& design = heading_.design;
  const int K = design.sizeCount;
  int mostTested = 0;
  for (int i = 0; i < K; ++i) mostTested = std::max(mostTested, design.tested[i]);
  const int countWidth =
      std::max(MIN_COUNT_WIDTH, decimalDigits(static_cast<std::uint64_t>(mostTested)) + COUNT_GAP);
  const int positivesWidth = std::max(K * countWidth, static_cast<int>(POSITIVE_HEAD.size()));
  count_ = Layout({I(countWidth)});
  // The last field is the mark of an improbable outcome, empty for the others.
  row_ = Layout({X(1), A(positivesWidth), X(2), A(), A(), A(), A(), A()});
  rule_ = std::string(static_cast<std::size_t>(positivesWidth + FIGURES_WIDTH), '-');

  writeTitle(out_, heading_.title);
  out_.write(TABLE_TITLE, {unitHeading(heading_.units, heading_.mode), heading_.timeLine});
  const bool density = heading_.mode == EstimationMode::Density;
  out_.write(density ? DESIGN_HEAD_DENSITY : DESIGN_HEAD_SEEDS);
  out_.write(DESIGN_HEAD_SECOND);
  for (int i = 0; i < K; ++i) {
    if (density) {
      out_.write(DESIGN_ROW_DENSITY, {i + 1, design.sampleSize[i], design.tested[i]});
    } else {
      out_.write(DESIGN_ROW_SEEDS, {i + 1, seedCount(design.sampleSize[i]), design.tested[i]});
    }
  }
  out_.write(DESIGN_END);
  out_.write(OUTCOME_COUNT, {static_cast<std::int64_t>(heading_.outcomes)});

  // The head: the counts headed by their sizes' numbers, the level over the limits.
  std::string sizeNumbers;
  for (int i = 0; i < K; ++i) sizeNumbers += renderLine(count_, {i + 1});
  out_.write(Layout{SLASH(),
                    X(1),
                    rule_,
                    SLASH(),
                    X(1),
                    A(positivesWidth),
                    X(2),
                    "Result",
                    X(9),
                    F(4, 1),
                    " % confidence limits",
                    X(6),
                    "Rarity",
                    SLASH(),
                    X(1),
                    A(positivesWidth),
                    X(2),
                    X(FIGURE_WIDTH),
                    "Lower",
                    X(10),
                    "Upper",
                    X(10),
                    "index",
                    SLASH(),
                    X(1),
                    rule_},
             {POSITIVE_HEAD, heading_.level.percent, sizeNumbers});
}

TableReport::~TableReport() = default;

void TableReport::add(const DataSet& outcome, const Analysis& analysis) {
  const TableRow row = tableRowOf(analysis, heading_);
  positives_.clear();
  for (int i = 0; i < outcome.sizeCount; ++i)
    positives_ += renderLine(count_, {outcome.positive[i]});
  const std::string result = leftAligned(row.texts.result, FIGURE_WIDTH);
  const std::string lower = leftAligned(row.texts.lower, FIGURE_WIDTH);
  const std::string upper = leftAligned(row.texts.upper, FIGURE_WIDTH);
  const std::string rarity = significantText(row.rarityIndex, RARITY_DIGITS);
  ++listed_;
  if (row.improbable) ++improbable_;
  // A mark stands in its own column after the index.
  out_.write(row_, {positives_, result, lower, upper,
                    row.improbable ? leftAligned(rarity, RARITY_WIDTH) : rarity,
                    row.improbable ? IMPROBABLE_MARK : std::string_view()});
}

void TableReport::finish() {
  out_.write({X(1), rule_});
  if (heading_.probableOnly) {
    out_.write(IMPROBABLE_LEFT_OUT, {static_cast<std::int64_t>(heading_.outcomes - listed_)});
  } else {
    out_.write(IMPROBABLE_COUNT, {static_cast<std::int64_t>(improbable_)});
  }
  out_.finish();
}

std::vector<std::string> TableReport::endWithFault(
    const std::vector<std::string>& /*faultLines*/) noexcept {
  return {};
}

}  // namespace kvalo
