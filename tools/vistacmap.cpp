// VISTACMAP: draws an FS5 scenery file as a map, an SVG picture or an HTML page.
#include <fcntl.h>

#include "safe_files.h"
#include "vistacmap.h"

namespace {

// A closed standard stream gets /dev/null opened read-only in its place:
// writes to it still fail, and no file that the run opens takes its number.
void HoldClosedStreams() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) == -1 && ::open("/dev/null", O_RDONLY) == -1) return;
}

}  // namespace

// Holds the standard streams, lets interrupts remove the temporary file, runs.
int main(int argc, char** argv) {
    HoldClosedStreams();
    SafeFiles::InstallSignalHandlers();
    return vmap::RunVistacMap(argc, argv);
}
