// Runway records (to be written).
#include "vistac.h"

void CompileRunway() {}
void CompileRunwayLine() {}
