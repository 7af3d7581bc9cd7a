// Least bodies until the money lender's lists come: no rows are built, none is held or clicked.
#include "locations/lc_waehrung.h"

int32_t lc_BuildWaehrungList(gm_ListHead, lc_WaehrungZeile*, int32_t, int32_t, int32_t) { return -1; }

void lc_SortWaehrungList(lc_WaehrungZeile*) {}

void lc_BuildStadtWaehrungList(lc_WaehrungZeile*, int32_t, int32_t, int32_t) {}

int32_t lc_GetClickedWaehrung(const lc_WaehrungZeile*) { return -1; }
