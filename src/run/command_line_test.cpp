#include "run/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvalo {
namespace {

CommandLine parse(std::vector<const char*> arguments) {
  arguments.insert(arguments.begin(), "kvalo");
  return parseCommandLine(static_cast<int>(arguments.size()), arguments.data());
}

// Every spelling of a value reaches the same setting; usage errors are
// checked on the built program.
TEST(CommandLineParsing, MapsEachOptionToItsSetting) {
  const CommandLine plain = parse({"seeds"});
  ASSERT_EQ(plain.action, CommandLine::Action::Run);
  EXPECT_EQ(plain.start.dataFile, "seeds");
  EXPECT_FALSE(plain.start.output);
  EXPECT_EQ(plain.start.confidencePercent, 95.0);
  EXPECT_EQ(plain.start.estimationMode, EstimationMode::SeedProportion);
  EXPECT_FALSE(plain.options.csvPath || plain.options.htmlPath || plain.options.extended);

  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{"-o", "r.out", "-l", "99.5", "--density", "--csv", "r.csv",
                                 "--html", "r.html", "--extended", "d.dat"},
        std::vector<const char*>{"d.dat", "--output=r.out", "--level=99.5", "--density",
                                 "--csv=r.csv", "--html=r.html", "--extended"},
        std::vector<const char*>{"-or.out", "-l99.5", "--density", "--extended", "--csv", "r.csv",
                                 "--html", "r.html", "--", "d.dat"}}) {
    SCOPED_TRACE(arguments[0]);
    const CommandLine commandLine = parse(arguments);
    ASSERT_EQ(commandLine.action, CommandLine::Action::Run) << commandLine.problem;
    EXPECT_EQ(commandLine.start.dataFile, "d.dat");
    EXPECT_EQ(commandLine.start.output, "r.out");
    EXPECT_EQ(commandLine.start.confidencePercent, 99.5);
    EXPECT_EQ(commandLine.start.estimationMode, EstimationMode::Density);
    EXPECT_EQ(commandLine.options.csvPath, "r.csv");
    EXPECT_EQ(commandLine.options.htmlPath, "r.html");
    EXPECT_TRUE(commandLine.options.extended);
  }
}

// A value comes from its own option: attached in any form, or as the next
// argument where that is no option.
TEST(CommandLineParsing, TakesEachValueFromItsOwnOption) {
  const struct {
    std::vector<const char*> arguments;
    const char* csv;
    const char* output;
    bool extended;
  } cases[] = {
      {{"--csv=out=", "d.dat"}, "out=", nullptr, false},  // the first = alone ends the name
      {{"--csv=--extended", "d.dat"}, "--extended", nullptr, false},  // = takes any value
      {{"--csv", "-", "-o", "r.out", "d.dat"}, "-", "r.out", false},  // - is a value
      {{"-o=x", "d.dat"}, nullptr, "x", false},                       // as --output=x
      {{"-o-x", "--extended", "d.dat"}, nullptr, "-x", true},         // attached: any value
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const CommandLine commandLine = parse(c.arguments);
    ASSERT_EQ(commandLine.action, CommandLine::Action::Run) << commandLine.problem;
    EXPECT_EQ(commandLine.options.csvPath.value_or("(none)"), c.csv ? c.csv : "(none)");
    EXPECT_EQ(commandLine.start.output.value_or("(none)"), c.output ? c.output : "(none)");
    EXPECT_EQ(commandLine.options.extended, c.extended);
    EXPECT_EQ(commandLine.start.dataFile, "d.dat");
  }
  // A negative number is a value where the value is no file's name.
  const CommandLine negative = parse({"-l", "-95", "d.dat"});
  EXPECT_EQ(negative.problem,
            "--level -95 is negative: for the density, give --density and a positive level");
}

TEST(CommandLineParsing, DashesAndTheDialogue) {
  const CommandLine dashes = parse({"-o", "-", "-"});
  ASSERT_EQ(dashes.action, CommandLine::Action::Run) << dashes.problem;
  EXPECT_EQ(dashes.start.dataFile, "-");
  EXPECT_EQ(dashes.start.output, "-");

  const CommandLine hyphenName = parse({"--", "-lot.dat"});  // a name, not options
  ASSERT_EQ(hyphenName.action, CommandLine::Action::Run) << hyphenName.problem;
  EXPECT_EQ(hyphenName.start.dataFile, "-lot.dat");
  // A name is the name as it stands: no list in brackets, none after "--".
  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{"[a,b]"}, std::vector<const char*>{"--", "[a,b]"}}) {
    const CommandLine bracketed = parse(arguments);
    ASSERT_EQ(bracketed.action, CommandLine::Action::Run) << bracketed.problem;
    EXPECT_EQ(bracketed.start.dataFile, "[a,b]");
  }

  EXPECT_EQ(parse({}).action, CommandLine::Action::Dialogue);
  const CommandLine dialogue = parse({"--csv", "r.csv", "--extended"});
  ASSERT_EQ(dialogue.action, CommandLine::Action::Dialogue) << dialogue.problem;
  EXPECT_EQ(dialogue.options.csvPath, "r.csv");
  EXPECT_TRUE(dialogue.options.extended);

  // The test's options work in both forms; unnamed, the test is perfect.
  EXPECT_TRUE(isPerfect(parse({"seeds"}).options.assay));
  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{"--sensitivity", "0.95", "--specificity=0.99", "d.dat"},
        std::vector<const char*>{"--specificity", "0.99", "--sensitivity=0.95"}}) {
    const CommandLine withTest = parse(arguments);
    ASSERT_NE(withTest.action, CommandLine::Action::UsageError) << withTest.problem;
    EXPECT_EQ(withTest.options.assay.sensitivity, 0.95);
    EXPECT_EQ(withTest.options.assay.specificity, 0.99);
  }
  // 1 - SP must leave SE above it in doubles: 1e-15 does, 1e-300 does not.
  EXPECT_EQ(parse({"--specificity", "1e-15", "d.dat"}).options.assay.specificity, 1e-15);
  EXPECT_EQ(parse({"--specificity", "1e-300", "d.dat"}).action, CommandLine::Action::UsageError);

  EXPECT_EQ(parse({"seeds", "--help"}).action, CommandLine::Action::Help);

  // --interval in both forms: the methods in the order given, each once.
  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{"--interval", "jeffreys,score,jeffreys,skew-score", "d.dat"},
        std::vector<const char*>{"--interval=jeffreys,score,jeffreys,skew-score"}}) {
    const CommandLine methods = parse(arguments);
    ASSERT_NE(methods.action, CommandLine::Action::UsageError) << methods.problem;
    EXPECT_EQ(methods.options.intervals,
              (std::vector<IntervalMethod>{IntervalMethod::Jeffreys, IntervalMethod::Score,
                                           IntervalMethod::SkewScore}));
  }
  EXPECT_TRUE(parse({"d.dat"}).options.intervals.empty());
  EXPECT_EQ(parse({"--version"}).action, CommandLine::Action::Version);
}

// The options of the lab's units reach their units in both forms; none of
// them given, there are none, and the report stays the classic one.
TEST(CommandLineParsing, ReportingOptionsGiveTheirUnits) {
  EXPECT_FALSE(parse({"seeds"}).options.reporting);
  const CommandLine run =
      parse({"--density", "--per=100", "--unit", "µL", "--dilution", "1e3", "--digits=3", "d"});
  ASSERT_EQ(run.action, CommandLine::Action::Run) << run.problem;
  ASSERT_TRUE(run.options.reporting);
  EXPECT_EQ(run.options.reporting->perAmount, 100.0);
  EXPECT_EQ(run.options.reporting->unit, "µL");  // bytes beyond ASCII are text
  EXPECT_EQ(run.options.reporting->dilution, 1000.0);
  EXPECT_EQ(run.options.reporting->digits, 3);

  const CommandLine dialogue = parse({"--digits", "4"});
  ASSERT_EQ(dialogue.action, CommandLine::Action::Dialogue) << dialogue.problem;
  ASSERT_TRUE(dialogue.options.reporting);
  EXPECT_FALSE(dialogue.options.reporting->perAmount);
  EXPECT_FALSE(dialogue.options.reporting->unit);
  EXPECT_EQ(dialogue.options.reporting->digits, 4);
  // In the dialogue the level chooses the mode: --dilution waits for it.
  EXPECT_EQ(parse({"--dilution", "10"}).action, CommandLine::Action::Dialogue);
}

// The subcommands stand first and take their own options; their report
// goes to standard output unless -o names a file.
TEST(CommandLineParsing, TableOptionsGiveTheDesign) {
  const CommandLine plain = parse({"table", "--sizes", "0.1,0.01,0.001", "--tested", "3"});
  ASSERT_EQ(plain.action, CommandLine::Action::Table) << plain.problem;
  EXPECT_EQ(plain.command, TABLE_COMMAND);
  const TableRequest& design = plain.table;
  ASSERT_EQ(design.design.sizeCount, 3);
  EXPECT_EQ(design.design.sampleSize[2], 0.001);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(design.design.tested[i], 3);
  EXPECT_EQ(design.estimationMode, EstimationMode::SeedProportion);
  EXPECT_EQ(design.confidencePercent, 95.0);
  EXPECT_FALSE(design.units.perAmount || design.units.unit || design.probableOnly);
  EXPECT_FALSE(design.output || design.csvPath || design.htmlPath);

  const CommandLine full = parse({"table", "--density", "--sizes=10,1", "--tested", "5,2", "-l99",
                                  "--per", "100", "--unit", "mL", "--digits", "3", "--probable",
                                  "-o", "t.out", "--csv", "-", "--html=t.html"});
  ASSERT_EQ(full.action, CommandLine::Action::Table) << full.problem;
  EXPECT_EQ(full.table.design.tested[0], 5);
  EXPECT_EQ(full.table.design.tested[1], 2);
  EXPECT_EQ(full.table.estimationMode, EstimationMode::Density);
  EXPECT_EQ(full.table.confidencePercent, 99.0);
  EXPECT_EQ(full.table.units.perAmount, 100.0);
  EXPECT_EQ(full.table.units.unit, "mL");
  EXPECT_EQ(full.table.units.digits, 3);
  EXPECT_TRUE(full.table.probableOnly);
  EXPECT_EQ(full.table.output, "t.out");
  EXPECT_EQ(full.table.csvPath, "-");
  EXPECT_EQ(full.table.htmlPath, "t.html");

  const CommandLine help = parse({"table", "--tested", "3", "--help"});
  EXPECT_EQ(help.action, CommandLine::Action::Help);
  EXPECT_EQ(usageOf(help.command), TABLE_USAGE);
}

TEST(CommandLineParsing, PlanOptionsGiveTheRequest) {
  const CommandLine detect = parse({"plan", "--detect", "0.01"});
  ASSERT_EQ(detect.action, CommandLine::Action::Plan) << detect.problem;
  const PlanRequest& request = detect.plan.request;
  EXPECT_EQ(request.detect, 0.01);
  EXPECT_EQ(request.poolSizes, std::vector<double>{1});
  EXPECT_EQ(request.confidencePercent, 95.0);
  EXPECT_EQ(request.sensitivity, 1.0);
  EXPECT_FALSE(request.samples || request.precision || request.expected);
  EXPECT_FALSE(detect.plan.output || detect.plan.csvPath);

  const CommandLine both =
      parse({"plan", "--density", "--detect", "2.5", "--samples", "30", "--precision=0.5",
             "--expected", "3", "--pool-sizes", "0.1,1.5", "--confidence", "99", "--sensitivity",
             "0.8", "-o", "p.out", "--csv", "p.csv"});
  ASSERT_EQ(both.action, CommandLine::Action::Plan) << both.problem;
  const PlanRequest& density = both.plan.request;
  EXPECT_EQ(density.mode, EstimationMode::Density);
  EXPECT_EQ(density.detect, 2.5);  // a density may pass 1
  EXPECT_EQ(density.samples, 30);
  EXPECT_EQ(density.precision, 0.5);
  EXPECT_EQ(density.expected, 3.0);
  EXPECT_EQ(density.poolSizes, (std::vector<double>{0.1, 1.5}));
  EXPECT_EQ(density.confidencePercent, 99.0);
  EXPECT_EQ(density.sensitivity, 0.8);
  EXPECT_EQ(both.plan.output, "p.out");
  EXPECT_EQ(both.plan.csvPath, "p.csv");

  EXPECT_EQ(usageOf(parse({"plan", "-h"}).command), PLAN_USAGE);
  // Only as the first argument is a subcommand's name one.
  const CommandLine named = parse({"./plan"});
  ASSERT_EQ(named.action, CommandLine::Action::Run);
  EXPECT_EQ(named.start.dataFile, "./plan");
}

}  // namespace
}  // namespace kvalo
