// The storage options panel: a building's storage as goods cells, its shelf places and level
// and what more of both is being built; the player orders places and levels, paid before the
// scheduled actions that build them are created or extended.
#pragma once
#include <cstdint>

struct gm_GebaeudeInst;
struct gm_ObjektInst;
struct HE;

constexpr int32_t OB_PREIS_PLATZ = 8000, OB_PREIS_AUSBAU = 12800;
constexpr int32_t OB_LAGER_MAX_STUFE = 2; // above it no upgrade
enum : int32_t {
  OB_HE_LAGERSLOTS = 18,
  OB_HE_LAGER_AUSBAU = 19,
  OB_PLATZ_KEINER = 0,
  OB_PLATZ_HAUPT = 1,
  OB_PLATZ_NEBEN = 2,
};
// Type data of both actions: the storage, then main and side places (18) or the count (19).
constexpr int32_t OB_LAGER_DATA_ZIEL = 0, OB_LAGER_DATA_HAUPT = 4, OB_LAGER_DATA_NEBEN = 8;
constexpr char OB_FORM_LAGEROPTIONEN[] = "Handel\\Handel_Lageroptionen";
constexpr char OB_FORM_NEUER_SLOT[] = "Handel\\Handel_Lager_Neuer_Slot";

// What the panel shows of a storage.
struct ob_LagerStand {
  bool stall = false; // the market-stall store: one limit for both kinds
  int32_t haupt = 0, neben = 0, stufe = 0;
  int32_t haupt_max = 0, neben_max = 0;
  int32_t haupt_bau = 0, neben_bau = 0, stufe_bau = 0; // under construction
  HE* haupt_action = nullptr; // the first type-18 action with main places pending
  HE* neben_action = nullptr; // ... with side places pending
  HE* stufe_action = nullptr; // the type-19 action
};
ob_LagerStand ob_GetLagerStand(gm_GebaeudeInst* geb, gm_ObjektInst* lager);
// Which kinds of place may still be ordered, counting those pending.
bool ob_PlatzMoeglich(const ob_LagerStand& s, int32_t kind);
bool ob_AusbauMoeglich(const ob_LagerStand& s);

// The storage of the panel: in the room (without one: the building's room of class 2, else
// the whole building) the general storage, else the stall storage, else a general storage
// anywhere in the building; null none.
gm_ObjektInst* ob_FindOptionenLager(gm_GebaeudeInst* geb, gm_ObjektInst* room);

// Pays for a place of the kind (or an upgrade) and waits; when the payment is done the
// investment total grows and the running action's pending count is raised, or a new action
// is requested. The payment's state (1 done; otherwise nothing is created).
int32_t ob_KaufePlatz(gm_GebaeudeInst* geb, gm_ObjektInst* lager, int32_t kind);
int32_t ob_KaufeAusbau(gm_GebaeudeInst* geb, gm_ObjektInst* lager);

// The place chooser: 1 main place, 2 side place, 0 none.
int32_t ob_NeuerLagerSlot(gm_ObjektInst* lager, gm_GebaeudeInst* geb, int32_t haupt, int32_t neben);
int32_t ob_Lageroptionen(gm_GebaeudeInst* geb, gm_ObjektInst* room);
