// Kvalo: the command line, the run, the one catch of a fault, the exit status.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "fault.h"
#include "io/channel.h"
#include "io/keyboard.h"
#include "io/platform.h"
#include "run/run.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr int STANDARD_INPUT = 0;
constexpr int STANDARD_OUTPUT = 1;

constexpr std::string_view VERSION = "Kvalo 1.0\n";

int show(std::string_view text) {
  std::cout << text << std::flush;
  if (std::cout) return EXIT_SUCCESS;
  std::cerr << "kvalo: cannot write standard output\n";
  return EXIT_FAILURE;
}

constexpr std::string_view USAGE = R"(Usage: kvalo [--csv FILE | --extended | --help | --version]

Kvalo analyses grouped presence/absence tests. Samples of several sizes (seeds
per sample, or the amount of material at one step of a dilution series) are
each tested whole; for every size the data give the number of samples tested
and the number that tested positive. Kvalo fits P(positive) = 1 - exp(-lambda x)
and reports for every data set the maximum-likelihood estimate, likelihood-ratio
confidence limits, the fitted numbers positive and a chi-squared goodness-of-fit
test, then a summary of all data sets.

Run without arguments, Kvalo asks three questions:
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

The data file holds one or more data sets, each: a label line, the number of
sizes K, then K sizes, K numbers positive, K numbers tested, and a colon.
For example:
  Seed lot 7, 1994
  3
  10 50 100
  1 4 9
  20 20 20
  :

To run without questions, pipe the three replies into standard input:
  printf 'seeds.dat\nseeds.out\n95\n' | kvalo

Options:
  --csv FILE     also write the results to FILE as CSV: a header row, then one
                 row per data set, written as each is reported, with the
                 estimate, the limits and the goodness of fit at full
                 precision; FILE must differ from the data and output files
  --extended     add to each report block the bias-adjusted estimate, the
                 rarity index and, for an improbable outcome, a warning
  -h, --help     show this text and exit
  --version      show the version and exit

Exit status: 0 after a completed run, 1 after a fault, 2 after a wrong argument.
)";

}  // namespace

int main(int argc, char** argv) {
  kvalo::useBinaryStandardStreams();
  kvalo::RunOptions options;
  if (argc > 1) {
    const std::string_view argument = argv[1];
    if (argc == 2 && (argument == "--help" || argument == "-h")) return show(USAGE);
    if (argc == 2 && argument == "--version") return show(VERSION);
    if (argc == 3 && argument == "--csv" && *argv[2] != '\0') {
      options.csvPath = argv[2];
    } else if (argc == 2 && argument == "--extended") {
      options.extended = true;
    } else {
      std::cerr << USAGE << std::flush;
      return EXIT_USAGE;
    }
  }

  kvalo::Console console(std::cout, std::cerr);
  console.setTerminal(kvalo::isTerminal(STANDARD_OUTPUT));
  kvalo::Keyboard keyboard(STANDARD_INPUT, &std::cout);
  try {
    kvalo::MAIN(console, keyboard, options);
  } catch (const kvalo::Fault& fault) {
    console.writeError(fault.lines);
    return console.finish(EXIT_FAILURE);
  } catch (const std::bad_alloc&) {
    console.writeError({" *** FAULT - out of memory ***"});
    return console.finish(EXIT_FAILURE);
  } catch (const std::exception& error) {
    console.writeError({std::string(" *** FAULT - ") + error.what() + " ***"});
    return console.finish(EXIT_FAILURE);
  }
  return console.finish(EXIT_SUCCESS);
}
