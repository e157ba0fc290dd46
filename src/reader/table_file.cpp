#include "reader/table_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace kvalo {

namespace {

constexpr char QUOTE = '"';
constexpr char TAB = '\t';
constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";
// In the order a tie goes: a tab or a ";" in a header is rarely text, a "," often is.
constexpr char SEPARATORS[] = {TAB, ';', ','};

bool isBlank(char c) { return c == ' ' || c == TAB; }

}  // namespace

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
  while (buffer_.available() < BYTE_ORDER_MARK.size() && buffer_.refillToLookAhead()) {
  }
  if (std::string_view(buffer_.first(), buffer_.available()).starts_with(BYTE_ORDER_MARK))
    buffer_.takeUpTo(buffer_.first() + BYTE_ORDER_MARK.size());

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
      } else if (const char* separator = std::find(std::begin(SEPARATORS), std::end(SEPARATORS), c);
                 separator != std::end(SEPARATORS)) {
        ++counts[separator - std::begin(SEPARATORS)];
      } else if (!isBlank(c)) {
        content = true;
      }
    }
    looked = buffer_.available();
    if (found || buffer_.full() || !buffer_.refillToLookAhead()) break;
  }
  const auto most = std::max_element(std::begin(counts), std::end(counts));  // the first of a tie
  if (*most > 0) {
    kinds_[static_cast<unsigned char>(separator_)] = Kind::Plain;
    separator_ = SEPARATORS[most - std::begin(counts)];
    kinds_[static_cast<unsigned char>(separator_)] = Kind::Separator;
  }
  return separator_;
}

bool TableFile::nextRecord() {
  if (!started_) findSeparator();
  if (!atHand()) return false;
  ++recordNumber_;
  hasContent_ = false;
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
    const char* p = buffer_.first();
    const char* const last = buffer_.last();
    while (p != last) {
      const Kind kind = kinds_[static_cast<unsigned char>(*p)];
      if (kind == Kind::Separator || kind == Kind::LineEnd) break;
      ++p;
    }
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
