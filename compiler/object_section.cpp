// Structure of the object section (to be written).
#include "vistac.h"

void CompileObjectLine() {}
