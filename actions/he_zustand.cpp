// Least body until the scheduled actions bring their own.
#include "actions/he_zustand.h"

int32_t he_MessageBox(int32_t, int32_t, const char*, int32_t, int32_t, const char*) { return -1; }
