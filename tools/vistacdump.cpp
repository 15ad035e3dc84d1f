// VISTACDUMP: lists an FS5 scenery file, or writes it back as a VISTAC source.
#include <fcntl.h>

#include "safe_files.h"
#include "vistacdump.h"

namespace {

// A closed standard stream gets /dev/null opened read-only in its place:
// writes to it still fail, and no file that the run opens takes its number.
void HoldClosedStreams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDONLY) == -1) return;
}

}  // namespace

int main(int argc, char** argv) {
    HoldClosedStreams();
    SafeFiles::InstallSignalHandlers();
    return RunVistacDump(argc, argv, nullptr, nullptr);
}
