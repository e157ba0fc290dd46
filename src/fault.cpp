#include "fault.h"

#include <utility>

namespace kvalo {

void raiseFault(std::vector<std::string> lines) { throw Fault{std::move(lines)}; }

}  // namespace kvalo
