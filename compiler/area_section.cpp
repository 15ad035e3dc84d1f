// Area section (to be written).
#include "vistac.h"

void CompileAreaLine() {}
