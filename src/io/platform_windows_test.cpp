// The Windows side of the platform: the temporary file in the user's
// temporary folder, gone when it is closed.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>

#include "file_testing.h"
#include "io/platform.h"

namespace kvalo {
namespace {

namespace fs = std::filesystem;

std::ptrdiff_t filesIn(const fs::path& directory) {
  return std::distance(fs::directory_iterator(directory), fs::directory_iterator());
}

TEST(PlatformOnWindows, TheTemporaryFileLivesInTheTemporaryFolderUntilClosed) {
  const fs::path folder = newScratchDirectory("kvalo-temp");
  const std::string saved = fs::temp_directory_path().string();
  ASSERT_EQ(_putenv_s("TMP", folder.string().c_str()), 0);  // where GetTempPath looks first
  std::FILE* file = openTemporaryFile();
  _putenv_s("TMP", saved.c_str());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(filesIn(folder), 1);
  std::fclose(file);
  EXPECT_EQ(filesIn(folder), 0);
  fs::remove_all(folder);
}

}  // namespace
}  // namespace kvalo
