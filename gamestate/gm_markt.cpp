// Town markets: the default goods, the curve values, the round update, the stocking of the
// market building through the goods and market commands, the random price drop, the
// supplier list and the currency conversions.
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"

#include "platform/clamp.h"

#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "platform/rnd.h"
#include "town/town_services.h"
#include "units/net/net.h"

#include <array>
#include <cmath>
#include <cstring>

gm_WarenAnbieter gm_WarenAnbieterListe[GM_MAX_GEBAEUDE];
int32_t gm_WarenAnbieterCount = 0;

namespace {

// klasse is a building class and gewicht what one building of that class adds to the demand; a
// klasse of 0 marks an unused slot.
struct Bedarf {
  uint8_t klasse;
  float gewicht;
};

struct Default {
  int16_t ware;
  float nachfrage;
  int32_t level;
  int32_t fremd;
  int16_t stand;
  Bedarf bedarf[4];
};

// One good of each line, then its six refined goods with the falling demand of the line.
constexpr Default kDefaults[GM_MARKT_WAREN] = {
    {468, 5, 0, 15, 146, {{18, 12}, {21, 12}, {7, 6}}},
    {341, 6, 0, 0, 146, {}}, {342, 3, 0, 0, 146, {}}, {343, 2, 40, 0, 146, {}},
    {344, 1.5f, 40, 0, 146, {}}, {345, 1.2f, 80, 0, 146, {}}, {346, 1, 80, 0, 146, {}},
    {469, 20, 0, 15, 146, {{21, 0}, {14, 6}, {8, 12}, {22, 6}}},
    {347, 6, 0, 0, 146, {}}, {348, 3, 0, 0, 146, {}}, {349, 2, 40, 0, 146, {}},
    {350, 1.5f, 40, 0, 146, {}}, {351, 1.2f, 80, 0, 146, {}}, {352, 1, 80, 0, 146, {}},
    {470, 10, 0, 15, 147, {{18, 6}, {21, 6}, {20, 6}, {7, 6}}},
    {353, 6, 0, 0, 147, {}}, {354, 3, 0, 0, 147, {}}, {355, 2, 40, 0, 147, {}},
    {356, 1.5f, 40, 0, 147, {}}, {357, 1.2f, 80, 0, 147, {}}, {358, 1, 80, 0, 147, {}},
    {471, 20, 0, 15, 148, {{18, 6}, {21, 6}, {20, 6}, {7, 6}}},
    {365, 6, 0, 0, 148, {}}, {366, 3, 0, 0, 148, {}}, {367, 2, 40, 0, 148, {}},
    {368, 1.5f, 40, 0, 148, {}}, {369, 1.2f, 80, 0, 148, {}}, {370, 1, 80, 0, 148, {}},
    {472, 10, 0, 15, 148, {{18, 7}, {20, 6}, {7, 5}, {14, 6}}},
    {371, 6, 0, 0, 148, {}}, {372, 3, 0, 0, 148, {}}, {373, 2, 40, 0, 148, {}},
    {374, 1.5f, 40, 0, 148, {}}, {375, 1.2f, 80, 0, 148, {}}, {376, 1, 80, 0, 148, {}},
    {473, 10, 0, 15, 147, {{14, 7}, {8, 7}, {22, 7}}},
    {377, 12, 0, 0, 147, {}}, {378, 6, 0, 0, 147, {}}, {379, 2, 40, 0, 147, {}},
    {380, 1.5f, 40, 0, 147, {}}, {381, 1.2f, 80, 0, 147, {}}, {382, 1, 80, 0, 147, {}},
    {464, 50, -1, 15, 149, {{18, 26}, {21, 8}, {14, 4}, {8, 6}}},
    {465, 30, 0, 10, 149, {{18, 10}, {21, 10}}},
    {466, 20, 0, 10, 149, {{18, 2}, {21, 2}, {20, 8}, {7, 4}}},
    {467, 20, 0, 10, 149, {{18, 2}, {20, 2}}},
    {458, 20, 0, 20, 149, {{21, 26}, {7, 38}}},
    {459, 15, 0, 20, 149, {{21, 28}, {7, 26}}},
    {460, 20, 0, 20, 149, {{18, 8}, {21, 20}, {20, 4}}},
    {461, 50, 0, 20, 149, {{20, 18}}},
    {462, 40, 0, 20, 149, {{20, 28}, {8, 2}}},
    {463, 25, 0, 20, 149, {{20, 8}}},
    {474, 50, 0, 15, 151, {{7, 12}}},
    {359, 6, 0, 0, 151, {}}, {360, 3, 0, 0, 151, {}}, {361, 2, 40, 0, 151, {}},
    {362, 1.5f, 40, 0, 151, {}}, {363, 1.2f, 80, 0, 151, {}}, {364, 1, 80, 0, 151, {}},
    {455, 50, 0, 40, 150, {{14, 13}, {8, 13}}},
    {456, 10, 0, 30, 150, {{22, 46}}},
    {457, 10, 0, 30, 150, {{22, 50}}},
};

constexpr std::array<gm_MarktWare, GM_MARKT_WAREN> make_defaults() {
  std::array<gm_MarktWare, GM_MARKT_WAREN> t{};
  for (int k = 0; k < GM_MARKT_WAREN; ++k) {
    const Default& d = kDefaults[k];
    t[k].ware = d.ware;
    t[k].nachfrage = d.nachfrage;
    t[k].level = d.level;
    t[k].bestand_fremd = d.fremd;
    t[k].stand = d.stand;
    for (int b = 0; b < 4; ++b) {
      t[k].bedarf[b].klasse = d.bedarf[b].klasse;
      t[k].bedarf[b].gewicht = d.bedarf[b].gewicht;
    }
  }
  return t;
}
constexpr std::array<gm_MarktWare, GM_MARKT_WAREN> kDefaultTable = make_defaults();

// Base money per unit of each currency prototype of the data set: the Gulden (1) is the
// base money itself; 2 to 4 are kept for the currencies of the other three towns.
constexpr std::array<int32_t, GM_MAX_OBJ_PROT> make_faktoren() {
  std::array<int32_t, GM_MAX_OBJ_PROT> t{};
  t[1] = 1;
  t[2] = 3;
  t[3] = 4;
  t[4] = 2;
  return t;
}
constexpr std::array<int32_t, GM_MAX_OBJ_PROT> kFaktoren = make_faktoren();

constexpr int kKlasseDienst = 23; // priced by labour, never stocked by the curve
constexpr int kKlasseSonder = 37;
constexpr int kKarrenTier = 477;
constexpr int kPumpRoundsSingle = 64; // a looped-back command runs within one pump

uint32_t g_markt_geb = 0; // handle of the current market building

// There are more market blocks than towns, so an index that passes town_ok may still lie outside
// gm_Staedte; code that reads a town uses stadt_ok.
bool town_ok(int town) { return town >= 0 && town < GM_MAX_MAERKTE; }
bool stadt_ok(int town) { return town >= 0 && town < GM_MAX_STAEDTE; }

bool keine_kurve(int prototype) {
  uint8_t k = gm_ObjKlasse(prototype);
  return k == kKlasseDienst || k == kKlasseSonder;
}

// A curve's value at a date's display year and month.
int32_t kurve_jetzt(const gm_KurvenPunkt* kurve, const gm_Date* date) {
  gm_Date copy = date ? *date : gm_CurrentDate;
  gm_DisplayDate d{};
  gm_Date2Display(&copy, &d);
  return gm_GetKurvenWert(kurve, d.year, d.month);
}

gm_ObjektInst* find_direct(gm_ObjektInst* first, int prototype) { return gm_FindInListe(first, prototype); }

int32_t amount_in(gm_ObjektInst* store, int prototype) {
  gm_ObjektInst* o = store ? find_direct(gm_Children(store), prototype) : nullptr;
  return o ? o->amount : 0;
}

gm_GebaeudeInst* first_markt_geb() {
  if (!lpGebaeudeINST) return nullptr;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype != 0 && gm_GebKlasse(&lpGebaeudeINST[i]) == GM_MARKT_KLASSE)
      return &lpGebaeudeINST[i];
  return nullptr;
}

// Pumps the command layer while the request (or the marked range) is pending: a looped-back
// request runs within one pump; with a connection the wait ends when it ran or the
// connection is lost, so the round update never hangs.
bool pending(int32_t slot) {
  return slot >= 0 ? cm_GetRequestState(slot) == CM_STATE_PENDING : cm_GetMarkedRequestsState() == 0;
}

void pump_while_pending(int32_t slot) {
  // The wait can end with the request still pending: on a lost connection, on quitting or, without
  // a socket, after kPumpRoundsSingle rounds. Callers must look up the result again rather than
  // assume the command ran.
  for (int round = 0; pending(slot); ++round) {
    if (nt_ConnLost || main_QuitGame) return;
    if (nt_Socket < 0 && round >= kPumpRoundsSingle) return;
    cm_SendQueue();
    cm_ReceiveCommands();
    cm_ExecCommand();
  }
}

void wait_for(int32_t slot) {
  // pending() takes a negative slot for the marked range, so a request that got no slot has to be
  // dropped here or it would wait for unrelated requests.
  if (slot >= 0) pump_while_pending(slot);
}

void wait_marked() { pump_while_pending(-1); }

// Goods command 17: amount pieces of a prototype to a holder from a holder (-1 nobody),
// without payment.
int32_t request_goods(int32_t to_id, int32_t from_id, int prototype, int32_t amount) {
  return cm_RequestSellObjekt(to_id, from_id, int16_t(prototype), amount, sv_CurrentStadt, 0);
}

// The good rows of a block whose prototype is one of a good's inputs, or the good itself.
void mark_stocked(gm_Markt& m, int prototype) {
  for (gm_MarktWare& w : m.waren)
    if (w.ware != 0 && w.ware == prototype) w.vorraetig = 1;
}

// Steps shared by both stockings of the current town: every good the workshops hold in
// their production stores is stocked, and so are its inputs.
void stock_from_workshops(gm_Markt& m) {
  // The flags are rebuilt from zero on each stocking, so a good drops off the list once no rule
  // below marks it again.
  for (gm_MarktWare& w : m.waren) w.vorraetig = 0;
  if (!lpGebaeudeINST) return;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype == 0 || gm_GebKlasse(&g) == GM_MARKT_KLASSE) continue;
    gm_ObjektInst* store = find_direct(gm_FirstObjekt(&g), GM_PRODUCTION_STORE);
    if (!store) continue;
    for (gm_ObjektInst* o = gm_Children(store); o; o = gm_Next(o)) {
      mark_stocked(m, o->prototype);
      if (const gm_ObjektProt* p = gm_ObjProt(o->prototype))
        for (int i = 0; i < 4; ++i)
          if (p->inputs[i] > 0) mark_stocked(m, p->inputs[i]);
    }
  }
  // An item a stall holds stays on its list until it is sold out.
  gm_GebaeudeInst* markt = first_markt_geb();
  for (gm_ObjektInst* s = markt ? gm_FirstObjekt(markt) : nullptr; s; s = gm_Next(s)) {
    if (s->prototype < GM_STAND_FIRST || s->prototype > GM_STAND_LAST) continue;
    for (gm_ObjektInst* o = gm_Children(find_direct(gm_Children(s), GM_GENERAL_STORE)); o; o = gm_Next(o))
      if (o->amount > 0 && gm_Hook.ob_FindItemUse(o->prototype)) mark_stocked(m, o->prototype);
  }
}

gm_ObjektInst* stand_of(gm_GebaeudeInst* markt, const gm_MarktWare& w) {
  return markt ? find_direct(gm_FirstObjekt(markt), w.stand) : nullptr;
}

int count_children(gm_ObjektInst* o) {
  int n = 0;
  for (gm_ObjektInst* c = gm_Children(o); c && n < GM_MAX_OBJEKTE; c = gm_Next(c)) ++n;
  return n;
}

gm_ObjektInst* schild_of(gm_ObjektInst* stand) {
  for (gm_ObjektInst* c = gm_Children(stand); c; c = gm_Next(c))
    if (gm_ObjKlasse(c->prototype) == GM_SCHILD_KLASSE) return c;
  return nullptr;
}

// Brings the stalls in line with vorraetig by commands, each awaited before the next. A stall's
// production store serves as its list of goods, one piece putting a good on it. A good's row is
// sent after its stall is settled, and the signs come last, when the stores have their final
// contents.
void fill_current(int town, gm_GebaeudeInst* markt) {
  gm_Markt& m = gm_Maerkte[town];
  stock_from_workshops(m);
  for (gm_MarktWare& w : m.waren) {
    if (w.ware == 0) continue;
    if (gm_ObjektInst* stand = stand_of(markt, w)) {
      gm_ObjektInst* store = find_direct(gm_Children(stand), GM_PRODUCTION_STORE);
      if (!store) {
        wait_for(request_goods(stand->id, CM_ID_NONE, GM_PRODUCTION_STORE, 1));
        // Executing commands can change the object lists, so stand and store are looked up again
        // instead of reusing the old pointers; if the request did not run, store stays null and
        // the stall is passed over.
        stand = stand_of(markt, w);
        store = stand ? find_direct(gm_Children(stand), GM_PRODUCTION_STORE) : nullptr;
      }
      if (store) {
        gm_ObjektInst* held = find_direct(gm_Children(store), w.ware);
        if (w.vorraetig && !held)
          wait_for(request_goods(store->id, CM_ID_NONE, w.ware, 1));
        else if (!w.vorraetig && held)
          wait_for(request_goods(CM_ID_NONE, store->id, w.ware, held->amount));
      }
    }
    gm_MarktWare copy = w;
    wait_for(cm_RequestSetMarktWare(&copy, uint8_t(town)));
  }
  for (int s = GM_STAND_FIRST; s <= GM_STAND_LAST; ++s) {
    gm_ObjektInst* stand = find_direct(gm_FirstObjekt(markt), s);
    if (!stand) continue;
    gm_ObjektInst* store = find_direct(gm_Children(stand), GM_PRODUCTION_STORE);
    gm_ObjektInst* schild = schild_of(stand);
    if (!store || !schild) continue;
    int n = count_children(store);
    // The sign's first byte only grows here: at 5 with 7 goods it becomes 7, with 3 goods it stays
    // 5. gm_FillMarktDirekt sets it to the count either way.
    if (schild->class_data[0] < n) {
      uint8_t neu = uint8_t(n);
      if (cm_BeginDeltaPacket(schild, schild->id) &&
          cm_AddDelta(1, 1, int(offsetof(gm_ObjektInst, class_data)), &neu) == 0)
        wait_for(cm_SendDeltaPacket());
    }
  }
}

// For a town other than the current one, the goods are looked up in two stores of its supervisor
// building; if either store is missing, nothing changes.
void fill_other(int town) {
  gm_GebaeudeInst* sup = gm_FindSupervisorGeb(town);
  if (!sup) return;
  gm_ObjektInst* a = gm_FindInTree(gm_FirstObjekt(sup), GM_FREMD_LAGER_A);
  gm_ObjektInst* b = gm_FindInTree(gm_FirstObjekt(sup), GM_FREMD_LAGER_B);
  if (!a || !b) return;
  // No row depends on another, so the requests are marked as one range and awaited together at the
  // end.
  cm_MarkRequestsBegin();
  for (gm_MarktWare& w : gm_Maerkte[town].waren) {
    if (w.ware == 0) continue;
    bool present = find_direct(gm_Children(a), w.ware) || find_direct(gm_Children(b), w.ware);
    if (present) {
      // Phase 0 is seeded at random. After that the byte moves on by 24 plus a small random step
      // per fill and wraps at 256, with the good on offer up to 128: 120 + 24 + 5 = 149 takes it
      // off, 250 + 24 + 0 = 274 wraps to 18 and brings it back.
      if (w.phase == 0)
        w.phase = uint8_t(rnd_Get(255));
      else
        w.phase = uint8_t(w.phase + 24 + rnd_Get(8));
      w.vorraetig = w.phase <= 128 ? 1 : 0;
    } else {
      w.vorraetig = 0;
    }
    gm_MarktWare copy = w;
    cm_RequestSetMarktWare(&copy, uint8_t(town));
  }
  cm_MarkRequestsEnd();
  wait_marked();
}

} // namespace

const gm_MarktWare* gm_GetDefaultWare(int k) {
  return k >= 0 && k < GM_MARKT_WAREN ? &kDefaultTable[k] : nullptr;
}

void gm_InitMaerkte() {
  for (int t = 0; t < GM_MAX_MAERKTE; ++t) {
    gm_Markt& m = gm_Maerkte[t];
    // The fifth block has no town: it opens with no inhabitants.
    m.einwohner = stadt_ok(t) ? gm_Staedte[t].kurve_a[0].wert : 0;
    // 1000 per mille leaves the curve as it is; in gm_UpdateMarkt, 800 would turn a curve value of
    // 5000 into 4000.
    m.promille1 = 1000;
    m.kurve_b = stadt_ok(t) ? gm_Staedte[t].kurve_b[0].wert : 0;
    m.promille2 = 1000;
    std::memcpy(m.waren, kDefaultTable.data(), sizeof(m.waren));
  }
}

void gm_ResetMarkt() {
  g_markt_geb = 0;
  std::memset(gm_WarenAnbieterListe, 0, sizeof(gm_WarenAnbieterListe));
  gm_WarenAnbieterCount = 0;
}

// The handle is resolved and the class checked on each call, so a handle that leads to another
// kind of building yields null.
gm_GebaeudeInst* gm_GetMarktGebaeude() {
  gm_GebaeudeInst* g = gm_GebaeudeFromHandle(g_markt_geb);
  return g && gm_GebKlasse(g) == GM_MARKT_KLASSE ? g : nullptr;
}

void gm_SetMarktGebaeude(gm_GebaeudeInst* geb) { g_markt_geb = gm_GebaeudeHandle(geb); }

int32_t gm_GetKurvenWert(const gm_KurvenPunkt* k, int32_t y, int32_t m) {
  if (!k) return 0;
  // Points count as long as their years rise; the first that does not ends the curve. Once a curve
  // has three points or more, a year beyond point last - 2 gets the value of point last - 1
  // without interpolation.
  int last = 0;
  while (last + 1 < GM_CURVE_POINTS && k[last + 1].jahr > k[last].jahr) ++last;
  int i = last;
  for (int j = 0; j <= last; ++j)
    if (y <= k[j].jahr) {
      i = j;
      break;
    }
  // A curve of one point has no point before its last: its only value holds.
  if (i >= last - 1) return k[last > 0 ? last - 1 : 0].wert;
  int64_t v0, v1, num, den;
  // A year that is itself a point starts the stretch after it, with only the month as progress; a
  // year between points counts months from the point before. From 100 in 1400 to 220 in 1410,
  // month 6 of 1405 gives num 66 and den 120, so 100 + 120 * 66 / 120 = 166.
  if (y == k[i].jahr) {
    v0 = k[i].wert;
    v1 = k[i + 1].wert;
    num = m;
    den = (int64_t(k[i + 1].jahr) - k[i].jahr) * 12;
  } else if (i > 0) {
    v0 = k[i - 1].wert;
    v1 = k[i].wert;
    num = int64_t(y) * 12 + m - int64_t(k[i - 1].jahr) * 12;
    den = (int64_t(k[i].jahr) - k[i - 1].jahr) * 12;
  } else {
    return k[0].wert;
  }
  return clamp32(v0 + (v1 - v0) * num / den);
}

void gm_UpdateAllMaerkte() {
  for (int t = 0; t < GM_MAX_STAEDTE; ++t) {
    // The first empty name ends the walk, so towns have to fill the table from the front without
    // gaps.
    if (gm_Staedte[t].name[0] == 0) break;
    gm_UpdateMarkt(t, &gm_CurrentDate);
  }
}

// The order matters: the inhabitants feed gm_CalcMarktZiel, and the new referenz feeds both demand
// and price. For a good with building demand, referenz is overwritten by the new bestand only
// after the price has used the earlier value.
void gm_UpdateMarkt(int town, const gm_Date* date) {
  if (!stadt_ok(town)) return;
  gm_Markt& m = gm_Maerkte[town];
  const gm_Stadt& s = gm_Staedte[town];
  m.einwohner = clamp32(int64_t(kurve_jetzt(s.kurve_a, date)) * m.promille1 / 1000);
  m.kurve_b = clamp32(int64_t(kurve_jetzt(s.kurve_b, date)) * m.promille2 / 1000);
  for (int k = 0; k < GM_MARKT_WAREN; ++k) {
    gm_MarktWare& w = m.waren[k];
    if (w.ware == 0) continue;
    // Moves half way to the target: a referenz of 100 with target 200 becomes 150, which softens
    // jumps in the population.
    if (!keine_kurve(w.ware)) w.referenz = w.referenz + (float(gm_CalcMarktZiel(town, k)) - w.referenz) * 0.5f;
    w.bestand = town == sv_CurrentStadt ? gm_CalcMarktBedarf(town, k) : w.bestand_fremd;
    w.preis = gm_CalcMarktPreis(town, k);
    if (w.bedarf[0].klasse != 0) w.referenz = float(w.bestand);
    w.produziert = w.verbraucht = w.gekauft = w.verkauft = 0;
  }
  if (nt_Socket < 0) {
    gm_FillMarkt(town);
    gm_RandomMarktSchwankung(town);
  }
}

void gm_InitMarktPreise(int town) {
  if (!town_ok(town)) return;
  for (int k = 0; k < GM_MARKT_WAREN; ++k) {
    gm_MarktWare& w = gm_Maerkte[town].waren[k];
    w.level = kDefaultTable[k].level;
    w.bestand_fremd = kDefaultTable[k].bestand_fremd;
    if (!keine_kurve(w.ware))
      w.referenz = float(gm_CalcMarktZiel(town, k));
    else
      w.bestand = gm_CalcMarktBedarf(town, k);
    w.preis = eval_ObjektPreis2Credits(w.ware, 100);
    // With normal equal to referenz, their ratio in gm_CalcMarktPreis starts at 1 and pulls the
    // price neither way until one of them moves.
    w.normal = w.referenz;
  }
}

int32_t gm_CalcMarktZiel(int town, int k) {
  if (!town_ok(town) || k < 0 || k >= GM_MARKT_WAREN) return 0;
  const gm_MarktWare& w = gm_Maerkte[town].waren[k];
  if (keine_kurve(w.ware)) return 0;
  // Town 0 goes by the census and rounds, the others go by einwohner and cut off: with nachfrage
  // 5, a census of 450 gives 5.625 + 0.5, so 6, while 10100 inhabitants give 25.25, so 25.
  if (town == 0) return trunc32(double(stadt_GetZensusEinwohner()) * w.nachfrage * 0.0025 + 0.5);
  return trunc32(double(gm_Maerkte[town].einwohner) * w.nachfrage * 0.0005);
}

int32_t gm_CalcMarktBedarf(int town, int k) {
  if (!town_ok(town) || k < 0 || k >= GM_MARKT_WAREN) return 0;
  const gm_MarktWare& w = gm_Maerkte[town].waren[k];
  if (w.bedarf[0].klasse == 0 || !lpGebaeudeINST) return 0;
  int32_t sum = 0;
  // Adds gewicht once per building of the class. With weights 26 and 8, two buildings of the first
  // class and one of the second make 60, halved to 30; normal 40 over referenz 20 then doubles it
  // to 60.
  for (const gm_MarktBedarf& b : w.bedarf) {
    if (b.klasse == 0) continue;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i)
      if (lpGebaeudeINST[i].prototype != 0 && gm_GebKlasse(&lpGebaeudeINST[i]) == b.klasse)
        sum = trunc32(double(sum) + b.gewicht);
  }
  int32_t result = trunc32(sum * 0.5);
  // Without a reference stock there is nothing to scale by.
  if (w.normal != 0 && w.referenz != 0) result = trunc32(double(result) * w.normal / w.referenz);
  return result;
}

float gm_CalcMarktPreis(int town, int k) {
  if (!town_ok(town) || k < 0 || k >= GM_MARKT_WAREN) return 0;
  const gm_MarktWare& w = gm_Maerkte[town].waren[k];
  float base = eval_ObjektPreis2Credits(w.ware, 100);
  // The current market's stalls are searched first, whatever the town; another town falls back on
  // its supervisor's store only when no stall holds the good. With no store there is no stock to
  // weigh, so the base price stands.
  gm_ObjektInst* store = gm_FindMarktstandLager(w.ware);
  if (!store && town != sv_CurrentStadt)
    if (gm_GebaeudeInst* sup = gm_FindSupervisorGeb(town)) store = gm_FindInTree(gm_FirstObjekt(sup), GM_FREMD_LAGER_A);
  if (!store) return base;
  int32_t s = amount_in(store, w.ware);
  // A good without reference stock is neither short nor plentiful.
  float r = w.referenz != 0 ? w.normal / w.referenz : 1.0f;
  // Stock above referenz lowers the ratio in proportion, except for labour. With base and price
  // 100, normal and referenz 20 and 40 in stock, r is 20 / 40 = 0.5, and the price moves 40
  // percent of the way from 100 to 50, to 80.
  if (float(s) > w.referenz && gm_ObjKlasse(w.ware) != kKlasseDienst) r = r * w.referenz / float(s > 1 ? s : 1);
  float v = r;
  if (r <= 0.25f) v = 0.25f;
  if (r >= 5.0f) v = 5.0f;
  // Without a positive price there is nothing to blend from, so the good starts at its base price,
  // but at no less than 512.
  if (w.preis <= 0) return base > 512.0f ? base : 512.0f;
  return w.preis + (base * v - w.preis) * 0.4f;
}

float gm_GetMarktPreisByProt(int town, int prototype) {
  const gm_MarktWare* w = gm_GetMarktWare(town, prototype);
  return w ? w->preis : -1.0f;
}

gm_MarktWare* gm_GetMarktWare(int town, int prototype) {
  // An unused row has ware 0, so a search for 0 would return it as a good. The result points into
  // gm_Maerkte, so writing through it changes the live row.
  if (!town_ok(town) || prototype == 0) return nullptr;
  for (gm_MarktWare& w : gm_Maerkte[town].waren)
    if (w.ware == prototype) return &w;
  return nullptr;
}

gm_ObjektInst* gm_FindMarktstandLager(int prototype) {
  gm_GebaeudeInst* markt = gm_GetMarktGebaeude();
  if (!markt || prototype == 0) return nullptr;
  for (gm_ObjektInst* o = gm_FirstObjekt(markt); o; o = gm_Next(o)) {
    if (o->prototype < GM_STAND_FIRST || o->prototype > GM_STAND_LAST) continue;
    gm_ObjektInst* store = find_direct(gm_Children(o), GM_GENERAL_STORE);
    if (store && find_direct(gm_Children(store), prototype)) return store;
  }
  return nullptr;
}

// Unlike gm_FindMarktstandLager, which needs the good in the general store, this goes by the
// stall's production store and so still finds the general store of a stall that has sold out.
gm_ObjektInst* gm_FindMarktstandHandel(int prototype) {
  gm_GebaeudeInst* markt = gm_GetMarktGebaeude();
  if (!markt || prototype == 0) return nullptr;
  for (gm_ObjektInst* o = gm_FirstObjekt(markt); o; o = gm_Next(o)) {
    if (o->prototype < GM_STAND_FIRST || o->prototype > GM_STAND_LAST) continue;
    gm_ObjektInst* store = find_direct(gm_Children(o), GM_GENERAL_STORE);
    if (store && find_direct(gm_Children(find_direct(gm_Children(o), GM_PRODUCTION_STORE)), prototype)) return store;
  }
  return nullptr;
}

gm_GebaeudeInst* gm_FindSupervisorGeb(int town) {
  if (!lpGebaeudeINST) return nullptr;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype == GM_SUPERVISOR_GEB && gm_GetInt32(g.klassen_daten, 0) == town) return &g;
  }
  return nullptr;
}

void gm_FillMarkt(int town) {
  if (!town_ok(town)) return;
  gm_GebaeudeInst* markt = first_markt_geb();
  if (!markt) return;
  // The building is recorded before stocking so that the stall searches, which go through
  // gm_GetMarktGebaeude, find this market from here on.
  gm_SetMarktGebaeude(markt);
  if (town == sv_CurrentStadt)
    fill_current(town, markt);
  else
    fill_other(town);
}

// Stocks the current town in place, through gm_CreateObjekt instead of requests and without
// waiting. It adds missing goods but takes none off, and a stall without a production store is
// skipped rather than given one.
void gm_FillMarktDirekt(int town) {
  if (!town_ok(town) || town != sv_CurrentStadt) return;
  gm_GebaeudeInst* markt = first_markt_geb();
  if (!markt) return;
  gm_SetMarktGebaeude(markt);
  gm_Markt& m = gm_Maerkte[town];
  stock_from_workshops(m);
  for (gm_MarktWare& w : m.waren) {
    if (w.ware == 0 || !w.vorraetig) continue;
    gm_ObjektInst* stand = stand_of(markt, w);
    gm_ObjektInst* store = stand ? find_direct(gm_Children(stand), GM_PRODUCTION_STORE) : nullptr;
    if (store && !find_direct(gm_Children(store), w.ware)) gm_CreateObjekt(store->id, w.ware, 1);
  }
  for (int s = GM_STAND_FIRST; s <= GM_STAND_LAST; ++s) {
    gm_ObjektInst* stand = find_direct(gm_FirstObjekt(markt), s);
    gm_ObjektInst* store = stand ? find_direct(gm_Children(stand), GM_PRODUCTION_STORE) : nullptr;
    gm_ObjektInst* schild = stand ? schild_of(stand) : nullptr;
    if (!store || !schild) continue;
    int n = count_children(store);
    if (schild->class_data[0] != n) schild->class_data[0] = uint8_t(n);
  }
}

void gm_RandomMarktSchwankung(int) {
  int town = sv_CurrentStadt;
  if (!town_ok(town)) return;
  if (rnd_Get(2) == 0) return;
  int n = rnd_Get(2);
  for (int i = 0; i < n; ++i) {
    int k = rnd_Get(GM_MARKT_SCHWANKUNG_WAREN);
    const gm_MarktWare& w = gm_Maerkte[town].waren[k];
    if (w.ware == 0 || !w.vorraetig) continue;
    // Swings go both ways: with referenz 40, a factor of 0.5 sets normal to 20 and 1.5 sets it to
    // 60. As gm_CalcMarktPreis divides normal by referenz, the changed normal keeps pulling at
    // later prices.
    float f = rnd_Get(2) == 0 ? 0.5f : 1.5f;
    gm_MarktWare neu = w;
    neu.normal = w.referenz * f;
    neu.preis = eval_ObjektPreis2Credits(w.ware, 100) * f;
    cm_RequestChangeMarktWare(&neu, uint8_t(town));
  }
}

// Returns 1 if the building prototypes are not loaded, otherwise 0, even for an empty list. A
// building yields at most one entry, so the list cannot outgrow its GM_MAX_GEBAEUDE slots. The
// list is shared, and the next call overwrites it.
int gm_ListWarenAnbieter(int prototype) {
  gm_WarenAnbieterCount = 0;
  if (!lpGebaeudePROT) return 1;
  if (!lpGebaeudeINST) return 0;
  gm_GebaeudeInst* markt = gm_GetMarktGebaeude();
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype == 0) continue;
    gm_WarenAnbieter e{};
    e.geb = &g;
    if (&g == markt) {
      e.lager = gm_FindMarktstandLager(prototype);
    } else {
      gm_ObjektInst* prod = gm_FindInTree(gm_FirstObjekt(&g), GM_PRODUCTION_STORE);
      if (prod && find_direct(gm_Children(prod), prototype)) e.produziert = 1;
      e.lager = gm_FindInTree(gm_FirstObjekt(&g), GM_GOODS_STORE);
    }
    e.objekt = e.lager ? find_direct(gm_Children(e.lager), prototype) : nullptr;
    if (e.objekt) {
      uint32_t c;
      // c follows from the store's own amount: 1, 2 and 3 give 20, 40 and 80, while a kKarrenTier
      // with amount 2 gives 2 * 5 + 10 = 20.
      if (e.lager->prototype == kKarrenTier)
        c = uint32_t(e.lager->amount) * 5 + 10;
      else if (e.lager->amount == 3)
        c = 80;
      else
        c = uint32_t(e.lager->amount) * 20;
      // The first 32-bit value in the good's class data holds back that many quarters of c: 2 with
      // c 40 reserves 20, so 50 pieces leave 30. The store kinds named below keep one more,
      // leaving 29, and a shortfall is offered as 0.
      uint32_t reserve = uint32_t(gm_GetInt32(e.objekt->class_data, 0)) * c / 4;
      int64_t avail = int64_t(e.objekt->amount) - reserve;
      int lp = e.lager->prototype;
      if (lp == GM_GOODS_STORE || lp == GM_GENERAL_STORE || lp == GM_FREMD_LAGER_A || lp == GM_FREMD_LAGER_B) --avail;
      e.menge = avail < 0 ? 0 : clamp32(avail);
    } else if (!e.produziert) {
      // A building that neither holds nor makes the good is left out; a maker without stock stays
      // in the list with menge 0.
      continue;
    }
    gm_WarenAnbieterListe[gm_WarenAnbieterCount++] = e;
  }
  float markt_preis = eval_GetMarktPreis(prototype, sv_CurrentStadt);
  for (int i = 0; i < gm_WarenAnbieterCount; ++i)
    gm_WarenAnbieterListe[i].preis = markt_preis * gm_WarenAnbieterListe[i].geb->faktor;
  // Exchange sort, dearest supplier first; entries are swapped whole so that geb, lager and menge
  // stay with their price.
  for (int i = 0; i < gm_WarenAnbieterCount; ++i)
    for (int j = i + 1; j < gm_WarenAnbieterCount; ++j)
      if (gm_WarenAnbieterListe[j].preis > gm_WarenAnbieterListe[i].preis) {
        gm_WarenAnbieter t = gm_WarenAnbieterListe[i];
        gm_WarenAnbieterListe[i] = gm_WarenAnbieterListe[j];
        gm_WarenAnbieterListe[j] = t;
      }
  return 0;
}

float gm_CalcDistanz(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  // Converting before subtracting keeps far-apart coordinates from overflowing 32 bits.
  // Differences of 3 and 4 give a length of 5, returned as about 14.54.
  double dx = double(x1) - x2, dy = double(y1) - y2;
  return float(std::sqrt(dx * dx + dy * dy) * 2.9081632653);
}

int32_t gm_GetWaehrungFaktor(int prototype) {
  // Entries not set in the table are 0; they and prototypes out of range count as 1, so the
  // conversions can divide without a zero check.
  if (prototype < 0 || prototype >= GM_MAX_OBJ_PROT || kFaktoren[prototype] <= 0) return 1;
  return kFaktoren[prototype];
}

static int32_t stadt_faktor(int town) { return gm_GetWaehrungFaktor(stadt_ok(town) ? gm_Staedte[town].waehrung : 0); }

// Rounds positive amounts to the nearest unit, so a round trip is not exact: 10 at factor 4 gives
// 2.5 + 0.5, so 3, which gm_Waehrung2Geld turns into 12. gm_Geld2WaehrungIndex cuts off instead
// and gives 2.
int32_t gm_Geld2Waehrung(int32_t amount, int town) { return trunc32(double(amount) / stadt_faktor(town) + 0.5); }

int32_t gm_Waehrung2Geld(int32_t amount, int town) { return clamp32(int64_t(amount) * stadt_faktor(town)); }

int32_t gm_ObjektWaehrung2Geld(int32_t amount, int prototype) {
  return clamp32(int64_t(amount) * gm_GetWaehrungFaktor(prototype));
}

int32_t gm_Geld2WaehrungIndex(int32_t amount, int prototype) {
  return clamp32(int64_t(amount) / gm_GetWaehrungFaktor(prototype));
}

// Counts the town's own currency alone; other money in the same list adds nothing.
int32_t gm_GetGeld(gm_ListHead head, int town) {
  int currency = stadt_ok(town) ? gm_Staedte[town].waehrung : 0;
  int64_t sum = 0;
  for (gm_ObjektInst* o = gm_ListFirst(head); o; o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) == GM_OBJ_MONEY_KLASSE && o->prototype == currency) sum += o->amount;
  return clamp32(sum);
}

// Adds the amounts of all currencies piece for piece, without their factors. The sum is 64-bit and
// clamped only at the end, so it cannot wrap on the way.
int32_t gm_GetGeldSumme(gm_ListHead head) {
  int64_t sum = 0;
  for (gm_ObjektInst* o = gm_ListFirst(head); o; o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) == GM_OBJ_MONEY_KLASSE) sum += o->amount;
  return clamp32(sum);
}
