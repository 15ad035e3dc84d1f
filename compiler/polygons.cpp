// Point lists, polygons, colours and surface vectors (to be written).
#include "vistac.h"

void CompilePoints(uint8_t) {}
void CompileVecPoly(uint8_t) {}
void CompilePlanePoly(uint8_t) {}
void CompileColor(uint8_t) {}
void CompilePointLine() {}
void CompileVecPointLine() {}
void CompileTexPointLine() {}
void CompilePolyLine() {}
void SetSurfaceVector() {}
