// Least body until the offices module brings its own.
#include "town/ew_fields.h"

void amt_ExAmtVerlust(gm_Character*, int32_t) {}
