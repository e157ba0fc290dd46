/*
 * Checks the platform services that deal with files against real files on disk: identity, kind,
 * readability, opening without truncation and temporary storage. Names are built from a scratch
 * directory object that each test needing files creates for itself, so the tests share no state
 * and can run in any order. Expectations hold for whichever platform implementation is built in.
 */
#include "io/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "file_testing.h"

namespace kvalo {
namespace {

namespace fs = std::filesystem;

TEST(Platform, AFileIsKnownUnderEveryNameAndOpen) {
  const ScratchFiles files("kvalo-platform");
  files.write("data.dat", "data");
  files.write("other.dat", "data");  // the same contents make no same file
  fs::create_hard_link(files.path("data.dat"), files.path("linked.out"));
  const auto data = identityOf(files.path("data.dat"));
  ASSERT_TRUE(data);
  EXPECT_EQ(identityOf(files.path("linked.out")), data);
  EXPECT_EQ(identityOf(files.path(".") + "/data.dat"), data);
  EXPECT_NE(identityOf(files.path("other.dat")), data);
  EXPECT_FALSE(identityOf(files.path("missing.dat")));
  // A C string ends at the NUL, so the system call would see only the existing data.dat; the name
  // has to be refused before it gets that far.
  EXPECT_FALSE(identityOf(files.path("data.dat") + '\0' + "x"));

  // Opened through one link and read back through the other, so both checks of the contents also
  // show that the two names share one file.
  std::FILE* file = openForWritingKeepingContents(files.path("linked.out"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(identityOf(file), data);
  EXPECT_EQ(files.read("data.dat"), "data");  // opening took nothing away
  EXPECT_TRUE(truncateOpenFile(file));
  std::fclose(file);
  EXPECT_EQ(files.read("data.dat"), "");
}

TEST(Platform, OnlyAnExistingRegularFileIsReadableData) {
  const ScratchFiles files("kvalo-platform");
  files.write("data.dat", "data");
  fs::create_directory(files.path("folder.dat"));
  EXPECT_TRUE(isReadableRegularFile(files.path("data.dat")));
  EXPECT_FALSE(isReadableRegularFile(files.path("folder.dat")));
  EXPECT_FALSE(isReadableRegularFile(files.path("missing.dat")));
  EXPECT_FALSE(isReadableRegularFile(files.path("data.dat") + '\0'));
}

TEST(Platform, TellsWhatANameReachesWithoutOpeningIt) {
  const ScratchFiles files("kvalo-platform");
  files.write("data.dat", "data");
  fs::create_directory(files.path("folder.dat"));
  EXPECT_EQ(pathKindOf(files.path("data.dat")), PathKind::RegularFile);
  EXPECT_EQ(pathKindOf(files.path("folder.dat")), PathKind::Other);
  EXPECT_EQ(pathKindOf(files.path("missing.dat")), PathKind::Missing);
  EXPECT_EQ(pathKindOf(files.path("data.dat") + '\0'), PathKind::Missing);

  // Where the last component of a path begins.
  EXPECT_EQ(fileNameStart("seeds.dat"), 0u);
  EXPECT_EQ(fileNameStart("sub.d/lots"), 6u);
  // The last slash is at index 8, so the result 9 equals the length: the last component is empty.
  EXPECT_EQ(fileNameStart("../sub.d/"), 9u);
}

TEST(Platform, TellsWhetherOpeningMadeTheFile) {
  const ScratchFiles files("kvalo-platform");
  files.write("old.out", "kept");
  for (const auto& [name, made] : {std::pair{"old.out", false}, std::pair{"new.out", true}}) {
    // Starts as the opposite of the expected value, so a call that never sets it fails the test.
    bool created = !made;
    std::FILE* file = openForWritingKeepingContents(files.path(name), &created);
    ASSERT_NE(file, nullptr) << name;
    EXPECT_EQ(created, made) << name;
    std::fclose(file);
  }
  EXPECT_EQ(files.read("old.out"), "kept");
}

TEST(Platform, TheTemporaryFileReadsBackInBinary) {
  std::FILE* file = openTemporaryFile();
  ASSERT_NE(file, nullptr);
  const std::string bytes =
      std::string("a\r\nb\n\x1a") + '\0' + "c";  // text mode would change them
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  // A stream open for both directions must be repositioned between a write and a read.
  std::rewind(file);
  // One byte more than the 8 written, so that a file holding extra bytes would give a count of 9.
  std::string back(bytes.size() + 1, '?');
  EXPECT_EQ(std::fread(back.data(), 1, back.size(), file), bytes.size());
  back.resize(bytes.size());
  EXPECT_EQ(back, bytes);
  std::fclose(file);
}

}  // namespace
}  // namespace kvalo
