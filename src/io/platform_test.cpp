#include "io/platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "file_testing.h"

namespace kvalo {
namespace {

namespace fs = std::filesystem;

class Platform : public ::testing::Test {
 protected:
  void TearDown() override { fs::remove_all(directory_); }
  std::string path(const char* name) const { return (directory_ / name).string(); }
  static void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream(path, std::ios::binary) << contents;
  }
  static std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  fs::path directory_ = newScratchDirectory("kvalo-platform");
};

TEST_F(Platform, AFileIsKnownUnderEveryNameAndOpen) {
  writeFile(path("data.dat"), "data");
  writeFile(path("other.dat"), "data");  // the same contents make no same file
  fs::create_hard_link(path("data.dat"), path("linked.out"));
  const auto data = identityOf(path("data.dat"));
  ASSERT_TRUE(data);
  EXPECT_EQ(identityOf(path("linked.out")), data);
  EXPECT_EQ(identityOf(path(".") + "/data.dat"), data);
  EXPECT_NE(identityOf(path("other.dat")), data);
  EXPECT_FALSE(identityOf(path("missing.dat")));
  EXPECT_FALSE(identityOf(path("data.dat") + '\0' + "x"));

  std::FILE* file = openForWritingKeepingContents(path("linked.out"));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(identityOf(file), data);
  EXPECT_EQ(contentOf(path("data.dat")), "data");  // opening took nothing away
  EXPECT_TRUE(truncateOpenFile(file));
  std::fclose(file);
  EXPECT_EQ(contentOf(path("data.dat")), "");
}

TEST_F(Platform, OnlyAnExistingRegularFileIsReadableData) {
  writeFile(path("data.dat"), "data");
  fs::create_directory(path("folder.dat"));
  EXPECT_TRUE(isReadableRegularFile(path("data.dat")));
  EXPECT_FALSE(isReadableRegularFile(path("folder.dat")));
  EXPECT_FALSE(isReadableRegularFile(path("missing.dat")));
  EXPECT_FALSE(isReadableRegularFile(path("data.dat") + '\0'));
}

TEST_F(Platform, TheTemporaryFileReadsBackInBinary) {
  std::FILE* file = openTemporaryFile();
  ASSERT_NE(file, nullptr);
  const std::string bytes =
      std::string("a\r\nb\n\x1a") + '\0' + "c";  // text mode would change them
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  std::rewind(file);
  std::string back(bytes.size() + 1, '?');
  EXPECT_EQ(std::fread(back.data(), 1, back.size(), file), bytes.size());
  back.resize(bytes.size());
  EXPECT_EQ(back, bytes);
  std::fclose(file);
}

}  // namespace
}  // namespace kvalo
