// The inventory window: up to six objects a person carries (never money), each an input icon
// whose value is the amount picked for dragging. One window at a time; the trade and
// transport panel shows it beside its storage, the game screen's inventory button alone.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_ObjektInst;

constexpr int OB_INVENTAR_SLOTS = 6;
constexpr int32_t OB_INVENTAR_W = 205, OB_INVENTAR_H = 196;
constexpr int32_t OB_GFX_INVENTAR = 1324;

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
