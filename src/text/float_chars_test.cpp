#include "text/float_chars.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kvalo {
namespace {

#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L

// Where the library has the floating-point forms, the portable path must give
// its every byte: the build without them (the page's) then writes what this one does.

using Convert = std::to_chars_result (*)(char*, char*, double);

// A large room: the fixed form of the smallest subnormal has 342 characters.
constexpr std::size_t ROOM = 400;

std::string written(char* text, const std::to_chars_result& result) {
  if (result.ec != std::errc()) return "error " + std::to_string(static_cast<int>(result.ec));
  return std::string(text, result.ptr);
}

void expectSameAsLibrary(double value) {
  char mine[ROOM];
  char theirs[ROOM];
  const auto bits = std::bit_cast<std::uint64_t>(value);
  EXPECT_EQ(written(mine, portable::floatToChars(mine, mine + ROOM, value)),
            written(theirs, std::to_chars(theirs, theirs + ROOM, value)))
      << "shortest, bits " << bits;
  for (const auto format : {std::chars_format::scientific, std::chars_format::fixed})
    EXPECT_EQ(written(mine, portable::floatToChars(mine, mine + ROOM, value, format)),
              written(theirs, std::to_chars(theirs, theirs + ROOM, value, format)))
        << "shortest in format " << static_cast<int>(format) << ", bits " << bits;
}

// The values where a shortest form is most easily got wrong: powers of two,
// whose neighbour below lies closer than the one above, and their
// neighbours; powers of ten; the ends of the range; whole numbers where the
// fixed form holds more digits than the shortest scientific one.
std::vector<double> awkwardValues() {
  std::vector<double> values = {0.0,
                                -0.0,
                                std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(),
                                -std::numeric_limits<double>::quiet_NaN(),
                                std::numeric_limits<double>::denorm_min(),
                                std::numeric_limits<double>::min(),
                                std::numeric_limits<double>::max(),
                                std::numeric_limits<double>::lowest(),
                                1e22,
                                1e23,
                                1.2345678901234567e21,  // fixed on a tie, with every digit
                                123456789012345680000.0,
                                9007199254740993.0,
                                0.1,
                                0.3,
                                2.0 / 3.0,
                                95.0,
                                99.5,
                                0.0001,
                                0.00012345,
                                1e-5};
  for (int e = -1074; e <= 1023; ++e) {
    const double power = std::ldexp(1.0, e);
    values.push_back(power);
    values.push_back(std::nextafter(power, 0.0));
    values.push_back(std::nextafter(power, 2 * power));
  }
  for (int e = -323; e <= 308; ++e) {
    const double power = std::pow(10.0, e);
    values.push_back(power);
    values.push_back(std::nextafter(power, 0.0));
  }
  return values;
}

TEST(FloatChars, ShortestFormsAreTheLibrarysForAwkwardValues) {
  for (const double value : awkwardValues()) expectSameAsLibrary(value);
}

TEST(FloatChars, ShortestFormsAreTheLibrarysForRandomValues) {
  std::mt19937_64 random(20261225);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int i = 0; i < 20000; ++i) {
    // Any bit pattern, all exponents alike; then values of the size a report
    // holds, and decimals of few digits, whose shortest form is short.
    expectSameAsLibrary(std::bit_cast<double>(random()));
    expectSameAsLibrary(std::pow(10.0, unit(random) * 20 - 10));
    expectSameAsLibrary(std::round(unit(random) * 1e6) / 1e3);
  }
}

TEST(FloatChars, PrecisionFormsAreTheLibrarys) {
  std::mt19937_64 random(7);
  std::vector<double> values = {0.0,
                                -0.0,
                                0.5,
                                2.5,
                                0.125,
                                1e300,
                                5e-324,
                                123456.789,
                                -0.000123,
                                std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  for (int i = 0; i < 2000; ++i) values.push_back(std::bit_cast<double>(random()));
  for (const double value : values) {
    for (const auto format :
         {std::chars_format::scientific, std::chars_format::fixed, std::chars_format::general}) {
      for (const int precision : {0, 1, 2, 5, 16, 17, 30}) {
        // printf's fixed form of 1e308 is long: the library's room is made to fit.
        std::string mine(2000, ' ');
        std::string theirs(2000, ' ');
        const auto a = portable::floatToChars(mine.data(), mine.data() + mine.size(), value, format,
                                              precision);
        const auto b =
            std::to_chars(theirs.data(), theirs.data() + theirs.size(), value, format, precision);
        EXPECT_EQ(written(mine.data(), a), written(theirs.data(), b))
            << std::bit_cast<std::uint64_t>(value) << " format " << static_cast<int>(format)
            << " precision " << precision;
      }
    }
  }
}

TEST(FloatChars, TooSmallRoomIsReported) {
  char text[4];
  const auto result = portable::floatToChars(text, text + sizeof text, 0.123);
  EXPECT_EQ(result.ec, std::errc::value_too_large);
  EXPECT_EQ(result.ptr, text + sizeof text);
}

struct Read {
  std::errc ec;
  std::ptrdiff_t used;
  std::uint64_t bits;
};

Read readWith(std::from_chars_result (*read)(const char*, const char*, double&),
              const std::string& text) {
  double value = -99;  // left as it was on an error
  const auto result = read(text.data(), text.data() + text.size(), value);
  return {result.ec, result.ptr - text.data(),
          std::isnan(value) ? 0x7FF8000000000000u : std::bit_cast<std::uint64_t>(value)};
}

std::from_chars_result libraryFromChars(const char* first, const char* last, double& value) {
  return std::from_chars(first, last, value);
}

void expectReadAsLibrary(const std::string& text) {
  const Read mine = readWith(portable::floatFromChars, text);
  const Read theirs = readWith(libraryFromChars, text);
  EXPECT_EQ(mine.ec, theirs.ec) << '"' << text << '"';
  EXPECT_EQ(mine.used, theirs.used) << '"' << text << '"';
  EXPECT_EQ(mine.bits, theirs.bits) << '"' << text << '"';
}

TEST(FloatChars, ReadingIsTheLibrarys) {
  // What a data file can hold, and the edges of the pattern and of the range.
  for (const char* text : {"0",
                           "-0",
                           "0.5",
                           ".5",
                           "5.",
                           "1E-3",
                           "1e+3",
                           "1e",
                           "1e+",
                           "1.2.3",
                           "12abc",
                           "",
                           "-",
                           "+1",
                           " 1",
                           "0x10",
                           "inf",
                           "-Infinity",
                           "nan",
                           "NaN(abc_1)",
                           "nan(",
                           "1e-400",
                           "1e400",
                           "2e-324",
                           "3e-324",
                           "2.4703282292062328e-324",
                           "1e-310",
                           "1.7976931348623157e308",
                           "1.7976931348623159e308",
                           "000123.4500",
                           "0.0000e999",
                           "4.9406564584124654e-324"})
    expectReadAsLibrary(text);
  std::mt19937_64 random(3);
  char text[ROOM];
  for (int i = 0; i < 20000; ++i) {
    const auto value = std::bit_cast<double>(random());
    const auto shortest = std::to_chars(text, text + ROOM, value);
    expectReadAsLibrary(std::string(text, shortest.ptr));
    // Longer than the shortest: the last digits must round correctly.
    const auto longer = std::to_chars(text, text + ROOM, value, std::chars_format::scientific, 25);
    expectReadAsLibrary(std::string(text, longer.ptr));
  }
}

#endif

// The functions the program calls give the same text whichever path they take.
TEST(FloatChars, ProgramsFormsOfKnownValues) {
  const struct {
    double value;
    const char* shortest;
    const char* scientific;
  } cases[] = {
      {0.001419611162518324, "0.001419611162518324", "1.419611162518324e-03"},
      {95, "95", "9.5e+01"},
      {5.2385659877433844e-05, "5.2385659877433844e-05", "5.2385659877433844e-05"},
      {1e21, "1e+21", "1e+21"},
      {123456, "123456", "1.23456e+05"},
  };
  char text[64];
  for (const auto& c : cases) {
    auto result = floatToChars(text, text + sizeof text, c.value);
    EXPECT_EQ(std::string(text, result.ptr), c.shortest);
    result = floatToChars(text, text + sizeof text, c.value, std::chars_format::scientific);
    EXPECT_EQ(std::string(text, result.ptr), c.scientific);
  }
  double value = 0;
  const std::string token = "1.5E-3";
  EXPECT_EQ(floatFromChars(token.data(), token.data() + token.size(), value).ec, std::errc());
  EXPECT_EQ(value, 0.0015);
}

}  // namespace
}  // namespace kvalo
