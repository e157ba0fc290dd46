#include "reader/table_file.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace kvalo {

namespace {

constexpr char QUOTE = '"';
constexpr char TAB = '\t';
// In the order a tie goes: a tab or a ";" in a header is rarely text, a "," often is.
constexpr char SEPARATORS[] = {TAB, ';', ','};

bool isBlank(char c) { return c == ' ' || c == TAB; }

constexpr std::size_t RECORD_AT_HAND = 1 << 12;

constexpr std::uint64_t ONES = 0x0101010101010101ULL;
constexpr std::uint64_t HIGHS = 0x8080808080808080ULL;

/// The high bit of each byte of x that is zero, and perhaps of bytes above
/// one (Mycroft's test): the lowest set bit marks the first zero byte.
constexpr std::uint64_t zeroBytes(std::uint64_t x) { return (x - ONES) & ~x & HIGHS; }

}  // namespace

const char* TableFile::plainEnd(const char* p, const char* last) const {
  // Eight characters at a time while eight are at hand: most cells end in the first eight.
  if constexpr (std::endian::native == std::endian::little) {
    const std::uint64_t separators = ONES * static_cast<unsigned char>(separator_);
    constexpr std::uint64_t CRS = ONES * '\r';
    constexpr std::uint64_t LFS = ONES * '\n';
    for (; last - p >= 8; p += 8) {
      std::uint64_t word = 0;
      std::memcpy(&word, p, sizeof word);
      const std::uint64_t found =
          zeroBytes(word ^ separators) | zeroBytes(word ^ CRS) | zeroBytes(word ^ LFS);
      if (found != 0) return p + std::countr_zero(found) / 8;
    }
  }
  while (p != last && kinds_[static_cast<unsigned char>(*p)] == Kind::Plain) ++p;
  return p;
}

TableFile::TableFile(std::istream& stream) : buffer_(stream) {
  kinds_.fill(Kind::Plain);
  kinds_[static_cast<unsigned char>('\r')] = Kind::LineEnd;
  kinds_[static_cast<unsigned char>('\n')] = Kind::LineEnd;
  kinds_[static_cast<unsigned char>(separator_)] = Kind::Separator;
}

bool TableFile::atHand() { return buffer_.available() > 0 || buffer_.refill(); }

char TableFile::findSeparator() {
  started_ = true;
  // Only as much is read ahead as the first record that holds text needs, so
  // that a table piped in is read as it comes.
  buffer_.skipByteOrderMark();

  int counts[std::size(SEPARATORS)] = {};
  bool content = false;
  bool quoted = false;
  bool found = false;  // the record that holds text has ended
  for (std::size_t looked = 0; !found;) {
    for (const char* p = buffer_.first() + looked; p != buffer_.last() && !found; ++p) {
      const char c = *p;
      if (quoted) {
        if (c == QUOTE) {
          quoted = false;  // a doubled quote opens again at once
        } else if (!isBlank(c)) {
          content = true;
        }
      } else if (c == '\r' || c == '\n') {
        found = content;
        if (!found) std::fill(std::begin(counts), std::end(counts), 0);  // a blank record
      } else if (c == QUOTE) {
        quoted = true;
      } else if (const char* candidate = std::find(std::begin(SEPARATORS), std::end(SEPARATORS), c);
                 candidate != std::end(SEPARATORS)) {
        ++counts[candidate - std::begin(SEPARATORS)];
      } else if (!isBlank(c)) {
        content = true;
      }
    }
    looked = buffer_.available();
    if (found || buffer_.full() || !buffer_.refillToLookAhead()) break;
  }
  const int* const most =
      std::max_element(std::begin(counts), std::end(counts));  // a tie: the first
  if (*most > 0) {
    kinds_[static_cast<unsigned char>(separator_)] = Kind::Plain;
    separator_ = SEPARATORS[most - std::begin(counts)];
    kinds_[static_cast<unsigned char>(separator_)] = Kind::Separator;
  }
  return separator_;
}

bool TableFile::nextRecord() {
  if (!started_) findSeparator();
  // Enough at hand that a record of usual length can be split where it lies.
  if (buffer_.available() < RECORD_AT_HAND) buffer_.refillToLookAhead();
  if (!atHand()) return false;
  ++recordNumber_;
  hasContent_ = false;
  return true;
}

bool TableFile::splitAtHand(const std::uint64_t* positions, const std::size_t* slots,
                            std::size_t count, std::string_view* cells, bool* cut,
                            std::size_t limit) {
  const char* p = buffer_.first();
  const char* const last = buffer_.last();
  std::size_t next = 0;  // the next cell asked for
  std::uint64_t wanted = count > 0 ? positions[0] : UINT64_MAX;
  bool content = false;
  for (std::uint64_t cell = 0;; ++cell) {
    const char* start = p;
    const char* end = nullptr;
    if (p != last && *p == QUOTE) {
      ++start;
      end = static_cast<const char*>(
          std::memchr(start, QUOTE, static_cast<std::size_t>(last - start)));
      if (end == nullptr) return false;
      p = end + 1;
      if (p == last || kinds_[static_cast<unsigned char>(*p)] == Kind::Plain) return false;
    } else {
      p = plainEnd(p, last);
      // What lies past the buffer may still belong to the record, or a CR's LF.
      if (p == last) return false;
      end = p;
    }
    if (!content) content = std::any_of(start, end, [](char c) { return !isBlank(c); });
    if (cell == wanted) {
      const auto length = static_cast<std::size_t>(end - start);
      cut[slots[next]] = length > limit;
      cells[slots[next]] = std::string_view(start, std::min(length, limit));
      wanted = ++next < count ? positions[next] : UINT64_MAX;
    }
    if (kinds_[static_cast<unsigned char>(*p)] == Kind::Separator) {
      ++p;
      continue;
    }
    if (*p == '\r') {
      if (p + 1 == last) return false;
      if (p[1] == '\n') ++p;
    }
    ++p;
    break;
  }
  for (; next < count; ++next) {
    cells[slots[next]] = std::string_view();
    cut[slots[next]] = false;
  }
  hasContent_ = content;
  buffer_.takeUpTo(p);
  return true;
}

void TableFile::take(const char* from, const char* to) {
  if (!hasContent_) hasContent_ = std::any_of(from, to, [](char c) { return !isBlank(c); });
  if (kept_ == nullptr || from == to) return;
  const auto length = static_cast<std::size_t>(to - from);
  const std::size_t room = limit_ - std::min(limit_, kept_->size());
  if (length > room) cut_ = true;
  kept_->append(from, std::min(length, room));
}

void TableFile::takeLineEnd() {
  const bool carriageReturn = *buffer_.first() == '\r';
  buffer_.takeUpTo(buffer_.first() + 1);
  if (carriageReturn && atHand() && *buffer_.first() == '\n') buffer_.takeUpTo(buffer_.first() + 1);
}

CellEnd TableFile::nextCell(std::string* kept, std::size_t limit, bool& cut) {
  kept_ = kept;
  limit_ = limit;
  cut_ = false;
  const auto finish = [&](CellEnd end) {
    cut = cut_;
    return end;
  };

  if (atHand() && *buffer_.first() == QUOTE) {
    buffer_.takeUpTo(buffer_.first() + 1);
    for (;;) {
      if (!atHand()) return finish(CellEnd::UnclosedQuote);
      const char* quote =
          static_cast<const char*>(std::memchr(buffer_.first(), QUOTE, buffer_.available()));
      if (quote == nullptr) {
        take(buffer_.first(), buffer_.last());
        buffer_.takeUpTo(buffer_.last());
        continue;
      }
      take(buffer_.first(), quote);
      buffer_.takeUpTo(quote + 1);
      if (!atHand() || *buffer_.first() != QUOTE) break;
      take(buffer_.first(), buffer_.first() + 1);  // a doubled quote is one quote
      buffer_.takeUpTo(buffer_.first() + 1);
    }
    // What follows the closing quote up to the cell's end is taken as it stands.
  }

  for (;;) {
    if (!atHand()) return finish(CellEnd::RecordEnd);
    const char* const last = buffer_.last();
    const char* const p = plainEnd(buffer_.first(), last);
    take(buffer_.first(), p);
    buffer_.takeUpTo(p);
    if (p == last) continue;
    if (kinds_[static_cast<unsigned char>(*p)] == Kind::Separator) {
      buffer_.takeUpTo(p + 1);
      return finish(CellEnd::Separator);
    }
    takeLineEnd();
    return finish(CellEnd::RecordEnd);
  }
}

}  // namespace kvalo
