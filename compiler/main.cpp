// VISTAC: compiles a scenery source into an FS5 scenery file. Watch mode
// draws its map with vistacmap's code, in-process.
#include "vistac.h"
#include "vistacmap.h"

int main(int argc, char** argv) {
    WatchMapDrawer = [](const char* scenery, const char* map) {
        const char* const words[] = {"vistacmap", "--", scenery, map};
        return vmap::RunVistacMap(4, words);
    };
    return RunVistac(argc, argv);
}
