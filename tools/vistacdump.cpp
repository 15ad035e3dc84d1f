// VISTACDUMP: lists an FS5 scenery file, or writes it back as a VISTAC source.
#include "vistacdump.h"

int main(int argc, char** argv) { return RunVistacDump(argc, argv, nullptr); }
