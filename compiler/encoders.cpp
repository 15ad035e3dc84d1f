// Encoders of latitudes, longitudes, altitudes and angles (to be written).
#include "vistac.h"

int WriteLat(const char*, const char*) { return -1; }
int WriteLon(const char*, const char*) { return -1; }
int WriteAlt(const char*, const char*) { return -1; }
int WriteDeg(const char*) { return -1; }
