/*
 * Supplies a MAIN that returns at once, reading and changing none of its arguments.
 */
#include "driver/run.h"

namespace kvalo {

void MAIN(Console&, Keyboard&, const std::optional<std::string>&) {}

}  // namespace kvalo
