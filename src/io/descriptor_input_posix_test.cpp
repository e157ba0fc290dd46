#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <iterator>
#include <string>

#include "io/descriptor_input.h"

namespace kvalo {
namespace {

TEST(DescriptorInputOnPosix, ReadsToTheEndAndTellsAFailedReadFromTheEnd) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string data = "Lot\n1 1 0 1 :\n";
  ASSERT_EQ(write(ends[1], data.data(), data.size()), static_cast<ssize_t>(data.size()));
  close(ends[1]);
  {
    DescriptorInput input(ends[0]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(input), {}), data);
    EXPECT_FALSE(input.bad());
  }
  close(ends[0]);

  // A folder opens, but every read of it fails (EISDIR): no end of the data.
  const int folder = open(std::filesystem::temp_directory_path().c_str(), O_RDONLY);
  ASSERT_GE(folder, 0);
  DescriptorInput input(folder);
  char c = 0;
  input.read(&c, 1);
  EXPECT_TRUE(input.bad());
  close(folder);
}

}  // namespace
}  // namespace kvalo
