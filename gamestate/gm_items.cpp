/*
 * Reads and writes the item fields packed into an object's raw class data. The getters and setters
 * pass their field offset to one of two templates that copy the bytes, so offset and type together
 * fix the record layout. A null item reads as zero and swallows a write.
 */
#include "gamestate/gm_items.h"

#include <cstddef>
#include <cstring>

#include "gamestate/gm.h"

namespace {

template <typename T>
T get(const gm_ObjektInst* item, int offset) {
  T v{};
  // Bytes 0 and 5 both start 32-bit fields and cannot both be 4-aligned, so the value is copied
  // rather than read through a cast pointer.
  if (item) std::memcpy(&v, item->class_data + offset, sizeof v);
  return v;
}

template <typename T>
void put(gm_ObjektInst* item, int offset, const T& v) {
  if (item) std::memcpy(item->class_data + offset, &v, sizeof v);
}

} // namespace

int32_t gm_ItemRest(const gm_ObjektInst* item) { return get<int32_t>(item, GM_ITEM_REST); }
uint8_t gm_ItemBenutzt(const gm_ObjektInst* item) { return get<uint8_t>(item, GM_ITEM_BENUTZT); }
int32_t gm_ItemAktiv(const gm_ObjektInst* item) { return get<int32_t>(item, GM_ITEM_AKTIV); }
int32_t gm_ItemGeb(const gm_ObjektInst* item) { return get<int32_t>(item, GM_ITEM_GEB); }
gm_Date gm_ItemDatum(const gm_ObjektInst* item) { return get<gm_Date>(item, GM_ITEM_DATUM); }

void gm_SetItemRest(gm_ObjektInst* item, int32_t minutes) { put(item, GM_ITEM_REST, minutes); }
void gm_SetItemBenutzt(gm_ObjektInst* item, uint8_t flag) { put(item, GM_ITEM_BENUTZT, flag); }
void gm_SetItemAktiv(gm_ObjektInst* item, int32_t active) { put(item, GM_ITEM_AKTIV, active); }
void gm_SetItemGeb(gm_ObjektInst* item, int32_t building_id) { put(item, GM_ITEM_GEB, building_id); }
void gm_SetItemDatum(gm_ObjektInst* item, const gm_Date& date) { put(item, GM_ITEM_DATUM, date); }

int32_t gm_ItemFieldOffset(int field) { return int32_t(offsetof(gm_ObjektInst, class_data)) + field; }
