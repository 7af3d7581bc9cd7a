// The inventory window: up to six objects a person carries (never money), each an input icon
// whose value is the amount picked for dragging. One window at a time; the trade and
// transport panel shows it beside its storage, the game screen's inventory button alone.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <span>

#include "display/io_text.h"

struct gm_Character;
struct gm_ObjektInst;

constexpr int OB_INVENTAR_SLOTS = 6;
constexpr int32_t OB_INVENTAR_W = 205, OB_INVENTAR_H = 196;
constexpr int32_t OB_GFX_INVENTAR = 1324;

// The game screen's stand-alone inventory and the use dialog.
constexpr char OB_FORM_INVENTORY[] = "panel\\inventory_2";
constexpr char OB_FORM_USEOBJ[] = "panel\\useobj";
constexpr int32_t OB_INVENTORY_RIGHT = 344, OB_INVENTORY_BOTTOM = 264; // from the screen's edges
constexpr int16_t OB_INVENTORY_MARGIN = 24;
constexpr int32_t OB_TXT_INVENTORY = 6934;
constexpr int32_t OB_WINDOW_BIT_INVENTORY = 4096;
constexpr int32_t OB_FT_INVENTORY = 20; // phase 0 opened, 1 closed

struct ob_InventarSlot {
  int32_t handle = -1; // the slot's input icon, -1 none
  int32_t objekt = -1; // id of the object shown, -1 none
};

extern int32_t ob_InventarWin; // -1 closed
extern ob_InventarSlot ob_InventarSlots[OB_INVENTAR_SLOTS];

// Opens the window once on the parent at x, y for the person in that slot with the title.
void ob_OpenInventarFenster(int32_t parent, int32_t x, int32_t y, uint16_t person_slot, int32_t title);
// The per-frame refresh; true when a slot holds a picked amount.
bool ob_UpdateInventarFenster();
void ob_CloseInventarFenster();
// The person shown, null when none.
gm_Character* ob_InventarPerson();
// The object of a slot and its picked amount; null when the slot is free or the object gone.
gm_ObjektInst* ob_InventarObjekt(int n, int32_t* picked);
// Every picked amount back to 0.
void ob_ResetInventarPicks();
// The grid position of slot n within the window.
int32_t ob_InventarSlotX(int n);
int32_t ob_InventarSlotY(int n);

// The stand-alone inventory of the local player (the game screen's inventory button): a click
// on an item opens its use dialog. Nothing when an inventory window is open or the tutorial
// keeps it closed.
void ob_OpenInventory();
// The same as the game screen's window button calls it (person, argument, flag, word).
void ob_OpenInventoryButton(int32_t person, int32_t arg, int32_t flag, int32_t word);
// The use dialog of an item the local player carries: the success flag of the use, 0 when not
// used (no item row, closed, thrown away).
int32_t ob_OpenUseObj(gm_ObjektInst* item);
// A small box with the text that waits for a right click: what a use did, for the human player.
void ob_ShowUseResult(io_TextRef text, std::span<const io_Arg> args);
inline void ob_ShowUseResult(io_TextRef text, std::initializer_list<io_Arg> args = {}) {
  ob_ShowUseResult(text, std::span<const io_Arg>(args.begin(), args.size()));
}
