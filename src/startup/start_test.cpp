#include "startup/start.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "fault.h"
#include "startup/start_testing.h"

namespace kvalo {
namespace {

namespace fs = std::filesystem;

const std::string SEEDS = "Seeds lot 7\n2\n10 100\n1 5\n20 20\n:\n";

std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs in a fresh directory that holds seeds.dat, removed afterwards.
class CommandLineStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(directory_);
    fs::current_path(directory_);
    std::ofstream("seeds.dat", std::ios::binary) << SEEDS;
  }
  void TearDown() override {
    fs::current_path(oldDirectory_);
    fs::remove_all(directory_);
  }

  std::string out_, err_;

  /// Starts as the command line would; the fault's first line, if any.
  std::string start(const CommandLineStart& settings) {
    std::ostringstream out, err;
    std::string fault;
    {
      Console console(out, err);
      try {
        StartedRun run = startFromCommandLine(settings);
        beginReportsAlone(run, console);
        if (run.outputFile) run.outputFile->close();
        console.flushOutput();
      } catch (const Fault& raised) {
        fault = raised.lines.at(0);
      }
    }
    out_ = out.str();
    err_ = err.str();
    return fault;
  }

 private:
  const fs::path oldDirectory_ = fs::current_path();
  const fs::path directory_ =
      fs::temp_directory_path() / ("kvalo-start-" + std::to_string(getpid()));
};

TEST_F(CommandLineStartTest, DefaultOutputIsTheStemWithDotOutAndTheConsoleStaysQuiet) {
  ASSERT_EQ(start({"seeds", std::nullopt, 90.0, EstimationMode::Density}), "");
  EXPECT_EQ(out_, "");
  EXPECT_EQ(err_, "");
  const std::string header = contentOf("seeds.OUT");
  // The title and the rule, each a blank, 71 columns and CR LF, then an empty line.
  EXPECT_EQ(header.find(" Datafile: SEEDS.DAT"), 2 * (1 + 71 + 2) + 2u) << header;
}

TEST_F(CommandLineStartTest, DashSendsThePlainHeaderToStandardOutput) {
  ASSERT_EQ(start({"seeds.dat", "-"}), "");
  // Lines end in LF alone, without the control column, and nothing comes before the first.
  EXPECT_EQ(out_.rfind("Kvalo (Version 1.0)", 0), 0u);
  EXPECT_NE(out_.find("\n\nDatafile: SEEDS.DAT" + std::string(21, ' ') + "\nTime: "),
            std::string::npos);
  EXPECT_EQ(out_.find('\r'), std::string::npos);
  EXPECT_FALSE(fs::exists("seeds.OUT"));
}

TEST_F(CommandLineStartTest, FaultsBeforeAnyFileIsWritten) {
  EXPECT_EQ(start({"lot9", std::nullopt}),
            " *** FAULT - data file lot9.DAT must exist already ***");
  EXPECT_EQ(start({"seeds.dat", "seeds.dat"}),
            " *** FAULT - output file must differ from the data file ***");
  EXPECT_EQ(contentOf("seeds.dat"), SEEDS);
  EXPECT_EQ(start({"-", std::nullopt}),
            " *** FAULT - name the output file for data on standard input ***");
}

// The extension rules look at the last component of a path: a dot in a
// folder's name is no extension.
TEST(Names, ExtensionRulesLookAtTheLastComponentOnly) {
  const struct {
    const char* name;
    int stemLength;
    const char* defaultOutput;
  } cases[] = {
      {"seeds.dat", 5, "seeds.OUT"},
      {"seeds", -1, "seeds.OUT"},
      {"a.b.c", 3, "a.b.OUT"},
      {"sub.d/lots", -1, "sub.d/lots.OUT"},
      {"../plain", -1, "../plain.OUT"},
      {"../sub.d/lots.dat", 13, "../sub.d/lots.OUT"},
      {"dir/.DAT", 4, "dir/.DAT.OUT"},             // a name that is all extension is its own stem
      {"[DIR.SUB]FILE", -1, "[DIR.SUB]FILE.OUT"},  // the classic rule for a bracketed folder
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pathStemLength(c.name), c.stemLength) << c.name;
    EXPECT_EQ(defaultOutputName(c.name), c.defaultOutput) << c.name;
  }
}

}  // namespace
}  // namespace kvalo
