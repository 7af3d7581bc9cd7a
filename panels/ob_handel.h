// The trade and transport panel: goods moved between a building's storage and the player's
// inventory by entering amounts and dragging, bought and sold at the town market's stalls and
// at a trading post. It decides who may move what at which price; every move is a sale
// command that every machine executes alike.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

// Mode bits: a building's storage, a stall's sales storage, its long-distance purchases and
// the town market's stall list (with bit 1: mode 9).
enum : int32_t {
  OB_HT_LAGER = 1,
  OB_HT_VERKAUF = 2,
  OB_HT_FERNEINKAUF = 4,
  OB_HT_STAENDE = 8,
  OB_HT_MARKTSTAND = OB_HT_LAGER | OB_HT_STAENDE,
};

// Windows of the form "Handel\Handel_Transport".
enum : int32_t {
  OB_HT_WIN_FRAME = 0,
  OB_HT_WIN_TITLE = 1,
  OB_HT_WIN_LAGER = 2,
  OB_HT_WIN_BUTTONS = 3,
  OB_HT_WIN_KARREN = 4,
  OB_HT_WIN_STAENDE = 0, // the only window of the stall list's form
};

// Texts and graphics.
enum : int32_t {
  OB_TXT_EIGEN = 201,
  OB_TXT_FREMD = 202,
  OB_TXT_FERNEINKAUF = 204,
  OB_TXT_VERKAUF = 205,
  OB_TXT_ERSPARNIS = 233,
  OB_TXT_ERSPARNIS_KARREN = 234,
  OB_TXT_NICHT_ERLAUBT = 235,
  OB_TXT_NUR_EIGEN = 236,
  OB_TXT_NICHT_GEHANDELT = 232,
  OB_TXT_WEGWERFEN = 216,
  OB_GFX_KOPF = 1655,        // the header's frame outside a location
  OB_GFX_TITEL_FREMD = 1707, // the header's titles
  OB_GFX_TITEL_EIGEN = 1709,
  OB_TXT_INVENTAR = 6935,
  OB_TXT_STAENDE = 2443, // the stalls' names, two apart, from the first stall prototype on
  OB_GFX_UMSCHALTEN = 1229,
  OB_GFX_WEGWERFEN = 1228,
  OB_BOX_FLAGS_NUR_EIGEN = 256,
};
constexpr int32_t OB_INVENTAR_X = 370, OB_INVENTAR_Y = 100;
constexpr int OB_STAENDE = 6;
constexpr int32_t OB_STAND_PROTOTYPEN[OB_STAENDE] = {149, 146, 147, 148, 151, 150}; // button order
constexpr int32_t OB_STAND_ERSTER = 146; // the stall prototype whose name is the first text
constexpr int32_t OB_GOODS_LIST = 255; // a stall's list of the goods it trades
constexpr char OB_FORM_HANDEL[] = "Handel\\Handel_Transport";
constexpr char OB_FORM_STAENDE[] = "panel\\infopanel_marktstand";
// The label text of the stall list's button i (button order above), -1 outside.
int32_t ob_StandButtonText(int i);

// Who may move what, recomputed every frame; all clear while the building is shut to him.
struct ob_HandelZugang {
  bool own = false;     // he operates the building
  bool market = false;  // the town market (class 10)
  bool priced = false;  // goods change hands for money
  bool foreign = false; // what he takes out he pays for
};
ob_HandelZugang ob_GetHandelZugang(const gm_GebaeudeInst* geb, int32_t mode);

// The storage the panel shows for the mode: below the stall when one is chosen (its goods
// list into *goods when asked), else the building's general storage; null none.
gm_ObjektInst* ob_FindHandelLager(gm_GebaeudeInst* geb, int32_t mode, gm_ObjektInst* stall, gm_ObjektInst** goods);
// A stall trades the good when its goods list holds an object of that prototype; without a
// stall everything is traded.
bool ob_StandHandelt(const gm_ObjektInst* goods, int ware);

// Unit price of goods taken out of the storage: the market price x 1.1 at the market, x the
// building's price factor elsewhere, the stall town's market price in modes 2 and 4.
float ob_KaufPreis(const gm_GebaeudeInst* geb, int ware, int32_t mode);
// Unit price of goods put into the storage: when priced the market price x 0.9 at the market,
// x the building's price factor elsewhere; 0 otherwise.
float ob_VerkaufPreis(const gm_GebaeudeInst* geb, int ware, const ob_HandelZugang& z);
// The player's trade factor in modes 2 and 4 and at the market, 1 otherwise.
float ob_HandelsFaktor(const gm_Character* player, const gm_GebaeudeInst* geb, int32_t mode);
// 1.0 with a chance of 0.75, the factor otherwise: one draw of the local stream, so that no
// shared draw moves; the result travels as the command's price.
float ob_ZufallsFaktor(float factor);

// Moves the amounts set in the goods cells from the source storage to the target (a storage
// by id, or the receiving person's inventory); all of one call in one marked range, awaited.
// 0 when the target storage does not exist.
int32_t ob_TransportFromLager(int32_t target_id, gm_ObjektInst* source, gm_GebaeudeInst* geb, bool foreign,
                              gm_Character* receiver, float factor, int town, int32_t mode);
// Moves the amounts picked in the inventory window into the storage at the sale price; goods
// the stall does not trade are skipped. The number of moves requested.
int32_t ob_InventarToLager(gm_ObjektInst* lager, gm_GebaeudeInst* geb, const ob_HandelZugang& z,
                           const gm_ObjektInst* goods, int town);

// Goods picked in a cart's load slots (at most three per cart).
struct ob_KarrenPick {
  gm_ObjektInst* load; // the cart's storage
  int16_t ware;
  int32_t amount;
};
constexpr int OB_MAX_PICKS = 48;
// Into the storage at its sale price (in modes 2 and 4 the market price of the stall's town)
// times one draw of the trade factor, within its room; goods the stall does not trade are
// refused with text 232. Into the player's inventory, free. The number of moves requested.
int32_t ob_KarrenToLager(int n, const ob_KarrenPick* picks, gm_ObjektInst* lager, gm_GebaeudeInst* geb,
                         const ob_HandelZugang& z, const gm_ObjektInst* goods, int32_t mode, int town);
int32_t ob_KarrenToInventar(int n, const ob_KarrenPick* picks, gm_Character* me, int town);
// The goods picked in the storage cells (unless priced; a negative cell its single piece) and
// in the carts' slots given to nobody. The number of requests.
int32_t ob_Wegwerfen(gm_ObjektInst* lager, const ob_HandelZugang& z, int n, const ob_KarrenPick* picks, int town);

// The pending cost while goods are picked in the cells of a foreign building: minus their value
// at the building's price (in modes 2 and 4 the stall town's market price), in base money; 0
// otherwise. The panel publishes it as the money preview every frame and 0 on closing.
int32_t ob_PendingKosten(const gm_GebaeudeInst* geb, int32_t mode, const ob_HandelZugang& z);

int32_t ob_HandelTransport(gm_GebaeudeInst* geb, int32_t mode);
int32_t ob_OpenTransportLager(gm_GebaeudeInst* geb);
int32_t ob_OpenTransportVerkauf(gm_GebaeudeInst* geb);
int32_t ob_OpenTransportFerneinkauf(gm_GebaeudeInst* geb);

// Sets the gm_Hook entries of the trade panel and the stall spots' neighbours.
void ob_InstallHandelHooks();

// ---- carts (ob_karren.cpp) ----

constexpr int OB_KARREN_ARTEN = 3;
constexpr int16_t OB_KARREN_PROTOTYPEN[OB_KARREN_ARTEN] = {308, 309, 310};
constexpr int16_t OB_KARREN_GROSS = 310; // the only cart a market stall takes
constexpr int OB_KARREN_STUFEN = 3;
constexpr int32_t OB_KARREN_STUFE_OFFSET = 28 + 12; // the cart's option level byte (its escort)
enum : int32_t {
  OB_TXT_KARREN_KAUFEN = 214,
  OB_TXT_KARREN_KNOPF = 215,
  OB_TXT_KARREN_VERKAUFEN = 217,
  OB_TXT_REPARATUR = 218,
  OB_TXT_KOSTEN = 224,
  OB_TXT_STUFE = 225, // + level
  OB_TXT_NUR_GROSS = 230,
  OB_TXT_KARREN_MAX = 238,
  OB_TXT_KARREN_NAME = 2767, // + 2 x kind
  OB_GFX_KARREN = 1095,      // + cart prototype
  OB_GFX_STUFE = 1409,       // + level
  OB_BOX_FRAGE = 257,
  OB_HE_REPARATUR = 16,
  OB_HE_TRANSPORT = 15,
};
constexpr char OB_FORM_NEUER_KARREN[] = "Handel\\Handel_Transport_neuer_Karren";

constexpr int OB_KARREN_ZEILEN = 16;
constexpr int32_t OB_KARREN_SPIN_X = 624, OB_KARREN_SPIN_Y = 348; // on the frame
constexpr uint8_t OB_KARREN_UNTERWEGS = 0x01, OB_KARREN_REPARATUR = 0x20; // flag bits
constexpr int32_t OB_TXT_IN_REPARATUR = 219;
// The cart is the player's and stands at the building: it is held in the building's tree, or
// the building is its home; at the town market only a cart held there that is not moving.
bool ob_IsKarrenAmGebaeude(const gm_GebaeudeInst* geb, const gm_ObjektInst* cart);
// The carts the panel lists for the building, in table order (room for 16); their number.
int ob_ListKarren(const gm_GebaeudeInst* geb, gm_ObjektInst** out);
// The buttons under the carts: four in mode 1 at the player's own building (send, repair, new
// cart, sell carts), else the send button alone.
int ob_KarrenKnoepfe(int32_t mode, bool own);

// A cart's price at a condition (0 to 100) in base money.
int32_t ob_KarrenPreis(int prototype, int zustand);
// What the carts fetch when sold: their prices at their conditions x 0.4.
int32_t ob_KarrenVerkaufswert(int count, gm_ObjektInst* const* carts);
// The option level's cost: the load's value clamped and taken 5 % (level 1) or 10 % (level 2).
int32_t ob_StufenKosten(const gm_ObjektInst* cart, int level);
// The option level stepped (level + 1) mod 3 as a one-byte value packet; the level sent.
int32_t ob_KarrenStufe(gm_ObjektInst* cart);
// Repairs: the cost (missing points x price x 0.008 summed) and the minutes of the worst.
struct ob_Reparatur {
  int32_t kosten = 0;
  int32_t minuten = 0;
};
ob_Reparatur ob_CalcReparatur(int count, gm_ObjektInst* const* carts);
// One named group each, executed all or nothing on every machine; the group's state (1 done,
// 2 or -1 failed). A new cart: its validated price with the cart. Repairs: the price with one
// repair action per cart. A sale: each cart removed with its payment to the player.
int32_t ob_KarrenKaufen(gm_GebaeudeInst* geb, int prototype, int town);
int32_t ob_KarrenReparieren(gm_GebaeudeInst* geb, int count, gm_ObjektInst* const* carts, int town);
int32_t ob_KarrenVerkaufen(int count, gm_ObjektInst* const* carts, int town);
// The dialogs of the buttons: buying (refused with text 238 at three carts), selling.
void ob_NeuerKarren(gm_GebaeudeInst* geb);
void ob_VerkaufeKarren(int count, gm_ObjektInst* const* carts);
// A cart's running transport ended: its action's next run set to now (-1: none ran, else the
// request). A new transport of the cart from one building to another at the cart's option
// level, after ending the one it runs; the option level's cost travels in one group with it
// (0 when the level costs nothing). The cost asked, -1 when nothing was requested.
int32_t ob_StopTransport(gm_ObjektInst* cart);
int32_t ob_StartTransport(uint16_t slot, gm_ObjektInst* cart, gm_GebaeudeInst* from, gm_GebaeudeInst* to);
