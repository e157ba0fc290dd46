/*
 * Checks on real files that an output is refused when it is an input or an earlier output, that
 * bytes arrive unchanged, and that opening a group empties all of its files or none. Faults are
 * compared by their full text, so a change of wording in the code must be made here too.
 */
#include "io/checked_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "fault_testing.h"
#include "file_testing.h"

namespace kvalo {
namespace {

TEST(CheckedFile, RefusesAFileItMustNotBeUnderAnyNameAndKeepsIt) {
  const ScratchFiles files("kvalo-checked-file");
  files.write("data.dat", "data\r\n");
  std::filesystem::create_hard_link(files.path("data.dat"), files.path("linked.out"));
  // The first two entries have no identity to compare and must be passed over without hiding the
  // match with the third.
  const std::vector<DistinctFile> mustDiffer = {{"", "screen"},
                                                {files.path("missing"), "missing file"},
                                                {files.path("data.dat"), "data file"}};
  for (const char* name : {"data.dat", "linked.out"}) {
    EXPECT_EQ(faultLinesOf([&] { CheckedFile file(files.path(name), "test file", mustDiffer); }),
              std::vector<std::string>{" *** FAULT - test file must differ from the data file ***"})
        << name;
  }
  EXPECT_EQ(files.read("data.dat"), "data\r\n");
}

TEST(CheckedFile, EmptiesTheFileAndWritesBytesAsGiven) {
  const ScratchFiles files("kvalo-checked-file");
  files.write("old.out", "an older and much longer file that must not show through");
  CheckedFile file(files.path("old.out"), "test file", {}, "OLD.OUT");
  file.write("a\r\n");
  file.write("b\n");  // no line end is changed, on any system
  // Needed before the read: five bytes are far from filling the buffer and would otherwise still
  // be in memory.
  file.flush();
  EXPECT_EQ(files.read("old.out"), "a\r\nb\n");  // on disk before the close
  // Twice BUFFER_SIZE, so it takes the path that writes directly, without copying into the buffer.
  file.write(std::string(1 << 17, 'x'));         // more than a buffer
  file.close();
  EXPECT_EQ(files.read("old.out").size(), 5u + (1u << 17));
  EXPECT_EQ(faultLinesOf([&] { file.write("late"); }),
            std::vector<std::string>{" *** FAULT - cannot write the test file OLD.OUT ***"});
}

// Files opened together: a refusal or a failure of any of them empties no
// file, and a file the opening made goes again.
TEST(OutputFiles, EmptyNoneAndMakeNoneBeforeEveryOneHasOpened) {
  const ScratchFiles files("kvalo-output-files");
  files.write("data.dat", "data\n");
  files.write("report.out", "an earlier report\r\n");
  // The first two cases are caught by name, before anything is opened. In the third new.out does
  // not exist at first, so the clash shows only once the first entry has made it. In the last, two
  // files are already open when the third fails, and new.csv must go again.
  const struct {
    std::vector<std::pair<std::string, std::string>> added;  // path, kind
    std::string fault;
  } cases[] = {
      {{{files.path("report.out"), "output file"}, {files.path("data.dat"), "CSV file"}},
       " *** FAULT - CSV file must differ from the data file ***"},
      {{{files.path("report.out"), "output file"}, {files.path("report.out"), "CSV file"}},
       " *** FAULT - CSV file must differ from the output file ***"},
      {{{files.path("new.out"), "output file"}, {files.path("new.out"), "CSV file"}},
       " *** FAULT - CSV file must differ from the output file ***"},  // one name made twice
      {{{files.path("report.out"), "output file"},
        {files.path("new.csv"), "CSV file"},
        {files.path("missing/x.html"), "HTML file"}},
       " *** FAULT - cannot write the HTML file " + files.path("missing/x.html") + " ***"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(faultLinesOf([&] {
                // Lives inside the lambda, so its destructor has also run before the files are
                // examined.
                OutputFiles opening({{files.path("data.dat"), "data file"}});
                for (const auto& [path, kind] : c.added) opening.add(path, kind);
                opening.open();
              }),
              std::vector<std::string>{c.fault});
    EXPECT_EQ(files.read("data.dat"), "data\n");
    EXPECT_EQ(files.read("report.out"), "an earlier report\r\n");
    EXPECT_FALSE(std::filesystem::exists(files.path("new.out"))) << c.fault;
    EXPECT_FALSE(std::filesystem::exists(files.path("new.csv"))) << c.fault;
  }
}

TEST(OutputFiles, EmptyEveryOneOnceAllHaveOpened) {
  const ScratchFiles files("kvalo-output-files");
  files.write("report.out", "an earlier report\r\n");
  OutputFiles opening({{files.path("data.dat"), "data file"}});
  const std::size_t report = opening.add(files.path("report.out"), "output file");
  const std::size_t csv = opening.add(files.path("new.csv"), "CSV file", "NEW.CSV");
  opening.open();
  // Emptied by open itself, before anything is taken or written.
  EXPECT_EQ(files.read("report.out"), "");
  // Taken out of order on purpose: taking one file does not shift the numbers of the others.
  CheckedFile csvFile = opening.take(csv);
  EXPECT_EQ(csvFile.shownName(), "NEW.CSV");
  csvFile.write("a,b\n");
  csvFile.close();
  opening.take(report).close();
  EXPECT_EQ(files.read("new.csv"), "a,b\n");
}

}  // namespace
}  // namespace kvalo
