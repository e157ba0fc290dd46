// Writes a large, realistic Kvalo data file on standard output for the
// end-to-end benchmarks:
//
//   kvalo_generate_data [--table counts|samples] COUNT [SEED]
//
// With --table the same data sets are written as a table: one row per size
// (counts) or one row per sample (samples), the labels quoted.
//
// About half the data sets are dilution series (concentrations falling by a
// factor of 2 to 10, three to twenty tubes a step), the others seed lots
// (1 to 1000 seeds per sample, five to fifty samples a size); K runs from 1
// to 8. The numbers positive are drawn from the model itself,
// r ~ Binomial(n, 1 - e^(-lambda x)), at a density drawn for each data set
// around the middle of its sizes, and about one data set in fifty is made to
// have no positive or no negative sample at all.
//
// The file depends only on COUNT and SEED: the engine is std::mt19937_64,
// whose output the language fixes, and every distribution is drawn by hand
// from it, so both standard libraries write the same bytes; the first N data
// sets of a longer file are the file of N data sets. A data set is drawn again
// when the estimate, the limits or the goodness-of-fit test would fault on it,
// or when a proportion it reports would print as 0 or 1 at ten decimals: lab
// data do not look like that, and a benchmark that stopped at a fault would
// measure nothing.

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "data_set.h"
#include "estimation/analysis.h"
#include "fault.h"

namespace kvalo {
namespace {

constexpr std::uint64_t DEFAULT_SEED = 20261222;
constexpr int MAX_GENERATED_SIZES = 8;
// The data sets must behave at the level of a run at 95 %.
const Level RUN_LEVEL = levelOf(95.0);
// Reported proportions must show a non-zero digit in ten decimals and must
// not round to 1 there, or the trimming of the report complains.
constexpr double SMALLEST_PRINTED_PROPORTION = 1e-9;
constexpr double LARGEST_PRINTED_PROPORTION = 1 - 1e-9;

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}

  /// Uniform on [0, 1), from the top 53 bits of one draw.
  double uniform() { return static_cast<double>(engine_() >> 11) * 0x1p-53; }

  /// Uniform on the whole numbers low ... high.
  int between(int low, int high) {
    // Widened first: high - low + 1 overflows an int for the widest ranges.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low + 1);
    return low + static_cast<int>(engine_() % span);
  }

  /// True with probability p.
  bool chance(double p) { return uniform() < p; }

  /// 10 raised to a power uniform on [low, high).
  double logUniform(double low, double high) {
    return std::pow(10.0, low + (high - low) * uniform());
  }

  /// Binomial(n, p) as n Bernoulli draws: the numbers tested are small.
  int binomial(int n, double p) {
    int count = 0;
    for (int i = 0; i < n; ++i) count += chance(p) ? 1 : 0;
    return count;
  }

  template <typename T, std::size_t N>
  const T& pick(const T (&choices)[N]) {
    return choices[between(0, static_cast<int>(N) - 1)];
  }

 private:
  std::mt19937_64 engine_;
};

/// A data set as it is written: the sizes keep their text, the values are
/// what the reader converts that text into.
struct Draft {
  std::string label;
  int sizeCount = 0;
  std::string sizeText[MAX_GENERATED_SIZES];
  double sampleSize[MAX_GENERATED_SIZES] = {};
  int positive[MAX_GENERATED_SIZES] = {};
  int tested[MAX_GENERATED_SIZES] = {};

  /// The data set the reader will make of it.
  DataSet dataSet() const {
    DataSet d;
    d.sizeCount = sizeCount;
    for (int i = 0; i < sizeCount; ++i) {
      d.sampleSize[i] = sampleSize[i];
      d.positive[i] = positive[i];
      d.tested[i] = tested[i];
    }
    return d;
  }
};

// Lab files hold mostly short series; a few hold a single size.
int drawSizeCount(Random& random) {
  static const int COUNTS[] = {1, 2, 3, 3, 4, 4, 5, 5, 5, 6, 6, 7, 8, 8};
  return random.pick(COUNTS);
}

void setSize(Draft& draft, int i, double size) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", size);
  draft.sizeText[i] = text;
  draft.sampleSize[i] = std::strtod(text, nullptr);
}

// The nearest of 1, 2 and 5 times a power of ten, as a lab chooses its top concentration.
double roundNicely(double value) {
  const double decade = std::pow(10.0, std::floor(std::log10(value)));
  const double mantissa = value / decade;
  if (mantissa < 1.5) return decade;
  if (mantissa < 3.5) return 2 * decade;
  if (mantissa < 7.5) return 5 * decade;
  return 10 * decade;
}

// Returns a density of 0.05 to 10 organisms per unit, the series placed so that
// its middle step holds one organism a tube give or take a factor of ten.
double draftDilutionSeries(Random& random, Draft& draft, long index) {
  static const double FACTORS[] = {10, 10, 10, 2, 4, 5};
  static const int TUBES[] = {3, 5, 5, 5, 10, 10, 20};
  static const char* const MATRICES[] = {"well water",   "river water", "milk",
                                         "soil extract", "seed wash",   "leaf homogenate"};
  const int K = draft.sizeCount;
  const double lambda = random.logUniform(std::log10(0.05), 1);
  const double factor = random.pick(FACTORS);
  const double middle = random.logUniform(-1, 1) / lambda;
  const double top = roundNicely(middle * std::pow(factor, K / 2));
  const int tubes = random.pick(TUBES);
  const bool unevenTubes = random.chance(0.1);
  for (int i = 0; i < K; ++i) {
    setSize(draft, i, top / std::pow(factor, i));
    draft.tested[i] = unevenTubes ? random.between(2, tubes + 2) : tubes;
  }
  char label[160];
  // One draw a statement: the order in which arguments are evaluated is the compiler's.
  const char* const matrix = random.pick(MATRICES);
  const char plot = static_cast<char>('A' + random.between(0, 7));
  const int plotNumber = random.between(1, 24);
  std::snprintf(label, sizeof label, "S%07ld %s, %d-fold series from %g, plot %c%d", index, matrix,
                static_cast<int>(factor), top, plot, plotNumber);
  draft.label = label;
  return lambda;
}

// Returns the density of a seed lot with 0.01 % to 10 % of its seeds infected.
double draftSeedLot(Random& random, Draft& draft, long index) {
  static const int SEEDS[] = {1, 2, 5, 10, 20, 25, 50, 100, 200, 250, 400, 500, 1000};
  static const int SAMPLES[] = {5, 10, 10, 20, 25, 50};
  static const char* const CROPS[] = {"wheat",   "barley", "bean",   "pea",
                                      "lettuce", "tomato", "carrot", "onion"};
  constexpr int SEED_CHOICES = static_cast<int>(std::size(SEEDS));
  const int K = draft.sizeCount;
  // K distinct seed counts in increasing order: skip a random number of
  // choices before each, leaving room for the rest.
  int next = 0;
  for (int i = 0; i < K; ++i) {
    next = random.between(next, SEED_CHOICES - (K - i));
    setSize(draft, i, SEEDS[next]);
    draft.tested[i] = random.pick(SAMPLES);
    ++next;
  }
  char label[160];
  const char* const crop = random.pick(CROPS);
  const int lot = random.between(100, 999);
  const int year = random.between(18, 26);
  const char* const test = random.chance(0.5) ? "germination test" : "blotter test, 7 days at 20 C";
  std::snprintf(label, sizeof label, "L%07ld %s seed lot %d/%02d, %s", index, crop, lot, year,
                test);
  draft.label = label;
  // A lab writes a long remark now and then; the reader keeps 79 characters.
  if (random.chance(0.02)) draft.label += ", remark: resampled after the first run was lost";
  return -std::log1p(-random.logUniform(-4, -1));
}

void drawPositives(Random& random, Draft& draft, double lambda) {
  const double roll = random.uniform();
  for (int i = 0; i < draft.sizeCount; ++i) {
    if (roll < 0.01) {
      draft.positive[i] = 0;
    } else if (roll < 0.02) {
      draft.positive[i] = draft.tested[i];
    } else {
      const double p = -std::expm1(-lambda * draft.sampleSize[i]);
      draft.positive[i] = random.binomial(draft.tested[i], p);
    }
  }
}

bool isPrintable(std::optional<double> limit) {
  if (!limit) return true;  // a missing limit prints no number
  const double proportion = -std::expm1(-*limit);
  return proportion >= SMALLEST_PRINTED_PROPORTION && proportion <= LARGEST_PRINTED_PROPORTION;
}

// Runs the data set through what the run driver does with it.
bool isWellBehaved(const Draft& d) {
  try {
    const Analysis a = analyse(d.dataSet(), RUN_LEVEL);
    // Only a two-sided data set prints its estimate as a number.
    const bool twoSided = a.estimateCase == EstimateCase::Normal;
    return isPrintable(a.lowerLimit) && isPrintable(a.upperLimit) &&
           (!twoSided || isPrintable(a.lambdaHat));
  } catch (const Fault&) {
    return false;
  }
}

Draft drawDataSet(Random& random, long index, long& redraws) {
  for (;;) {
    Draft draft;
    draft.sizeCount = drawSizeCount(random);
    const double lambda = random.chance(0.55) ? draftDilutionSeries(random, draft, index)
                                              : draftSeedLot(random, draft, index);
    drawPositives(random, draft, lambda);
    if (isWellBehaved(draft)) return draft;
    ++redraws;
  }
}

void appendList(std::string& out, const int values[], int K, char separator) {
  for (int i = 0; i < K; ++i) {
    if (i > 0) out += separator;
    out += std::to_string(values[i]);
  }
}

/// How the data sets are written: the classic data file, or a table.
enum class Form { Classic, Counts, Samples };

std::string quoted(const std::string& label) {
  std::string text = "\"";
  for (const char c : label) text += c == '"' ? "\"\"" : std::string(1, c);
  return text + "\"";
}

void writeRows(std::string& out, Form form, const Draft& d) {
  const std::string label = quoted(d.label);
  for (int i = 0; i < d.sizeCount; ++i) {
    const std::string start = label + ',' + d.sizeText[i] + ',';
    if (form == Form::Counts) {
      out += start + std::to_string(d.tested[i]) + ',' + std::to_string(d.positive[i]) + '\n';
      continue;
    }
    for (int sample = 0; sample < d.tested[i]; ++sample)
      out += start + (sample < d.positive[i] ? "1\n" : "0\n");
  }
}

// Three layouts, as different lab programs write them: a line per list (the
// common one), everything on one line, or one value per line. A table takes
// the same draws, so that it holds the same data sets.
void write(std::string& out, Random& random, const Draft& d, Form form) {
  const int K = d.sizeCount;
  const double layout = random.uniform();
  if (form != Form::Classic) {
    writeRows(out, form, d);
    static_cast<void>(random.chance(0.8));
    return;
  }
  out += d.label;
  out += '\n';
  if (layout < 0.75) {
    out += std::to_string(K) + '\n';
    for (int i = 0; i < K; ++i) out += (i > 0 ? " " : "") + d.sizeText[i];
    out += '\n';
    appendList(out, d.positive, K, ' ');
    out += '\n';
    appendList(out, d.tested, K, ' ');
    out += " :\n";
  } else if (layout < 0.95) {
    out += std::to_string(K);
    for (int i = 0; i < K; ++i) out += "  " + d.sizeText[i];
    out += "\t";
    appendList(out, d.positive, K, ' ');
    out += "\t";
    appendList(out, d.tested, K, ' ');
    out += "\n:\n";
  } else {
    out += std::to_string(K) + '\n';
    for (int i = 0; i < K; ++i) out += d.sizeText[i] + '\n';
    appendList(out, d.positive, K, '\n');
    out += '\n';
    appendList(out, d.tested, K, '\n');
    out += "\n: end of set\n";
  }
  if (random.chance(0.8)) out += '\n';
}

int generate(long count, std::uint64_t seed, Form form) {
  Random random(seed);
  std::string out;
  if (form == Form::Counts) out = "label,size,tested,positive\n";
  if (form == Form::Samples) out = "label,size,result\n";
  long redraws = 0;
  for (long index = 1; index <= count; ++index) {
    const Draft draft = drawDataSet(random, index, redraws);
    write(out, random, draft, form);
    if (out.size() > (1 << 20)) {
      if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return EXIT_FAILURE;
      out.clear();
    }
  }
  if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size()) return EXIT_FAILURE;
  if (std::fflush(stdout) != 0) return EXIT_FAILURE;
  std::fprintf(stderr, "%ld data sets written, %ld drawn again\n", count, redraws);
  return EXIT_SUCCESS;
}

}  // namespace
}  // namespace kvalo

int main(int argc, char** argv) {
  using kvalo::Form;
  Form form = Form::Classic;
  int first = 1;
  if (argc >= 3 && std::string_view(argv[1]) == "--table") {
    const std::string_view shape = argv[2];
    form = shape == "counts" ? Form::Counts : shape == "samples" ? Form::Samples : Form::Classic;
    first = form == Form::Classic ? argc : 3;
  }
  char* end = nullptr;
  const long count = argc > first ? std::strtol(argv[first], &end, 10) : -1;
  if (argc <= first || argc > first + 2 || *end != '\0' || count < 0) {
    std::fprintf(stderr, "usage: %s [--table counts|samples] COUNT [SEED]\n", argv[0]);
    return 2;
  }
  std::uint64_t seed = kvalo::DEFAULT_SEED;
  if (argc == first + 2) seed = std::strtoull(argv[first + 1], nullptr, 10);
  return kvalo::generate(count, seed, form);
}
