// Jump tags and jumps (to be written).
#include "vistac.h"

void AddJumpRef(int32_t, int16_t, const char*) {}
void DefineJumpTag(const char*) {}
void CompileJump(uint8_t) {}
void CompileFarJump() {}
void CompileFarJumpFixed(uint8_t) {}
