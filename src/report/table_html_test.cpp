#include "report/table_html.h"

#include <gtest/gtest.h>

#include <string>

#include "data_set_testing.h"
#include "estimation/outcomes.h"
#include "file_testing.h"

namespace kvalo {
namespace {

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Three tubes at 1, 0.1 and 0.01 g, per g; the unit's name from outside escaped.
TableHeading tubesHeading(bool probableOnly) {
  TableHeading heading;
  heading.title = "Kvalo";
  heading.timeLine = " Time: 14:05 on 21/12/94";
  heading.design = dataSetOf({{1, 0, 3}, {0.1, 0, 3}, {0.01, 0, 3}});
  heading.outcomes = outcomeCount(heading.design);
  heading.mode = EstimationMode::Density;
  heading.level = levelOf(95);
  heading.units.unit = "<g>";
  heading.probableOnly = probableOnly;
  return heading;
}

// Hands the page every outcome, the improbable ones left out when asked;
// returns how many were improbable.
int addOutcomes(TableHtmlPage& page, const TableHeading& heading) {
  return static_cast<int>(forEachOutcome(
      heading.design, heading.level, heading.probableOnly,
      [&page](const DataSet& outcome, const Analysis& analysis) { page.add(outcome, analysis); }));
}

// A row per outcome with its counts under the sizes, the improbable ones
// marked and counted; the censored results as the report gives them.
TEST(TableHtml, ARowPerOutcomeAndTheImprobableMarked) {
  const ScratchFiles files("kvalo_table_html");
  const TableHeading heading = tubesHeading(false);
  int improbable = 0;
  {
    TableHtmlPage page(CheckedFile(files.path("all.html"), "HTML file"), heading);
    improbable = addOutcomes(page, heading);
    page.finish();
  }
  const std::string text = files.read("all.html");
  EXPECT_EQ(text.rfind("<!DOCTYPE html>\n", 0), 0u);
  EXPECT_TRUE(text.ends_with("</html>\n"));
  EXPECT_EQ(count(text, "<tr>") + count(text, "<tr class=\"is-improbable\">"),
            1u + 3 + 2 + 64);  // the design's head and rows, the outcomes' heads and rows
  EXPECT_EQ(count(text, "<tr class=\"is-improbable\">"), static_cast<std::size_t>(improbable));
  EXPECT_NE(text.find("<td>0</td><td>0</td><td>0</td><td>&lt; 0.30</td><td>0</td>"),
            std::string::npos);
  EXPECT_NE(text.find("<td>3</td><td>3</td><td>3</td><td>&gt; 110</td>"), std::string::npos);
  EXPECT_NE(text.find("Result, per &lt;g&gt;"), std::string::npos);
  EXPECT_EQ(text.find("<g>"), std::string::npos) << "the unit's name is text";
  EXPECT_NE(text.find("64 outcomes, " + std::to_string(improbable) + " of them improbable"),
            std::string::npos);
  EXPECT_EQ(text.find("<script"), std::string::npos);

  const TableHeading probable = tubesHeading(true);
  {
    TableHtmlPage page(CheckedFile(files.path("probable.html"), "HTML file"), probable);
    addOutcomes(page, probable);
    page.finish();
  }
  const std::string listed = files.read("probable.html");
  EXPECT_EQ(count(listed, "<tr class=\"is-improbable\">"), 0u);
  EXPECT_NE(listed.find(std::to_string(64 - improbable) + " outcomes of 64 listed; " +
                        std::to_string(improbable) + " improbable ones"),
            std::string::npos);
}

// A page that a fault stops keeps its rows and shows the fault, and one
// left unfinished says so.
TEST(TableHtml, AFaultEndsThePageAfterItsRows) {
  const ScratchFiles files("kvalo_table_html");
  const TableHeading heading = tubesHeading(false);
  {
    TableHtmlPage page(CheckedFile(files.path("told.html"), "HTML file"), heading);
    const DataSet outcome = firstOutcome(heading.design);
    page.add(outcome, analyse(outcome, heading.level, Figures::AccurateOnly));
    EXPECT_TRUE(page.endWithFault({" *** FAULT - cannot write the CSV file t.csv ***"}).empty());
  }
  const std::string text = files.read("told.html");
  EXPECT_NE(text.find("The 1 outcome above was analysed before it."), std::string::npos);
  EXPECT_NE(text.find("<pre>*** FAULT - cannot write the CSV file t.csv ***\n</pre>"),
            std::string::npos);
  EXPECT_TRUE(text.ends_with("</body>\n</html>\n"));
  { TableHtmlPage page(CheckedFile(files.path("untold.html"), "HTML file"), heading); }
  EXPECT_NE(files.read("untold.html").find("The table stopped before its end."), std::string::npos);
}

}  // namespace
}  // namespace kvalo
