/*
 * Sets up a Keyboard on a descriptor or on a caller's stream, kept by address, not owned.
 */
#include "startup/keyboard.h"

#include "fault.h"

namespace kvalo {

Keyboard::Keyboard(int fd) : fd_(fd) {}
Keyboard::Keyboard(std::istream& in) : stream_(&in) {}

std::string Keyboard::readReply() {
  raiseFault({" *** FAULT - end of input while waiting for a reply ***"});
}

void Keyboard::waitForKey() {}

}  // namespace kvalo
