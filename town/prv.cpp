#include "town/prv.h"

int32_t prv_Dispatch(int32_t, gm_Character*, PrvEvent*) { return 0; }
