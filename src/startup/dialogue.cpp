#include "startup/dialogue.h"

#include <cstdlib>
#include <string_view>

#include "estimation/analysis.h"
#include "fault.h"
#include "io/keyboard.h"
#include "text/field_editing.h"
#include "text/text.h"

namespace kvalo {

namespace {

constexpr int LEVEL_REPLY_LENGTH = 20;
constexpr int PROMPT_LENGTH = 132;
constexpr int STEM_SHOWN = 40;
constexpr char SCREEN_MARK = '*';
constexpr double DEFAULT_CONFIDENCE_PERCENT = 95.0;

// On a cleared screen the spaced name stands at column 37 of the seventh
// line, the version at column 32 of the ninth.
// clang-format off
const Layout BANNER = {
    X(1), SLASH(), SLASH(), SLASH(), SLASH(), SLASH(),
    X(37), "K v a l o ", SLASH(),
    X(1), SLASH(),
    X(32), "Version 1.0 for DOS", SLASH(),
    X(1), SLASH(), SLASH(), SLASH()};
// clang-format on
const Layout DATA_FILE_PROMPT = {"$Input name of data file [Default  extension .DAT] : "};
const Layout MUST_EXIST = {X(1), "File must exist already."};
const Layout OUTPUT_PROMPT_TEXT = {"Input name of output file (* = screen) [", A(STEM_SHOWN),
                                   ".OUT] : "};
const Layout OUTPUT_PROMPT = {X(1), A(), " "};
const Layout LEVEL_PROMPT = {"$Input level for confidence limits[Default is 95.0] : "};

/// A reply as a text of the given length: cut to it or blank padded.
std::string fixedText(std::string_view value, int length) {
  std::string text(static_cast<std::size_t>(length), ' ');
  renderInto(text, {A()}, {value});
  return text;
}

/// A reply without its trailing blanks: the name the file system gets, in
/// full. Only the names shown are cut to their 60-character texts; opening a
/// name cut short could read, or overwrite, a file the user never named.
std::string typedName(std::string_view reply) {
  std::size_t end = reply.size();
  while (end > 0 && reply[end - 1] == ' ') --end;
  return std::string(reply.substr(0, end));
}

/// Asks until the reply names an existing data file.
DataFileName askDataFile(Console& console, Keyboard& keyboard) {
  for (;;) {
    console.screen().write(DATA_FILE_PROMPT);
    const std::string typed = typedName(keyboard.readReply());
    if (typed.empty()) continue;
    if (std::optional<DataFileName> found = findDataFile(typed)) return *found;
    console.screen().write(MUST_EXIST);
  }
}

/// Asks for the output file; the name as typed, with its extension.
std::string askOutputFile(Console& console, Keyboard& keyboard, const std::string& dataFile) {
  const std::string shownStem = shownName(stemOf(dataFile));
  std::string prompt(PROMPT_LENGTH, ' ');
  renderInto(prompt, OUTPUT_PROMPT_TEXT, {shownStem});
  // A stem of 40 or more is shown cut to 40; closing up there would eat the
  // blank before the colon.
  const int shownLength = significantLength(shownStem);
  if (shownLength < STEM_SHOWN) removeBlankRunAt(prompt, shownLength + STEM_SHOWN + 1);
  console.screen().write(OUTPUT_PROMPT, {withoutTrailingBlanks(prompt)});
  std::string typed = typedName(keyboard.readReply());
  if (typed.empty()) typed = defaultOutputName(dataFile);
  if (pathStemLength(typed) == -1) typed += ".OUT";
  return typed;
}

/// Asks for the confidence level; a negative level selects Density.
void askLevel(Console& console, Keyboard& keyboard, RunSettings& settings) {
  console.screen().write(LEVEL_PROMPT);
  const std::string reply = fixedText(keyboard.readReply(), LEVEL_REPLY_LENGTH);
  double level = DEFAULT_CONFIDENCE_PERCENT;
  if (significantLength(reply) > 0) {
    const std::optional<double> number = readNumber(reply);
    if (!number) raiseFault({" *** FAULT - the confidence level must be a number ***"});
    level = *number;
  }
  if (level < 0) {
    level = -level;
    settings.estimationMode = EstimationMode::Density;
  }
  if (!isLevelInRange(level))
    raiseFault({" *** FAULT ***", " Confidence level must lie be > 0 and < 100"});
  settings.confidencePercent = level;
}

}  // namespace

StartedRun startWithDialogue(Console& console, Keyboard& keyboard,
                             const std::optional<std::string>& densityOnly) {
  StartedRun run;
  RunSettings& settings = run.settings;
  console.clearScreen();
  console.screen().write(BANNER);

  const DataFileName dataFile = askDataFile(console, keyboard);
  const std::string typedOutput = askOutputFile(console, keyboard, dataFile.typed);
  settings.outputFileName = shownName(typedOutput);
  openDataFile(run, dataFile);

  askLevel(console, keyboard, settings);
  if (densityOnly && settings.estimationMode != EstimationMode::Density)
    raiseUsageError(*densityOnly + " needs density mode: give a negative level");

  if (settings.outputFileName[0] == SCREEN_MARK) {
    settings.reportToScreen = true;
    console.clearScreen();
  } else {
    chooseReportFile(run, typedOutput);
  }
  return run;
}

}  // namespace kvalo
