#pragma once
// The page's WebAssembly core: what the page's worker calls. One call is one
// run of the command line's form, `kvalo ARGUMENTS`, with the arguments the
// page's form sets, on the data file the page put in the in-memory file
// system, its outputs on devices that hand their bytes to the page as they are
// written. So the page writes what the command-line program writes, byte for
// byte, and an option the command line gains is the page's as soon as the
// form passes it.

#include <cstddef>

extern "C" {

/// Runs `kvalo` with argv[1 ... argc-1] as main does; returns its exit status
/// (0 a completed run, 1 a fault, 2 a usage error). After each data set it
/// calls the page's Module.onDataSet().
int kvaloRun(int argc, const char* const* argv);

/// What the last run wrote on standard error, as the command line writes it
/// (a fault's lines, warnings, a usage error), and its length in bytes.
const char* kvaloStandardError();
std::size_t kvaloStandardErrorLength();

/// The HTML page's style sheet, so that the page shows a data set as the HTML
/// page does; NUL ended.
const char* kvaloPageStyle();
}
