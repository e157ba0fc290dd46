/*
 * Walks byte strings of uncertain encoding one UTF-8 sequence at a time, to cut them, clean them
 * or make their control characters visible. The walks share one strict check, which gives the
 * length of a well-formed sequence or 0; decoding relies on that check having passed. On 0 each
 * walk falls back to single bytes, so it still moves forward. One cleaner replaces what cannot be
 * shown and reads stray high bytes as Latin-1, while the escaping one leaves other malformed bytes
 * alone.
 */
#include "text/utf8.h"

#include <algorithm>

namespace kvalo {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD
constexpr unsigned char FIRST_LATIN1_LETTER = 0xA0;
constexpr char32_t FIRST_C1 = 0x80;
constexpr char32_t LAST_C1 = 0x9F;
constexpr char32_t FIRST_NONCHARACTER_RUN = 0xFDD0;  // U+FDD0 ... U+FDEF
constexpr char32_t LAST_NONCHARACTER_RUN = 0xFDEF;

unsigned char byteAt(std::string_view text, std::size_t i) {
  return static_cast<unsigned char>(text[i]);
}

bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// The code point of the valid sequence of `length` bytes at text[i].
char32_t codePointAt(std::string_view text, std::size_t i, std::size_t length) {
  // Indexed by sequence length; the mask strips the length marker from the lead byte. E2 82 AC
  // gives 2, then 0x82, then 0x20AC.
  static constexpr unsigned char LEAD_BITS[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = byteAt(text, i) & LEAD_BITS[length];
  for (std::size_t k = 1; k < length; ++k) value = (value << 6) | (byteAt(text, i + k) & 0x3F);
  return value;
}

// U+FDD0 ... U+FDEF and the last two of every plane: never text.
bool isNoncharacter(char32_t value) {
  // The mask drops the plane and the lowest bit, so 0x1FFFE and 0x1FFFF both match.
  return (value >= FIRST_NONCHARACTER_RUN && value <= LAST_NONCHARACTER_RUN) ||
         (value & 0xFFFE) == 0xFFFE;
}

// A surrogate written as UTF-8 would be (ED A0 ... ED BF, then one
// continuation byte): half of a UTF-16 pair, no character of its own.
bool isSurrogateAt(std::string_view text, std::size_t i) {
  return i + 3 <= text.size() && byteAt(text, i) == 0xED && byteAt(text, i + 1) >= 0xA0 &&
         byteAt(text, i + 1) <= 0xBF && isContinuation(byteAt(text, i + 2));
}

// Two bytes are enough for 0x80 to 0xFF: 0xE9 becomes C3 A9.
void appendLatin1(std::string& out, unsigned char c) {
  out += static_cast<char>(0xC0 | (c >> 6));
  out += static_cast<char>(0x80 | (c & 0x3F));
}

void appendHex(std::string& out, std::string_view prefix, unsigned value, int digits) {
  static constexpr char HEX[] = "0123456789abcdef";
  out += prefix;
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += HEX[(value >> shift) & 0xF];
}

}  // namespace

// Needs i < text.size(), as the lead byte is read unchecked.
std::size_t utf8Length(std::string_view text, std::size_t i) {
  const unsigned char lead = byteAt(text, i);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;  // the range of the second byte
  // C0 and C1 could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // The narrowed second byte rejects overlong forms after E0 and F0, surrogates after ED, and
    // values above U+10FFFF after F4.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size test must come first, since it guards the read of the second byte.
  if (i + length > text.size() || byteAt(text, i + 1) < low || byteAt(text, i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k)
    if (!isContinuation(byteAt(text, i + k))) return 0;
  return length;
}

std::string_view utf8Prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = 0;
  while (end < bytes) {
    const std::size_t length = std::max<std::size_t>(utf8Length(text, end), 1);
    // A sequence that would straddle the limit is left out whole, so the result can be shorter
    // than `bytes`.
    if (end + length > bytes) break;
    end += length;
  }
  return text.substr(0, end);
}

std::string sanitisedText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = byteAt(text, i);
    if (c == '\t') {
      out += ' ';
      ++i;
      continue;
    }
    if (isControl(c)) {
      out += REPLACEMENT;
      ++i;
      continue;
    }
    const std::size_t length = utf8Length(text, i);
    if (length > 0) {
      const char32_t value = codePointAt(text, i, length);
      const bool hidden = (value >= FIRST_C1 && value <= LAST_C1) || isNoncharacter(value);
      if (hidden)
        out += REPLACEMENT;
      else
        out += text.substr(i, length);
      i += length;
      continue;
    }
    // Must precede the Latin-1 fallback, which would turn ED A0 80 into two Latin-1 characters and
    // a replacement instead of one replacement.
    if (isSurrogateAt(text, i)) {
      out += REPLACEMENT;
      i += 3;
      continue;
    }
    if (c >= FIRST_LATIN1_LETTER)
      appendLatin1(out, c);
    else
      out += REPLACEMENT;
    ++i;
  }
  return out;
}

std::string escapedControls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = byteAt(text, i);
    if (isControl(c)) {
      if (c == '\n')
        out += "\\n";
      else if (c == '\r')
        out += "\\r";
      else if (c == '\t')
        out += "\\t";
      else
        appendHex(out, "\\x", c, 2);
      ++i;
      continue;
    }
    const std::size_t length = utf8Length(text, i);
    // U+0080 to U+009F always take two bytes, so no other length needs decoding.
    if (length == 2) {
      const char32_t value = codePointAt(text, i, length);
      if (value >= FIRST_C1 && value <= LAST_C1) {
        appendHex(out, "\\u", static_cast<unsigned>(value), 4);
        i += length;
        continue;
      }
    }
    if (length == 0 && c >= FIRST_C1 && c <= LAST_C1) {  // a raw C1 control of an 8-bit terminal
      appendHex(out, "\\x", c, 2);
      ++i;
      continue;
    }
    const std::size_t taken = std::max<std::size_t>(length, 1);
    out += text.substr(i, taken);
    i += taken;
  }
  return out;
}

}  // namespace kvalo
