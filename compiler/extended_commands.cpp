// Second keyword table of the object section (to be written).
#include "vistac.h"

int CompileExtendedCommand() { return 0; }
void CompileTextureWindow() {}
void CompileRefPoint(uint8_t) {}
void CompileRotatedCall() {}
void CompileDotLine() {}
void CompileJumpOnVarNot() {}
void CompileBuilding() {}
void CompileRunwayCall() {}
void CompileBinary() {}
void CompileRoadMoveTo(uint8_t) {}
