// Money, wealth, bankruptcy, credits and ranking. Only reads the game model; the credit
// offers and the treasury withdrawal act only through queued commands; the offers draw from the
// evaluation's local stream, since they are worked out on the asking machine alone.
#include "gamestate/eval_geld.h"

#include "platform/clamp.h"

#include "actions/he.h"
#include "actions/he_apevent.h"
#include "display/io_names.h"
#include "actions/he_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t kStartHilfeMax = 64000; // money a town's bank gets in the first rounds
constexpr int32_t kStartRunden = 6;
constexpr int kPrivilegGross = 15;
constexpr int kPrivilegKlein = 11;

// Null answers false, so an unresolved person can be passed in. The credit offers treat kind 6
// alone as the human player, while this test takes kind 7 as well.
bool is_head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }

// The ranking walks the whole person array, so unused entries have to be sorted out by slot, id
// and kind before their score is read.
bool lebt(const gm_Character& c) { return c.slot != GM_SLOT_NONE && c.id != -1 && c.kind < 10; }

int32_t score(const gm_Character& c) { return c.aktion[7]; }

// Whether the person holds a privilege, as the town's privilege handlers answer; until they
// come nobody holds one.
bool privileg(const gm_Character*, int) { return false; }

gm_ListHead liste(const gm_Character* p) { return gm_CharListe(const_cast<gm_Character*>(p)); }

// Credit actions: visits each live type-35 action with its bank and its debtor.
template <typename F> void for_each_kredit(F f) {
  // The step to the next action takes no argument, so the search position lives outside this loop;
  // a visitor must not start an action search of its own. It returns true to go on and false to
  // stop.
  for (HE* h = he_FindFirst(1, int32_t(HE_KEY_TYPE), int32_t(EVAL_HE_KREDIT)); h; h = he_fn_Handlung()) {
    const uint8_t* d = he_GetTypeData(h);
    if (!d) continue;
    // The type data holds the bank's building id at byte 0 and the debtor's person id at byte 4;
    // both are ids, not slots.
    if (!f(h, gm_GetInt32(d, 0), gm_GetInt32(d, 4))) break;
  }
}

} // namespace

int32_t eval_GetAllGeld(const gm_ObjektInst* first) {
  // Summed in 64 bits and narrowed once at the end, so several large amounts cannot wrap on the
  // way.
  int64_t sum = 0;
  for (const gm_ObjektInst* o = first; o; o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) == GM_OBJ_MONEY_KLASSE) sum += o->amount;
  return clamp32(sum);
}

int32_t eval_GetCharGeld(const gm_Character* person) {
  return person ? gm_GetGeld(liste(person), sv_CurrentStadt) : 0;
}

int32_t eval_GetCharWaehrung(const gm_Character* person, int town) {
  if (!person || town < 0 || town >= GM_MAX_STAEDTE) return 0;
  const gm_ObjektInst* o = gm_FindInListe(gm_CharObjekte(person), gm_Staedte[town].waehrung);
  // The class is checked again because the search goes by prototype alone; a town whose currency
  // is not a money object would otherwise report the amount of some other good.
  return o && gm_ObjKlasse(o->prototype) == GM_OBJ_MONEY_KLASSE ? o->amount : 0;
}

int32_t eval_GetSlotGeld(uint16_t slot) {
  const gm_Character* c = gm_CharacterAt(slot);
  // Looking the id up again must lead back to the same record; otherwise the slot counts as empty
  // and gives -1, which stays distinct from a person with no money.
  if (!c || gm_FindCharacter(c->id) != c) return -1;
  return eval_GetAllGeld(gm_CharObjekte(c));
}

int32_t eval_CalcLagerWert(const gm_GebaeudeInst* geb) {
  gm_ObjektInst* lager = geb ? gm_FindInTree(gm_FirstObjekt(geb), EVAL_LAGER_WAREN) : nullptr;
  double sum = 0;
  for (gm_ObjektInst* o = gm_Children(lager); o; o = gm_Next(o))
    sum += eval_ObjektPreis2Credits(o->prototype, o->condition);
  return trunc32(sum);
}

int32_t eval_GetVermoegen(const gm_Character* person) {
  // The pointer must be the table's own record, since the slot is used below to find the
  // buildings; a copy of a person gets -1.
  if (!person || person->slot >= GM_MAX_CHARACTERS || gm_CharacterAt(person->slot) != person) return -1;
  // The building query is one shared cursor: collect first, then value.
  gm_GebaeudeInst* eigen[GM_MAX_GEBAEUDE];
  int n = 0;
  for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_OWNER, int(person->slot)); g && n < GM_MAX_GEBAEUDE;
       g = gm_FindNextGebaeude())
    eigen[n++] = g;
  int64_t w = eval_GetCharGeld(person);
  // The building's condition is passed as a percentage, so a building at 50 adds half of the value
  // worked out for it. The goods in its store are added on top, unaffected by that condition.
  for (int i = 0; i < n; ++i) w += int64_t(eval_CalcGebWert(eigen[i], eigen[i]->zustand)) + eval_CalcLagerWert(eigen[i]);
  return clamp32(w);
}

int32_t eval_CalcHaendlerVermoegen(const gm_GebaeudeInst* geb, int with_stock) {
  if (!geb) return 0;
  const gm_Character* op = gm_CharacterAt(geb->betreiber);
  // Counts the cash of the operator, not of the owner, and takes 0 when there is no operator or
  // his kind is 10 or more. The stock below is valued at market prices, one unit per object.
  double sum = op && op->kind < 10 ? eval_GetCharGeld(op) : 0;
  if (with_stock) {
    gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(geb), EVAL_LAGER_WAREN);
    for (gm_ObjektInst* o = gm_Children(lager); o; o = gm_Next(o)) sum += eval_GetMarktPreis(o->prototype, sv_CurrentStadt);
  }
  return trunc32(sum);
}

// Compares the debt left after the change with everything owned besides cash. With cash 1000,
// change -3000 and wealth 21000 the debt is 2000 and the rest 20000, a share of 0.1: above 0.07,
// so a head is ruined, but below 0.2, so another person is not.
int eval_IsPleite(const gm_Character* person, int32_t change) {
  if (!person || person->slot >= GM_MAX_CHARACTERS || gm_CharacterAt(person->slot) != person) return 0;
  int64_t geld = eval_GetCharGeld(person);
  int64_t cash = geld + change;
  if (cash >= 0) return 0; // nothing owed: a person without cash is not ruined by it
  // The entry test is the same as the one in eval_GetVermoegen, so its -1 for a missing person
  // cannot turn up here as a wealth.
  int32_t vermoegen = eval_GetVermoegen(person);
  // The cash before the change is taken off, because that is the cash contained in the wealth.
  double rest = double(vermoegen) - double(geld); // everything but the cash
  if (rest <= 0) return 1;                        // debts and nothing to cover them
  double grenze = is_head(person) ? EVAL_PLEITE_HAUPT : EVAL_PLEITE_SONST;
  return double(-cash) / rest > grenze ? 1 : 0;
}

int eval_GetKredite(uint16_t slot, const gm_GebaeudeInst* bank, HE** out) {
  const gm_Character* p = gm_CharacterAt(slot);
  if (!p) return 0;
  int n = 0;
  for_each_kredit([&](HE* h, int32_t bank_id, int32_t schuldner) {
    if (schuldner != p->id || (bank && bank_id != bank->id)) return true;
    if (out) out[n] = h;
    // Returning false at the ninth credit ends the walk, which keeps the writes within the
    // caller's nine entries. Without out the credits are just counted, up to the same limit.
    return ++n < EVAL_MAX_KREDITE;
  });
  return n;
}

int eval_GetBankKredite(uint16_t op_slot, const gm_GebaeudeInst* bank, uint16_t debtor, HE** out) {
  const gm_Character* d = debtor == GM_SLOT_NONE ? nullptr : gm_CharacterAt(debtor);
  // A debtor slot that names nobody must end here; going on with a null debtor would count the
  // credits of all debtors.
  if (debtor != GM_SLOT_NONE && !d) return 0;
  int n = 0;
  for_each_kredit([&](HE* h, int32_t bank_id, int32_t schuldner) {
    const gm_GebaeudeInst* b = gm_FindGebaeude(bank_id);
    // The credit stores the bank, not the operator, so it counts for whoever runs the building
    // now. A credit whose bank no longer exists is passed over.
    if (!b || b->betreiber != op_slot || (bank && b != bank) || (d && schuldner != d->id)) return true;
    if (out) out[n] = h;
    return ++n < EVAL_MAX_KREDITE;
  });
  return n;
}

int eval_CalcKreditAngebote(const gm_GebaeudeInst* bank, const gm_Character* person, int n, eval_KreditAngebot* out) {
  if (!bank || !person || !out || n <= 0) return 0;
  const gm_Character* op = gm_CharacterAt(bank->betreiber);
  if (!op) return 0;
  gm_ListHead kasse = gm_GebListe(const_cast<gm_GebaeudeInst*>(bank));
  int64_t m = gm_GetGeld(kasse, sv_CurrentStadt);
  if (person->kind == 6) {
    // In rounds below 6 a bank not run by a head gets a fifth of the asker's wealth, at most
    // 64000, when its cash is lower than that fifth. With wealth 100000 and cash 5000 it receives
    // the full 20000, not the difference.
    if (gm_CurrentDate.round < kStartRunden && !is_head(op)) {
      double x = double(eval_GetVermoegen(person)) * 0.2;
      if (double(m) < x) {
        int32_t hilfe = std::min(trunc32(x), kStartHilfeMax);
        cm_RequestTransferGeld(bank->id, -1, sv_CurrentStadt, hilfe);
        // The transfer is merely requested at this point, so the expected money is added by hand
        // for the checks and offers below.
        m += hilfe;
      }
    }
    eval_KreditAngebot stored[EVAL_KREDIT_ANGEBOTE];
    std::memcpy(stored, bank->klassen_daten + EVAL_KREDIT_OFFSET, sizeof stored);
    bool any = false;
    for (int i = 0; i < EVAL_KREDIT_ANGEBOTE; ++i) {
      out[i] = stored[i];
      if (stored[i].betrag > 0) {
        any = true;
        // An offer the bank cannot pay with something left over is shown as none: with cash 5000
        // an offer of 5000 becomes -1 and one of 4999 stands. The stored offer is untouched, so it
        // returns once the cash has grown.
        if (stored[i].betrag >= m) out[i].betrag = -1;
      } else if (stored[i].betrag == -1) {
        any = true;
      } else {
        out[i].betrag = -1;
      }
    }
    // A stored -1 also counts as a set of offers, so new ones are drawn just when all three stored
    // amounts are neither positive nor -1.
    if (any) return EVAL_KREDIT_ANGEBOTE;
  }
  // The limit covers all banks of this operator together. Stored offers have already been returned
  // above and do not depend on it.
  if (eval_GetBankKredite(op->slot, nullptr, GM_SLOT_NONE, nullptr) >= EVAL_MAX_KREDITE) return 0;
  // At least three rows are cleared because three are stored below whatever n is. A row left at
  // zero reads back as -1, no offer.
  int rows = std::max(n, EVAL_KREDIT_ANGEBOTE);
  std::memset(out, 0, sizeof(eval_KreditAngebot) * size_t(rows));

  double w = eval_GetVermoegen(person);
  double share = privileg(person, kPrivilegGross) ? 0.6 : privileg(person, kPrivilegKlein) ? 0.45 : 0.3;
  // The smaller of the wealth share and half the bank's cash is the base. Wealth 50000 at 0.3
  // gives 15000, but cash of 20000 holds the base to 10000.
  int32_t base = trunc32(std::min(w * share, double(m) * 0.5));
  double v = gm_GetInt32(bank->klassen_daten, 0); // the bank's base rate
  float gunst = !is_head(op) && is_head(person) ? eval_CalcGunst(person, op, 1) : 50.0f;
  for (int i = 0; i < n; ++i) {
    int32_t r = eval_LocalRand() % 30;
    // Takes 71 to 100 percent of the base, drawn anew per row; the first row is then cut to a
    // quarter and the second to half. Base 10000 with a draw of 10 gives 9000, or 2250 in row 0
    // and 4500 in row 1.
    int32_t betrag = trunc32((1.0 - r * 0.01) * base);
    if (i == 0) betrag = trunc32(betrag * 0.25);
    else if (i == 1) betrag = trunc32(betrag * 0.5);
    int32_t dauer = 2 + eval_LocalRand() % 6;
    // Interest grows with the duration of 2 to 7 rounds, from about 0.97 to 1.63 times the base
    // rate. Rate 12 over 3 rounds gives 8.4 + 0.5 x 9.6 = 13.2, cut to 13.
    int32_t zins = trunc32(v * 0.7 + dauer * (1.0 / 6.0) * (v * 1.5 - v * 0.7));
    // Favour 50 changes nothing and every 20 points above it take off 1: interest 13 at favour 70
    // becomes 12. Below 50 the interest rises in the same way.
    if (!is_head(op) && is_head(person)) zins = trunc32(zins - (double(gunst) - 50.0) * 0.01 * 5.0);
    out[i] = {betrag, dauer, zins};
  }
  // A human player sees the same offers again: every machine stores them in the bank.
  if (person->kind == 6 && cm_BeginDeltaPacket(bank, bank->id)) {
    // The packet addresses fields by their byte offset from the start of the building record, so
    // the class area's own offset has to be added.
    int offset = int(offsetof(gm_GebaeudeInst, klassen_daten)) + EVAL_KREDIT_OFFSET;
    cm_AddValueArray(4, EVAL_KREDIT_ANGEBOTE * 3, offset, out);
    cm_SendValuePacket();
  }
  return EVAL_KREDIT_ANGEBOTE;
}

int32_t eval_TakeSonderGebGeld(int32_t amount) {
  gm_ObjektInst* kasse = gm_FindSonderGebObjekt(EVAL_SONDER_RATHAUS);
  if (!kasse) return -1;
  return cm_RequestTransferGeldUnchecked(-1, kasse->id, sv_CurrentStadt, amount);
}

int32_t eval_PayKirche(int32_t amount) { return eval_TakeSonderGebGeld(amount); }

int32_t eval_GetRang(uint16_t slot, int32_t margin) {
  if (slot >= GM_MAX_CHARACTERS) return 0;
  const gm_Character& p = gm_Characters[slot];
  // In 64 bits, so a large margin cannot overflow. With margin 0 persons of equal score push the
  // rank down; with margin 1 ties share a rank.
  int64_t schwelle = int64_t(score(p)) + margin;
  int32_t rang = 1;
  for (const gm_Character& c : gm_Characters)
    if (&c != &p && lebt(c) && score(c) >= schwelle) ++rang;
  return rang;
}

void eval_ListTopChr(uint16_t slots[EVAL_TOP_CHR], int32_t scores[EVAL_TOP_CHR]) {
  uint16_t s[EVAL_TOP_CHR];
  int32_t v[EVAL_TOP_CHR];
  for (int i = 0; i < EVAL_TOP_CHR; ++i) {
    s[i] = GM_SLOT_NONE;
    v[i] = 0;
  }
  for (int k = 0; k < GM_MAX_CHARACTERS; ++k) {
    const gm_Character& c = gm_Characters[k];
    // Empty places hold 0, so a score of 0 or less does not enter the list. Passing this test also
    // guarantees that the search below stops within the array.
    if (!lebt(c) || score(c) <= v[EVAL_TOP_CHR - 1]) continue;
    int at = 0;
    while (v[at] >= score(c)) ++at; // ties keep the earlier slot first
    // Moves the lower places down from the end, dropping the last. A 7 entering 9, 7, 5, 0, 0
    // lands at index 2 and gives 9, 7, 7, 5, 0.
    for (int j = EVAL_TOP_CHR - 1; j > at; --j) {
      s[j] = s[j - 1];
      v[j] = v[j - 1];
    }
    s[at] = uint16_t(k);
    v[at] = score(c);
  }
  for (int i = 0; i < EVAL_TOP_CHR; ++i) {
    if (slots) slots[i] = s[i];
    if (scores) scores[i] = v[i];
  }
}

int32_t eval_ListBetriebe(uint16_t slot, eval_Betriebe* out) {
  if (!out) return 0;
  std::memset(out, 0, sizeof *out);
  if (slot == GM_SLOT_NONE) return 0;
  gm_GebaeudeInst* betrieben[GM_MAX_GEBAEUDE];
  int n = 0;
  for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_OPERATOR, int(slot)); g && n < GM_MAX_GEBAEUDE;
       g = gm_FindNextGebaeude())
    betrieben[n++] = g;
  // The list is complete before the inhabitants are asked for, which keeps the shared building
  // cursor out of this loop.
  for (int i = 0; i < n; ++i) {
    uint16_t bewohner[GM_BEWOHNER_SIZE];
    gm_ListGebBewohner(betrieben[i], bewohner);
    // The search starts at entry 1, so a match in entry 0 does not count as living there.
    if (std::find(bewohner + 1, bewohner + GM_BEWOHNER_SIZE, slot) == bewohner + GM_BEWOHNER_SIZE) continue;
    out->wohnt += 14;
    out->wohnt2 += 14;
    // The raise is given once, however many of his buildings he lives in.
    break;
  }
  // The building events of a saved game whose building field holds the person's slot; the
  // references name the row (index + 1), which holds its text too.
  int32_t rows = 0;
  const he_GebEvent* events = he_GetGebEvents(&rows);
  for (int32_t i = 0; i < rows && out->n < EVAL_BETRIEBE_ZEILEN; ++i) {
    const he_GebEvent& e = events[i];
    if (!e.key || e.building != int32_t(slot)) continue;
    eval_BetriebZeile& z = out->zeilen[out->n++];
    z.handlung = 0;
    // Stored as index + 1 because 0 stands for no reference.
    z.zeile = uint32_t(i) + 1;
    z.text = uint32_t(i) + 1;
    z.wert = e.active ? e.value : 0;
    // Inactive rows are listed with value 0 and leave the sum alone: active values 30 and 20
    // beside an inactive 50 give -50.
    out->summe -= z.wert;
    z.zeit = e.date;
  }
  return 0;
}

void eval_SortNachName(int count, uint16_t* slots, int keep) {
  if (keep || !slots || count < 2) return;
  // The first names as the text engine writes them (case 1, form 1).
  char a[IO_NAME_SIZE], b[IO_NAME_SIZE];
  for (int i = 0; i < count - 1; ++i)
    for (int j = i + 1; j < count; ++j) {
      // Both names are fetched again for each comparison, since a swap may have put another person
      // at i.
      io_GetCharName(slots[i], 1, 1, a, sizeof a);
      io_GetCharName(slots[j], 1, 1, b, sizeof b);
      if (std::strcmp(a, b) > 0) std::swap(slots[i], slots[j]);
    }
}
