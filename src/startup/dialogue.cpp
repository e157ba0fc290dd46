#include "startup/dialogue.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "fault.h"
#include "io/keyboard.h"
#include "io/platform.h"
#include "text/field_editing.h"
#include "text/text.h"

namespace kvalo {

namespace {

constexpr int NAME_LENGTH = 60;
constexpr int LEVEL_REPLY_LENGTH = 20;
constexpr int PROMPT_LENGTH = 132;
constexpr int STEM_SHOWN = 40;
constexpr char SCREEN_MARK = '*';
constexpr double DEFAULT_CONFIDENCE_PERCENT = 95.0;
constexpr double NO_CONFIDENCE_PERCENT = 0.0;
constexpr double FULL_CONFIDENCE_PERCENT = 100.0;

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
const Layout BLANK_LINE = {X(1)};

// The title and the organisation notice fill 71 columns, as the rule below them.
constexpr std::string_view TITLE =
    "Kvalo (Version 1.0)   (C) 2026 Seed and Plant Health Testing Laboratory";
constexpr int TITLE_WIDTH = 71;
static_assert(TITLE.size() == TITLE_WIDTH);
// clang-format off
const Layout HEADER = {
    X(1), A(TITLE_WIDTH), SLASH(),
    X(1), std::string(TITLE_WIDTH, '='), SLASH(), SLASH(),
    X(1), "Datafile: ", A(30)};
// clang-format on
const Layout TIME_LINE = {X(1), "Time: ", A(5), " on ", A(2), "/", A(2), A(3)};
const Layout TWO_DIGITS = {I(1), I(1)};

/// A reply as a text of the given length: cut to it or blank padded.
std::string fixedText(std::string_view value, int length) {
  std::string text(static_cast<std::size_t>(length), ' ');
  renderInto(text, {A()}, {value});
  return text;
}

std::string significant(const std::string& text) {
  return text.substr(0, static_cast<std::size_t>(significantLength(text)));
}

std::string upperCase(std::string text) {
  TOCAPS(text);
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

/// A name as the program shows it: upper case, in its 60-character text.
std::string shownName(const std::string& name) { return upperCase(fixedText(name, NAME_LENGTH)); }

struct DataFileName {
  std::string typed;  // as typed, with extension: the name opened
  std::string path;   // the file found under it
};

/// Asks until the reply names an existing data file.
DataFileName askDataFile(Console& console, Keyboard& keyboard) {
  for (;;) {
    console.screen().write(DATA_FILE_PROMPT);
    const std::string typed = typedName(keyboard.readReply());
    if (typed.empty()) continue;
    if (STEMLN(typed) != -1) {
      if (isReadableRegularFile(typed)) return {typed, typed};
    } else {
      const std::string withExtension = typed + ".DAT";
      if (isReadableRegularFile(withExtension)) return {withExtension, withExtension};
      // NAME.dat is the usual spelling on a file system that keeps letter case.
      const std::string lowerCaseExtension = typed + ".dat";
      if (isReadableRegularFile(lowerCaseExtension)) return {withExtension, lowerCaseExtension};
    }
    console.screen().write(MUST_EXIST);
  }
}

/// The stem of the data-file name: the name before its extension.
std::string stemOf(const std::string& name) {
  const int length = STEMLN(name);
  if (length > 0) return name.substr(0, static_cast<std::size_t>(length));
  return name;  // ".DAT" alone
}

/// Asks for the output file; the name as typed, with its extension.
std::string askOutputFile(Console& console, Keyboard& keyboard, const std::string& stem) {
  const std::string shownStem = shownName(stem);
  std::string prompt(PROMPT_LENGTH, ' ');
  renderInto(prompt, OUTPUT_PROMPT_TEXT, {shownStem});
  // A stem of 40 or more is shown cut to 40; closing up there would eat the
  // blank before the colon.
  const int shownLength = significantLength(shownStem);
  if (shownLength < STEM_SHOWN) CPRESS(prompt, shownLength + STEM_SHOWN + 1);
  console.screen().write(OUTPUT_PROMPT, {significant(prompt)});
  std::string typed = typedName(keyboard.readReply());
  if (typed.empty()) typed = stem + ".OUT";
  if (STEMLN(typed) == -1) typed += ".OUT";
  return typed;
}

bool isBlank(char c) { return c == ' '; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

/// One number in free form, blanks around it allowed: an integer, a decimal or
/// an exponent form. Words such as nan or inf are no numbers.
bool readNumber(std::string_view reply, double& number) {
  std::size_t first = 0;
  std::size_t end = reply.size();
  while (first < end && isBlank(reply[first])) ++first;
  while (end > first && isBlank(reply[end - 1])) --end;
  const std::string_view text = reply.substr(first, end - first);
  std::size_t i = 0;
  auto skipDigits = [&] {
    const std::size_t start = i;
    while (i < text.size() && isDigit(text[i])) ++i;
    return i > start;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  bool digits = skipDigits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    digits = skipDigits() || digits;
  }
  if (!digits) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!skipDigits()) return false;
  }
  if (i != text.size()) return false;
  // The C locale is never changed, so strtod takes the point as decimal point.
  number = std::strtod(std::string(text).c_str(), nullptr);
  return true;
}

/// Asks for the confidence level; a negative level selects Density.
void askLevel(Console& console, Keyboard& keyboard, RunSettings& settings) {
  console.screen().write(LEVEL_PROMPT);
  const std::string reply = fixedText(keyboard.readReply(), LEVEL_REPLY_LENGTH);
  double level = DEFAULT_CONFIDENCE_PERCENT;
  if (significantLength(reply) > 0 && !readNumber(reply, level))
    raiseFault({" *** FAULT - the confidence level must be a number ***"});
  if (level < 0) {
    level = -level;
    settings.estimationMode = EstimationMode::Density;
  }
  if (level >= FULL_CONFIDENCE_PERCENT || level <= NO_CONFIDENCE_PERCENT)
    raiseFault({" *** FAULT ***", " Confidence level must lie be > 0 and < 100"});
  settings.confidencePercent = level;
}

std::string twoDigits(int value) { return renderLine(TWO_DIGITS, {value / 10, value % 10}); }

std::tm localNow() {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  return localTimeOf(now);
}

}  // namespace

std::string headerTimeLine(const std::tm& localTime) {
  const int year = localTime.tm_year + 1900;
  const std::string time = twoDigits(localTime.tm_hour) + ":" + twoDigits(localTime.tm_min);
  const std::string date = twoDigits(localTime.tm_mon + 1) + "/" + twoDigits(localTime.tm_mday) +
                           "/" + twoDigits(year >= 2000 ? year - 2000 : year - 1900);
  // The date text is MM/DD/YY; the header shows the day first.
  return renderLine(TIME_LINE, {time, date.substr(3, 2), date.substr(0, 2), date.substr(5, 3)});
}

StartedRun START(Console& console, Keyboard& keyboard) {
  StartedRun run;
  RunSettings& settings = run.settings;
  console.clearScreen();
  console.screen().write(BANNER);

  const DataFileName dataFile = askDataFile(console, keyboard);
  run.dataFileName = shownName(dataFile.typed);
  const std::string typedOutput = askOutputFile(console, keyboard, stemOf(dataFile.typed));
  settings.outputFileName = shownName(typedOutput);

  run.dataFilePath = dataFile.path;
  run.dataFile = std::make_unique<std::ifstream>(dataFile.path, std::ios::binary);
  if (!*run.dataFile)
    raiseFault(
        {" *** FAULT - cannot open the data file " + significant(run.dataFileName) + " ***"});

  askLevel(console, keyboard, settings);

  if (settings.outputFileName[0] == SCREEN_MARK) {
    settings.outputChannel = CONSOLE_CHANNEL;
    settings.reportToScreen = true;
    console.clearScreen();
  } else {
    settings.outputChannel = OUTPUT_FILE_CHANNEL;
    settings.reportToScreen = false;
    const std::string& path = typedOutput;
    const std::string nameShown = significant(settings.outputFileName);
    // Truncating the data file would destroy the data.
    run.outputFile = std::make_unique<OutputFile>(
        path, nameShown, std::vector<DistinctFile>{{dataFile.path, "data file"}});
    run.outputFilePath = path;
  }
  console.screen().write(BLANK_LINE);

  Channel& reports = run.reports(console);
  reports.write(HEADER, {TITLE, run.dataFileName});
  reports.writeLine(headerTimeLine(localNow()));
  reports.writeLine("");
  return run;
}

}  // namespace kvalo
