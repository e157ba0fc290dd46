#pragma once
// Doubles to text and back, exactly as std::to_chars and std::from_chars give
// them. Some C++ libraries lack the floating-point forms of the two (the one
// the page's WebAssembly build links against among them); there the same
// results come from a portable path built on the C library's printf and
// strtod, which round correctly. The choice is made at compile time: a
// library that has the forms says so by __cpp_lib_to_chars. Every other file
// converts a double through these functions, never through std::to_chars or
// std::from_chars itself, so that it builds with either library.

#include <charconv>
#include <system_error>

namespace kvalo {

/// std::to_chars(first, last, value): the shortest text that reads back as
/// value, in fixed or scientific notation, whichever is shorter (fixed on a tie).
std::to_chars_result floatToChars(char* first, char* last, double value);

/// std::to_chars(first, last, value, format): the shortest digits that read
/// back as value, in scientific or fixed notation (format is one of the two).
std::to_chars_result floatToChars(char* first, char* last, double value, std::chars_format format);

/// std::to_chars(first, last, value, format, precision): printf's %.*e, %.*f
/// or %.*g of value.
std::to_chars_result floatToChars(char* first, char* last, double value, std::chars_format format,
                                  int precision);

/// std::from_chars(first, last, value) for a double in the general format: an
/// optional minus, digits with an optional point and exponent, or inf, infinity
/// and nan in any case. A value out of the double's range, an overflow or a
/// non-zero text that rounds to 0, is errc::result_out_of_range and leaves value as it was.
std::from_chars_result floatFromChars(const char* first, const char* last, double& value);

/// The portable path, built with every library so that it can be compared with
/// the library's own; the functions above use it where the library has no
/// floating-point forms. chars_format::general without a precision, and
/// chars_format::hex, are not offered here and give errc::invalid_argument.
namespace portable {

std::to_chars_result floatToChars(char* first, char* last, double value);
std::to_chars_result floatToChars(char* first, char* last, double value, std::chars_format format);
std::to_chars_result floatToChars(char* first, char* last, double value, std::chars_format format,
                                  int precision);
std::from_chars_result floatFromChars(const char* first, const char* last, double& value);

}  // namespace portable

}  // namespace kvalo
