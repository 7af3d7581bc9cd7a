// Least body: no stock object is ever in the stock.
#include "engine3d/d3_stock.h"

void d3_AttachStockLODs(d3_Object*, d3_LOD*, const char*) {}
d3_StockObject* d3_FindOrLoadStockObject(const char*, const char*) { return nullptr; }
