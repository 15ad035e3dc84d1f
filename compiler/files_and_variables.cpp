// Linked files, bitmaps, palettes and variables (to be written).
#include "vistac.h"

void CompileLink() {}
void CompileBitmap() {}
void CompilePalette() {}
void CompileSetVar() {}
void CompileVarRangeJump() {}
void CompileVecRangeJump() {}
