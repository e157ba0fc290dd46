#include "driver/run.h"

namespace kvalo {

void MAIN(Console&, Keyboard&) {}

}  // namespace kvalo
