// Least body until the item uses exist: no item has a timed effect.
#include "panels/ob_tick.h"

void ob_ItemsAblauf() {}
