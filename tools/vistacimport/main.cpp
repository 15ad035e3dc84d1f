// VISTACIMPORT: runways of the public airport database into a scenery source.
#include "safe_files.h"
#include "vistacimport.h"

int main(int argc, char** argv) {
    SafeFiles::InstallSignalHandlers();
    return vimport::RunVistacImport(argc, argv);
}
