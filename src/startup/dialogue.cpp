#include "startup/dialogue.h"

#include "startup/keyboard.h"

namespace kvalo {

StartedRun START(Console&, Keyboard& keyboard) {
  keyboard.readReply();
  return {};
}

std::string headerTimeLine(const std::tm&) { return {}; }

}  // namespace kvalo
