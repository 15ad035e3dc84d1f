// VISTACDUMP: reads an FS5 scenery file back as a listing or as a VISTAC
// source. The whole program is one call, so that tests and fuzzers can run it
// in-process.
#pragma once

#include <string>

// Runs vistacdump with its command line (argv[0] is the program name). The
// listing or the source goes to *out when out is not null, else to standard
// output; the program's messages go to *messages when that is not null,
// else to standard error. The output file and the side files of --source
// are written to disk either way. Returns the exit status: 0 when the file
// was listed whole, or when the source written compiles back to the very
// same bytes without a compiler error.
int RunVistacDump(int argc, const char* const* argv, std::string* out, std::string* messages);
