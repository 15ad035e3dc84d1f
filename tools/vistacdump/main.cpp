// VISTACDUMP: lists an FS5 scenery file, or writes it back as a VISTAC source.
#include "safe_files.h"
#include "vistacdump.h"

int main(int argc, char** argv) {
    SafeFiles::InstallSignalHandlers();
    return RunVistacDump(argc, argv, nullptr, nullptr);
}
