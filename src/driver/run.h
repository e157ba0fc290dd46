#pragma once
// The run driver: the start-up dialogue, one report per data set, the summary.

namespace kvalo {

class Console;
class Keyboard;

/// Runs the whole program once; a fault ends it by raising a Fault.
void MAIN(Console& console, Keyboard& keyboard);

}  // namespace kvalo
