#pragma once
// How the report shows a proportion: to two significant digits, trimmed in
// the line it was rendered in, as the classic report does.

#include "text/field_editing.h"
#include "text/trimming.h"

namespace kvalo {

class Channel;

/// The significant digits the report gives a proportion.
constexpr int REPORTED_DIGITS = 2;

/// Renders a one-line layout holding proportions, trims it as trimming says,
/// and writes one blank and the trimmed line without its trailing blanks;
/// trimming faults go to faultSink. A line of the plain form is rendered and
/// trimmed straight in the channel's buffer; any other in a work line, with
/// the same result.
void writeTrimmed(Channel& out, const Layout& layout, Values values, const Trimming& trimming,
                  LineSink& faultSink);

}  // namespace kvalo
