#include "run/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "estimation/analysis.h"
#include "report/report.h"
#include "report/reported.h"
#include "text/text.h"
#include "text/utf8.h"

namespace kvalo {

const std::string_view VERSION = "Kvalo 1.0\n";

const std::string_view USAGE = R"(Usage: kvalo [OPTIONS] DATAFILE
       kvalo [OPTIONS OF BOTH FORMS]
       kvalo --help | --version

Kvalo analyses grouped presence/absence tests. Samples of several sizes (seeds
per sample, or the amount of material at one step of a dilution series) are
each tested whole; for every size the data give the number of samples tested
and the number that tested positive. Kvalo fits P(positive) = 1 - exp(-lambda x)
and reports for every data set the maximum-likelihood estimate, likelihood-ratio
confidence limits, the fitted numbers positive and a chi-squared goodness-of-fit
test, then a summary of all data sets.

With a DATAFILE, Kvalo runs without questions and writes nothing on standard
output but what -o - or --csv - sends there. DATAFILE is an existing file;
.DAT is added to a name without extension (NAME.dat is found as well), and -
reads the data from standard input.

  -o, --output FILE   write the reports to FILE (default: the data file's name
                      with .OUT in place of its extension); - writes them to
                      standard output, as the screen shows them
  -l, --level PERCENT the level of the confidence limits, above 0 and below
                      99.95 (default 95)
      --seeds         the sizes are numbers of seeds: report the proportion of
                      infected seeds (the default)
      --density       the sizes are concentrations: report the density lambda

Without a DATAFILE, Kvalo asks three questions:
  Input name of data file        an existing file; .DAT is added when the name
                                 has no extension (NAME.dat is found as well)
  Input name of output file      Enter for the data file's name with .OUT;
                                 .OUT is added when the name has no extension;
                                 * shows the reports on the screen, with a key
                                 press between data sets
  Input level for confidence limits
                                 Enter for 95.0; a negative level, such as -95,
                                 reports the density lambda instead of the
                                 proportion of infected seeds

In both forms:
      --csv FILE      also write the results to FILE as CSV: a header row, then
                      one row per data set, written as each is reported, with
                      the estimate, the limits and the goodness of fit at full
                      precision; - writes them to standard output (with a
                      DATAFILE and the reports elsewhere)
      --extended      add to each report block the bias-adjusted estimate, the
                      rarity index and, for an improbable outcome, a warning
      --html FILE     also write the results to FILE as an HTML page; - as
                      for --csv
      --format FORMAT read the data file as FORMAT: csv, a table with a
                      header row (the default for a name ending in .csv), or
                      classic (the default for any other name)
      --per AMOUNT    report results per AMOUNT of the sizes' unit; in seed
                      mode per AMOUNT seeds (--per 100: the percentage of
                      infected seeds)
      --unit TEXT     the name of the sizes' unit (--per 100 --unit mL: per
                      100 mL); in seed mode "seeds" unless given
      --dilution FACTOR
                      density mode only: the sample was diluted FACTOR-fold
                      before the series; results are for the sample itself
      --digits N      significant digits of the reported results, 1 to 6
                      (default 2)
                      Any of these four adds to each report block a line
                      "Reported:" with the result in these units: without a
                      positive sample "< V", without a negative one "> V", V
                      the estimate with one sample of the smallest size
                      turned positive (or negative), as the MPN tables give
                      it. The CSV file's reported columns and the HTML page
                      take the same units; with --per the summary too
      --interval METHOD[,METHOD...]
                      add the limits of further methods beside the
                      likelihood-ratio ones: score, skew-score (skewness-
                      corrected score), wald (log scale), exact, jeffreys
      --sensitivity SE
                      the test's sensitivity: the share of samples holding the
                      target that test positive, above 0 and at most 1
                      (default 1)
      --specificity SP
                      the test's specificity: the share of samples without it
                      that test negative, above 0 and at most 1 (default 1).
                      SE + SP must exceed 1. Under a test that is not perfect
                      every figure is of the model P = SE - (SE + SP - 1)
                      exp(-lambda x), and a line after the header names the test
  -h, --help          show this text and exit
      --version       show the version and exit

The data file holds one or more data sets, each: a label line, the number of
sizes K, then K sizes, K numbers positive, K numbers tested, and a colon.
For example:
  Seed lot 7, 1994
  3
  10 50 100
  1 4 9
  20 20 20
  :
A data file whose name ends in .csv is a table, as a spreadsheet saves it:
a header row, then one row per size under the columns label, size, tested
and positive, or one row per sample under label, size and result (1 or 0).

Examples:
  kvalo seeds.dat                    reports in seeds.OUT, at 95 %
  kvalo -o - -l 99 seeds.dat         reports on standard output, at 99 %
  kvalo --density -o dilution.out dilution.dat
  kvalo --csv - -o /dev/null seeds.dat > seeds.csv

An option's value is the next argument, or follows = (--csv=FILE) or a short
option (-oFILE); a file name that begins with - (but - itself) needs the =
form, and -- ends the options. The output files must differ from the data
file and from each other; none is written before all are checked and open.
Exit status: 0 after a completed run, 1 after a fault, 2 after a usage error.
)";

namespace {

// The type name that marks an option whose value is a file's name.
constexpr std::string_view FILE_TYPE = "FILE";
constexpr std::string_view END_OF_OPTIONS = "--";

CommandLine usageError(const std::string& problem) {
  CommandLine commandLine;
  commandLine.action = CommandLine::Action::UsageError;
  // One line, whatever the arguments held: a line end or an escape sequence
  // in an argument must neither break it nor act on the terminal.
  commandLine.problem = escapedControls(problem);
  return commandLine;
}

/// CLI11's text for a value that is given twice or given to a flag, in our words.
std::string problemOf(const CLI::ParseError& error) {
  std::string what = error.what();
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) == nullptr) return what;
  constexpr std::string_view FLAG_VALUE = " was given a disallowed flag override";
  if (what.ends_with(FLAG_VALUE))  // CLI11 names the flag without its dashes
    return "--" + what.substr(0, what.size() - FLAG_VALUE.size()) + " takes no value";
  const std::size_t colon = what.find(':');
  if (colon == std::string::npos) return what;
  const std::string option = what.substr(0, colon);
  if (what.find("missing") != std::string::npos) return option + " needs a value";
  if (what.find("received") != std::string::npos) return option + " is given more than once";
  return what;
}

bool takesValue(const CLI::Option& option) {
  return !option.get_positional() && option.get_expected_min() > 0;
}

/// Whether the argument after an option that takes a value is that value:
/// "--" never is, and one that begins with "-" is only "-" itself or, for
/// an option whose value is no file, a negative number; anything else there
/// is taken for an option, so that a forgotten value never makes a file of
/// the next option's name. "--opt=VALUE" gives any value.
bool isValueArgument(const CLI::Option& option, std::string_view argument) {
  if (argument == END_OF_OPTIONS) return false;
  if (!argument.starts_with('-') || argument == STANDARD_STREAM) return true;
  return option.get_type_name() != FILE_TYPE && argument.size() > 1 &&
         (isDigit(argument[1]) || argument[1] == '.');
}

/// The options as CLI11 reads them without a guess: every option's value
/// attached to the option itself, from "--opt=VALUE", "-oVALUE", "-o=VALUE"
/// or the next argument where that is a value. Every option with a value,
/// present and future, keeps to these rules through its declaration alone.
/// The other arguments, and all after "--", are names: they go to `names`
/// as they stand (CLI11 would split "[a,b]"). Returns the problem of a value
/// that is missing or an option that is unknown.
std::optional<std::string> normalise(const CLI::App& app, int argc, const char* const* argv,
                                     std::vector<std::string>& arguments,
                                     std::vector<std::string>& names) {
  const auto optionNamed = [&app](std::string_view name) {
    return app.get_option_no_throw(std::string(name));
  };
  // Attached with "=" where the option has a long name, so that a value "--" is no end of options.
  const auto attach = [&arguments](const CLI::Option& option, std::string_view value) {
    const std::string name = option.get_name();
    arguments.push_back(name.starts_with("--") ? name + "=" + std::string(value)
                                               : name + std::string(value));
  };
  // The value from the next argument, when there is one.
  int i = 1;
  const auto nextValue = [&](const CLI::Option& option) -> std::optional<std::string> {
    const std::string needs = option.get_name() + " needs a value";
    if (i + 1 >= argc) return needs;
    const std::string_view next = argv[i + 1];
    if (next == END_OF_OPTIONS) return needs + ": -- ends the options";
    if (!isValueArgument(option, next))
      return needs + ": " + std::string(next) + " is taken for an option (" + option.get_name() +
             "=" + std::string(next) + " would be the value)";
    ++i;
    arguments.push_back(option.get_name());
    arguments.emplace_back(next);
    return std::nullopt;
  };

  arguments.emplace_back(argc > 0 ? argv[0] : "kvalo");
  for (; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == END_OF_OPTIONS) {
      for (++i; i < argc; ++i) names.emplace_back(argv[i]);
      break;
    }
    if (argument.starts_with("--")) {
      const std::size_t equals = argument.find('=');
      const CLI::Option* option = optionNamed(argument.substr(0, equals));
      // Before "--" whatever begins with "-" is an option: no name a file
      // could have slips through as one.
      if (option == nullptr) return "unknown option " + std::string(argument);
      if (!takesValue(*option)) {  // a flag: CLI11 refuses a value given to it
        arguments.emplace_back(argument);
        continue;
      }
      if (equals == std::string_view::npos) {
        if (std::optional<std::string> problem = nextValue(*option)) return problem;
        continue;
      }
      const std::string_view value = argument.substr(equals + 1);
      if (value.empty()) return option->get_name() + " needs a value";
      attach(*option, value);
      continue;
    }
    if (argument.size() < 2 || !argument.starts_with('-')) {  // a data file, or "-"
      names.emplace_back(argument);
      continue;
    }
    // Short options: flags, then perhaps one with a value, which is the rest
    // of the argument (after an "=") or else the next argument.
    std::vector<std::string> flags;
    const CLI::Option* valued = nullptr;
    std::size_t k = 1;
    for (; k < argument.size() && valued == nullptr; ++k) {
      const CLI::Option* option = optionNamed("-" + std::string(1, argument[k]));
      if (option == nullptr) break;
      if (takesValue(*option))
        valued = option;
      else
        flags.push_back("-" + std::string(1, argument[k]));
    }
    if (valued == nullptr && k < argument.size()) return "unknown option " + std::string(argument);
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    if (valued == nullptr) continue;
    std::string_view value = argument.substr(k);
    if (value.starts_with('=')) {
      value.remove_prefix(1);
      if (value.empty()) return valued->get_name() + " needs a value";
    }
    if (!value.empty()) {
      attach(*valued, value);
      continue;
    }
    if (std::optional<std::string> problem = nextValue(*valued)) return problem;
  }
  return std::nullopt;
}

/// The level given as text: a number above 0 and below the highest the
/// report shows. A negative level, which the dialogue takes as a choice of
/// mode, is refused: here the mode has its own option.
std::optional<std::string> levelProblem(const std::string& text, double& level) {
  const std::optional<double> number = readNumber(text);
  if (!number) return "--level " + text + " is not a number";
  level = *number;
  if (level < 0)
    return "--level " + text + " is negative: for the density, give --density and a positive level";
  if (!isLevelInRange(level) || level >= LEVEL_SHOWN_BELOW)
    return "--level " + text + " is out of range: it must lie above 0 and below 99.95";
  return std::nullopt;
}

/// A sensitivity or specificity given as text: a fraction above 0, at most 1.
std::optional<std::string> fractionProblem(const std::string& option, const std::string& text,
                                           double& fraction) {
  const std::optional<double> number = readNumber(text);
  if (!number) return option + " " + text + " is not a number";
  fraction = *number;
  if (!isTestFractionInRange(fraction))
    return option + " " + text + " is out of range: it must lie above 0 and at most 1";
  return std::nullopt;
}

/// The methods of --interval's comma-separated names, each once, in the order given.
std::optional<std::string> intervalsProblem(const std::string& text,
                                            std::vector<IntervalMethod>& methods) {
  std::string_view rest = text;
  while (true) {
    const std::size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    const std::optional<IntervalMethod> method = methodNamed(name);
    if (!method)
      return "--interval " + text + ": no method named '" + std::string(name) +
             "' (give score, skew-score, wald, exact or jeffreys)";
    if (std::find(methods.begin(), methods.end(), *method) == methods.end())
      methods.push_back(*method);
    if (comma == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(comma + 1);
  }
}

/// Under an imperfect test only the Wald limits are defined besides the
/// likelihood ratio's.
std::optional<std::string> intervalsUnderTestProblem(const std::vector<IntervalMethod>& methods,
                                                     double sensitivity, double specificity) {
  if (sensitivity >= 1 && specificity >= 1) return std::nullopt;
  for (const IntervalMethod method : methods)
    if (method != IntervalMethod::Wald)
      return "--interval " + std::string(methodName(method)) +
             " needs a perfect test: with a sensitivity or specificity below 1 only wald is "
             "defined";
  return std::nullopt;
}

/// A number above 0 given as text to an option, or what is wrong with it.
std::optional<std::string> positiveProblem(const std::string& name, const std::string& text,
                                           std::optional<double>& value) {
  const std::optional<double> number = readNumber(text);
  if (!number) return name + " " + text + " is not a number";
  if (!(*number > 0)) return name + " " + text + " is out of range: it must lie above 0";
  if (!std::isfinite(*number)) return name + " " + text + " is out of range: it is too large";
  value = *number;
  return std::nullopt;
}

struct ReportingOptions {
  CLI::Option* per;
  CLI::Option* unit;
  CLI::Option* dilution;
  CLI::Option* digits;
  std::string perText, unitText, dilutionText, digitsText;
};

/// The results in the lab's units, when any of their options is given, or
/// what is wrong with them. --dilution is checked against the mode later.
std::optional<std::string> reportingProblem(const ReportingOptions& given,
                                            std::optional<ReportingUnits>& reporting) {
  if (given.per->count() + given.unit->count() + given.dilution->count() + given.digits->count() ==
      0)
    return std::nullopt;
  ReportingUnits units;
  if (given.per->count() > 0)
    if (auto problem = positiveProblem("--per", given.perText, units.perAmount)) return problem;
  if (given.dilution->count() > 0)
    if (auto problem = positiveProblem("--dilution", given.dilutionText, units.dilution))
      return problem;
  if (given.unit->count() > 0) {
    if (given.unitText.find_first_not_of(' ') == std::string::npos) return "--unit is empty";
    for (const char c : given.unitText)
      if (static_cast<unsigned char>(c) < ' ' || c == '\x7f')
        return "--unit holds a control character";
    units.unit = given.unitText;
  }
  if (given.digits->count() > 0) {
    const std::string& text = given.digitsText;
    const std::optional<double> number = readNumber(text);
    if (!number) return "--digits " + text + " is not a number";
    if (*number != std::floor(*number)) return "--digits " + text + " is not a whole number";
    if (*number < MIN_REPORTED_DIGITS || *number > MAX_REPORTED_DIGITS)
      return "--digits " + text + " is out of range: it must lie from 1 to 6";
    units.digits = static_cast<int>(*number);
  }
  reporting = units;
  return std::nullopt;
}

}  // namespace

CommandLine parseCommandLine(int argc, const char* const* argv) {
  CLI::App app;
  app.set_help_flag();  // the hand-written USAGE instead of CLI11's
  app.allow_extras();   // unknown options are named below, each in its own words
  app.option_defaults()->disable_flag_override();  // --density=false is no way to say --seeds
  // A new option is declared here and nowhere else: the type name FILE marks
  // a file's name, and normalise() gives every option its value by the same rules.
  std::string output;
  std::string level;
  std::string csv;
  std::string html;
  std::string format;
  std::string intervals;
  std::string sensitivity;
  std::string specificity;
  std::vector<std::string> dataFiles;
  bool help = false;
  bool version = false;
  bool density = false;
  bool seeds = false;
  bool extended = false;
  CLI::Option* outputOption = app.add_option("-o,--output", output)->type_name(FILE_TYPE.data());
  CLI::Option* levelOption = app.add_option("-l,--level", level)->type_name("PERCENT");
  CLI::Option* densityOption = app.add_flag("--density", density);
  CLI::Option* seedsOption = app.add_flag("--seeds", seeds);
  densityOption->excludes(seedsOption);
  CLI::Option* csvOption = app.add_option("--csv", csv)->type_name(FILE_TYPE.data());
  CLI::Option* htmlOption = app.add_option("--html", html)->type_name(FILE_TYPE.data());
  CLI::Option* formatOption = app.add_option("--format", format)->type_name("FORMAT");
  app.add_flag("--extended", extended);
  CLI::Option* intervalOption =
      app.add_option("--interval", intervals)->type_name("METHOD[,METHOD...]");
  ReportingOptions reporting{};
  reporting.per = app.add_option("--per", reporting.perText)->type_name("AMOUNT");
  reporting.unit = app.add_option("--unit", reporting.unitText)->type_name("TEXT");
  reporting.dilution = app.add_option("--dilution", reporting.dilutionText)->type_name("FACTOR");
  reporting.digits = app.add_option("--digits", reporting.digitsText)->type_name("N");
  CLI::Option* sensitivityOption = app.add_option("--sensitivity", sensitivity)->type_name("SE");
  CLI::Option* specificityOption = app.add_option("--specificity", specificity)->type_name("SP");
  app.add_flag("-h,--help", help);
  app.add_flag("--version", version);

  std::vector<std::string> arguments;
  if (std::optional<std::string> problem = normalise(app, argc, argv, arguments, dataFiles))
    return usageError(*problem);
  std::vector<const char*> normalised;
  normalised.reserve(arguments.size());
  for (const std::string& argument : arguments) normalised.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(normalised.size()), normalised.data());
  } catch (const CLI::ParseError& error) {
    return usageError(problemOf(error));
  }
  if (!app.remaining().empty()) return usageError("unknown option " + app.remaining().front());

  CommandLine commandLine;
  if (help) {
    commandLine.action = CommandLine::Action::Help;
    return commandLine;
  }
  if (version) {
    commandLine.action = CommandLine::Action::Version;
    return commandLine;
  }

  for (const auto& [option, value] :
       {std::pair{outputOption, &output}, {csvOption, &csv}, {htmlOption, &html}})
    if (option->count() > 0 && value->empty())
      return usageError(option->get_name() + " needs a file name");
  Assay& assay = commandLine.options.assay;
  for (const auto& [option, text, fraction] :
       {std::tuple{sensitivityOption, &sensitivity, &assay.sensitivity},
        {specificityOption, &specificity, &assay.specificity}})
    if (option->count() > 0)
      if (std::optional<std::string> problem =
              fractionProblem(option->get_name(), *text, *fraction))
        return usageError(*problem);
  // Where SE + SP <= 1 a sample with a unit is no likelier to test positive
  // than one without: lambda is not identified.
  if (!identifiesDensity(assay))
    return usageError("--sensitivity " + (sensitivity.empty() ? "1" : sensitivity) +
                      " with --specificity " + (specificity.empty() ? "1" : specificity) +
                      ": SE + SP must exceed 1, or the test cannot tell the density");
  if (intervalOption->count() > 0) {
    if (std::optional<std::string> problem =
            intervalsProblem(intervals, commandLine.options.intervals))
      return usageError(*problem);
    if (std::optional<std::string> problem = intervalsUnderTestProblem(
            commandLine.options.intervals, assay.sensitivity, assay.specificity))
      return usageError(*problem);
  }
  if (dataFiles.size() > 1)
    return usageError("one data file only, not both " + dataFiles[0] + " and " + dataFiles[1]);
  if (!dataFiles.empty() && dataFiles[0].empty())
    return usageError("the data file's name is empty");

  std::vector<std::string> toStandardOutput;
  for (const auto& [option, value] :
       {std::pair{outputOption, &output}, {csvOption, &csv}, {htmlOption, &html}})
    if (option->count() > 0 && *value == STANDARD_STREAM)
      toStandardOutput.push_back(option->get_name() + " -");
  if (toStandardOutput.size() > 1)
    return usageError("standard output takes one output only, not both " + toStandardOutput[0] +
                      " and " + toStandardOutput[1]);

  if (csvOption->count() > 0) commandLine.options.csvPath = csv;
  if (htmlOption->count() > 0) commandLine.options.htmlPath = html;
  commandLine.options.extended = extended;
  if (formatOption->count() > 0) {
    if (format == "csv") {
      commandLine.options.format = DataFormat::Table;
    } else if (format == "classic") {
      commandLine.options.format = DataFormat::Classic;
    } else {
      return usageError("--format " + format + " is not a format: give csv or classic");
    }
  }
  if (auto problem = reportingProblem(reporting, commandLine.options.reporting))
    return usageError(*problem);

  if (dataFiles.empty()) {
    // The dialogue asks for these itself, and writes its questions on standard output.
    for (const CLI::Option* option : {outputOption, levelOption, densityOption, seedsOption})
      if (option->count() > 0) return usageError(option->get_name() + " needs a DATAFILE");
    if (!toStandardOutput.empty())
      return usageError(toStandardOutput[0] +
                        " needs a DATAFILE: the questions use standard output");
    return commandLine;
  }

  commandLine.action = CommandLine::Action::Run;
  CommandLineStart& start = commandLine.start;
  start.dataFile = dataFiles[0];
  if (outputOption->count() > 0) start.output = output;
  if (levelOption->count() > 0)
    if (std::optional<std::string> problem = levelProblem(level, start.confidencePercent))
      return usageError(*problem);
  if (density) start.estimationMode = EstimationMode::Density;
  if (reporting.dilution->count() > 0 && !density) return usageError("--dilution needs --density");
  if (start.dataFile == STANDARD_STREAM && !start.output)
    return usageError("data on standard input need -o FILE: there is no name to derive it from");
  return commandLine;
}

}  // namespace kvalo
