// VISTACDUMP: reads an FS5 scenery file back as a listing or as a VISTAC
// source. The whole program is one call, so that tests and fuzzers can run it
// in-process.
#pragma once

#include <string>

// Runs vistacdump with its command line (argv[0] is the program name). What
// it prints goes to *out when out is not null, else to standard output; side
// files of --source are written to disk either way. Returns the exit status:
// 0 when the file was read (and, with --source, rebuilt) without a fault.
int RunVistacDump(int argc, const char* const* argv, std::string* out);
