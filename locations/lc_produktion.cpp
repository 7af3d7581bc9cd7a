/*
 * Runs the modal panels in which workers are set to a building's production, extraction, deposit
 * search and processing, and turns clicks there into actions. The four share run_panel, whose loop
 * runs a frame through MASTER, handles clicks, extends the row table and redraws. A click with
 * workers selected goes to lc_ProduktionKlick, which looks for a matching action, otherwise
 * requests one and waits, and then assigns the workers. lc_ProduktionRows is the shared state and
 * holds both goods and window handles; run_panel only appends to it, so lc_ResetProduktionRows has
 * to empty it before another building or kind of panel uses it.
 */
#include "locations/lc_produktion.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_prod.h"
#include "actions/he_persons.h"
#include "actions/he_workers.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_zeit.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc.h"
#include "locations/lc_contacts.h"
#include "locations/lc_handel.h"
#include "locations/lc_location.h"
#include "gamestate/gm_packets.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

// Clicks, drawing and g_shown address a row by the same index, so rows must not move while a panel
// is open.
lc_ProduktionRow lc_ProduktionRows[LC_PROD_ROWS];
int lc_ProduktionRowCount = 0;
// The good picked as an input in the processing panel, 0 for none. Clicking the same input again
// clears it, and lc_DrawProduktionRows derives each row's selected slot from it.
uint16_t lc_GewaehlteWare = 0;

namespace {

constexpr uint8_t kKlasseRohstoff = 23;
constexpr uint8_t kKlasseWare = 37;
// The one building prototype for which inputs_found accepts an input at any listed amount.
constexpr int16_t kHolzplatz = 30;
constexpr int32_t kTutorialAktion = 32;
constexpr int32_t kEvtProduktion = 32;
constexpr uint8_t kFlagsNormal = 1;
constexpr int kMaxWait = 4096;

// What a type-data word of the request holds.
enum Feld : uint8_t { NICHTS, PRODUKT, GEBAEUDE, MINUS1, LAGER, VORKOMMEN, LISTE };
struct Anfrage {
  uint8_t type;
  bool betreiber; // the building's operator, else the local player
  Feld data[6];   // type data 0, 4, ... 20
};
// anfrage() picks entries by position, so the order here must stay in step with its indices.
// NICHTS leaves a word at the zero of the value-initialised request, while MINUS1 writes an
// explicit -1.
constexpr Anfrage kAnfragen[] = {
    {HE_PRODUKTION, true, {PRODUKT, MINUS1, NICHTS, NICHTS, GEBAEUDE, LAGER}},
    {HE_ABBAU, true, {PRODUKT, NICHTS, NICHTS, GEBAEUDE, VORKOMMEN, LAGER}},
    {HE_VORKOMMEN_SUCHEN, false, {PRODUKT, GEBAEUDE, VORKOMMEN, NICHTS, NICHTS, NICHTS}},
    {HE_NEUE_VORKOMMEN_SUCHEN, false, {GEBAEUDE, LISTE, VORKOMMEN, NICHTS, NICHTS, NICHTS}},
};

// Only the deposit search depends on the row: row 0 stands for the search for new deposits, later
// rows for a search bound to their good.
const Anfrage& anfrage(lc_ProdArt art, int row) {
  switch (art) {
  case LC_PROD_ABBAU: return kAnfragen[1];
  case LC_PROD_VORKOMMEN: return row == 0 ? kAnfragen[3] : kAnfragen[2];
  default: return kAnfragen[0];
  }
}

int32_t id_of(const gm_ObjektInst* o) { return o ? o->id : -1; }

bool listed(uint16_t product) {
  for (int i = 0; i < lc_ProduktionRowCount; ++i)
    if (lc_ProduktionRows[i].product == product) return true;
  return false;
}

// Appending keeps earlier rows in place, which matters because the list is extended every frame
// while window handles hang on the rows. A good already listed, or one that comes when all
// LC_PROD_ROWS are taken, is dropped without notice.
void append(uint16_t product) {
  if (lc_ProduktionRowCount >= LC_PROD_ROWS || listed(product)) return;
  lc_ProduktionRows[lc_ProduktionRowCount++].product = product;
}

// The amount of the product list's entry for a good, -1 when it has none.
int32_t list_amount(const gm_ObjektInst* liste, int prototype) {
  for (const gm_ObjektInst* o = liste ? gm_Children(liste) : nullptr; o; o = gm_Next(o))
    if (o->prototype == prototype) return o->amount;
  return -1;
}

// A 0 ends the inputs and a negative one is skipped, so a recipe without inputs passes. Each
// remaining input needs an entry in the list, and outside kHolzplatz its amount must be exactly 2:
// entries at 2 and 1 refuse the recipe, while kHolzplatz accepts both.
bool inputs_found(const gm_GebaeudeInst* geb, const gm_ObjektInst* liste, int prototype) {
  const gm_ObjektProt* p = gm_ObjProt(prototype);
  if (!p) return false;
  for (int16_t in : p->inputs) {
    if (in == 0) break;
    if (in < 0) continue;
    const int32_t a = list_amount(liste, in);
    if (a < 0 || (geb->prototype != kHolzplatz && a != 2)) return false;
  }
  return true;
}

// Clears the slots first so that the early return leaves a defined row: product 0, an unknown
// prototype and extraction rows end up without inputs. A negative input is kept as its unsigned
// image, so -1 becomes 0xffff, the value the readers skip.
void fill_inputs(lc_ProdArt art, lc_ProduktionRow& r) {
  for (int j = 0; j < LC_PROD_INPUTS; ++j) r.inputs[j] = r.mengen[j] = 0;
  const gm_ObjektProt* p = r.product ? gm_ObjProt(r.product) : nullptr;
  if (!p || art == LC_PROD_ABBAU) return;
  for (int j = 0; j < LC_PROD_INPUTS; ++j) {
    r.inputs[j] = uint16_t(p->inputs[j]);
    r.mengen[j] = p->mengen[j];
  }
}

// The outer test is v > 0 so that a NaN fails it and yields 0.
float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

float ratio(float part, float whole) { return whole > 0.0f ? clamp01(part / whole) : 0.0f; }

// Turns work still needed into work done: a need of 30 out of 120 gives 1 - 0.25 = 0.75. A need
// above the total clamps to no progress, and a total of 0 reports 0 instead of dividing.
float done_part(float need, float total) { return total > 0.0f ? 1.0f - ratio(need, total) : 0.0f; }

// One batch's work value of the action's product, 0 when unknown.
float batch_work(const HE* a) {
  const gm_ObjektProt* p = gm_ObjProt(uint16_t(he_GetData16(a, 0)));
  return p ? float(p->zeit) : 0.0f;
}

bool owned_by(const HE* a, const gm_GebaeudeInst* geb) { return a && geb && a->owner == geb->id; }

// Each hit is checked again with owned_by, which also rejects a null building, whose search key of
// -1 could otherwise match actions with owner -1. The stored product is cast to uint16_t so that
// an id above 32767 still equals the unsigned product of the row.
HE* find(uint8_t type, const gm_GebaeudeInst* geb, int32_t product, bool any_product) {
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_OWNER, geb ? geb->id : -1); a; a = he_fn_Handlung())
    if (owned_by(a, geb) && (any_product || uint16_t(he_GetData16(a, 0)) == product)) return a;
  return nullptr;
}

// Frames without panels while the request is pending, the command stream polled before
// each, so that the wait ends as soon as the action exists and before a frame could run it
// without its workers; bounded, so that a lost peer cannot hold the panel.
void wait_request(int32_t slot) {
  // A negative slot skips the loop, and running out of rounds leaves the request pending, so the
  // caller has to check slot and state again afterwards.
  for (int i = 0; slot >= 0 && i < kMaxWait; ++i) {
    gm_Hook.sv_PollCommands();
    if (cm_GetRequestState(slot) != CM_STATE_PENDING) return;
    gm_Hook.MASTER(0, LC_WORD_VISIT_START);
  }
}

void box(int32_t text) { gm_Hook.sv_MessageBoxGreen(io_TextRef(), io_TextRef(text), 0, nullptr, 0); }

} // namespace

// Only forgets the handles and closes nothing, so open row windows have to be released first, as
// run_panel does on its way out. Handles become -1 because 0 would count as an existing window or
// object. Rows lie 120 apart, with y at 8, 128, 248 and so on.
void lc_ResetProduktionRows() {
  for (int k = 0; k < LC_PROD_ROWS; ++k) {
    lc_ProduktionRow& r = lc_ProduktionRows[k];
    r = lc_ProduktionRow{};
    r.x = 16;
    r.y = k * 120 + 8;
    r.selected = -1;
    r.window = r.icon = r.status = r.text = -1;
    for (int32_t& i : r.input_icons) i = -1;
  }
  lc_ProduktionRowCount = 0;
  lc_GewaehlteWare = 0;
}

// Processing lists what the building can produce from inputs the product list grants. The other
// kinds list entries with an amount above 1, and only production takes goods of a class other than
// kKlasseRohstoff. Calling it again adds new goods without disturbing the rows already there.
void lc_ExtendProduktionRows(lc_ProdArt art, const gm_GebaeudeInst* geb, const gm_ObjektInst* liste) {
  // Reserves row 0 before a good is appended. Its product stays 0, and the other functions
  // recognise the row by its index.
  if (art == LC_PROD_VORKOMMEN && lc_ProduktionRowCount == 0) lc_ProduktionRowCount = 1; // the new-deposit row
  if (art == LC_PROD_VERARBEITUNG) {
    const int n = geb ? gm_ListProduzierbar(geb) : 0;
    for (int i = 0; i < n && i < GM_MAX_OBJ_PROT; ++i) {
      const int p = gm_ProduzierbarListe[i];
      if (p > 0 && gm_ObjKlasse(p) != kKlasseRohstoff && inputs_found(geb, liste, p)) append(uint16_t(p));
    }
  } else {
    for (const gm_ObjektInst* o = liste ? gm_Children(liste) : nullptr; o; o = gm_Next(o)) {
      if (o->amount <= 1 || o->prototype <= 0) continue;
      if (art != LC_PROD_PRODUKTION && gm_ObjKlasse(o->prototype) != kKlasseRohstoff) continue;
      append(uint16_t(o->prototype));
    }
  }
  for (int i = 0; i < lc_ProduktionRowCount; ++i) fill_inputs(art, lc_ProduktionRows[i]);
}

// Stock equal to the amount is enough: for 5 needed, 5 gives LC_GFX_INPUT_DA and 4 gives
// LC_GFX_INPUT_KNAPP. in_lager separates a good held at 0 from one that has no entry in the
// storage.
int32_t lc_InputStand(int32_t stock, int32_t menge, bool in_lager) {
  if (!in_lager) return LC_GFX_INPUT_FEHLT;
  return stock < menge ? LC_GFX_INPUT_KNAPP : LC_GFX_INPUT_DA;
}

// The distance of a state's graphic id from LC_GFX_INPUT_DA serves as its severity, so those ids
// have to ascend from sufficient to worst. A row without inputs yields 0, the same as one with all
// inputs in stock.
int lc_RowStand(const lc_ProduktionRow& row, const gm_ObjektInst* lager) {
  int worst = 0;
  for (int j = 0; j < LC_PROD_INPUTS; ++j) {
    const uint16_t in = row.inputs[j];
    if (in == 0) break;
    if (in == 0xffff) continue;
    const bool held = lager && gm_FindInListe(gm_Children(lager), in);
    const int32_t g = lc_InputStand(held ? eval_FindLagerBestand(lager, in) : 0, row.mengen[j], held);
    worst = std::max(worst, g - LC_GFX_INPUT_DA);
  }
  return worst;
}

int32_t lc_ArbeitStatus(const HE* a, int season, int hour) {
  if (!a || (a->param[HE_WORKERS_1] == 0 && a->param[HE_WORKERS_2] == 0)) return 0;
  switch (a->type) {
  case HE_ABBAU: return LC_GFX_ABBAU;
  case HE_VORKOMMEN_SUCHEN:
  case HE_NEUE_VORKOMMEN_SUCHEN: return LC_GFX_SUCHE;
  case HE_PRODUKTION: {
    // The double modulo maps a negative season into the table too: with four seasons, -1 becomes
    // 3.
    const eval_Arbeitstag& t = eval_Arbeitstage[((season % EVAL_JAHRESZEITEN) + EVAL_JAHRESZEITEN) % EVAL_JAHRESZEITEN];
    // Only full hours are compared, both ends included. A day from 450 to 1080 minutes counts as
    // working from hour 8 (480) through the whole of hour 18 (1080), but not at hour 7 (420).
    const int32_t m = hour * 60;
    const bool working = m >= t.beginn && m <= t.ende;
    return he_GetData32(a, he_prod::STOPPED) == 0 && working ? LC_GFX_ARBEIT : LC_GFX_PAUSE;
  }
  default: return 0;
  }
}

float lc_ArbeitFortschritt(const HE* a, const gm_Date& now) {
  if (!a) return 0.0f;
  switch (a->type) {
  // The work still needed runs down from one batch's work value to 0, batch after batch.
  case HE_PRODUKTION: return done_part(he_GetDataFloat(a, he_prod::NEED), batch_work(a));
  case HE_ABBAU: return done_part(float(he_GetData32(a, he_abbau::NEED)), batch_work(a));
  case HE_VORKOMMEN_SUCHEN:
  case HE_NEUE_VORKOMMEN_SUCHEN:
    // The searches have no remaining work to read here, so progress comes from time: now in
    // relation to the start and the next run.
    return eval_MinutenAnteil(&a->start_date, &now, &a->next_run);
  default: return 0.0f;
  }
}

// Row 0 of the deposit search matches by type and building alone, as it has no product to compare.
// Elsewhere the row's product decides, so a further click on a row joins its running action
// instead of requesting a second one.
HE* lc_FindArbeit(lc_ProdArt art, const gm_GebaeudeInst* geb, int row) {
  if (row < 0 || row >= LC_PROD_ROWS) return nullptr;
  const uint16_t product = lc_ProduktionRows[row].product;
  switch (art) {
  case LC_PROD_ABBAU: return find(HE_ABBAU, geb, product, false);
  case LC_PROD_VORKOMMEN:
    return row == 0 ? find(HE_NEUE_VORKOMMEN_SUCHEN, geb, 0, true) : find(HE_VORKOMMEN_SUCHEN, geb, product, false);
  default: return find(HE_PRODUKTION, geb, product, false);
  }
}

// Only builds the record; lc_ProduktionKlick sends it. The acting person falls back to the current
// player when the type does not ask for the operator or the building has none.
HE_request lc_ProduktionRequest(lc_ProdArt art, int row, const gm_GebaeudeInst* geb, const gm_ObjektInst* lager,
                                const gm_ObjektInst* liste, const gm_ObjektInst* vorkommen) {
  const Anfrage& a = anfrage(art, row);
  HE_request q{};
  q.type = a.type;
  const gm_Character* op = a.betreiber && geb ? gm_CharacterAt(geb->betreiber) : nullptr;
  if (!op) op = gm_CurrentPlayer;
  q.person_id = op ? op->id : -1;
  q.owner = geb ? geb->id : -1;
  q.start_date = gm_CurrentDate;
  q.flags = kFlagsNormal;
  const int32_t none = -1;
  for (int i = 0; i < HE_PARTICIPANTS; ++i) std::memcpy(q.participant + i, &none, sizeof none); // packed record
  const uint16_t product = row >= 0 && row < LC_PROD_ROWS ? lc_ProduktionRows[row].product : 0;
  for (int k = 0; k < 6; ++k) {
    uint8_t* at = q.data + 4 * k;
    int32_t v = 0;
    switch (a.data[k]) {
    case NICHTS: continue;
    case PRODUKT: {
      // Only two bytes of the word are written; the other two stay 0 from the initialisation.
      const int16_t p16 = int16_t(product);
      std::memcpy(at, &p16, sizeof p16);
      continue;
    }
    case GEBAEUDE: v = geb ? geb->id : -1; break;
    case MINUS1: v = -1; break;
    case LAGER: v = id_of(lager); break;
    case VORKOMMEN: v = id_of(vorkommen); break;
    case LISTE: v = id_of(liste); break;
    }
    std::memcpy(at, &v, sizeof v);
  }
  return q;
}

// The storage checks come before anything is requested, so a full storage or a short input leaves
// workers and actions untouched. They apply to LC_PROD_PRODUKTION; the other kinds go straight to
// the action lookup.
lc_KlickErgebnis lc_ProduktionKlick(lc_ProdArt art, gm_GebaeudeInst* geb, gm_ObjektInst* room, int row,
                                    const uint16_t* workers, int n) {
  if (!geb || row < 0 || row >= lc_ProduktionRowCount) return LC_KLICK_ABGELEHNT;
  gm_ObjektInst* first = gm_FirstObjekt(geb);
  gm_ObjektInst* lager = gm_FindInTree(first, LC_PROT_LAGER);
  gm_ObjektInst* liste = gm_FindInTree(first, LC_PROT_PRODUKTLISTE);
  gm_ObjektInst* vorkommen = gm_FindInTree(first, LC_PROT_VORKOMMEN);
  const lc_ProduktionRow& r = lc_ProduktionRows[row];
  if (art == LC_PROD_PRODUKTION) {
    const gm_ObjektProt* p = gm_ObjProt(r.product);
    // Room is tested for a whole batch, and for at least 1 unit when the prototype is unknown or
    // its yield is 0.
    const int32_t batch = p && p->ausstoss > 0 ? p->ausstoss : 1;
    if (!lager || eval_GetLagerFrei(lager, r.product, batch) == 0) {
      const uint8_t k = gm_ObjKlasse(r.product);
      box(k == kKlasseWare || k == kKlasseRohstoff ? LC_TXT_LAGER_VOLL_WARE : LC_TXT_LAGER_VOLL);
      return LC_KLICK_LAGER_VOLL;
    }
    for (int j = 0; j < LC_PROD_INPUTS; ++j) {
      if (r.inputs[j] == 0) break;
      if (r.inputs[j] == 0xffff) continue;
      // One batch's amount has to be in stock: with 3 needed and 2 stored the click ends here,
      // even if the row's action is already running.
      if (eval_FindLagerBestand(lager, r.inputs[j]) < r.mengen[j]) {
        box(LC_TXT_INPUT_FEHLT);
        return LC_KLICK_INPUT_FEHLT;
      }
    }
  }
  HE* action = lc_FindArbeit(art, geb, row);
  bool refused = false;
  if (!action) {
    // The tutorial hook is asked for production only, and only when a new action would be needed;
    // joining running work does not pass through it.
    const bool allowed =
        art != LC_PROD_PRODUKTION || gm_Hook.FTIsActionAllowed(kTutorialAktion, geb, 0, r.product) == 1;
    if (allowed) {
      const HE_request q = lc_ProduktionRequest(art, row, geb, lager, liste, vorkommen);
      const int32_t slot = cm_RequestAllocHE(&q);
      wait_request(slot);
      // The result reference is read only once the request is done. A request that failed or is
      // still pending leaves action null.
      if (slot >= 0 && cm_GetRequestState(slot) == CM_STATE_DONE) action = he_FromRef(cm_GetRequestResult(slot));
     
      if (art == LC_PROD_PRODUKTION) gm_Hook.FTReportEvent(kEvtProduktion, geb, 0, r.product);
    } else {
      refused = true;
    }
  }
  if (action && !refused) {
    char line[96];
    std::snprintf(line, sizeof line, "production: %d worker(s) set to product %d in building %d", n, int(r.product),
                  int(geb->id));
    err_Log("lc_ProduktionKlick", __LINE__, line, ERR_CH_ERROR);
  }
  gm_ObjektInst* target = room;
  // A room given by the caller wins. Without one, only processing looks for a workplace object;
  // the other kinds pass a null target on.
  if (!target && art == LC_PROD_VERARBEITUNG) target = gm_FindInTree(first, LC_PROT_ARBEITSPLATZ);
  gm_Hook.snd_PlayWorkerComment();
  // The workers are passed on even when there is no action, in which case a null action goes with
  // them.
  for (int i = 0; i < n; ++i) he_RequestChangePlayerHE(geb, target, workers[i], refused ? nullptr : action);
  // Raised after the workers are handed over, and only from 0, so an action that is further on
  // keeps its phase. lc_DrawVorkommenRows shows a search from phase 1 on.
  if (action && action->phase == 0) action->phase = 1;
  return action && !refused ? LC_KLICK_ZUGETEILT : LC_KLICK_ABGELEHNT;
}

namespace {

constexpr int32_t kRowW = 205, kRowH = 87;
constexpr int32_t kIconX = 13, kIconY = 5;
constexpr int32_t kInputX = 17, kInputStep = 49, kInputY = 58;
constexpr int32_t kTextX = 67, kTextY = 4, kTextW = 136, kTextH = 50;
constexpr int32_t kHalfScale = -2;
constexpr int32_t kEvtPanel = 31;
constexpr int32_t kWinHeader = 0, kWinCells = 1, kWinList = 2, kWinTitle = 3;
constexpr int32_t kBarFilter = 0;
constexpr int kBarMax = 32;

struct Art {
  int32_t title;
  int32_t verb; // the row drawer's verb mode, -1 the deposit search's drawer
  uint8_t type; // the action type of its workers
};
// Indexed directly by lc_ProdArt, so the entries have to follow that enum's values. The -1 of the
// deposit search does not reach the verb tables in write_text, which handles that kind in an
// earlier branch.
constexpr Art kArten[] = {
    {LC_TXT_TITEL_PRODUKTION, 0, HE_PRODUKTION},
    {LC_TXT_TITEL_VORKOMMEN, -1, HE_VORKOMMEN_SUCHEN},
    {LC_TXT_TITEL_ABBAU, 1, HE_ABBAU},
    {LC_TXT_TITEL_VERARBEITUNG, 2, HE_PRODUKTION},
};

// The row texts as last written, so that a text window is rewritten only when it changes.
struct Shown {
  // A drawn row has at least 0 workers, a selection of at least -1 and a shortfall of at least 0,
  // so these defaults match no drawn state and force the first write.
  int32_t workers = -1, selected = -2, shortfall = -1;
};
Shown g_shown[LC_PROD_ROWS];

int32_t row_frame_icon(lc_ProdArt art, int k, const lc_ProduktionRow& r) {
  if (art == LC_PROD_VORKOMMEN && k == 0) return LC_GFX_NEUE_VORKOMMEN;
  return LC_GFX_WARE + r.product;
}

// Only the row window is closed explicitly; the handles of what lies in it are dropped along with
// it. Resetting shown makes write_text fill the next window even if the numbers are unchanged.
void delete_row(lc_ProduktionRow& r, Shown& shown) {
  if (r.window >= 0) d2_CloseWin(r.window);
  r.window = r.icon = r.status = r.text = -1;
  for (int32_t& h : r.input_icons) h = -1;
  shown = Shown{};
}

void create_row(lc_ProdArt art, int k, lc_ProduktionRow& r, int32_t list_win) {
  r.window = d2_AddSubWin(r.x, r.y, kRowW, kRowH, 0, list_win);
  // The handles stay at -1, and since r.window is still negative the next draw tries again.
  if (r.window < 0) return;
  d2_AddObj(0, 0, art == LC_PROD_VORKOMMEN ? LC_GFX_ZEILE_VORKOMMEN : LC_GFX_ZEILE, r.window);
  r.icon = d2_AddObj(kIconX, kIconY, row_frame_icon(art, k, r), r.window);
  if (d2_Obj* o = d2_GetObj(r.icon)) o->button = 1;
  for (int j = 0; j < LC_PROD_INPUTS; ++j) {
    const uint16_t in = r.inputs[j];
    if (in == 0 || in == 0xffff) continue;
    // The slot index fixes the position, so a skipped input leaves a gap: slot 0 sits at x 17,
    // slot 1 at 66.
    r.input_icons[j] = d2_AddObjScaled(kInputX + kInputStep * j, kInputY, LC_GFX_WARE + in, r.window, kHalfScale);
    // Inputs act as buttons only in processing, matching the click handling in run_panel.
    if (d2_Obj* o = d2_GetObj(r.input_icons[j])) o->button = art == LC_PROD_VERARBEITUNG;
    char amount[16];
    std::snprintf(amount, sizeof amount, "%d", int(r.mengen[j]));
    d2_AddText(kInputX + kInputStep * j - 8, kInputY + 6 + 16, amount, r.window);
  }
  r.text = d2_AddSubWin(kTextX, kTextY, kTextW, kTextH, D2_WF_TEXT, r.window);
}

// Called every frame, so the object is replaced only when the graphic differs. Graphic 0 means no
// status and removes the object.
void set_status(lc_ProduktionRow& r, int32_t graphic) {
  const d2_Obj* o = d2_GetObj(r.status);
  if (graphic == 0) {
    if (r.status >= 0) d2_DeleteObj(r.status);
    r.status = -1;
    return;
  }
  if (o && o->id == graphic) return;
  if (r.status >= 0) d2_DeleteObj(r.status);
  r.status = d2_AddObj(kIconX, kIconY, graphic, r.window);
}

void write_text(lc_ProdArt art, int k, const lc_ProduktionRow& r, int32_t workers, int32_t shortfall, Shown& shown) {
  if (r.text < 0) return;
  if (shown.workers == workers && shown.selected == r.selected && shown.shortfall == shortfall) return;
  // The product is not part of the comparison. That works because a row keeps its product while
  // the panel runs, and the cache is reset when the panel opens or the row's window goes.
  shown = Shown{workers, r.selected, shortfall};
  d2_ClearWin(r.text, 0);
  const int32_t before = d2_CurrentWin;
  // io_Text takes no window argument, so the current window is switched for it and put back at the
  // end; otherwise later output would land in this row.
  d2_CurrentWin = r.text;
  const int32_t name = IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * r.product;
  if (art == LC_PROD_VORKOMMEN) {
    if (k == 0) io_Text(LC_TXT_VORKOMMEN_NEU, {io_Int(workers), io_Int(LC_GFX_ARBEITER)});
    else io_Text(LC_TXT_VORKOMMEN, {io_Int(workers), io_Int(LC_GFX_ARBEITER), io_Id(name)});
  } else if (r.selected < 0) {
    // Both tables are indexed by the verb mode 0, 1 or 2 from kArten and have to grow together.
    static constexpr const char* kFormen[] = {"$C %i %ii %1s$A %1S", "$C %i %ii %1s$A %1S ab", "$C %i %ii %s zu$A %1S"};
    static constexpr int32_t kVerben[] = {LC_TXT_VERB_PRODUKTION, LC_TXT_VERB_ABBAU, LC_TXT_VERB_VERARBEITUNG};
    const int v = kArten[art].verb;
    io_Text(kFormen[v], {io_Int(workers), io_Int(LC_GFX_ARBEITER), io_Id(kVerben[v]), io_Id(name)});
  } else {
    const gm_ObjektProt* p = gm_ObjProt(r.product);
    const int32_t out = p ? p->ausstoss : 1;
    const int j = r.selected;
    const int32_t in_name = IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * r.inputs[j];
    if (out == 1) io_Text(LC_TXT_REZEPT_1, {io_Id(name)});
    else io_Text(LC_TXT_REZEPT, {io_Id(name), io_Int(out)});
    if (r.mengen[j] == 1) io_Text(LC_TXT_ZUTAT_1, {io_Id(in_name)});
    else io_Text(LC_TXT_ZUTAT, {io_Int(r.mengen[j]), io_Id(in_name)});
    if (shortfall == 1) io_Text(LC_TXT_FEHLT_1);
    else if (shortfall > 0) io_Text(LC_TXT_FEHLT, {io_Int(shortfall)});
  }
  d2_CurrentWin = before;
}

// The caller's array needs room for kBarMax entries. The count restarts at 0 here, and false means
// that nobody is selected.
bool bar_selection(uint16_t* workers, int* n) {
  uint16_t slots[kBarMax];
  uint8_t selected[kBarMax];
  const int32_t count = gm_Hook.sv_PlayerBarWorkers(slots, selected, kBarMax);
  *n = 0;
  for (int32_t i = 0; i < count; ++i)
    if (selected[i]) workers[(*n)++] = slots[i];
  return *n > 0;
}

// No worker selected: those already on the row's work are highlighted.
void highlight_workers(lc_ProdArt art, const gm_GebaeudeInst* geb, int k) {
  uint16_t slots[kBarMax];
  const int32_t count = gm_Hook.sv_PlayerBarWorkers(slots, nullptr, kBarMax);
  const uint16_t product = lc_ProduktionRows[k].product;
  for (int32_t i = 0; i < count; ++i) {
    const gm_Character* p = gm_CharacterAt(slots[i]);
    const HE* a = p ? he_FromRef(p->handlung) : nullptr;
    if (!a || !owned_by(a, geb)) continue;
    if (art == LC_PROD_VORKOMMEN && k == 0) {
      if (a->type == HE_NEUE_VORKOMMEN_SUCHEN) gm_Hook.sv_SetPlayerBarSelected(slots[i], 0);
      continue;
    }
    // Rows of one panel share the action type, so the product tells them apart.
    if (a->type == kArten[art].type && uint16_t(he_GetData16(a, 0)) == product) gm_Hook.sv_SetPlayerBarSelected(slots[i], 1);
  }
}

void clear_highlights() {
  uint16_t slots[kBarMax];
  const int32_t count = gm_Hook.sv_PlayerBarWorkers(slots, nullptr, kBarMax);
  for (int32_t i = 0; i < count; ++i) gm_Hook.sv_SetPlayerBarSelected(slots[i], 0);
}

int32_t header_frame(const gm_GebaeudeInst* geb) {
  switch (geb ? gm_GebKlasse(geb) : 0) {
  case 4: case 16: case 19: return 1691;
  case 6: return 1663;
  case 8: case 14: return 1659;
  case 11: case 12: case 13: case 22: return 1667;
  default: return LC_GFX_KOPF;
  }
}

// The goods store's stock as the panel closes, told in the log for scripted visits.
void log_store(gm_GebaeudeInst* geb) {
  // snprintf returns the length it wanted, so at can pass the buffer's size. The loop condition
  // and the test before the last write keep the unsigned subtraction from wrapping around; a long
  // stock list is simply cut off.
  char line[256];
  int at = std::snprintf(line, sizeof line, "production panel closed: building %d holds", int(geb->id));
  const gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(geb), LC_PROT_LAGER);
  for (const gm_ObjektInst* o = lager ? gm_Children(lager) : nullptr; o && at > 0 && at < int(sizeof line) - 24;
       o = gm_Next(o))
    at += std::snprintf(line + at, sizeof line - size_t(at), " %d x %d", int(o->prototype), int(o->amount));
  // The day's wages of the building as its operator's account has them, and his money.
  eval_GebBilanz b;
  eval_CalcGebBilanz(geb, geb->betreiber, &b);
  const gm_Character* op = gm_CharacterAt(geb->betreiber);
  if (at > 0 && at < int(sizeof line))
    std::snprintf(line + at, sizeof line - size_t(at), "; wages %d, the operator's money %d", int(b.wort[3]),
                  int(op ? eval_GetCharGeld(op) : 0));
  err_Log("lc_ProduktionPanel", __LINE__, line, ERR_CH_ERROR);
}

// Blocks until MASTER returns false, running the frames itself. The result is 0 both when opening
// is refused and after a normal close, so it does not tell the two apart.
int32_t run_panel(lc_ProdArt art, gm_GebaeudeInst* geb, sv_ScreenId self) {
  if (!geb || gm_Hook.sv_CheckMeisterAbwesend(geb)) return 0;
  if (art == LC_PROD_PRODUKTION) gm_Hook.FTReportEvent(kEvtPanel, geb, 0, 0);
  int32_t form = d2_LoadForm(0, 0, LC_FORM_PRODUKTION);
  if (form >= 0) d2_CenterForm(form);
  else form = -1;
  gm_Hook.sv_OpenPlayerBar(geb, kBarFilter);
  const int32_t list_win = form >= 0 ? d2_GetFormWin(form, kWinList) : -1;
  if (form >= 0) {
    const int32_t before = d2_CurrentWin;
    d2_CurrentWin = d2_GetFormWin(form, kWinTitle);
    io_Text(kArten[art].title);
    d2_CurrentWin = before;
    const int32_t header = d2_GetFormWin(form, kWinHeader);
    gm_Hook.sv_AddPanelHeader(header, art == LC_PROD_PRODUKTION ? header_frame(geb) : LC_GFX_KOPF, LC_GFX_TITEL);
    if (art == LC_PROD_VORKOMMEN || art == LC_PROD_VERARBEITUNG)
      if (d2_Win* w = d2_GetWin(header))
        for (int16_t& m : w->margins) m = 14;
  }
  lc_ResetHandelSlots();
  for (Shown& s : g_shown) s = Shown{};
  d2_SetMouseCursor(0, 0);
  inp_RightUp = 0;
  bool first = true;
  while (gm_Hook.MASTER(self, LC_WORD_DIALOG)) {
    // Looked up anew each frame, since the object tree can change while MASTER runs and a kept
    // pointer could be stale.
    gm_ObjektInst* top = gm_FirstObjekt(geb);
    gm_ObjektInst* lager = gm_FindInTree(top, LC_PROT_LAGER);
    gm_ObjektInst* liste = gm_FindInTree(top, LC_PROT_PRODUKTLISTE);
    gm_ObjektInst* vorkommen = gm_FindInTree(top, LC_PROT_VORKOMMEN);
    if (first && art == LC_PROD_PRODUKTION) {
      // Returns to the row stored by lc_MerkeZeile: row 2 with a step of 120 scrolls to 240. Done
      // once only, as repeating it would undo the player's own scrolling each frame.
      if (const d2_Win* w = d2_GetWin(list_win)) d2_ScrollWin(0, int32_t(geb->prod_zeile) * w->scroll_step, list_win);
      first = false;
    }
    // A click on a row's product icon (in the processing panel also on its inputs).
    if (d2_ClickId != -1 && d2_MouseObj >= 0) {
      for (int k = 0; k < lc_ProduktionRowCount; ++k) {
        lc_ProduktionRow& r = lc_ProduktionRows[k];
        if (art == LC_PROD_VERARBEITUNG)
          for (int j = 0; j < LC_PROD_INPUTS; ++j)
            if (r.input_icons[j] >= 0 && r.input_icons[j] == d2_MouseObj)
              lc_GewaehlteWare = lc_GewaehlteWare == r.inputs[j] ? 0 : r.inputs[j];
        if (r.icon < 0 || r.icon != d2_MouseObj) continue;
        uint16_t workers[kBarMax];
        int n = 0;
        if (!bar_selection(workers, &n)) {
          highlight_workers(art, geb, k);
        } else {
          gm_Hook.snd_PlayWorkerComment();
          lc_ProduktionKlick(art, geb, lc_CurrentRaum, k, workers, n);
          // The selection is dropped whatever the click's result was.
          for (int i = 0; i < n; ++i) gm_Hook.sv_SetPlayerBarSelected(workers[i], 0);
        }
        break;
      }
    }
    // A right click first drops the selection and closes the panel only when there is none; in the
    // production panel the tutorial can hold it open through FTIsInputFree. The flag is cleared
    // either way, so one click counts once.
    if (inp_RightUp) {
      uint16_t workers[kBarMax];
      int n = 0;
      if (bar_selection(workers, &n)) {
        clear_highlights();
      } else if (art != LC_PROD_PRODUKTION || gm_Hook.FTIsInputFree()) {
        gm_Hook.sv_CloseTopScreens(1);
        gm_Hook.sv_RestoreCamera();
      }
      inp_RightUp = 0;
    }
    // Extending after the click handling means that a click is matched against the rows as last
    // drawn.
    lc_ExtendProduktionRows(art, geb, liste);
    if (art == LC_PROD_VORKOMMEN) lc_DrawVorkommenRows(form, kWinList, lc_ProduktionRowCount, vorkommen);
    else lc_DrawProduktionRows(form, kWinList, lc_ProduktionRowCount, lager, kArten[art].verb);
    if (form >= 0 && lager) {
      lc_FillHandelSlots(geb, lager);
      lc_DrawHandelSlots(form, kWinCells, 0, geb);
    }
  }
  // The scroll position has to be read while the form is still open, as the list window belongs to
  // it.
  if (art == LC_PROD_PRODUKTION)
    if (const d2_Win* w = d2_GetWin(list_win)) lc_MerkeZeile(geb, w->scroll_y, w->scroll_step);
  log_store(geb);
  // Form -1 yields no list window, so row_shown lets go of each row and its cached text.
  lc_DrawProduktionRows(-1, kWinList, 0, nullptr, 0); // the rows' windows go with the form
  if (form >= 0) d2_CloseForm(form);
  gm_Hook.sv_ClosePlayerBar();
  if (art == LC_PROD_PRODUKTION) gm_Hook.FTReportEvent(kEvtPanel, geb, 1, 0);
  return 0;
}

// Whether row k shows in the list window; a row that does not is let go.
bool row_shown(int k, int32_t count, int32_t list_win) {
  // Without a list window the row is reset even if it has no window of its own, which also clears
  // its g_shown entry.
  if (k < count && list_win >= 0) return true;
  lc_ProduktionRow& r = lc_ProduktionRows[k];
  if (r.window >= 0 || list_win < 0) delete_row(r, g_shown[k]);
  return false;
}

} // namespace

// Scroll 250 with a step of 120 gives row 2; the cap at 255 keeps the row within one byte. A null
// building or an unchanged row sends nothing and returns -1. The building is not written here: the
// change goes out through gm_SendValueField, which identifies the field by its offset in the
// struct.
int32_t lc_MerkeZeile(gm_GebaeudeInst* geb, int32_t scroll_y, int32_t step) {
  if (!geb) return -1;
  const int32_t row = step > 0 && scroll_y > 0 ? std::min(scroll_y / step, 255) : 0;
  if (row == geb->prod_zeile) return -1;
  return gm_SendValueField(geb->id, int32_t(offsetof(gm_GebaeudeInst, prod_zeile)), 1, row);
}

void lc_DrawProduktionRows(int32_t form, int32_t n, int32_t count, const gm_ObjektInst* lager, int32_t verb) {
  // Reverses the verb modes of kArten; a value other than 1 or 2 counts as production.
  const lc_ProdArt art = verb == 1 ? LC_PROD_ABBAU : verb == 2 ? LC_PROD_VERARBEITUNG : LC_PROD_PRODUKTION;
  const int32_t list_win = form >= 0 ? d2_GetFormWin(form, n) : -1;
  const gm_GebaeudeInst* geb = lc_CurGebaeude ? lc_CurGebaeude : lc_CurOeffentlich;
  for (int k = 0; k < LC_PROD_ROWS; ++k) {
    if (!row_shown(k, count, list_win)) continue;
    lc_ProduktionRow& r = lc_ProduktionRows[k];
    // Recomputed on each draw. If a good fills two slots of a recipe, the later slot wins.
    r.selected = -1;
    if (lc_GewaehlteWare != 0)
      for (int j = 0; j < LC_PROD_INPUTS; ++j)
        if (r.inputs[j] == lc_GewaehlteWare) r.selected = int8_t(j);
    if (r.window < 0) create_row(art, k, r, list_win);
    // Input states against the storage; the shortfall of the last short input.
    int worst = 0;
    int32_t shortfall = 0;
    for (int j = 0; j < LC_PROD_INPUTS; ++j) {
      const uint16_t in = r.inputs[j];
      if (in == 0 || in == 0xffff) continue;
      const bool held = lager && gm_FindInListe(gm_Children(lager), in);
      const int32_t stock = held ? eval_FindLagerBestand(lager, in) : 0;
      const int32_t g = lc_InputStand(stock, r.mengen[j], held);
      worst = std::max(worst, int(g - LC_GFX_INPUT_DA));
      // With 5 needed and 3 in stock the shortfall is 2. A good that the storage lacks altogether
      // counts with its full amount, but only as the selected input.
      if (g == LC_GFX_INPUT_KNAPP) shortfall = r.mengen[j] - stock;
      if (g == LC_GFX_INPUT_FEHLT && j == r.selected) shortfall = r.mengen[j];
      if (d2_Obj* o = d2_GetObj(r.input_icons[j])) {
        o->overlay = g;
        o->highlighted = j == r.selected ? 1 : 0;
      }
    }
    // Both types are tried because this function draws production, processing and extraction rows
    // alike.
    HE* a = geb ? find(HE_PRODUKTION, geb, r.product, false) : nullptr;
    if (!a && geb) a = find(HE_ABBAU, geb, r.product, false);
    int32_t workers = 0;
    float progress = 0.0f;
    // An action without workers shows as idle, with neither status nor progress.
    if (a && (a->param[HE_WORKERS_1] != 0 || a->param[HE_WORKERS_2] != 0)) {
      set_status(r, lc_ArbeitStatus(a, gm_GetSeason(&gm_CurrentDate), gm_CurrentDate.hour));
      progress = lc_ArbeitFortschritt(a, gm_CurrentDate);
      workers = a->param[HE_WORKERS_1] + a->param[HE_WORKERS_2];
    } else {
      set_status(r, 0);
    }
    if (d2_Obj* o = d2_GetObj(r.icon)) {
      // worst is a distance between input graphics, so the product's state graphics have to be
      // laid out in the same order.
      o->overlay = LC_GFX_PRODUKT_STAND + worst;
      o->fill = progress;
    }
    write_text(art, k, r, workers, shortfall, g_shown[k]);
  }
}

void lc_DrawVorkommenRows(int32_t form, int32_t n, int32_t count, const gm_ObjektInst*) {
  const int32_t list_win = form >= 0 ? d2_GetFormWin(form, n) : -1;
  const gm_GebaeudeInst* geb = lc_CurGebaeude ? lc_CurGebaeude : lc_CurOeffentlich;
  for (int k = 0; k < LC_PROD_ROWS; ++k) {
    if (!row_shown(k, count, list_win)) continue;
    lc_ProduktionRow& r = lc_ProduktionRows[k];
    if (r.window < 0) create_row(LC_PROD_VORKOMMEN, k, r, list_win);
    HE* a = geb ? lc_FindArbeit(LC_PROD_VORKOMMEN, geb, k) : nullptr;
    int32_t workers = 0;
    float progress = 0.0f;
    // An action in phase 0 does not show yet; lc_ProduktionKlick raises it to 1 after handing over
    // the workers.
    if (a && a->phase > 0) {
      set_status(r, LC_GFX_SUCHE);
      progress = lc_ArbeitFortschritt(a, gm_CurrentDate);
      workers = a->param[HE_WORKERS_1] + a->param[HE_WORKERS_2];
    } else {
      set_status(r, 0);
    }
    if (d2_Obj* o = d2_GetObj(r.icon)) o->fill = progress;
    // The shortfall is 0 because this function compares no inputs with a storage.
    write_text(LC_PROD_VORKOMMEN, k, r, workers, 0, g_shown[k]);
  }
}

int32_t lc_ProduktionPanel(gm_GebaeudeInst* geb) {
  return run_panel(LC_PROD_PRODUKTION, geb, sv_ScreenIdOf(lc_ProduktionPanel));
}
int32_t lc_VorkommenPanel(gm_GebaeudeInst* geb) {
  return run_panel(LC_PROD_VORKOMMEN, geb, sv_ScreenIdOf(lc_ProduktionPanel));
}
int32_t lc_AbbauPanel(gm_GebaeudeInst* geb) { return run_panel(LC_PROD_ABBAU, geb, sv_ScreenIdOf(lc_AbbauPanel)); }
int32_t lc_VerarbeitungPanel(gm_GebaeudeInst* geb) {
  return run_panel(LC_PROD_VERARBEITUNG, geb, sv_ScreenIdOf(lc_VerarbeitungPanel));
}
