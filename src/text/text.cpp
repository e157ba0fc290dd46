#include "text/text.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kvalo {

namespace {

constexpr char BLANK = ' ';

int lengthOf(std::string_view s) { return static_cast<int>(s.size()); }

}  // namespace

int significantLength(std::string_view s) {
  int position = lengthOf(s);
  while (position > 0 && s[position - 1] == BLANK) --position;
  return position;
}

std::string_view withoutTrailingBlanks(std::string_view s) {
  return s.substr(0, static_cast<std::size_t>(significantLength(s)));
}

int stemLength(std::string_view s) {
  for (int position = lengthOf(s); position >= 1; --position) {
    if (s[position - 1] == '.') return position - 1;
    // A dot before a closing bracket belongs to a directory, not to an extension.
    if (s[position - 1] == ']') return -1;
  }
  return -1;
}

void toUpperCase(std::string& s) {
  const int length = significantLength(s);
  for (int i = 0; i < length; ++i) {
    if (s[i] >= 'a' && s[i] <= 'z') s[i] = static_cast<char>(s[i] - 'a' + 'A');
  }
}

void closeBlankRunsBefore(std::string& s, int n) {
  const int length = lengthOf(s);
  n = std::min(n, length);  // a run cannot start past the end of the text
  int i = 1;
  while (i < n) {
    if (s[i - 1] != BLANK) {
      ++i;
      continue;
    }
    int j = i + 1;
    while (j <= n && s[j - 1] == BLANK) ++j;
    if (j > i + 1) {
      // Move S(j ... L) to start at position i + 1 and blank what it freed.
      const int moved = std::max(0, length - j + 1);
      if (moved > 0) std::copy(s.begin() + (j - 1), s.end(), s.begin() + i);
      std::fill(s.begin() + i + moved, s.end(), BLANK);
    }
    i += 2;
  }
}

namespace {

// The bytes of an 8-byte word that are blanks: the high bit of each set, and
// no other bit. Exact for every byte (no borrow runs from one into the next).
std::uint64_t blankBytes(std::uint64_t word) {
  constexpr std::uint64_t BLANKS = 0x2020202020202020;
  constexpr std::uint64_t LOW_SEVEN = 0x7f7f7f7f7f7f7f7f;
  const std::uint64_t zeros = word ^ BLANKS;  // a zero byte where a blank was
  return ~(((zeros & LOW_SEVEN) + LOW_SEVEN) | zeros | LOW_SEVEN);
}

}  // namespace

int firstBlankPair(const char* s, int from, int end) {
  int i = std::max(from, 1);
  // Eight positions a step where the bytes are in address order in a word.
  if constexpr (std::endian::native == std::endian::little) {
    constexpr int WORD = 8;
    for (; i + WORD <= end; i += WORD) {
      std::uint64_t here = 0;
      std::uint64_t before = 0;
      std::memcpy(&here, s + i, WORD);
      std::memcpy(&before, s + i - 1, WORD);
      if (const std::uint64_t pairs = blankBytes(here) & blankBytes(before))
        return i + std::countr_zero(pairs) / WORD;
    }
  }
  for (; i < end; ++i)
    if (s[i] == BLANK && s[i - 1] == BLANK) return i;
  return end;
}

int closeBlankRuns(char* s, int length) {
  int end = length;
  while (end > 0 && s[end - 1] == BLANK) --end;
  if (end == 0) return 0;
  // Up to the first two blanks together nothing moves; from there every run
  // of blanks keeps its first one, and the stretches between the runs move
  // left whole. The positions freed at the end become blanks.
  int in = firstBlankPair(s, 1, end);
  int out = in;
  while (in < end) {
    while (s[in] == BLANK) ++in;  // s[end - 1] is no blank
    const int next = firstBlankPair(s, in + 1, end);
    std::memmove(s + out, s + in, static_cast<std::size_t>(next - in));
    out += next - in;
    in = next;
  }
  std::fill(s + out, s + end, BLANK);
  return out;
}

void closeBlankRunsWithin(std::string& s, int columns) {
  closeBlankRuns(s.data(), std::min(lengthOf(s), columns));
}

void removeBlankRunAt(std::string& s, int k) {
  const int length = lengthOf(s);
  if (k < 1 || k > length) return;
  int j = k;
  while (j <= length && s[j - 1] == BLANK) ++j;
  if (j == k || j > length) return;  // nothing to remove, or only blanks follow
  std::copy(s.begin() + (j - 1), s.end(), s.begin() + (k - 1));
  std::fill(s.end() - (j - k), s.end(), BLANK);
}

std::optional<double> readNumber(std::string_view reply) {
  std::size_t first = 0;
  std::size_t end = reply.size();
  while (first < end && reply[first] == BLANK) ++first;
  while (end > first && reply[end - 1] == BLANK) --end;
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
  if (!digits) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!skipDigits()) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // The C locale is never changed, so strtod takes the point as decimal point.
  return std::strtod(std::string(text).c_str(), nullptr);
}

}  // namespace kvalo
