// First keyword table of the object section (to be written).
#include "vistac.h"

int CompileObjectCommand() { return 0; }
void SyntaxError() { FatalError("Syntax error %s", Token[0]); }
void PutOpcode(uint8_t) {}
void PutOpcodeValue(uint8_t, int16_t) {}
void CompileTriple(uint8_t) {}
void CompilePointRef(uint8_t) {}
void CompileStop() {}
