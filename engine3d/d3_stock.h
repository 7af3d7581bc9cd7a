// Stock objects as the engine core calls them. Nothing loads yet: least bodies until the
// stock-objects issue.
#pragma once
#include "engine3d/d3_types.h"

// Attaches the stock object of that name to the level (or, without one, level 0, the shadow
// variant and the switch levels); nothing when it is not in the stock.
void d3_AttachStockLODs(d3_Object* obj, d3_LOD* lod, const char* name);
// The level-0 stock object of that geometry (by stock name, else file name, else loaded with
// its variants); counts no reference. Null when it cannot be loaded.
d3_StockObject* d3_FindOrLoadStockObject(const char* file_name, const char* stock_name);
