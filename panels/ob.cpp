// Object panels: stand-in body until the panels come; no item is active.
#include "panels/ob.h"

int ob_HasActiveItem(const gm_Character*, int) { return 0; }
