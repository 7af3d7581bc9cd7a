// Items a person can use: the row of the item-use table, the record a use is made with, the
// effect handler's form, and the item fields an item keeps in its object's class data. The
// table itself and the use live with the panels (panels/ob_itemuse.h); the world, the actions
// and the computer persons read rows and fields through these records.
#pragma once
#include <cstdint>

#include "gamestate/gm_date.h"

struct gm_Character;
struct gm_ObjektInst;

// What a use is made with: the item, the target ids (-1: the human player chooses), and what
// the use hands back.
struct ob_UseRecord {
  gm_ObjektInst* item = nullptr;
  int32_t target = -1;
  int32_t target2 = -1;
  int32_t success = 0; // out: the use worked
  int32_t shown = 0;   // out: the handler showed its own message
};

// An effect: 1 done, 0 nothing done (no target chosen, target gone).
using ob_ItemHandler = int32_t (*)(gm_Character* user, ob_UseRecord* record);

// One row of the item-use table; never on the wire.
struct ob_ItemUse {
  int16_t prototype;       // 0 ends the table
  int32_t dauer;           // minutes the effect lasts; 0: used up at once
  int32_t gesetz;          // the law the use breaks, -1 none
  float value;             // the item's worth to the computer persons
  uint32_t once;           // its bit in the person's once-bits word, 0: any number of times
  ob_ItemHandler* handler; // the slot of its effect, null (or an empty slot): none
};

// The item fields in an item's class data, packed in this order.
constexpr int GM_ITEM_REST = 0;    // remaining minutes, 32-bit
constexpr int GM_ITEM_BENUTZT = 4; // the use flag, a byte
constexpr int GM_ITEM_AKTIV = 5;   // active, 32-bit
constexpr int GM_ITEM_GEB = 9;     // id of the building it is bound to, 32-bit
constexpr int GM_ITEM_DATUM = 13;  // the date of the last count-down
constexpr int GM_ITEM_SIZE = GM_ITEM_DATUM + int(sizeof(gm_Date));
static_assert(GM_ITEM_SIZE == 27 && GM_ITEM_SIZE <= 31);

int32_t gm_ItemRest(const gm_ObjektInst* item);
uint8_t gm_ItemBenutzt(const gm_ObjektInst* item);
int32_t gm_ItemAktiv(const gm_ObjektInst* item);
int32_t gm_ItemGeb(const gm_ObjektInst* item);
gm_Date gm_ItemDatum(const gm_ObjektInst* item);
// Direct changes: only where every machine makes them alike (the clock tick, executors).
void gm_SetItemRest(gm_ObjektInst* item, int32_t minutes);
void gm_SetItemBenutzt(gm_ObjektInst* item, uint8_t flag);
void gm_SetItemAktiv(gm_ObjektInst* item, int32_t active);
void gm_SetItemGeb(gm_ObjektInst* item, int32_t building_id);
void gm_SetItemDatum(gm_ObjektInst* item, const gm_Date& date);
// The record offsets of the fields, for field packets.
int32_t gm_ItemFieldOffset(int field);
