// The tech tree dialog: a building's room extended by further rooms and furnishings, each
// bought with action points or money as one command group and built by a scheduled action.
#pragma once
#include <cstdint>
#include <span>

#include "display/io_text.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"

struct HE_request;

constexpr char LC_FORM_TECHTREE[] = "techtree\\TechTree";
constexpr char LC_GRUPPE_UPGRADE[] = "upgrade";
constexpr int32_t LC_TECH_WINDOW_BIT = 512;
constexpr int32_t LC_TECH_TEXT_WIN = 4;
enum : int32_t {
  LC_TXT_TECH_GELD = 26,       // price, building, name text
  LC_TXT_TECH_AP = 27,         // points, building, name text
  LC_TXT_TECH_STADTGELD = 28,  // price, building, name text
  LC_TXT_TECH_ZU_WENIG_AP = 116,
  LC_TXT_TECH_WIRKUNG = 5109,  // the button to the building's effects
};
enum : int32_t {
  LC_EVT_TECH_FENSTER = 17, // phase 0 opened, 1 closed
  LC_EVT_TECH_KAUF = 43,
};
enum : uint8_t { LC_HE_OBJEKT_BAUEN = 2, LC_HE_RAUM_BAUEN = 12 };
constexpr int32_t LC_TECH_FLAG_WORD = 0x657C7;

// The price of a money-paid entry at the current difficulty.
int32_t lc_TechPreis(int prototype);
// The request that builds prototype p in the building (a room object) or the room.
void lc_TechRequest(HE_request* r, const gm_GebaeudeInst* geb, const gm_ObjektInst* room, int p);

// What the dialog calls of the shell; tests put their own in.
struct lc_TechOps {
  bool (*master)(sv_ScreenId self, int32_t word);
  int32_t (*box)(io_TextRef text, int32_t flags, std::span<const io_Arg> args); // 1 yes
  bool (*check_geld)(gm_Character* person, int32_t amount, int32_t town);
  bool (*check_geld_lager)(const gm_ObjektInst* container, gm_ListHead list, int32_t amount, int32_t town);
  int32_t (*show)(const char* form, const gm_GebaeudeInst* geb, const gm_ObjektInst* room);
  void (*draw)(const gm_GebaeudeInst* geb, const gm_ObjektInst* room);
  void (*close)();
  int (*clicked)(); // the prototype of the node clicked this frame, -1 none
  int32_t (*wait)(int32_t slot); // a request slot's end state
};
extern lc_TechOps lc_TechOp;
void lc_ResetTechOps();

// One click on the node of prototype p: jumps to what exists, or asks and buys; true when
// the window is to close.
bool lc_TechKlick(gm_GebaeudeInst* geb, gm_ObjektInst* room, int p);
int32_t lc_OpenTechTree(gm_GebaeudeInst* geb, int32_t room_prototype);
void lc_InstallTechTreeHooks();
