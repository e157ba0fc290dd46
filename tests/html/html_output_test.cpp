// The HTML page of whole runs of kvalo: the report beside it unchanged, the
// page's own file checks, and a fault part way through the data file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "harness/harness.h"

namespace kvalo {
namespace {

namespace fs = std::filesystem;

// The three cases, a label with markup, and a data set of one size.
constexpr const char* LOTS =
    "Lot <script>alert(1)</script> & </svg>\n"
    "3\n1 5 10\n1 4 7\n20 20 20\n:\n"
    "Clean lot\n"
    "3\n1 5 10\n0 0 0\n20 20 20\n:\n"
    "Heavy lot\n"
    "2\n5 10\n10 10\n10 10\n:\n"
    "Single size\n"
    "1\n10\n3\n10\n:\n";

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

std::string withoutTimeLine(std::string report) {
  const std::size_t at = report.find(" Time: ");
  if (at != std::string::npos) report.erase(at, report.find("\r\n", at) - at);
  return report;
}

TEST(HtmlOutput, PageBesideAnUnchangedRun) {
  for (const char* level : {"95", "-95"}) {
    SCOPED_TRACE(level);
    harness::Sandbox sandbox;
    sandbox.write("lots.dat", LOTS);
    const std::string replies = std::string("lots.dat\nlots.out\n") + level + "\n";
    const harness::Outcome with = sandbox.run(replies, {"--html", "lots.html"});
    const std::string withReport = sandbox.read("lots.out");
    const harness::Outcome without = sandbox.run(replies);
    EXPECT_EQ(with.status, 0);
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
    EXPECT_EQ(withoutTimeLine(withReport), withoutTimeLine(sandbox.read("lots.out")));

    const std::string page = sandbox.read("lots.html");
    EXPECT_EQ(count(page, "<svg class=\"plot\""), 4u);
    EXPECT_NE(page.find("Lot &lt;script&gt;alert(1)&lt;/script&gt; &amp; &lt;/svg&gt;"),
              std::string::npos);
    EXPECT_EQ(page.find("<script"), std::string::npos);
    EXPECT_NE(page.find("<dt>Data file</dt><dd>lots.dat</dd>"), std::string::npos);
    EXPECT_TRUE(page.ends_with("</html>\n"));
  }
}

// The page names the data file as typed, with the extension that found it,
// where the report's header shows the classic upper-case name; so does every
// printed page, through the style sheet, where the name cannot end its string.
TEST(HtmlOutput, NamesTheDataFileAsTyped) {
  const struct {
    std::vector<std::string> arguments;
    const char* replies;
    const char* dataFile;  // the name of the file written
    const char* shown;     // on the page
    const char* printed;   // the style sheet's string
  } cases[] = {
      // Not the report's LOTS.DAT, whether or not the file system tells case.
      {{"--html", "p.html"}, "lots\n\n95\n", "lots.DAT", "lots.DAT", "\"Kvalo: lots.DAT\""},
      {{"--html", "p.html", "./lots.dat"}, "", "lots.dat", "./lots.dat", "\"Kvalo: ./lots.dat\""},
      {{"--html", "p.html", "-o", "r.out", "-"},
       LOTS,
       "unread.dat",
       "standard input",
       "\"Kvalo: standard input\""},
      // A name any file system takes; the quote and "</style" are the unit test's.
      {{"--html", "p.html", "a'}{b&c;.dat"},
       "",
       "a'}{b&c;.dat",
       "a&#39;}{b&amp;c;.dat",
       "\"Kvalo: a\\27 \\7d \\7b b\\26 c\\3b .dat\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    harness::Sandbox sandbox;
    sandbox.write(c.dataFile, LOTS);
    const harness::Outcome outcome = sandbox.run(c.replies, c.arguments);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string page = sandbox.read("p.html");
    EXPECT_NE(page.find(std::string("<dt>Data file</dt><dd>") + c.shown + "</dd>"),
              std::string::npos);
    EXPECT_NE(page.find(std::string("@page{@top-left{content:") + c.printed + "}@top-right{"),
              std::string::npos);
    EXPECT_EQ(count(page, "</style>"), 1u);
  }
}

TEST(HtmlOutput, MustNotBeTheDataFileTheOutputFileOrTheCsvFile) {
  const struct {
    std::vector<std::string> arguments;
    const char* replies;
    const char* fault;
  } cases[] = {
      {{"--html", "lots.dat"},
       "lots.dat\nlots.out\n95\n",
       "\n*** FAULT - HTML file must differ from the data file ***\n"},
      {{"--html", "./lots.dat"},
       "lots.dat\n*\n95\n",
       "\n*** FAULT - HTML file must differ from the data file ***\n"},
      {{"--html", "LOTS.OUT"},
       "lots.dat\nLOTS\n95\n",
       "\n*** FAULT - HTML file must differ from the output file ***\n"},
      {{"--csv", "lots.csv", "--html", "lots.csv"},
       "lots.dat\nlots.out\n95\n",
       "\n*** FAULT - HTML file must differ from the CSV file ***\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    harness::Sandbox sandbox;
    sandbox.write("lots.dat", LOTS);
    const harness::Outcome outcome = sandbox.run(c.replies, c.arguments);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, c.fault);
    EXPECT_EQ(sandbox.read("lots.dat"), LOTS);
  }
}

TEST(HtmlOutput, AFaultMidFileLeavesAPageOfTheDataSetsBeforeItAndTheFault) {
  harness::Sandbox sandbox;
  sandbox.write("lots.dat",
                "First\n1\n10\n3\n10\n:\nSecond\n1\n10\n0\n10\n:\nThird <i>\n1\n10\n11\n10\n:\n");
  const harness::Outcome with = sandbox.run("lots.dat\nlots.out\n95\n", {"--html", "p.html"});
  const harness::Outcome without = sandbox.run("lots.dat\nlots.out\n95\n");
  EXPECT_EQ(with.status, 1);
  EXPECT_EQ(with.err, without.err) << "the fault's text on the console is the same";
  ASSERT_NE(with.err.find("*** FAULT"), std::string::npos);

  const std::string page = sandbox.read("p.html");
  EXPECT_EQ(count(page, "<section class=\"data-set"), 2u);
  EXPECT_NE(page.find("<section class=\"fault\""), std::string::npos);
  // Every line of the fault, without its control column, escaped.
  std::string faultText = with.err.substr(1);
  faultText.erase(faultText.find_last_not_of('\n') + 1);
  std::string escaped;
  for (const char c : faultText)
    escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  EXPECT_NE(page.find("<pre>" + escaped + "\n</pre>"), std::string::npos) << page;
  EXPECT_EQ(page.find("Summary of results"), std::string::npos);
  EXPECT_TRUE(page.ends_with("</html>\n"));
}

TEST(HtmlOutput, AFileThatCannotBeWrittenEndsTheRunWithExitStatus1) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  harness::Sandbox sandbox;
  sandbox.write("lots.dat", LOTS);
  fs::create_symlink("/dev/full", sandbox.path("full.html"));
  const harness::Outcome outcome = sandbox.run("lots.dat\nlots.out\n95\n", {"--html", "full.html"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "\n*** FAULT - cannot write the HTML file full.html ***\n");
}

}  // namespace
}  // namespace kvalo
