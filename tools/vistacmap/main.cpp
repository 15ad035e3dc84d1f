// VISTACMAP: draws an FS5 scenery file as a map, an SVG picture or an HTML page.
#include "safe_files.h"
#include "vistacmap.h"

int main(int argc, char** argv) {
    SafeFiles::InstallSignalHandlers();
    return vmap::RunVistacMap(argc, argv);
}
