/*
 * Throws each kind of run-ending error by value, moving the text in.
 */
#include "fault.h"

#include <utility>

namespace kvalo {

void raiseFault(std::vector<std::string> lines) { throw Fault{std::move(lines)}; }

void raiseUsageError(std::string problem) { throw UsageError{std::move(problem)}; }

}  // namespace kvalo
