#include "reader/label_history.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "file_testing.h"

namespace kvalo {
namespace {

using Rows = LabelHistory::Rows;

std::string labelOf(int i) {
  return "Lot " + std::to_string(i) + ", plot " + std::to_string(i % 7);
}

// Every label kept is found with its own rows, and no other label is; the
// layouts are small so that runs, blocks and a filter that grows all occur.
void expectEveryLabelFound(LabelHistory& history, int labels) {
  for (int i = 0; i < labels; ++i) {
    ASSERT_FALSE(history.find(labelOf(i))) << i;
    const std::uint64_t first = 2 * static_cast<std::uint64_t>(i) + 2;
    history.add(labelOf(i), {first, first + static_cast<std::uint64_t>(i % 3)});
  }
  EXPECT_EQ(history.size(), static_cast<std::size_t>(labels));
  for (int i = 0; i < labels; ++i) {
    const std::optional<Rows> rows = history.find(labelOf(i));
    ASSERT_TRUE(rows) << i;
    EXPECT_EQ(rows->first, 2 * static_cast<std::uint64_t>(i) + 2) << i;
    EXPECT_EQ(rows->last, rows->first + static_cast<std::uint64_t>(i % 3)) << i;
  }
  for (const std::string& other :
       {std::string("Lot"), labelOf(labels), labelOf(0) + " ", std::string()})
    EXPECT_FALSE(history.find(other)) << other;
}

// Hashes that share their top 24 bits: every label in one bucket of a run,
// so that a bucket spans several blocks.
std::uint64_t oneBucket(std::string_view label) {
  constexpr int SHARED_BITS = 24;
  return std::hash<std::string_view>{}(label) >> SHARED_BITS;
}

TEST(LabelHistory, FindsEveryLabelKeptAndNoOther) {
  const struct {
    LabelHistory::Layout layout;
    int labels;
    const char* what;
  } cases[] = {
      {{}, 3000, "the program's layout: all in the first run"},
      {{7, 16, nullptr}, 700, "many runs, the filter grown"},
      {{1000, 16, oneBucket}, 1100, "a bucket of several blocks"},
      {{1, 1, nullptr}, 100, "a run of each label"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LabelHistory history(openTemporaryFile, c.layout);
    expectEveryLabelFound(history, c.labels);
  }
}

// The history knows a label by its length and hash alone: labels of one
// length that differ in one character, wherever it stands, are all told apart.
TEST(LabelHistory, TellsLabelsOfOneLengthApartByAnyCharacter) {
  LabelHistory history(openTemporaryFile, {7, 16, nullptr});
  const std::string base = "LT-117    lettuce, samples of 100 and 1000";
  std::uint64_t row = 1;
  for (std::size_t at = 0; at < base.size(); ++at) {
    for (const char c : {'\0', ' ', 'a', '\x80', '\xFF'}) {
      std::string label = base;
      if (label[at] == c) continue;
      label[at] = c;
      ASSERT_FALSE(history.find(label)) << at << " " << static_cast<int>(c);
      history.add(label, {row, row});
      ++row;
    }
  }
  EXPECT_FALSE(history.find(base));
  EXPECT_FALSE(history.find(base.substr(1)));
}

TEST(LabelHistory, KeepsInMemoryWhatNoTemporaryFileTakes) {
  // No file at all.
  LabelHistory withoutFile([]() -> std::FILE* { return nullptr; }, {7, 16, nullptr});
  expectEveryLabelFound(withoutFile, 5000);
  // A file that takes no writes: everything stays in memory.
  ScratchFiles files("kvalo-label-history");
  files.write("read-only", "");
  const std::string path = files.path("read-only");
  LabelHistory readOnly([path] { return std::fopen(path.c_str(), "rb"); }, {7, 16, nullptr});
  expectEveryLabelFound(readOnly, 5000);
}

}  // namespace
}  // namespace kvalo
