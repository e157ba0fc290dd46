#pragma once
// What the reliability tests look for in a report, whatever its data.

#include <string>

namespace kvalo::reliability {

/// Texts that a number printed from a NaN or an infinity would show: a word
/// "nan" or "inf" in any case or, when every value fits its field, a field of
/// asterisks (which a field editor prints for a value it cannot show).
bool showsNonFiniteNumber(const std::string& report, bool fieldsFit = true);

/// Whether a report (as written to the file, or as shown on the console) ends
/// with the closing rule of its summary.
bool endsWithSummary(const std::string& report);

}  // namespace kvalo::reliability
