// VISTAC: compiles a scenery source into an FS5 scenery file.
#include "vistac.h"

int main(int argc, char** argv) { return RunVistac(argc, argv); }
