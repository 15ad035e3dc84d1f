// Block sections (to be written).
#include "vistac.h"

void CompileBlockLine(int) {}
