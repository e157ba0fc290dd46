#include "io/checked_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fault_testing.h"
#include "file_testing.h"

namespace kvalo {
namespace {

TEST(CheckedFile, RefusesAFileItMustNotBeUnderAnyNameAndKeepsIt) {
  const ScratchFiles files("kvalo-checked-file");
  files.write("data.dat", "data\r\n");
  std::filesystem::create_hard_link(files.path("data.dat"), files.path("linked.out"));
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
  file.flush();
  EXPECT_EQ(files.read("old.out"), "a\r\nb\n");  // on disk before the close
  file.write(std::string(1 << 17, 'x'));         // more than a buffer
  file.close();
  EXPECT_EQ(files.read("old.out").size(), 5u + (1u << 17));
  EXPECT_EQ(faultLinesOf([&] { file.write("late"); }),
            std::vector<std::string>{" *** FAULT - cannot write the test file OLD.OUT ***"});
}

}  // namespace
}  // namespace kvalo
