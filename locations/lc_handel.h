// Goods cells: the one set of shelf rows and goods cells that every goods panel (production,
// trade and transport, storage options) fills from a storage and draws on its form. The panel
// that is open owns the tables from its lc_ResetHandelSlots to its closing. The only command
// sent here is the keep-back click of lc_FillHandelSlots.
#pragma once
#include <cstdint>

struct gm_GebaeudeInst;
struct gm_ObjektInst;

constexpr int LC_MAIN_REGALE = 4;
constexpr int LC_SIDE_REGALE = 2;
constexpr int LC_MAIN_SLOTS = 16;
constexpr int LC_SIDE_SLOTS = 8;
constexpr int LC_REGAL_STUFEN = 9;           // levels 0 to 8 of a building storage
constexpr int LC_REGAL_STUFEN_TRANSPORT = 17; // levels 0 to 16 of a cart or transport storage
constexpr int32_t LC_PLACE_STEP = 68;        // places of a shelf lie this far apart
constexpr int32_t LC_KEEPBACK_STEPS = 4;     // the keep-back setting counts quarters

// Archive entries: the shelf of n places is LC_GFX_REGAL + n; a good's icon LC_GFX_WARE + good.
enum : int32_t {
  LC_GFX_REGAL = 1709,
  LC_GFX_PREIS_GEB = 1714, // only the building price shown
  LC_GFX_PREIS_BEIDE = 1715, // the lower price shown
  LC_GFX_WARE = 206,
};

// Input modes of the draw operations and the price mode bits.
enum : int32_t {
  LC_INPUT_NONE = 0,
  LC_INPUT_AMOUNTS = 1,
  LC_PREIS_NIEDRIG = 1,
  LC_PREIS_GEB = 2,
};

// Gaps below the shelves of the three draw operations and the side shelves' first row.
enum : int32_t {
  LC_GAP_HANDEL = 22,
  LC_GAP_MARKT = 28,
  LC_GAP_TRANSPORT = 35,
  LC_SIDE_Y = 182,
};

struct lc_HandelRegal {
  int32_t x, y;
  int32_t shown;  // places whose graphic is on the window
  int32_t wanted; // places the storage level gives
  int32_t object; // the shelf graphic, -1 none
};

struct lc_WarenSlot {
  int16_t ware; // goods prototype, 0 empty
  int32_t x, y;
  int32_t icon, marker, price_geb, price_low, gauge, window;
  int32_t reserve;    // keep-back amount
  int32_t bestand;    // stock
  int32_t kapazitaet; // capacity for this good
};

extern lc_HandelRegal lc_MainRegale[LC_MAIN_REGALE];
extern lc_HandelRegal lc_SideRegale[LC_SIDE_REGALE];
extern lc_WarenSlot lc_MainSlots[LC_MAIN_SLOTS];
extern lc_WarenSlot lc_SideSlots[LC_SIDE_SLOTS];

// Places per shelf by a storage's level byte: main shelves of a building storage, its side
// shelves, and the main shelves of a cart, a transport storage and the market.
extern const uint8_t lc_RegalStufen[LC_REGAL_STUFEN][LC_MAIN_REGALE];
extern const uint8_t lc_RegalStufenSide[LC_REGAL_STUFEN][LC_SIDE_REGALE];
extern const uint8_t lc_RegalStufenTransport[LC_REGAL_STUFEN_TRANSPORT][LC_MAIN_REGALE];

// Every cell and shelf empty, objects forgotten (not deleted), the production rows emptied.
void lc_ResetHandelSlots();
// The production panel's rows (owned by that panel; empty until it comes).
void lc_ResetProduktionRows();

// Fillers; each returns 1 when a cell's input icon holds a non-zero amount.
int lc_FillHandelSlots(gm_GebaeudeInst* geb, gm_ObjektInst* lager);
int lc_FillMarktSlots(gm_ObjektInst* lager, gm_ObjektInst* other);
int lc_FillTransportSlots(gm_GebaeudeInst* geb, gm_ObjektInst* lager);

// Drawers: shelves laid out, cells placed and drawn on window n of the form.
void lc_DrawHandelSlots(int32_t form, int32_t n, int32_t input_mode, gm_GebaeudeInst* geb);
void lc_DrawMarktSlots(int32_t form, int32_t n, int32_t input_mode, gm_GebaeudeInst* geb);
void lc_DrawTransportSlots(int32_t form, int32_t n, int32_t input_mode, gm_GebaeudeInst* geb, gm_ObjektInst* lager);
void lc_DrawWarenSlot(int32_t form, int32_t n, lc_WarenSlot* slot, int32_t input_mode, int32_t price_mode,
                      gm_GebaeudeInst* geb);

// The parts the drawers are made of.
// Shelves with 2 or more places centred in the window width, one under the other from y0
// (height of the two-place shelf plus the gap apart); widths[i] is shelf i's graphic width.
void lc_LayoutRegale(lc_HandelRegal* regale, int n, int32_t win_width, const int32_t* widths, int32_t y0,
                     int32_t step);
// Cells placed on the shelves' places in order; a cell without a place keeps its position.
void lc_PlaceSlots(lc_WarenSlot* slots, int n, const lc_HandelRegal* regale, int nr);
// The building's price of a good (trading post: its town's market price; the town market:
// x 1.1; other buildings: x their price factor) and the lower price (x 0.9), base money.
float lc_GebPreis(const gm_GebaeudeInst* geb, int ware);
float lc_NiedrigPreis(const gm_GebaeudeInst* geb, int ware);
// The town a trading post trades with (its class area's first word), else the current town.
int lc_KontorStadt(const gm_GebaeudeInst* geb);
// The most the player may take out of a cell: the stock with rights bit 0x200, else the
// stock above the keep-back amount; never below 0.
int32_t lc_SlotMaximum(const lc_WarenSlot& slot, bool rights);
// Progress 1 - done / total, 0 for a total of 0 or below, kept within 0 to 1.
float lc_Fortschritt(float done, float total);

// The keep-back setting the panel shows for a goods object: the one last requested until
// its packet has been executed, else the object's own.
int32_t lc_KeepBackSetting(const gm_ObjektInst* ware);
// A click on the gauge object: the keep-back of that cell's good steps 0, 1, 2, 3, 4, 0 as one
// value packet (the local object stays as it is until the packet comes back). Nothing
// without rights bit 0x200 for the building. True when a packet was sent.
bool lc_KeepBackClick(gm_GebaeudeInst* geb, gm_ObjektInst* lager, int32_t gauge);
// Forgets the requested settings (a panel's reset, tests).
void lc_ResetKeepBack();
