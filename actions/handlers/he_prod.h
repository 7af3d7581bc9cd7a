// Scheduled actions of production and transport: mining (3), workshop production (4) and its
// finished note (5), deposit searches (8, 9) and the find message (10), the computer masters'
// cart trips (11) and the transport of a cart (15). Type-data layouts by offset; the
// handlers are registered by the production and action modules.
#pragma once
#include <cstdint>

struct HE;

enum : uint8_t {
  HE_ABBAU = 3,
  HE_PRODUKTION = 4,
  HE_PRODUKTION_FERTIG_MSG = 5,
  HE_VORKOMMEN_SUCHEN = 8,
  HE_NEUE_VORKOMMEN_SUCHEN = 9,
  HE_NEUE_VORKOMMEN_SUCHEN_MSG = 10,
  HE_AI_WATCH_TRANSPORT = 11,
  HE_TRANSPORT = 15,
  HE_REPARATUR = 16,
};

// Worker counts of the two roles (param words) of types 3, 4, 8 and 9.
constexpr int HE_WORKERS_1 = 0;
constexpr int HE_WORKERS_2 = 1;

// Type 3.
namespace he_abbau {
constexpr int32_t PRODUCT = 0;    // 16-bit goods prototype
constexpr int32_t NEED = 4;       // 32-bit work still needed
constexpr int32_t NEED_F = 8;     // float copy
constexpr int32_t SITE = 12;      // building id
constexpr int32_t DEPOSIT = 16;   // holder id of the deposit
constexpr int32_t RECEIVER = 20;  // holder id of the receiving store
constexpr int32_t FAVOUR = 24;    // float
constexpr int32_t MINUTES = 28;   // 8-bit
} // namespace he_abbau

// Type 4.
namespace he_prod {
constexpr int32_t PRODUCT = 0;   // 16-bit goods prototype
constexpr int32_t NEED = 8;      // float work still needed
constexpr int32_t NEED_F = 12;   // float copy
constexpr int32_t WORKSHOP = 16; // building id
constexpr int32_t STORE = 20;    // store object id (prototype 42 or 278)
constexpr int32_t PENDING = 24;  // request slot of the production command, -1 none
constexpr int32_t STOPPED = 28;  // 1 while halted and the owner told
constexpr int32_t FAVOUR = 32;   // float
constexpr int32_t MINUTES = 36;  // 8-bit
constexpr int32_t HEALTH = 40;   // float average health of the workers
} // namespace he_prod

// Types 8, 9 and 10.
namespace he_such {
constexpr int32_t MATERIAL = 0;   // type 8: 16-bit goods prototype
constexpr int32_t SITE8 = 4;      // type 8: building id
constexpr int32_t RECEIVER8 = 8;  // type 8: holder id
constexpr int32_t SITE9 = 0;      // type 9: building id
constexpr int32_t DEPOSIT9 = 4;   // type 9: holder id of the deposit objects and stock
constexpr int32_t RECEIVER9 = 8;  // type 9: holder id
constexpr int32_t FOUND = 0;      // type 10: 32-bit goods prototype
} // namespace he_such

// Type 11.
namespace he_watch {
constexpr int32_t CART = 0;
constexpr int32_t STOP = 4;       // the building the cart is going to
constexpr int32_t MASTER = 8;     // the person whose trade budget pays and earns
constexpr int32_t UNLOAD_AT = 12; // 3 x 32-bit building ids, -1 none
constexpr int32_t BUY_AT = 24;    // 3 x 32-bit building ids, -1 none
constexpr int32_t UNLOAD = 36;    // 3 x 16-bit goods prototypes, 0 none
constexpr int32_t BUY = 42;       // 3 x 16-bit goods prototypes, 0 none
constexpr int32_t WANTED = 48;    // 3 x 32-bit amounts
constexpr int32_t SALE = 60;      // request slot of the last sale command, -1 none
constexpr int32_t TRANSPORT = 64; // request slot of the transport request, -1 none
constexpr int32_t RETRIES = 68;   // 8-bit purchase retries left
constexpr int32_t LIMIT = 69;     // 8-bit: set, the action requests no transports itself
} // namespace he_watch

// Type 15.
namespace he_trans {
constexpr int32_t CART = 0;
constexpr int32_t START = 4;
constexpr int32_t GOAL = 8;
constexpr int32_t SPEED = 20;     // float speed base
constexpr int32_t AT = 24;        // building id the cart is at
constexpr int32_t KIND = 28;      // route kind 1 to 4
constexpr int32_t ESCORT = 32;
constexpr int32_t LEG = 36;       // 8-bit: the cart was sent off
constexpr int32_t STEPS = 40;
constexpr int32_t TARGET = 44;    // 3 floats
constexpr int32_t WINDOW = 60;    // always -1 here: the window lives in a side table
constexpr int32_t MOVE = 64;      // request slot of the last object move, -1 none
constexpr int32_t AMBUSH = 68;    // 8-bit
constexpr int32_t ROBBERY = 69;   // 8-bit: 0 undecided, 1 spared, 2 robbed
} // namespace he_trans

// Building prototypes every transport needs: the road building, whose list holds the carts
// on the road and at the market, and the second town store.
constexpr int HE_PROT_STRASSE = 68;
constexpr int HE_PROT_SCHEUNE = 69;
constexpr int HE_PROT_STADTLINK = 71;

// Texts and pictures of the handlers' messages.
enum : int32_t {
  HE_TXT_ROHSTOFFMANGEL = 6079,
  HE_TXT_LAGER_VOLL = 6080,
  HE_TXT_KEIN_PLATZ = 6081,
  HE_TXT_VORKOMMEN_LEER = 6084,
  HE_TXT_GEFUNDEN = 6085,
  HE_TXT_TRANSPORT = 6214,
  HE_TXT_ANKUNFT_STADT = 6216,
  HE_TXT_ABFAHRT_STADT = 6218,
  HE_TXT_ANKUNFT_OEFFENTLICH = 6220,
  HE_TXT_ANKUNFT_GEBAEUDE = 6222,
  HE_TXT_ANKUNFT_MARKT = 6224,
  HE_TXT_ANKUNFT = 6225,
  HE_TXT_UEBERFALLEN = 6226,
  HE_TXT_ZERBROCHEN = 6227,
  HE_ICON_TRANSPORT = 1415,
  HE_ICON_PRODUKTION = 1418,
  HE_TXT_WARENNAME = 2151, // + 2 x goods prototype
};

// Handlers.
void he_AllocAbbau(HE* action);
void he_RunAbbau(HE* action);
void he_AllocProduktion(HE* action);
void he_RunProduktion(HE* action);
void he_AllocSuchen(HE* action);
void he_RunSuchen(HE* action);
void he_RunSuchenMsg(HE* action);
void he_AllocWatchTransport(HE* action);
void he_RunWatchTransport(HE* action);
void he_AllocTransport(HE* action);
void he_RunTransport(HE* action);
// The repair of an object (type 16): data +0 the object, +4 the points to add, +12 the
// minutes per point; the object carries the repair flag 0x20 while it lasts.
void he_AllocReparatur(HE* action);
void he_RunReparatur(HE* action);

// Every person whose current action this is leaves it (the worker switch with no action).
void he_DetachWorkers(HE* action);
// The favour factor of the person towards the action's participants.
float he_FavourFactor(const HE* action, int32_t person_slot);
// A goods prototype a handler may use: 1 to 730.
bool he_GoodsProt(int32_t prototype);
// The production time of a product as the production handlers count it; 0 for a product that
// cannot be made (none, outside the table, time 0 or beyond the signed range).
uint32_t he_ProduktionZeit(int32_t prototype);
// The windows of transports (kept on this machine, keyed by the serial): set, and closed and
// forgotten at the transport's end.
using he_WindowClose = void (*)(int32_t window);
void he_SetTransportWindow(int32_t serial, int32_t window, he_WindowClose close);
void he_ResetTransportWindows();
