// The item-use table and the one way to use an item: which prototypes are items, how long
// their effect lasts, the law their use breaks, their worth to the computer persons, their
// once-only bit and their effect; the queries the systems the items influence ask; and the
// clock tick's count-down that ends the timed items. Installed into gm_Hook.
#pragma once
#include <cstdint>

#include "gamestate/gm_items.h"

struct gm_Character;
struct gm_GebaeudeInst;

constexpr int OB_ITEM_USES = 32;
constexpr int OB_ITEMS_PER_TICK = 32; // person slots the count-down visits per clock tick

// The table, ended by a row whose prototype is 0.
extern const ob_ItemUse ItemUse[OB_ITEM_USES + 1];
// The effect of each row (row order), null none: the item effects fill it.
extern ob_ItemHandler ob_ItemHandlers[OB_ITEM_USES];

// Texts.
enum : int32_t {
  OB_TXT_ITEM_NAME = 2151,     // + 2 x prototype
  OB_TXT_ITEM_INFO = 2581,     // + 2 x prototype, the description
  OB_TXT_ITEM_USE = 2582,      // + 2 x prototype, what using it did
  OB_TXT_USE_ASK = 3240,       // name, description, name
  OB_TXT_USE_AGAIN = 3241,     // name: used before, or no use at all
  OB_TXT_NOT_USABLE = 3242,    // name: the object is no item that can be used
  OB_TXT_THROW_AWAY = 3243,    // name, name
  OB_TXT_USE_RESULT = 3245,    // the use text
  OB_TXT_ITEM_EXPIRED = 6102,  // name
};
constexpr int32_t OB_ITEM_MSG_ICON = 1412;
constexpr char OB_ITEM_MSG_SOUND[] = "_NACHRICHTEN_HS_37";
constexpr int32_t OB_FT_ITEM_USED = 45;
constexpr int OB_ITEM_LUCK = 373;       // works only when a local draw is at least the chance below
constexpr float OB_ITEM_LUCK_AT = 0.66f;
constexpr int OB_ITEM_BOUND_STATE = 376; // clears the bound building's state bit on expiry
constexpr uint16_t OB_ITEM_STATE_BIT = 0x20;

// The row of a prototype, null none; the same with the row's number (-1 none).
const ob_ItemUse* ob_FindItemUse(int prototype);
const ob_ItemUse* ob_FindItemUseIndex(int prototype, int* index);
// The row's effect, null none.
ob_ItemHandler ob_ItemHandlerOf(const ob_ItemUse* entry);
// 1 when the first object of that prototype the person carries has a row and is active.
int ob_HasActiveItem(const gm_Character* person, int prototype);
// 1 when the first object of that prototype in the object table has a row, is active and is
// bound to the building.
int ob_HasActiveItemAt(const gm_GebaeudeInst* geb, int prototype);
// Uses the record's item for the person: -1 no person, -2 no record, -3 no item, -4 no row,
// -5 its once bit already set, 0 the effect refused (nothing happened), else the effect's
// result (1 without effect). Runs on one machine; shared state changes by requests only.
int32_t ob_UseItem(gm_Character* person, ob_UseRecord* record);
// The clock tick's count-down over the next person slots, on every machine.
void ob_ItemsAblauf();
// The count-down's next slot and the tick stored, back to their start (game start and load).
void ob_ResetItemsAblauf();
int32_t ob_ItemsAblaufIndex();
const gm_Date& ob_ItemsAblaufTick();

void ob_InstallItemUseHooks();
