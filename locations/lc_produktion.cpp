#include "locations/lc_produktion.h"

#include <algorithm>
#include <cstring>

#include "actions/handlers/he_prod.h"
#include "actions/he_persons.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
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

lc_ProduktionRow lc_ProduktionRows[LC_PROD_ROWS];
int lc_ProduktionRowCount = 0;
uint16_t lc_GewaehlteWare = 0;

namespace {

constexpr uint8_t kKlasseRohstoff = 23;
constexpr uint8_t kKlasseWare = 37;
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
constexpr Anfrage kAnfragen[] = {
    {HE_PRODUKTION, true, {PRODUKT, MINUS1, NICHTS, NICHTS, GEBAEUDE, LAGER}},
    {HE_ABBAU, true, {PRODUKT, NICHTS, NICHTS, GEBAEUDE, VORKOMMEN, LAGER}},
    {HE_VORKOMMEN_SUCHEN, false, {PRODUKT, GEBAEUDE, VORKOMMEN, NICHTS, NICHTS, NICHTS}},
    {HE_NEUE_VORKOMMEN_SUCHEN, false, {GEBAEUDE, LISTE, VORKOMMEN, NICHTS, NICHTS, NICHTS}},
};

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

void fill_inputs(lc_ProdArt art, lc_ProduktionRow& r) {
  for (int j = 0; j < LC_PROD_INPUTS; ++j) r.inputs[j] = r.mengen[j] = 0;
  const gm_ObjektProt* p = r.product ? gm_ObjProt(r.product) : nullptr;
  if (!p || art == LC_PROD_ABBAU) return;
  for (int j = 0; j < LC_PROD_INPUTS; ++j) {
    r.inputs[j] = uint16_t(p->inputs[j]);
    r.mengen[j] = p->mengen[j];
  }
}

float clamp01(float v) { return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f; }

float ratio(float part, float whole) { return whole > 0.0f ? clamp01(part / whole) : 0.0f; }

float done_part(float need, float total) { return total > 0.0f ? 1.0f - ratio(need, total) : 0.0f; }

// One batch's work value of the action's product, 0 when unknown.
float batch_work(const HE* a) {
  const gm_ObjektProt* p = gm_ObjProt(uint16_t(he_GetData16(a, 0)));
  return p ? float(p->zeit) : 0.0f;
}

bool owned_by(const HE* a, const gm_GebaeudeInst* geb) { return a && geb && a->owner == geb->id; }

HE* find(uint8_t type, const gm_GebaeudeInst* geb, int32_t product, bool any_product) {
  for (HE* a = he_FindFirst(2, HE_KEY_TYPE, int32_t(type), HE_KEY_OWNER, geb ? geb->id : -1); a; a = he_fn_Handlung())
    if (owned_by(a, geb) && (any_product || uint16_t(he_GetData16(a, 0)) == product)) return a;
  return nullptr;
}

// Frames without panels until the request is answered; where no frame runs, the commands
// are pumped here. Bounded, so that a lost peer cannot hold the panel.
void wait_request(int32_t slot) {
  for (int i = 0; slot >= 0 && cm_GetRequestState(slot) == CM_STATE_PENDING && i < kMaxWait; ++i)
    if (!gm_Hook.MASTER(0, LC_WORD_VISIT_START)) {
      cm_SendQueue();
      cm_ReceiveCommands();
      cm_ExecCommand();
    }
}

void box(int32_t text) { gm_Hook.sv_MessageBoxGreen(io_TextRef(), io_TextRef(text), 0, nullptr, 0); }

} // namespace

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

void lc_ExtendProduktionRows(lc_ProdArt art, const gm_GebaeudeInst* geb, const gm_ObjektInst* liste) {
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

int32_t lc_InputStand(int32_t stock, int32_t menge, bool in_lager) {
  if (!in_lager) return LC_GFX_INPUT_FEHLT;
  return stock < menge ? LC_GFX_INPUT_KNAPP : LC_GFX_INPUT_DA;
}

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
    const eval_Arbeitstag& t = eval_Arbeitstage[((season % EVAL_JAHRESZEITEN) + EVAL_JAHRESZEITEN) % EVAL_JAHRESZEITEN];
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
    return ratio(float(gm_DiffMinutes(&a->start_date, &now)), float(gm_DiffMinutes(&a->start_date, &a->next_run)));
  default: return 0.0f;
  }
}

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
    const int32_t batch = p && p->ausstoss > 0 ? p->ausstoss : 1;
    if (!lager || eval_GetLagerFrei(lager, r.product, batch) == 0) {
      const uint8_t k = gm_ObjKlasse(r.product);
      box(k == kKlasseWare || k == kKlasseRohstoff ? LC_TXT_LAGER_VOLL_WARE : LC_TXT_LAGER_VOLL);
      return LC_KLICK_LAGER_VOLL;
    }
    for (int j = 0; j < LC_PROD_INPUTS; ++j) {
      if (r.inputs[j] == 0) break;
      if (r.inputs[j] == 0xffff) continue;
      if (eval_FindLagerBestand(lager, r.inputs[j]) < r.mengen[j]) {
        box(LC_TXT_INPUT_FEHLT);
        return LC_KLICK_INPUT_FEHLT;
      }
    }
  }
  HE* action = lc_FindArbeit(art, geb, row);
  bool refused = false;
  if (!action) {
    const bool allowed =
        art != LC_PROD_PRODUKTION || gm_Hook.FTIsActionAllowed(kTutorialAktion, geb, 0, r.product) == 1;
    if (allowed) {
      const HE_request q = lc_ProduktionRequest(art, row, geb, lager, liste, vorkommen);
      const int32_t slot = cm_RequestAllocHE(&q);
      wait_request(slot);
      if (slot >= 0 && cm_GetRequestState(slot) == CM_STATE_DONE) action = he_FromRef(cm_GetRequestResult(slot));
      if (art == LC_PROD_PRODUKTION) gm_Hook.FTReportEvent(kEvtProduktion, geb, 0, r.product);
    } else {
      refused = true;
    }
  }
  gm_ObjektInst* target = room;
  if (!target && art == LC_PROD_VERARBEITUNG) target = gm_FindInTree(first, LC_PROT_ARBEITSPLATZ);
  gm_Hook.snd_PlayWorkerComment();
  for (int i = 0; i < n; ++i) gm_Hook.sv_ChangePlayerHE(geb, target, workers[i], refused ? nullptr : action);
  if (action && action->phase == 0) action->phase = 1;
  return action && !refused ? LC_KLICK_ZUGETEILT : LC_KLICK_ABGELEHNT;
}

int32_t lc_ProduktionPanel(gm_GebaeudeInst* geb) {
  if (!geb) return 0;
  lc_ResetHandelSlots();
  lc_ExtendProduktionRows(LC_PROD_PRODUKTION, geb, gm_FindInTree(gm_FirstObjekt(geb), LC_PROT_PRODUKTLISTE));
  return 0;
}
