// Dynasties: succession, estates and scores. Hand-overs of buildings and money go out as
// commands, so every machine applies them in one order.
#include "gamestate/gm_dynastie.h"

#include "actions/he.h"
#include "gamestate/gm_auftrag.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_packets.h"
#include "town/ew_persons.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

// Passes on what dead or ruined persons leave and rates the players. gm_JoinDynastie changes the
// records directly, exchanging head and heir under fixed slots and ids, while gm_UpdateDynastie
// and gm_CalcNachlass walk buildings and money, send the hand-overs as requests and then report
// them. Both use the building walk of gm_FindFirstGebaeude, which has one shared state, so no
// second walk may start inside theirs. gm_CalcPlayerScores stands apart and writes its results
// into the caller's records.
constexpr int32_t kNachlassGeld = 1500; // units of the town's currency a ruined person keeps

uint16_t stadt_slot() { return gm_StadtCharacter ? gm_StadtCharacter->slot : GM_SLOT_NONE; }

int32_t stadt_id() { return gm_StadtCharacter ? gm_StadtCharacter->id : -1; }

// The building classes of which gm_CalcNachlass leaves a ruined person the most valuable one.
bool work_klasse(uint8_t k) {
  switch (k) {
  case 4: case 5: case 7: case 8: case 9: case 14: case 16: case 18: case 19: case 20: case 21: case 22: return true;
  default: return false;
  }
}

// Sum of the money objects directly in a person's list, of any currency.
int32_t money_of(const gm_Character* p) {
  int32_t sum = 0;
  for (gm_ObjektInst* o = gm_CharObjekte(p); o; o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) == GM_OBJ_MONEY_KLASSE) sum += o->amount;
  return sum;
}

void put32(uint8_t* at, int32_t v) {
  // Low byte first whatever the machine's byte order: 300 becomes 2c 01 00 00.
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(uint32_t(v) >> (8 * i));
}

// The town's person, taking a work building over, offers it for sale (decided on one copy)
// and dismisses everyone other than `gone` who works there (on this machine only).
void request_sale(gm_GebaeudeInst* g, const gm_Character* gone) {
  HE_request r;
  memset(&r, 0, sizeof r);
  r.type = HE_GEB_VERKAUFEN;
  r.person_id = stadt_id();
  r.owner = g->id;
  r.start_date = gm_CurrentDate;
  r.flags = HE_FLAG_DECIDING;
  put32(r.data + 0, g->id);
  put32(r.data + 4, eval_CalcGebWert(g, g->zustand));
  cm_RequestAllocHE(&r);
  for (const gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || &c == gone || gm_GetArbeitsplatz(&c) != g) continue;
    // The sale's request is reused, so person, owner and start date carry over to each dismissal.
    // The data must be cleared, or the building's value would stay behind the dismissed person's
    // id.
    memset(r.data, 0, sizeof r.data);
    r.type = HE_ENTLASSEN;
    r.flags = HE_FLAG_RESTRICTED;
    put32(r.data + 0, c.id);
    cm_RequestAllocHE(&r);
  }
}

// Appends a text to a report.
void append(char* out, int32_t size, io_TextRef text, std::initializer_list<io_Arg> args = {}) {
  size_t used = strnlen(out, size_t(size));
  // With no place left for a further character the report stays as it is.
  if (used + 1 >= size_t(size)) return;
  out[used] = 0;
  // The piece has GM_NACHLASS_TEXT bytes, so size must not be larger than that. With 1000 of 1024
  // bytes used it may take 24, terminator included.
  char piece[GM_NACHLASS_TEXT] = {};
  io_TextBuffer(piece, int32_t(size - int32_t(used)), text, args);
  // Copied through "%s", so percent signs in the finished piece are not read as formats.
  snprintf(out + used, size_t(size) - used, "%s", piece);
}

// The names of the first six buildings and, for more, the number of the others.
void append_buildings(char* out, int32_t size, gm_GebaeudeInst* const* list, int n) {
  for (int i = 0; i < n && i < GM_NEWS_BUILDINGS; ++i) {
    append(out, size, " ");
    append(out, size, "%1G$A", {io_Geb(list[i])});
  }
  // Nine buildings give six names and the number 3.
  if (n > GM_NEWS_BUILDINGS) append(out, size, GM_TXT_WEITERE, {io_Int(n - GM_NEWS_BUILDINGS)});
}

bool is_head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }

void relink_objects(gm_Character* p) {
  // Object lists move with a swapped record while the ids stay with the slots, so the top-level
  // objects must be told their holder's new id.
  for (gm_ObjektInst* o = gm_CharObjekte(p); o; o = gm_Next(o)) o->parent_id = p->id;
}

} // namespace

gm_Dynastie* gm_GetDynastie(const gm_Character* p) {
  if (!p || p->kind < 5 || p->kind > 7 || !(p->dynastie & 0x8000)) return nullptr;
  // The low four bits pick the row, which keeps the index within sixteen: 0x8003 gives row 3.
  return &gm_Dynastien[p->dynastie & 0x0f];
}

// The head's slot and id live on with the heir's person in them, so references to the head by
// either one stay valid. The old head moves into the heir's slot, which is removed at the end. A
// return of -2 comes after the head's tasks were restarted and his public buildings given to the
// town.
int32_t gm_JoinDynastie(int32_t head_id, int32_t heir_id) {
  gm_Character* head = gm_FindCharacter(head_id);
  if (!head) return -1;
  main_AuftragRestart(head);
  for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_OPERATOR, int(head->slot)); g; g = gm_FindNextGebaeude())
    if (gm_GetGebaeudeArt(g->prototype) == 2) gm_ChangeGebOwner(g, stadt_slot(), stadt_slot());
  // Measured while the record still describes the old head; it ends up in aktion[6] of the
  // continued record.
  int32_t w = eval_GetVermoegen(head);
  gm_Character* heir = gm_FindCharacter(heir_id);
  if (!heir) return -2;
  if (heir == head) return head->slot; // nothing to hand over to oneself
  // These calls take slots, and a slot stands for its old person only until the records change
  // places.
  he_CheckCharacterHEs(head->slot);
  he_SimCharacterRemoved(head->slot);
  he_SimCharacterRemoved(heir->slot);
  if (heir->dynastie != head->dynastie) heir->dynastie = head->dynastie;
  amt_RemoveCharacter(head);

  // Two full copies are built first because each record is overwritten with the other's content.
  // The first is the heir under the head's slot, id, kind, title and home; the second is the old
  // head under the heir's slot and id, with kind 9.
  gm_Character a, b;
  std::memcpy(&a, heir, sizeof a);
  a.slot = head->slot;
  a.id = head->id;
  a.kind = head->kind;
  a.titel = head->titel;
  a.wohnsitz = head->wohnsitz;
  uint8_t gruppe = gm_GetBerufGruppe(heir->beruf);
  // An heir without a profession group takes over the head's profession. Otherwise the better
  // grade of the two counts, and this must be settled before the head's record is overwritten.
  if (gruppe == 0) {
    a.beruf = head->beruf;
  } else if (gm_Dynastie* d = gm_GetDynastie(head)) {
    uint8_t hb = gm_GetCharBeruf(head->slot, gruppe);
    if (hb) {
      // If the dynasty has grade 2 in this group and the heir grade 3, the heir's profession
      // becomes the dynasty's best; with the grades reversed, or equal, the heir takes the
      // dynasty's.
      if (gm_GetBerufGrad(hb) < gm_GetBerufGrad(heir->beruf)) d->beste_berufe[gruppe] = heir->beruf;
      else a.beruf = hb;
    }
  }
  std::memcpy(&b, head, sizeof b);
  b.slot = heir->slot;
  b.id = heir->id;
  b.kind = 9;
  // The figures stay with their slots' ids: swap them with the records.
  ch_Character* fa = gm_GetCharFigur(heir);
  ch_Character* fb = gm_GetCharFigur(head);
  uint8_t head_kind = head->kind;
  std::memcpy(head, &a, sizeof a);
  std::memcpy(heir, &b, sizeof b);
  gm_SetCharFigur(head, fa);
  gm_SetCharFigur(heir, fb);
  relink_objects(head);
  relink_objects(heir);
  // Relatives name persons by id, and the two persons have just exchanged ids. Both directions are
  // handled in one pass, with else, so an entry already changed is not changed back.
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE) continue;
    for (int r = 0; r < 8; ++r) {
      if (c.verwandte[r] == head_id) c.verwandte[r] = heir_id;
      else if (c.verwandte[r] == heir_id) c.verwandte[r] = head_id;
    }
  }
  // The old head now sits in the heir's slot. His money goes over by prototype, which keeps each
  // currency, and has to be read before that slot is removed.
  for (gm_ObjektInst* o = gm_CharObjekte(heir); o; o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) == GM_OBJ_MONEY_KLASSE) gm_AddObjekt(head->id, o->prototype, o->amount);
  head->aktion[1] = 4;
  head->aktion[6] = w;
  head->flags = 0;
  gm_RemoveCharacter(heir->slot, head_kind == 5 ? 1 : 0);
  return head->slot;
}

// Hands over the buildings the dead person operated, then money, wealth and kind, and sends the
// news last. The early returns in the news part therefore skip messages, not hand-overs.
void gm_UpdateDynastie(gm_Character* dead, gm_Character* owner) {
  if (!dead || !owner) return;
  bool got_building = false;
  gm_GebaeudeInst* received[GM_MAX_GEBAEUDE];
  int n_received = 0;
  for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_OPERATOR, int(dead->slot)); g; g = gm_FindNextGebaeude()) {
    bool oeffentlich = gm_GetGebaeudeArt(g->prototype) == 2;
    int32_t to = oeffentlich ? stadt_id() : owner->id;
    if (!oeffentlich) {
      got_building = true;
      if (n_received < GM_MAX_GEBAEUDE) received[n_received++] = g;
    }
    // Public buildings go to the town's person whoever inherits; the others follow the new owner.
    cm_RequestChangeGebOwner(g->id, to, to);
    // The town does not run what it inherits, so each of these buildings is offered for sale and
    // its staff dismissed, the dead person excepted.
    if (!oeffentlich && owner == gm_StadtCharacter) request_sale(g, dead);
  }
  // The town's person takes the buildings only: money and wealth stay out of its accounts.
  int32_t m = 0;
  if (owner != gm_StadtCharacter) {
    m = money_of(dead);
    if (m > 0) cm_RequestTransferGeld(owner->id, -1, sv_CurrentStadt, m);
    int32_t vermoegen = eval_GetVermoegen(dead);
    // The same field in which gm_JoinDynastie stores the wealth. Here it is sent as a delta, so
    // the heir's own value is not replaced.
    gm_SendDeltaField(owner->id, int32_t(offsetof(gm_Character, aktion) + 6 * 4), 4, vermoegen);
    // A person of kind 3, 8 or 9 who received a building that is not public rises to kind 5 if the
    // dead had kind 5, else to kind 4. Public buildings do not count.
    if (got_building && (owner->kind == 3 || owner->kind == 8 || owner->kind == 9))
      gm_SendValueField(owner->id, int32_t(offsetof(gm_Character, kind)), 1, dead->kind == 5 ? 5 : 4);
  }

  // The news.
  const int32_t d = dead->slot;
  if (!is_head(owner)) {
    if (dead->kind >= 5 && dead->kind <= 7 && owner == gm_StadtCharacter) {
      for (const gm_Character& h : gm_Characters)
        if (h.slot != GM_SLOT_NONE && is_head(&h) && &h != dead)
          he_MessageBox(h.id, -1, GM_TXT_TOD_STADT, 0, GM_ICON_NACHRICHT, "_NACHRICHTEN_HS_70", {io_Int(d)});
      return;
    }
    // The first head in table order who lists the dead among his eight relatives gets the message;
    // the search ends there, so one head at most is told.
    for (const gm_Character& h : gm_Characters) {
      if (h.slot == GM_SLOT_NONE || !is_head(&h)) continue;
      bool related = false;
      for (int r = 0; r < 8; ++r) related |= h.verwandte[r] == dead->id; // packed: no references
      if (!related) continue;
      he_MessageBox(h.id, -1, GM_TXT_TOD_VERWANDT, 0, GM_ICON_NACHRICHT, "_NACHRICHTEN_HS_63", {io_Int(d)});
      return;
    }
    return;
  }
  char report[GM_NACHLASS_TEXT] = {};
  append(report, sizeof report, GM_TXT_ERBE_BERICHT, {io_Int(d)});
  if (n_received) {
    append(report, sizeof report, GM_TXT_ERBE_GEBAEUDE);
    append_buildings(report, sizeof report, received, n_received);
  }
  append(report, sizeof report, GM_TXT_ERBE_GELD, {io_Int(m)});
  he_MessageBox(owner->id, -1, io_TextRef(report), 1, GM_ICON_NACHRICHT, "_NACHRICHTEN_HS_63");
}

// Goes by the buildings the person owns. He keeps the most valuable work building and his home;
// other work buildings and residences, and his money, go to the town. His objects are deleted, he
// gets a fixed sum, and with restart his personal values are set anew.
void gm_CalcNachlass(gm_Character* p, char* text, int restart) {
  if (!p) return;
  if (text) text[0] = 0;
  gm_GebaeudeInst* kept = nullptr;
  int32_t kept_wert = 0;
  gm_GebaeudeInst* liste[GM_MAX_GEBAEUDE];
  int n = 0;
  for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_OWNER, int(p->slot)); g; g = gm_FindNextGebaeude()) {
    uint8_t k = gm_GebKlasse(g);
    if (work_klasse(k)) {
      int32_t wert = eval_CalcGebWert(g, g->zustand);
      // Values 900, 1500 and 1200 in this order: the second pushes the first onto the list, the
      // third goes there directly. On equal values the earlier building is kept.
      if (!kept || wert > kept_wert) {
        if (kept) liste[n++] = kept;
        kept = g;
        kept_wert = wert;
      } else {
        liste[n++] = g;
      }
    } else if (k == 2 && g != gm_GetWohnsitz(p)) {
      liste[n++] = g;
    }
  }
  // The hand-overs wait for the end of the walk, since only then is it known which building stays.
  for (int i = 0; i < n; ++i) {
    cm_RequestChangeGebOwner(liste[i]->id, stadt_id(), stadt_id());
    request_sale(liste[i], p);
  }
  int32_t m = money_of(p);
  if (m > 0) cm_RequestTransferGeld(stadt_id(), -1, sv_CurrentStadt, m);
  for (gm_ObjektInst* o = gm_CharObjekte(p); o; o = gm_Next(o)) gm_SendDeleteObjekt(p->id, -1, o->id);
  // Sent after the deletions, so that this money is not among the objects they name.
  cm_RequestTransferGeld(p->id, -1, sv_CurrentStadt, gm_Waehrung2Geld(kNachlassGeld, sv_CurrentStadt));
  if (restart) {
    auto field = [p](size_t off, int width, int32_t v) { gm_SendValueField(p->id, int32_t(off), width, v); };
    field(offsetof(gm_Character, active), 1, 100);
    field(offsetof(gm_Character, age), 2, 16);
    // Goes into aktion[1] to aktion[6]; aktion[0] keeps its value.
    static constexpr int32_t kAktion[6] = {3, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i) field(offsetof(gm_Character, aktion) + size_t(4 * (i + 1)), 4, kAktion[i]);
    field(offsetof(gm_Character, arbeit_flags), 1, 0);
    field(offsetof(gm_Character, arbeit_byte), 1, 0);
    for (int r = 0; r < 8; ++r) field(offsetof(gm_Character, verwandte) + size_t(4 * r), 4, -1);
    field(offsetof(gm_Character, vitalitaet) + 20, 4, 0);
    field(offsetof(gm_Character, zustand), 4, 0);
    field(offsetof(gm_Character, todes_runde), 2, 0);
    field(offsetof(gm_Character, wert_f), 4, 0);
    // Worked out on this machine alone and sent as commands: the local stream, so the shared
    // one stays where every machine has it.
    float r = float(eval_LocalRand()) * (1.0f / 32767.0f) * 2.0f - 1.0f;
    float s = r < 0.0f ? -1.0f : 1.0f;
    // Squaring draws the result toward 30 within 23 to 37: r = 0.5 gives 31.75, r = -1 gives 23.
    float loss = 30.0f + 7.0f * s * r * r;
    gm_SendAddFloat(p->id, int32_t(offsetof(gm_Character, vitalitaet) + 4), loss - p->vitalitaet[1]);
    // Sent as the difference to the target: a value of 400 gets 600 added to reach 1000.
    gm_SendAddFloat(p->id, int32_t(offsetof(gm_Character, vitalitaet) + 12), 1000.0f - p->vitalitaet[3]);
    gm_SendAddFloat(p->id, int32_t(offsetof(gm_Character, vitalitaet) + 8), 1000.0f - p->vitalitaet[2]);
    gm_SendAddFloat(p->id, int32_t(offsetof(gm_Character, vitalitaet) + 16), 12.0f - p->vitalitaet[4]);
  }
  // Without a text buffer the estate has still been handed over.
  if (!text) return;
  append(text, GM_NACHLASS_TEXT, GM_TXT_NACHLASS, {io_Int(p->slot), io_Int(kNachlassGeld)});
  if (kept) {
    append(text, GM_NACHLASS_TEXT, " ");
    append(text, GM_NACHLASS_TEXT, "%1G$A", {io_Geb(kept)});
  }
  if (gm_GebaeudeInst* home = gm_GetWohnsitz(p)) {
    append(text, GM_NACHLASS_TEXT, " ");
    append(text, GM_NACHLASS_TEXT, "%1G$A", {io_Geb(home)});
  }
  if (n) {
    append(text, GM_NACHLASS_TEXT, " ");
    append(text, GM_NACHLASS_TEXT, GM_TXT_NACHLASS_LISTE);
    append_buildings(text, GM_NACHLASS_TEXT, liste, n);
  }
}

// Fills at most GM_MAX_SCORES records in table order and, without records, only counts. Two passes
// are needed because each player's share depends on the greatest wealth among all of them.
void gm_CalcPlayerScores(int* count, gm_ScoreRecord* rec) {
  int n = 0;
  for (int i = 0; i < GM_MAX_CHARACTERS && n < GM_MAX_SCORES; ++i) {
    const gm_Character& c = gm_Characters[i];
    if (c.slot != GM_SLOT_NONE && c.kind >= 5 && c.kind <= 7) {
      if (rec) {
        std::memset(&rec[n], 0, sizeof rec[n]);
        rec[n].slot = uint16_t(i);
      }
      ++n;
    }
  }
  if (count) *count = n;
  if (n == 0 || !rec) return;
  int32_t best = 0;
  for (int r = 0; r < n; ++r) {
    gm_ScoreRecord& s = rec[r];
    const gm_Character* p = &gm_Characters[s.slot];
    int sum = 0;
    for (uint8_t t : p->talente) sum += t;
    // Scaled by about 1/1260, so a talent sum of 1260 gives 1.
    s.talente = float(sum) * 0.00079365f;
    s.titel = float(p->titel) * (1.0f / 6.0f);
    amt_AmtTyp a{}, b{};
    int la = p->amt && amt_GetAmtTyp(p->amt, &a) ? a.level : 0;
    int lb = p->amt_extra[2] && amt_GetAmtTyp(p->amt_extra[2], &b) ? b.level : 0;
    s.amt = float(la + lb) * (1.0f / 13.0f);
    float gunst = 0.0f;
    int others = 0;
    for (const gm_Character& o : gm_Characters) {
      // The favour is averaged over the other persons of kind 4 to 7; a mean of 80 gives 0.8, and
      // with nobody to ask it is 0.
      if (o.slot == GM_SLOT_NONE || &o == p || o.kind < 4 || o.kind > 7) continue;
      gunst += eval_CalcGunst(p, &o, 1);
      ++others;
    }
    s.gunst = others ? 0.01f * gunst / float(others) : 0.0f;
    s.vermoegen = eval_GetVermoegen(p);
    // At least 1, so the greatest wealth is never zero as a divisor below.
    if (s.vermoegen <= 1) s.vermoegen = 1;
    if (s.vermoegen > best) best = s.vermoegen;
  }
  for (int r = 0; r < n; ++r) {
    gm_ScoreRecord& s = rec[r];
    s.anteil = float(s.vermoegen) / float(best);
    // The weights add up to 1: 0.3 for wealth, three times 0.15, and 0.25 for talents.
    s.summe = s.anteil * 0.3f + (s.titel + s.amt + s.gunst) * 0.15f + s.talente * 0.25f;
    // A sum of 0.5 with a greatest wealth of 200000 gives 10 points.
    s.punkte = int32_t(s.summe * float(best) * 0.0001f);
    char line[256];
    std::snprintf(line, sizeof line, "player %i: sum:%f points:%i verm\xf6gen:%i vermoegen_trend:%f ansehen:%f talente:%f amt:%f",
                  r, double(s.summe), s.punkte, s.vermoegen, double(s.anteil), double(s.gunst), double(s.talente),
                  double(s.amt));
  }
}
