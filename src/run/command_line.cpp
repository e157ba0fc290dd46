/*
 * Turns the program's arguments into a CommandLine that says what to do: run on a data file, ask
 * questions, show a text, list a table, make a plan or report a usage error. parseCommandLine()
 * picks the form from the first argument. Each form declares its options on a CLI11 app, has
 * normalise() settle which argument is whose value, lets CLI11 parse the result and then converts
 * and checks the texts in turn. The helpers named ...Problem return a message on failure and
 * nothing on success, with the result written through a reference. The first problem found ends
 * the parse through usageError().
 */
#include "run/command_line.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "estimation/analysis.h"
#include "estimation/outcomes.h"
#include "report/report.h"
#include "report/reported.h"
#include "text/text.h"
#include "text/utf8.h"

namespace kvalo {

const std::string_view VERSION = "Kvalo 1.0\n";

// The limits in this text, such as 99.95 for the level or 1 to 6 for the digits, are written out
// by hand and not built from the constants that the checks below use. A changed limit, default or
// option name needs a change here too. configure() switches off CLI11's own help, so nothing fills
// in an option that is left out here.
const std::string_view USAGE = R"(Usage: kvalo [OPTIONS] DATAFILE
       kvalo [OPTIONS OF BOTH FORMS]
       kvalo table --sizes LIST --tested LIST [OPTIONS]
       kvalo plan --detect P | --precision E --expected P [OPTIONS]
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

Before the test:
  kvalo table     every outcome of a design, with its result, its limits and
                  its rarity index, as the published MPN tables list them
  kvalo plan      how many samples of each pool size to test, to detect an
                  infection or to estimate its level to a precision
  Each has its own help: kvalo table --help, kvalo plan --help. A data file
  named table or plan is given as ./table or ./plan.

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

// The figures 50 and 1000000 repeat MAX_SIZES and MAX_TABLE_OUTCOMES, which parseTable() checks.
// The example at the end has three sizes with 3 samples each, so it lists (3 + 1) * (3 + 1) * (3 +
// 1) = 64 outcomes.
const std::string_view TABLE_USAGE = R"(Usage: kvalo table --sizes LIST --tested LIST [OPTIONS]

Every outcome of a design, before the test: for each set of counts of
positive samples that the design can give, one line with the result and its
confidence limits and the rarity index, an improbable outcome (rarity index
below 0.0001) marked. The outcomes come in the order of the published
most-probable-number tables: the positives of the first size change slowest.
The figures are those that Kvalo gives a data set of the same counts (its
CSV file's); an outcome without a positive or without a negative sample is
reported as censored ("< 3.0", "> 1100"), at the estimate of the outcome with
one sample of the smallest size turned.

      --sizes LIST    the sizes, as a table lists them: 0.1,0.01,0.001 (seeds
                      per sample, or amounts of material); at most 50
      --tested LIST   the samples tested: one number for every size (3), or
                      one per size (5,5,1)
  -l, --level PERCENT the level of the confidence limits, above 0 and below
                      99.95 (default 95)
      --seeds         the sizes are numbers of seeds: the results are
                      proportions of infected seeds (the default)
      --density       the sizes are amounts: the results are densities
      --per AMOUNT    the results per AMOUNT of the sizes' unit (default 1)
      --unit TEXT     the name of the sizes' unit (--unit g: per g)
      --dilution FACTOR
                      density mode only: the sample was diluted FACTOR-fold
                      before the series; results are for the sample itself
      --digits N      significant digits of the results, 1 to 6 (default 2)
      --probable      list only the outcomes that are not improbable
  -o, --output FILE   write the table to FILE (default: standard output)
      --csv FILE      also write the outcomes to FILE as CSV, each row the row
                      of a data file's data set of the same counts; - writes
                      them to standard output (with -o FILE)
      --html FILE     also write the table to FILE as an HTML page; - as for
                      --csv
  -h, --help          show this text and exit

A design has at most 1000000 outcomes, the product of tested + 1 over its
sizes; the table is written as it is computed.

Example:
  kvalo table --density --sizes 0.1,0.01,0.001 --tested 3 --unit g

An option's value is the next argument, or follows = (--csv=FILE) or a short
option (-oFILE); a file name that begins with - (but - itself) needs the =
form. The output files must differ from each other; none is written before
all are checked and open.

Exit status: 0 after a completed table, 1 after a fault, 2 after a usage error.
)";

// The detection formula, worked on the example for pools of one seed: SE (1 - (1 - P)^k) is 0.9 *
// 0.01 = 0.009, and ln(0.05) / ln(0.991) is about 331.4, so 332 samples are needed. There is no
// --html in this list because parsePlan() does not declare it.
const std::string_view PLAN_USAGE = R"(Usage: kvalo plan --detect P [--samples N] [OPTIONS]
       kvalo plan --precision E --expected P [OPTIONS]

How many samples of each pool size to test, before the test. A pool is the
seeds of one sample, or in density mode the amount of material in it.

Detection, --detect P: the samples needed for at least one positive sample,
with the confidence, when the proportion of infected seeds (or the density)
is P: n = ceil(ln(1 - C) / ln(1 - SE (1 - (1 - P)^k))) for pools of k seeds.
With --samples N also the confidence that N samples give, and the upper
limit on P when all N are negative.

Precision, --precision E with --expected P: the samples needed for a
confidence interval of half-width about E when the proportion is about P, by
the normal approximation of Worlund and Taylor (1983), and the pool size that
needs the fewest samples.

      --detect P      the proportion of infected seeds to detect, above 0 and
                      below 1 (in density mode the density, above 0)
      --samples N     with --detect: a number of samples of each pool size
      --precision E   the half-width of the confidence interval, above 0
      --expected P    the proportion (or density) expected, as for --detect
      --pool-sizes LIST
                      the seeds per sample (whole numbers), or in density mode
                      the amounts per sample: 1,5,10 (default 1)
      --confidence C  the confidence in percent, above 0 and below 99.95
                      (default 95)
      --sensitivity SE
                      the test's sensitivity: the share of samples holding an
                      infected seed that test positive, above 0 and at most 1
                      (default 1)
      --seeds         pools of seeds, P a proportion (the default)
      --density       pools of an amount of material, P a density
  -o, --output FILE   write the plan to FILE (default: standard output)
      --csv FILE      also write one row per pool size to FILE as CSV; - writes
                      it to standard output (with -o FILE)
  -h, --help          show this text and exit

Example:
  kvalo plan --detect 0.01 --sensitivity 0.9 --pool-sizes 1,5,10 --samples 30

An option's value is the next argument, or follows = (--csv=FILE) or a short
option (-oFILE); a file name that begins with - (but - itself) needs the =
form. The output files must differ from each other.

Exit status: 0 after a completed plan, 1 after a fault, 2 after a usage error.
)";

namespace {

// The type name that marks an option whose value is a file's name.
constexpr std::string_view FILE_TYPE = "FILE";
constexpr std::string_view END_OF_OPTIONS = "--";

// The subcommands, named as the first argument.
constexpr std::string_view TABLE = "table";
constexpr std::string_view PLAN = "plan";

// Splits the lists of --sizes, --tested and --pool-sizes in listProblem(). intervalsProblem()
// looks for its comma by itself, so a change here does not reach --interval.
constexpr char LIST_SEPARATOR = ',';

// Starts from a fresh CommandLine, so whatever was read before the problem turned up is dropped
// with it. The subcommands pass their own name through their fail lambdas; the name goes into the
// result, where usageOf() can turn it into the matching help text.
CommandLine usageError(const std::string& problem, std::string_view command = MAIN_COMMAND) {
  CommandLine commandLine;
  commandLine.action = CommandLine::Action::UsageError;
  commandLine.command = command;
  // One line, whatever the arguments held: a line end or an escape sequence
  // in an argument must neither break it nor act on the terminal.
  commandLine.problem = escapedControls(problem);
  return commandLine;
}

/// CLI11's text for a value that is given twice or given to a flag, in our words.
std::string problemOf(const CLI::ParseError& error) {
  std::string what = error.what();
  // Other parse errors keep CLI11's wording, for example the one for --seeds given together with
  // --density.
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) == nullptr) return what;
  constexpr std::string_view FLAG_VALUE = " was given a disallowed flag override";
  // "density was given a disallowed flag override", which --density=false causes, becomes
  // "--density takes no value".
  if (what.ends_with(FLAG_VALUE))  // CLI11 names the flag without its dashes
    return "--" + what.substr(0, what.size() - FLAG_VALUE.size()) + " takes no value";
  // From here the cause is read out of CLI11's wording: the part before the first colon is the
  // option's name, and the word "missing" or "received" tells too few values from too many. A text
  // that fits neither pattern is returned unchanged, so a new wording in the library costs clarity
  // but still gives a message.
  const std::size_t colon = what.find(':');
  if (colon == std::string::npos) return what;
  const std::string option = what.substr(0, colon);
  if (what.find("missing") != std::string::npos) return option + " needs a value";
  if (what.find("received") != std::string::npos) return option + " is given more than once";
  return what;
}

// CLI11 gives a flag an expected minimum of 0 values, so this is false for --density and true for
// --csv. normalise() relies on it to decide whether to look for a value at all.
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
  // An empty argument does not begin with "-", so it counts as a value too. For a file option it
  // is refused later by emptyFileProblem().
  if (!argument.starts_with('-') || argument == STANDARD_STREAM) return true;
  // After --level both "-95" and "-.5" are values, which lets levelProblem() explain why a
  // negative level is refused. After -o the same texts are taken for options, because the option's
  // type name is FILE. The size test keeps argument[1] within the text.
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
  // The lookup gives a null pointer for an unknown name instead of throwing, so the loop below can
  // word the problem itself and quote the argument as it was typed.
  const auto optionNamed = [&app](std::string_view name) {
    return app.get_option_no_throw(std::string(name));
  };
  // Attached with "=" where the option has a long name, so that a value "--" is no end of options.
  const auto attach = [&arguments](const CLI::Option& option, std::string_view value) {
    // CLI11 gives the long name where an option has one, so "-oout.txt" is passed on as
    // "--output=out.txt". The messages built from get_name() likewise say --output when the user
    // typed -o.
    const std::string name = option.get_name();
    arguments.push_back(name.starts_with("--") ? name + "=" + std::string(value)
                                               : name + std::string(value));
  };
  // The value from the next argument, when there is one.
  int i = 1;
  // Works on the same i as the main loop, so i + 1 is the argument after the one being read. It
  // returns a problem or nothing; on success the option's name and its value have been added to
  // the arguments.
  const auto nextValue = [&](const CLI::Option& option) -> std::optional<std::string> {
    const std::string needs = option.get_name() + " needs a value";
    if (i + 1 >= argc) return needs;
    const std::string_view next = argv[i + 1];
    if (next == END_OF_OPTIONS) return needs + ": -- ends the options";
    // For "--csv --html" the message reads: --csv needs a value: --html is taken for an option
    // (--csv=--html would be the value).
    if (!isValueArgument(option, next))
      return needs + ": " + std::string(next) + " is taken for an option (" + option.get_name() +
             "=" + std::string(next) + " would be the value)";
    // Steps over the value, or the main loop would read it a second time as a data file or an
    // option.
    ++i;
    arguments.push_back(option.get_name());
    arguments.emplace_back(next);
    return std::nullopt;
  };

  // CLI11 skips the first entry as the program's name, so one must stand here even when argc is 0.
  // For a subcommand argv[0] is the subcommand's own name, since parseCommandLine() moves argv on
  // by one.
  arguments.emplace_back(argc > 0 ? argv[0] : "kvalo");
  // Each argument is one of four kinds, tested in this order: the end of the options, a long
  // option, a name, or a bundle of short options. The order matters, since "--" would also pass
  // the test for a long option, and a long option would otherwise be read letter by letter as
  // short ones.
  for (; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == END_OF_OPTIONS) {
      // The "--" itself is not passed on. The names after it go past CLI11 altogether, so "-x.dat"
      // can be a data file here.
      for (++i; i < argc; ++i) names.emplace_back(argv[i]);
      break;
    }
    if (argument.starts_with("--")) {
      // The split is at the first "=", so "--csv=a=b" gives the value "a=b". Without an "=" the
      // position is npos and substr() below takes the whole argument as the name.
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
      // "--csv=" is refused here and does not fall back on the next argument, because the "=" says
      // that the value was meant to stand in this one.
      if (value.empty()) return option->get_name() + " needs a value";
      attach(*option, value);
      continue;
    }
    // An empty argument also lands here, as it is shorter than two characters. parseMainForm()
    // then refuses it as an empty data file name, and a subcommand refuses it as it does other
    // names.
    if (argument.size() < 2 || !argument.starts_with('-')) {  // a data file, or "-"
      names.emplace_back(argument);
      continue;
    }
    // Short options: flags, then perhaps one with a value, which is the rest
    // of the argument (after an "=") or else the next argument.
    std::vector<std::string> flags;
    // Traced for "-hl99": h is a flag and is collected; l takes a value, so valued is set, k moves
    // on to 3 and the loop ends. The rest from position 3, "99", is the value, and CLI11 gets "-h"
    // and "--level=99".
    const CLI::Option* valued = nullptr;
    std::size_t k = 1;
    for (; k < argument.size() && valued == nullptr; ++k) {
      const CLI::Option* option = optionNamed("-" + std::string(1, argument[k]));
      // Leaves k on the unknown letter, before the end of the argument. That position is how the
      // test after the loop tells this case from a bundle that held nothing but flags, where k has
      // reached the end.
      if (option == nullptr) break;
      if (takesValue(*option))
        valued = option;
      else
        flags.push_back("-" + std::string(1, argument[k]));
    }
    // The whole argument is named, not just the letter, and the flags collected before it are not
    // passed on.
    if (valued == nullptr && k < argument.size()) return "unknown option " + std::string(argument);
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    if (valued == nullptr) continue;
    std::string_view value = argument.substr(k);
    // One "=" is removed, so "-l=99" and "-l99" mean the same. A bare "-l=" is refused as
    // "--level=" is, whereas a bare "-l" goes on to the next argument.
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

/// A confidence level in percent given as text: a number above 0 and below
/// the highest the report shows.
std::optional<std::string> percentProblem(const std::string& option, const std::string& text,
                                          double& percent) {
  const std::optional<double> number = readNumber(text);
  if (!number) return option + " " + text + " is not a number";
  // percent is written before the range check, so its value counts only when no problem is
  // returned. The callers keep to this by giving up on any problem.
  percent = *number;
  if (!isLevelInRange(percent) || percent >= LEVEL_SHOWN_BELOW)
    return option + " " + text + " is out of range: it must lie above 0 and below 99.95";
  return std::nullopt;
}

/// The run's level given as text. A negative level, which the dialogue takes
/// as a choice of mode, is refused: here the mode has its own option.
std::optional<std::string> levelProblem(const std::string& text, double& level) {
  // A text that is no number falls through to percentProblem(), which has the words for it. Zero
  // is not negative and is refused there as well, as out of range.
  if (const std::optional<double> number = readNumber(text); number && *number < 0)
    return "--level " + text + " is negative: for the density, give --density and a positive level";
  return percentProblem("--level", text, level);
}

/// A sensitivity or specificity given as text: a fraction above 0, at most 1.
std::optional<std::string> fractionProblem(const std::string& option, const std::string& text,
                                           double& fraction) {
  const std::optional<double> number = readNumber(text);
  if (!number) return option + " " + text + " is not a number";
  fraction = *number;
  // These are fractions, unlike the level and the confidence, which are percentages:
  // "--sensitivity 95" is refused here and 0.95 is what the option takes. A value of exactly 1
  // passes.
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
    // The name is looked up as it stands, blanks included, so "score, wald" asks for a method
    // named " wald".
    const std::string_view name = rest.substr(0, comma);
    const std::optional<IntervalMethod> method = methodNamed(name);
    if (!method)
      return "--interval " + text + ": no method named '" + std::string(name) +
             "' (give score, skew-score, wald, exact or jeffreys)";
    // A repeated name is dropped and the first position kept: "exact,wald,exact" gives exact, then
    // wald.
    if (std::find(methods.begin(), methods.end(), *method) == methods.end())
      methods.push_back(*method);
    // The loop must end before the next line when no comma is left: npos + 1 wraps round to 0, so
    // nothing would be removed and the same name would be read for ever.
    if (comma == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(comma + 1);
  }
}

/// Under an imperfect test only the Wald limits are defined besides the
/// likelihood ratio's.
std::optional<std::string> intervalsUnderTestProblem(const std::vector<IntervalMethod>& methods,
                                                     double sensitivity, double specificity) {
  // Both values have passed fractionProblem() or are untouched defaults, and a value that passed
  // is at most 1, so for it ">= 1" means exactly 1. Either one below 1 is enough to make the test
  // imperfect and to limit the choice of methods.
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
  // Written as a negated comparison so that a NaN, for which any comparison is false, is refused
  // along with zero and the negative numbers. Infinity passes this test and is caught by the next
  // one.
  if (!(*number > 0)) return name + " " + text + " is out of range: it must lie above 0";
  if (!std::isfinite(*number)) return name + " " + text + " is out of range: it is too large";
  value = *number;
  return std::nullopt;
}

/// A whole number from low to high given as text.
std::optional<std::string> wholeNumberProblem(const std::string& name, const std::string& text,
                                              int low, int high, int& value) {
  const std::optional<double> number = readNumber(text);
  if (!number) return name + " " + text + " is not a number";
  // The text is read as a double, so "2.5" can be told from a text that is no number. A NaN would
  // stop here, since it differs from itself; infinity equals its own floor and is stopped by the
  // range test.
  if (*number != std::floor(*number)) return name + " " + text + " is not a whole number";
  if (*number < low || *number > high)
    return name + " " + text + " is out of range: it must lie from " + std::to_string(low) +
           " to " + std::to_string(high);
  // The range test must come before this cast, because converting a double that does not fit an
  // int is undefined. A double holds each int exactly, so nothing is rounded: 2147483647 passes as
  // a count and 2147483648 does not.
  value = static_cast<int>(*number);
  return std::nullopt;
}

/// A count the data file can hold, given as text: a whole number from 1 to 2^31 - 1.
std::optional<std::string> countProblem(const std::string& name, const std::string& text,
                                        int& count) {
  return wholeNumberProblem(name, text, 1, std::numeric_limits<int>::max(), count);
}

/// The items of a list given as "0.1,0.01,0.001", or what is wrong with it.
std::optional<std::string> listProblem(const std::string& name, const std::string& text,
                                       std::vector<std::string>& items) {
  // Traced for "5,5,1": the items start at 0, 2 and 4, and after the last one no separator is
  // found, which ends the list with success. The items are passed on as text, blanks around them
  // included, so that a later message can quote them.
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(LIST_SEPARATOR, start);
    std::string item =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Catches "3,,5", and also "3,": there start becomes the length of the text, for which
    // substr() gives an empty item and does not throw. On this path the items found earlier stay
    // in the caller's vector, to be ignored with the rest.
    if (item.find_first_not_of(' ') == std::string::npos) break;
    items.push_back(std::move(item));
    if (end == std::string::npos) return std::nullopt;
    start = end + 1;
  }
  return name + " " + text + " has an empty item: give numbers separated by commas";
}

/// A list of numbers above 0, or what is wrong with it.
std::optional<std::string> positiveListProblem(const std::string& name, const std::string& text,
                                               std::vector<double>& numbers) {
  std::vector<std::string> items;
  // The list is split completely before any item is converted, so an empty item is reported ahead
  // of a wrong number. A wrong number is reported with its own text, not with the whole list.
  if (auto problem = listProblem(name, text, items)) return problem;
  for (const std::string& item : items) {
    std::optional<double> number;
    if (auto problem = positiveProblem(name, item, number)) return problem;
    // Adds to what the vector already holds. A caller whose vector has default entries must clear
    // it first, as parsePlan() does for the pool sizes.
    numbers.push_back(*number);
  }
  return std::nullopt;
}

// The options belong to the CLI::App, and these are plain pointers to them. CLI11 keeps references
// to the texts and fills them while parsing, so an object of this type must stay where it is from
// declareReporting() until the parse is over. The values are kept as text so that the conversion,
// and the wording of its faults, happens in reportingProblem().
struct ReportingOptions {
  CLI::Option* per;
  CLI::Option* unit;
  CLI::Option* dilution;
  CLI::Option* digits;
  std::string perText, unitText, dilutionText, digitsText;
};

/// The options of the lab's units, in every form that gives results.
void declareReporting(CLI::App& app, ReportingOptions& reporting) {
  reporting.per = app.add_option("--per", reporting.perText)->type_name("AMOUNT");
  reporting.unit = app.add_option("--unit", reporting.unitText)->type_name("TEXT");
  reporting.dilution = app.add_option("--dilution", reporting.dilutionText)->type_name("FACTOR");
  reporting.digits = app.add_option("--digits", reporting.digitsText)->type_name("N");
}

/// The results in the lab's units, when any of their options is given, or
/// what is wrong with them. --dilution is checked against the mode later.
std::optional<std::string> reportingProblem(const ReportingOptions& given,
                                            std::optional<ReportingUnits>& reporting) {
  // With none of the options given, reporting stays as it was, and its being empty is how a caller
  // tells that no units were asked for.
  if (given.per->count() + given.unit->count() + given.dilution->count() + given.digits->count() ==
      0)
    return std::nullopt;
  // One option is enough to ask for units; the others then keep the defaults of ReportingUnits.
  // Because the result is assigned at the very end, a problem on the way leaves no half-filled
  // units behind.
  ReportingUnits units;
  if (given.per->count() > 0)
    if (auto problem = positiveProblem("--per", given.perText, units.perAmount)) return problem;
  if (given.dilution->count() > 0)
    if (auto problem = positiveProblem("--dilution", given.dilutionText, units.dilution))
      return problem;
  if (given.unit->count() > 0) {
    if (given.unitText.find_first_not_of(' ') == std::string::npos) return "--unit is empty";
    // The cast matters for units beyond ASCII. The bytes of a UTF-8 letter such as µ are 0xC2 and
    // 0xB5, which are negative where char is signed and would then be below ' ' and be refused as
    // control characters.
    for (const char c : given.unitText)
      if (static_cast<unsigned char>(c) < ' ' || c == '\x7f')
        return "--unit holds a control character";
    units.unit = given.unitText;
  }
  if (given.digits->count() > 0)
    if (auto problem = wholeNumberProblem("--digits", given.digitsText, MIN_REPORTED_DIGITS,
                                          MAX_REPORTED_DIGITS, units.digits))
      return problem;
  reporting = units;
  return std::nullopt;
}

/// A parser with the hand-written help texts instead of CLI11's, and unknown
/// options left for us to name, each in its own words.
void configure(CLI::App& app) {
  // Removes the -h,--help that CLI11 puts into a new app. The forms declare a flag of the same
  // names themselves, and CLI11 refuses a name that is already in use, so configure() has to run
  // before any option is declared.
  app.set_help_flag();
  app.allow_extras();
  // option_defaults() affects options added afterwards, which is a second reason to call
  // configure() first.
  app.option_defaults()->disable_flag_override();  // --density=false is no way to say --seeds
}

/// Parses the arguments by the rules of normalise(), or gives the problem;
/// the names among them go to `names`.
std::optional<std::string> parseProblem(CLI::App& app, int argc, const char* const* argv,
                                        std::vector<std::string>& names) {
  // Owns the rewritten texts. The pointers collected below point into these strings, so the vector
  // must stay unchanged until app.parse() has returned.
  std::vector<std::string> arguments;
  if (std::optional<std::string> problem = normalise(app, argc, argv, arguments, names))
    return problem;
  std::vector<const char*> normalised;
  normalised.reserve(arguments.size());
  for (const std::string& argument : arguments) normalised.push_back(argument.c_str());
  try {
    app.parse(static_cast<int>(normalised.size()), normalised.data());
  } catch (const CLI::ParseError& error) {
    // Turns CLI11's exception into a returned message, so that callers have one way to handle a
    // problem, whether normalise(), CLI11 or a later check found it.
    return problemOf(error);
  }
  // normalise() has already refused the option names it could not find. This covers whatever CLI11
  // itself still could not place, which allow_extras() makes it collect instead of throwing.
  if (!app.remaining().empty()) return "unknown option " + app.remaining().front();
  return std::nullopt;
}

/// An option that names a file, and its value.
struct FileOption {
  // Neither pointer owns anything: the option belongs to the app, and the value is a string in
  // CommonOptions. Both must outlive this object.
  CLI::Option* option;
  const std::string* value;
};

/// An empty file name, if one is given.
std::optional<std::string> emptyFileProblem(const std::vector<FileOption>& files) {
  // Reached by an empty argument after the option, as in --csv "". The form "--csv=" has already
  // been refused by normalise().
  for (const auto& [option, value] : files)
    if (option->count() > 0 && value->empty()) return option->get_name() + " needs a file name";
  return std::nullopt;
}

/// The file options given standard output, as "--csv -".
std::vector<std::string> standardOutputUsers(const std::vector<FileOption>& files) {
  // The order of the files is kept, so it decides which two outputs standardOutputProblem() names
  // when several compete.
  std::vector<std::string> users;
  for (const auto& [option, value] : files)
    if (option->count() > 0 && *value == STANDARD_STREAM)
      users.push_back(option->get_name() + " -");
  return users;
}

/// Standard output given to more than one output. reportWithout names the
/// output that goes to standard output when no option names its file (a
/// subcommand's report), or is empty.
std::optional<std::string> standardOutputProblem(const std::vector<FileOption>& files,
                                                 const std::string& reportWithout = "") {
  std::vector<std::string> toStandardOutput;
  if (!reportWithout.empty()) toStandardOutput.push_back(reportWithout);
  for (std::string& user : standardOutputUsers(files)) toStandardOutput.push_back(std::move(user));
  // For "kvalo table --csv -" the list holds "the report" and "--csv -", and the message ends with
  // the advice to use -o. With three outputs on standard output the first two are named.
  if (toStandardOutput.size() > 1)
    return "standard output takes one output only, not both " + toStandardOutput[0] + " and " +
           toStandardOutput[1] + (reportWithout.empty() ? "" : ": give the report a file with -o");
  return std::nullopt;
}

/// The value of a file option that was given.
std::optional<std::string> fileOf(const FileOption& file) {
  // Keeps "not given" apart from any name that was given. A "-" is returned as it stands, so
  // whoever opens the output has to recognise it as standard output.
  if (file.option->count() == 0) return std::nullopt;
  return *file.value;
}

/// The options every form shares: the mode, the files and the help.
struct CommonOptions {
  // CLI11 and the FileOption members hold the addresses of fields of this object. It must
  // therefore not be copied or moved once options are declared, and it has to live as long as they
  // are read; the parse functions keep it as a local variable and hand it on by reference.
  bool density = false;
  bool seeds = false;
  bool help = false;
  CLI::Option* densityOption = nullptr;
  CLI::Option* seedsOption = nullptr;
  std::string output, csv, html;
  // These hold null pointers until declareOutput() and declareBeside() fill them. The helpers that
  // take a FileOption read option->count() without a test for null, so htmlFile must stay out of
  // their lists in a form without --html.
  FileOption outputFile{}, csvFile{}, htmlFile{};
};

// The order is fixed: excludes() needs the pointer to --density, so that flag is declared first.
// Given both flags, CLI11 throws and parseProblem() returns its message.
void declareMode(CLI::App& app, CommonOptions& common) {
  common.densityOption = app.add_flag("--density", common.density);
  common.seedsOption = app.add_flag("--seeds", common.seeds)->excludes(common.densityOption);
}

// The type name does more than label the option: isValueArgument() compares it with FILE_TYPE to
// keep "-5" from becoming a file's name. data() can be passed as a C string because FILE_TYPE
// views a whole literal, with its terminating zero.
void declareOutput(CLI::App& app, CommonOptions& common) {
  common.outputFile = {app.add_option("-o,--output", common.output)->type_name(FILE_TYPE.data()),
                       &common.output};
}

// The files beside the report.
void declareBeside(CLI::App& app, CommonOptions& common, bool html) {
  common.csvFile = {app.add_option("--csv", common.csv)->type_name(FILE_TYPE.data()), &common.csv};
  if (html)
    common.htmlFile = {app.add_option("--html", common.html)->type_name(FILE_TYPE.data()),
                       &common.html};
}

// The --seeds flag is not consulted, since it merely confirms the default. It cannot contradict
// --density here, because CLI11 has refused the pair.
EstimationMode modeOf(const CommonOptions& common) {
  return common.density ? EstimationMode::Density : EstimationMode::SeedProportion;
}

// The options every subcommand ends with, then the parse; the problem of
// arguments that do not parse.
std::optional<std::string> parseSubcommand(CLI::App& app, CommonOptions& common, bool html,
                                           int argc, const char* const* argv) {
  // The parse happens inside this function, so a subcommand must have declared all its own options
  // before it calls. An option added afterwards would be unknown to normalise().
  declareOutput(app, common);
  declareBeside(app, common, html);
  app.add_flag("-h,--help", common.help);
  std::vector<std::string> names;
  if (auto problem = parseProblem(app, argc, argv, names)) return problem;
  // A subcommand reads no data file.
  if (!names.empty())
    return "unexpected argument " + names.front() + ": " + std::string(app.get_name()) +
           " takes no file to read";
  return std::nullopt;
}

// What a subcommand that parsed asks for: its help, or the action.
CommandLine subcommandLine(std::string_view command, bool help, CommandLine::Action action) {
  // The requests inside keep their defaults at this point. When help is set the caller returns
  // this as it is, before it looks at any required option.
  CommandLine commandLine;
  commandLine.command = command;
  commandLine.action = help ? CommandLine::Action::Help : action;
  return commandLine;
}

// The outputs of a subcommand: its report on standard output unless -o
// names a file, and the files beside it.
std::optional<std::string> subcommandFilesProblem(const CommonOptions& common, bool html) {
  std::vector<FileOption> files = {common.outputFile, common.csvFile};
  if (html) files.push_back(common.htmlFile);
  if (auto problem = emptyFileProblem(files)) return problem;
  // With -o given, the report counts as an ordinary entry of files and competes for standard
  // output only when its name is "-". Without it "the report" takes standard output, so "--csv -"
  // alone is refused and "--csv - -o table.txt" is accepted.
  return standardOutputProblem(files, common.outputFile.option->count() > 0 ? "" : "the report");
}

// `kvalo table`, from the argument after the subcommand's name.
CommandLine parseTable(int argc, const char* const* argv) {
  const auto fail = [](const std::string& problem) { return usageError(problem, TABLE_COMMAND); };
  CLI::App app("", std::string(TABLE_COMMAND));
  configure(app);
  CommonOptions common;
  std::string sizes;
  std::string tested;
  std::string level;
  bool probable = false;
  CLI::Option* sizesOption = app.add_option("--sizes", sizes)->type_name("LIST");
  CLI::Option* testedOption = app.add_option("--tested", tested)->type_name("LIST");
  CLI::Option* levelOption = app.add_option("-l,--level", level)->type_name("PERCENT");
  declareMode(app, common);
  ReportingOptions reporting{};
  declareReporting(app, reporting);
  app.add_flag("--probable", probable);
  if (auto problem = parseSubcommand(app, common, true, argc, argv)) return fail(*problem);

  CommandLine commandLine = subcommandLine(TABLE_COMMAND, common.help, CommandLine::Action::Table);
  // Help comes before the checks for --sizes and --tested, so "kvalo table --help" works with
  // nothing else given. Arguments that do not parse are still reported ahead of it.
  if (common.help) return commandLine;
  TableRequest& request = commandLine.table;
  // Tested by hand and not with CLI11's required(): the help flag is an ordinary flag here, so a
  // required option would make the parse fail for --help alone.
  if (sizesOption->count() == 0) return fail("the design needs its sizes: --sizes LIST");
  if (testedOption->count() == 0) return fail("the design needs the samples tested: --tested LIST");
  std::vector<double> sampleSizes;
  if (auto problem = positiveListProblem("--sizes", sizes, sampleSizes)) return fail(*problem);
  // This has to precede the loop that fills the design, which writes sampleSize and tested by
  // index, one entry per size.
  if (sampleSizes.size() > static_cast<std::size_t>(MAX_SIZES))
    return fail("--sizes gives " + std::to_string(sampleSizes.size()) +
                " sizes: a design has at most " + std::to_string(MAX_SIZES));
  std::vector<std::string> testedItems;
  if (auto problem = listProblem("--tested", tested, testedItems)) return fail(*problem);
  if (testedItems.size() != 1 && testedItems.size() != sampleSizes.size())
    return fail("--tested gives " + std::to_string(testedItems.size()) + " numbers for " +
                std::to_string(sampleSizes.size()) +
                " sizes: give one for every size, or one per size");
  DataSet& design = request.design;
  design.sizeCount = static_cast<int>(sampleSizes.size());
  // A single item of --tested serves all sizes: "--sizes 0.1,0.01,0.001 --tested 3" gives 3, 3 and
  // 3. It is converted anew for each size, which costs little and needs no separate path.
  for (int i = 0; i < design.sizeCount; ++i) {
    design.sampleSize[i] = sampleSizes[static_cast<std::size_t>(i)];
    const std::string& item =
        testedItems[testedItems.size() == 1 ? 0 : static_cast<std::size_t>(i)];
    if (auto problem = countProblem("--tested", item, design.tested[i])) return fail(*problem);
  }
  // Needs the filled design, so it stands after the loop. Four sizes with 20 samples each have
  // 21^4 = 194481 outcomes and pass the limit of 1000000 that the help states; a fifth such size
  // makes 4084101 and is refused.
  if (outcomeCount(design) > MAX_TABLE_OUTCOMES)
    return fail("the design has " + outcomeCountText(design) + " outcomes: a table lists at most " +
                std::to_string(MAX_TABLE_OUTCOMES));

  if (levelOption->count() > 0)
    if (auto problem = levelProblem(level, request.confidencePercent)) return fail(*problem);
  request.estimationMode = modeOf(common);
  std::optional<ReportingUnits> units;
  if (auto problem = reportingProblem(reporting, units)) return fail(*problem);
  // Without any of these options the request keeps its default units, so a table has units in
  // either case. The main form differs: there the units stay empty unless asked for.
  if (units) request.units = *units;
  if (reporting.dilution->count() > 0 && !common.density) return fail("--dilution needs --density");
  request.probableOnly = probable;
  if (auto problem = subcommandFilesProblem(common, true)) return fail(*problem);
  request.output = fileOf(common.outputFile);
  request.csvPath = fileOf(common.csvFile);
  request.htmlPath = fileOf(common.htmlFile);
  return commandLine;
}

/// A proportion (above 0, below 1) in seed mode, a density (above 0) in
/// density mode, given as text to an option.
std::optional<std::string> levelOfInfectionProblem(const std::string& name, const std::string& text,
                                                   EstimationMode mode,
                                                   std::optional<double>& value) {
  // value is already set when the second check refuses it, so it counts only if no problem is
  // returned. A value of 1.5 passes as a density and is refused as a proportion.
  if (auto problem = positiveProblem(name, text, value)) return problem;
  if (mode == EstimationMode::SeedProportion && !(*value < 1))
    return name + " " + text +
           " is out of range: a proportion of infected seeds lies above 0 and below 1";
  return std::nullopt;
}

// `kvalo plan`, from the argument after the subcommand's name.
CommandLine parsePlan(int argc, const char* const* argv) {
  const auto fail = [](const std::string& problem) { return usageError(problem, PLAN_COMMAND); };
  CLI::App app("", std::string(PLAN_COMMAND));
  configure(app);
  CommonOptions common;
  std::string detect;
  std::string samples;
  std::string precision;
  std::string expected;
  std::string poolSizes;
  std::string confidence;
  std::string sensitivity;
  CLI::Option* detectOption = app.add_option("--detect", detect)->type_name("P");
  CLI::Option* samplesOption = app.add_option("--samples", samples)->type_name("N");
  CLI::Option* precisionOption = app.add_option("--precision", precision)->type_name("E");
  CLI::Option* expectedOption = app.add_option("--expected", expected)->type_name("P");
  CLI::Option* poolSizesOption = app.add_option("--pool-sizes", poolSizes)->type_name("LIST");
  CLI::Option* confidenceOption = app.add_option("--confidence", confidence)->type_name("C");
  CLI::Option* sensitivityOption = app.add_option("--sensitivity", sensitivity)->type_name("SE");
  declareMode(app, common);
  if (auto problem = parseSubcommand(app, common, false, argc, argv)) return fail(*problem);

  CommandLine commandLine = subcommandLine(PLAN_COMMAND, common.help, CommandLine::Action::Plan);
  if (common.help) return commandLine;
  // A reference into the result, so each value accepted below is stored in what is returned at the
  // end. A problem discards it all, because fail() builds a new CommandLine.
  PlanRequest& request = commandLine.plan.request;
  // Must be set before the checks below, which read it to choose between the range of a proportion
  // and that of a density.
  request.mode = modeOf(common);
  // --expected is part of this test so that, given alone, it gets past it and reaches the more
  // exact message that it needs --precision.
  if (detectOption->count() == 0 && precisionOption->count() == 0 && expectedOption->count() == 0)
    return fail("a plan needs --detect P, or --precision E with --expected P");
  if (detectOption->count() > 0)
    if (auto problem = levelOfInfectionProblem("--detect", detect, request.mode, request.detect))
      return fail(*problem);
  if (samplesOption->count() > 0) {
    // The number of samples has a meaning only together with the level to detect, so this is
    // tested before the number itself is looked at.
    if (detectOption->count() == 0) return fail("--samples needs --detect P");
    int count = 0;
    if (auto problem = countProblem("--samples", samples, count)) return fail(*problem);
    request.samples = count;
  }
  // The two sides are truth values, so "!=" holds when exactly one of the two options is given.
  // After this test it is enough to ask for --precision to know that both are there.
  if ((precisionOption->count() > 0) != (expectedOption->count() > 0))
    return fail(precisionOption->count() > 0 ? "--precision needs --expected P"
                                             : "--expected needs --precision E");
  if (precisionOption->count() > 0) {
    if (auto problem = positiveProblem("--precision", precision, request.precision))
      return fail(*problem);
    if (request.mode == EstimationMode::SeedProportion && !(*request.precision < 1))
      return fail("--precision " + precision +
                  " is out of range: a half-width of a proportion lies above 0 and below 1");
    if (auto problem =
            levelOfInfectionProblem("--expected", expected, request.mode, request.expected))
      return fail(*problem);
  }
  if (poolSizesOption->count() > 0) {
    // positiveListProblem() appends, so without this the default pool size would stay in front of
    // the sizes the user gave.
    request.poolSizes.clear();
    if (auto problem = positiveListProblem("--pool-sizes", poolSizes, request.poolSizes))
      return fail(*problem);
    // A pool of 2.5 is refused as a number of seeds but accepted as an amount under --density. The
    // message quotes the whole list, not the size at fault.
    if (request.mode == EstimationMode::SeedProportion)
      for (const double size : request.poolSizes)
        if (size != std::floor(size))
          return fail("--pool-sizes " + poolSizes + ": a sample holds a whole number of seeds");
  }
  // The plan's report shows the level as the limits lines do.
  if (confidenceOption->count() > 0)
    if (auto problem = percentProblem("--confidence", confidence, request.confidencePercent))
      return fail(*problem);
  if (sensitivityOption->count() > 0)
    if (auto problem = fractionProblem("--sensitivity", sensitivity, request.sensitivity))
      return fail(*problem);
  // The false matches the one given to parseSubcommand() above. With true here, the undeclared
  // --html would be looked up through a null pointer.
  if (auto problem = subcommandFilesProblem(common, false)) return fail(*problem);
  commandLine.plan.output = fileOf(common.outputFile);
  commandLine.plan.csvPath = fileOf(common.csvFile);
  return commandLine;
}

// `kvalo [OPTIONS] DATAFILE` and the dialogue's options.
CommandLine parseMainForm(int argc, const char* const* argv) {
  CLI::App app;
  configure(app);
  CommonOptions common;
  std::string level;
  std::string format;
  std::string intervals;
  std::vector<std::string> dataFiles;
  bool version = false;
  bool extended = false;
  declareOutput(app, common);
  CLI::Option* outputOption = common.outputFile.option;
  CLI::Option* levelOption = app.add_option("-l,--level", level)->type_name("PERCENT");
  declareMode(app, common);
  CLI::Option* densityOption = common.densityOption;
  CLI::Option* seedsOption = common.seedsOption;
  declareBeside(app, common, true);
  CLI::Option* formatOption = app.add_option("--format", format)->type_name("FORMAT");
  app.add_flag("--extended", extended);
  CLI::Option* intervalOption =
      app.add_option("--interval", intervals)->type_name("METHOD[,METHOD...]");
  ReportingOptions reporting{};
  declareReporting(app, reporting);
  std::string sensitivity;
  std::string specificity;
  CLI::Option* sensitivityOption = app.add_option("--sensitivity", sensitivity)->type_name("SE");
  CLI::Option* specificityOption = app.add_option("--specificity", specificity)->type_name("SP");
  app.add_flag("-h,--help", common.help);
  app.add_flag("--version", version);
  // A new option is declared here and nowhere else: the type name FILE marks
  // a file's name, and normalise() gives every option its value by the same rules.
  if (auto problem = parseProblem(app, argc, argv, dataFiles)) return usageError(*problem);

  CommandLine commandLine;
  // Help wins over --version when both are given, and both win over the checks that follow, so
  // "kvalo --help a.dat b.dat" shows the help although two data files would be refused.
  if (common.help) {
    commandLine.action = CommandLine::Action::Help;
    return commandLine;
  }
  if (version) {
    commandLine.action = CommandLine::Action::Version;
    return commandLine;
  }

  // The order of this list is the order in which the outputs are named in messages. All three are
  // declared in this form, so their option pointers are set.
  const std::vector<FileOption> files = {common.outputFile, common.csvFile, common.htmlFile};
  if (auto problem = emptyFileProblem(files)) return usageError(*problem);
  Assay& assay = commandLine.options.assay;
  // Each entry joins an option, its text and the field it fills, so both options go through one
  // check and the result lands directly in the run's options. The first entry spells out
  // std::tuple so that the element type can be deduced; the second is converted to it.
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
  // Stands after the sensitivity and the specificity have been read, since the second check needs
  // their final values. The methods are stored in the options first and then checked there.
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
  // A subcommand's name stands first; elsewhere it would be taken for a data file.
  if (!dataFiles.empty() && (dataFiles[0] == TABLE || dataFiles[0] == PLAN))
    return usageError(dataFiles[0] + " is a subcommand and comes first: kvalo " + dataFiles[0] +
                      " ...; a data file named " + dataFiles[0] + " is given as ./" + dataFiles[0]);

  // No name is passed for the report, unlike in the subcommands: without -o the report of this
  // form goes to a file or is asked for, and so does not take standard output by default.
  if (auto problem = standardOutputProblem(files)) return usageError(*problem);

  commandLine.options.csvPath = fileOf(common.csvFile);
  commandLine.options.htmlPath = fileOf(common.htmlFile);
  commandLine.options.extended = extended;
  // Without --format the field keeps its default and the data file's name decides, as the help
  // text says.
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

  const std::vector<std::string> toStandardOutput = standardOutputUsers(files);
  // In this branch the action is left at its default, which is how the result asks for the
  // dialogue. The options stored so far, such as --csv or --extended, go along with it.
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
  // The answers that the dialogue would otherwise ask for are collected here: the data file, the
  // output, the level and the mode.
  CommandLineStart& start = commandLine.start;
  start.dataFile = dataFiles[0];
  start.output = fileOf(common.outputFile);
  if (levelOption->count() > 0)
    if (std::optional<std::string> problem = levelProblem(level, start.confidencePercent))
      return usageError(*problem);
  start.estimationMode = modeOf(common);
  // This test is left to the form with a data file. In the dialogue the mode follows from the sign
  // of the level typed in later, so it is not known yet.
  if (reporting.dilution->count() > 0 && !common.density)
    return usageError("--dilution needs --density");
  // Without -o the output's name is made from the data file's name by replacing the extension with
  // .OUT, and "-" offers no such name. "-o -" is enough to satisfy this.
  if (start.dataFile == STANDARD_STREAM && !start.output)
    return usageError("data on standard input need -o FILE: there is no name to derive it from");
  return commandLine;
}

}  // namespace

// The subcommand's name is dropped from the front by moving argv on by one, so it takes the place
// of the program's name that the parsers skip. The comparison is exact and looks at the first
// argument alone: "./table" goes to the main form as a data file, and "table" after an option is
// refused there with advice.
CommandLine parseCommandLine(int argc, const char* const* argv) {
  if (argc > 1) {
    const std::string_view first = argv[1];
    if (first == TABLE) return parseTable(argc - 1, argv + 1);
    if (first == PLAN) return parsePlan(argc - 1, argv + 1);
  }
  return parseMainForm(argc, argv);
}

// Takes the command stored in a CommandLine. Any name but those of the two subcommands gets the
// main text, so a usage error made without naming a command finds its help here as well.
std::string_view usageOf(std::string_view command) {
  if (command == TABLE_COMMAND) return TABLE_USAGE;
  if (command == PLAN_COMMAND) return PLAN_USAGE;
  return USAGE;
}

}  // namespace kvalo
