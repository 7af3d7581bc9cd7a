// Privileges: the 46 handlers, one row each, built on five shapes: a right shown as a message,
// an own dialog, an office power that a blackmailer may use through his victim, the office's
// laws, and the office income. A handler reads the person's record, writes the description
// for a human dynasty head only and, on a use, opens the dialog through gm_Hook; it keeps
// nothing, draws nothing and changes nothing itself.
#include <cstring>
#include <initializer_list>

#include "actions/he.h"
#include "display/io_text.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "town/gs.h"
#include "town/prv.h"
#include "town/stadt_abrechnung.h"
#include "town/town_services.h"

namespace {

using P = gm_Character*;
using E = PrvEvent*;
using Dialog = uint8_t (*gm_Hooks::*)(gm_Character*, PrvEvent*);
using Rule = bool (*)(const gm_Character*);

constexpr uint8_t kHead = 6;      // a human dynasty head
constexpr uint8_t kRemoved = 15;
constexpr int32_t kTitelM = 272, kTitelW = 279; // + title
constexpr int32_t kAmtM = 525, kAmtW = 560;     // + office type
constexpr int32_t kTxtWerbungLaeuft = 6370, kTxtGehalt = 6551;
constexpr uint8_t kHeProzess = 44, kHeWerbung = 65;
constexpr int32_t kMessageSize = 2048;

bool head(const gm_Character* p) { return p->kind == kHead; }
uint8_t zunft(const gm_Character* p) { return p->amt_extra[2]; }
bool own(const PrvEvent* e) { return e->event == PRV_BESCHREIBEN || e->event == PRV_NUTZEN; }
bool through_victim(const PrvEvent* e) { return e->event == PRV_BESCHREIBEN_OPFER || e->event == PRV_NUTZEN_OPFER; }
uint8_t held(bool yes) { return yes ? PRV_GEHALTEN : PRV_NICHT; }

void describe(const gm_Character* p, PrvEvent* e, io_TextRef text, std::initializer_list<io_Arg> args = {}) {
  if (head(p)) io_TextBuffer(e->description, PRV_TEXT_SIZE, text, args);
}

int32_t titel_name(const gm_Character* p) { return (p->sex == 0 ? kTitelM : kTitelW) + p->titel; }
int32_t amt_name(const gm_Character* p, uint8_t type) { return (p->sex == 0 ? kAmtM : kAmtW) + type; }

// The blackmailed person of events 2 and 4: a used slot of the person table, alive. A pointer
// from a computer caller is not trusted further than that.
const gm_Character* victim(const PrvEvent* e) {
  const gm_Character* v = e->victim;
  const uintptr_t at = uintptr_t(v), base = uintptr_t(&gm_Characters[0]);
  if (!v || at < base || at >= base + sizeof gm_Characters || (at - base) % sizeof(gm_Character)) return nullptr;
  if (v->slot == GM_SLOT_NONE || v->kind >= 10) return nullptr;
  return v;
}

int32_t vitality_modifier(const gm_Character* p) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(p) + GM_CHR_VITALITY_MOD, 4);
  return v;
}

// The first live action of a type whose first type-data word is the person's id (walked by
// serial order, leaving the global query alone for a caller that is inside one).
const HE* action_of(uint8_t type, const gm_Character* p) {
  for (int32_t r = 0, n = he_OrderCount(); r < n; ++r) {
    const HE* a = he_OrderAt(r);
    if (a && he_GetType(a) == type && he_GetData32(a, 0) == p->id) return a;
  }
  return nullptr;
}

// Courting is open without a spouse, or when the spouse has died or was removed; a spouse
// id that finds no person keeps it closed.
bool unmarried(const gm_Character* p) {
  if (p->verwandte[0] == -1) return true;
  const gm_Character* s = gm_FindCharacter(p->verwandte[0]);
  return s && (!s->active || s->kind == kRemoved);
}

bool living_spouse(const gm_Character* p) {
  if (p->verwandte[0] == -1) return false;
  const gm_Character* s = gm_FindCharacter(p->verwandte[0]);
  return s && s->active && s->kind < 10;
}

// An affliction other than the first (the counters above the lowest four bits) or a
// vitality modifier below -20.
bool curable(const gm_Character* p) {
  return !(p->flags & PRV_BIT_MEDICUS) && (vitality_modifier(p) < -20 || (p->zustand & ~0xFu) != 0);
}

// The title range lo..hi: held inside, outgrown above, not held below.
uint8_t titel(const gm_Character* p, int lo, int hi) {
  if (p->titel > hi) return PRV_UEBERHOLT;
  return held(p->titel >= lo);
}

template <int... Types>
bool amt_ist(const gm_Character* p) {
  return p->amt != 0 && ((p->amt == Types) || ...);
}
template <int... Types>
bool zunft_ist(const gm_Character* p) {
  return zunft(p) != 0 && ((zunft(p) == Types) || ...);
}

// How a use answers: the dialog's result with the status bits, the dialog's result alone,
// or the status bits whatever the dialog answers.
enum Use : uint8_t { WITH_DIALOG, DIALOG_ALONE, STATUS_ONLY };

uint8_t use_result(uint8_t dialog, Use use, uint8_t status) {
  if (use == WITH_DIALOG) return uint8_t(dialog | status);
  return use == DIALOG_ALONE ? dialog : status;
}

uint8_t open(Dialog d, gm_Character* p, PrvEvent* e) { return (gm_Hook.*d)(p, e); }

// ---- the five shapes ----

// What a message shows beside its text.
enum Arg : uint8_t { NONE, TITLE, OFFICE, ZUNFT_OFFICE, NAME };
struct Message {
  int32_t description;
  int32_t text;
  Arg arg;
  int32_t size; // of the message form
};

void show(const gm_Character* p, const Message& m) {
  char text[kMessageSize] = "";
  switch (m.arg) {
  case TITLE: io_TextBuffer(text, kMessageSize, m.text, {io_Id(titel_name(p))}); break;
  case OFFICE: io_TextBuffer(text, kMessageSize, m.text, {io_Id(amt_name(p, p->amt))}); break;
  case ZUNFT_OFFICE: io_TextBuffer(text, kMessageSize, m.text, {io_Id(amt_name(p, zunft(p)))}); break;
  case NAME: io_TextBuffer(text, kMessageSize, m.text, {io_Int(p->slot)}); break;
  default: io_TextBuffer(text, kMessageSize, m.text); break;
  }
  prv_ShowMessage(text, m.size, PRV_PANEL_WORD);
}

// A right: described when held, its message shown to a human head on a use.
uint8_t message(gm_Character* p, PrvEvent* e, uint8_t status, const Message& m) {
  if (!own(e)) return PRV_NICHT;
  if (status != PRV_GEHALTEN) return status;
  if (e->event == PRV_BESCHREIBEN) describe(p, e, m.description);
  else if (head(p)) show(p, m);
  return PRV_GEHALTEN;
}

// A privilege with its own dialog, for the person himself only.
uint8_t own_dialog(gm_Character* p, PrvEvent* e, bool holds, int32_t description, Dialog d, Use use) {
  if (!own(e) || !holds) return PRV_NICHT;
  if (e->event == PRV_BESCHREIBEN) {
    describe(p, e, description);
    return PRV_GEHALTEN;
  }
  return use_result(open(d, p, e), use, PRV_GEHALTEN);
}

// An office power: the holder's own while nobody blackmails him, and his blackmailer's
// through him.
uint8_t office_power(gm_Character* p, PrvEvent* e, Rule rule, int32_t description, Dialog d, Use use) {
  if (own(e)) {
    describe(p, e, description);
    if (!rule(p)) return PRV_NICHT;
    if (p->flags & PRV_BIT_ERPRESST) return PRV_GESPERRT;
    if (e->event == PRV_BESCHREIBEN) return PRV_GEHALTEN;
    return use_result(open(d, p, e), use, PRV_GEHALTEN);
  }
  if (!through_victim(e)) return PRV_NICHT;
  const gm_Character* v = victim(e);
  if (!(p->flags & PRV_BIT_ERPRESSER) || !v || !rule(v)) return PRV_NICHT;
  if (e->event == PRV_BESCHREIBEN_OPFER) {
    describe(p, e, description);
    return PRV_DURCH_OPFER;
  }
  return use_result(open(d, p, e), use, PRV_DURCH_OPFER);
}

// The law of the subject's office with the variant, while its use bit is clear.
uint8_t office_law(gm_Character* p, PrvEvent* e, int32_t variant, uint32_t used) {
  if (!own(e) && !through_victim(e)) return PRV_NICHT;
  const gm_Character* s = own(e) ? p : victim(e);
  if (through_victim(e) && (!(p->flags & PRV_BIT_ERPRESSER) || !s)) return PRV_NICHT;
  int32_t law[TOWN_GESETZ_WORTE];
  if (!gs_GetGesetzOfAmt(s, variant, law)) return PRV_NICHT;
  e->number = law[0] & 0xff;
  if (head(p)) gs_GetGesetzText(e->description, PRV_TEXT_SIZE, e->number);
  if (s->flags & used) return PRV_NICHT;
  if (own(e) && (p->flags & PRV_BIT_ERPRESST)) return PRV_GESPERRT;
  const uint8_t status = own(e) ? uint8_t(PRV_GEHALTEN) : PRV_DURCH_OPFER;
  if (e->event == PRV_BESCHREIBEN || e->event == PRV_BESCHREIBEN_OPFER) return status;
  e->variant = variant;
  return use_result(open(&gm_Hooks::ob_PrvGesetz, p, e), WITH_DIALOG, status);
}

// The salaries of the offices held, a line each.
uint8_t office_income(gm_Character* p, PrvEvent* e, int32_t description) {
  if (!own(e) || (p->amt == 0 && zunft(p) == 0)) return PRV_NICHT;
  if (e->event == PRV_BESCHREIBEN) {
    describe(p, e, description);
    return PRV_GEHALTEN;
  }
  if (!head(p)) return PRV_GEHALTEN;
  stadt_AmtsGehalt pay{};
  stadt_CalcAmtsGehalt(p->slot, 0, &pay); // asked, not paid
  char text[kMessageSize] = "";
  const struct {
    uint8_t type;
    int32_t salary;
  } offices[] = {{p->amt, pay.gehaltAmt}, {zunft(p), pay.gehaltZunft}};
  for (const auto& o : offices) {
    if (o.type == 0) continue;
    char line[256] = "";
    io_TextBuffer(line, sizeof line, kTxtGehalt, {io_Id(amt_name(p, o.type)), io_Int(o.salary)});
    std::strncat(text, line, sizeof text - std::strlen(text) - 1);
  }
  prv_ShowMessage(text, 0, PRV_PANEL_WORD);
  return PRV_GEHALTEN;
}

// ---- the rows with a rule of their own ----

uint8_t courting(P p, E e) {
  const uint8_t r = own_dialog(p, e, unmarried(p), 6369, &gm_Hooks::ob_PrvWerbung, WITH_DIALOG);
  if (e->event == PRV_BESCHREIBEN && r == PRV_GEHALTEN && head(p))
    if (const HE* a = action_of(kHeWerbung, p))
      if (const gm_Character* c = gm_FindCharacter(he_GetData32(a, 4)))
        describe(p, e, kTxtWerbungLaeuft, {io_Int(c->slot)});
  return r;
}

// The profession change: its dialog is a human head's only.
uint8_t change_profession(P p, E e) {
  const bool holds = p->kind == 5 || p->kind == kHead;
  if (e->event == PRV_NUTZEN && holds && !head(p)) return PRV_GEHALTEN;
  return own_dialog(p, e, holds, 6453, &gm_Hooks::ob_PrvBerufwechsel, WITH_DIALOG);
}

bool accuses_nobody(const gm_Character* p) { return p->amt != 13 && !action_of(kHeProzess, p); }

} // namespace

const prv_Handler prv_Handlers[PRV_COUNT] = {
    /* 0 */ courting,
    /* 1 */ [](P p, E e) { return message(p, e, titel(p, 0, 2), {6451, 6452, TITLE, 0}); },
    /* 2 */ [](P p, E e) { return own_dialog(p, e, curable(p), 6458, &gm_Hooks::ob_PrvMedicus, DIALOG_ALONE); },
    /* 3 */ [](P p, E e) { return own_dialog(p, e, accuses_nobody(p), 6468, &gm_Hooks::ob_PrvBeweise, STATUS_ONLY); },
    /* 4 */
    [](P p, E e) {
      return own_dialog(p, e, !(p->flags & PRV_BIT_ERPRESSER), 6484, &gm_Hooks::ob_PrvErpressung, STATUS_ONLY);
    },
    /* 5 */ [](P p, E e) { return message(p, e, titel(p, 3, 3), {6494, 6495, TITLE, 0}); },
    /* 6 */ change_profession,
    /* 7 */ [](P p, E e) { return own_dialog(p, e, p->titel >= 3, 6496, &gm_Hooks::ob_PrvFurcht, STATUS_ONLY); },
    /* 8 */
    [](P p, E e) {
      const bool holds = p->titel >= 3 && !(p->flags & PRV_BIT_BELEIDIGUNG);
      return own_dialog(p, e, holds, 6501, &gm_Hooks::ob_PrvBeleidigung, STATUS_ONLY);
    },
    /* 9 */ [](P p, E e) { return message(p, e, titel(p, 4, 4), {6532, 6533, TITLE, 0}); },
    /* 10 */ [](P p, E e) { return message(p, e, titel(p, 4, 4), {6534, 6535, NONE, 0}); },
    /* 11 */ [](P p, E e) { return message(p, e, titel(p, 4, 5), {6536, 6537, NONE, 1}); },
    /* 12 */ [](P p, E e) { return message(p, e, titel(p, 5, 6), {6538, 6539, NONE, 0}); },
    /* 13 */ [](P p, E e) { return message(p, e, titel(p, 5, 6), {6540, 6541, NONE, 0}); },
    /* 14 */
    [](P p, E e) {
      const bool holds = p->titel >= 5 && living_spouse(p);
      return own_dialog(p, e, holds, 6542, &gm_Hooks::ob_PrvScheidung, DIALOG_ALONE);
    },
    /* 15 */ [](P p, E e) { return message(p, e, titel(p, 6, 6), {6546, 6547, NONE, 1}); },
    /* 16 */ [](P p, E e) { return message(p, e, titel(p, 6, 6), {6548, 6549, NONE, 1}); },
    /* 17 */ [](P p, E e) { return office_income(p, e, 6550); },
    /* 18 */
    [](P p, E e) {
      Rule rule = [](const gm_Character* s) { return s->amt != 0 && !(s->flags & PRV_BIT_ABSETZUNG); };
      return office_power(p, e, rule, 6552, &gm_Hooks::ob_PrvAbsetzen, WITH_DIALOG);
    },
    /* 19 */ [](P p, E e) { return office_law(p, e, 1, PRV_BIT_GESETZ1); },
    /* 20 */ [](P p, E e) { return office_law(p, e, 2, PRV_BIT_GESETZ2); },
    /* 21 */ [](P p, E e) { return message(p, e, held(amt_ist<11>(p)), {6559, 6560, OFFICE, 0}); },
    /* 22 */ [](P p, E e) { return message(p, e, held(amt_ist<13, 15, 21, 27>(p)), {6561, 6562, OFFICE, 0}); },
    /* 23 */ [](P p, E e) { return message(p, e, held(zunft_ist<28>(p)), {6563, 6564, ZUNFT_OFFICE, 0}); },
    /* 24 */ [](P p, E e) { return message(p, e, held(zunft_ist<29>(p)), {6565, 6566, ZUNFT_OFFICE, 0}); },
    /* 25 */ [](P p, E e) { return message(p, e, held(zunft_ist<34>(p)), {6567, 6568, ZUNFT_OFFICE, 0}); },
    /* 26 */
    [](P p, E e) { return message(p, e, held(zunft_ist<30, 31, 32, 33>(p)), {6569, 6570, ZUNFT_OFFICE, 0}); },
    /* 27 */ [](P p, E e) { return message(p, e, held(amt_ist<20, 24, 25>(p)), {6571, 6572, OFFICE, 1}); },
    /* 28 */
    [](P p, E e) { return office_power(p, e, amt_ist<18, 22, 25>, 6573, &gm_Hooks::ob_PrvBecircen, STATUS_ONLY); },
    /* 29 */
    [](P p, E e) {
      return office_power(p, e, amt_ist<19, 20, 24, 26>, 6582, &gm_Hooks::ob_PrvGegenspionage, STATUS_ONLY);
    },
    /* 30 */ [](P p, E e) { return message(p, e, held(amt_ist<17>(p)), {6587, 6588, OFFICE, 1}); },
    /* 31 */ [](P p, E e) { return message(p, e, held(amt_ist<17>(p)), {6589, 6590, OFFICE, 1}); },
    /* 32 */ [](P p, E e) { return message(p, e, held(amt_ist<10, 14>(p)), {6591, 6592, NAME, 1}); },
    /* 33 */
    [](P p, E e) {
      Rule rule = [](const gm_Character* s) { return s->amt == 14 && !(s->flags & PRV_BIT_UNTERSCHLAGUNG); };
      return office_power(p, e, rule, 6593, &gm_Hooks::ob_PrvUnterschlagung, WITH_DIALOG);
    },
    /* 34 */ [](P p, E e) { return message(p, e, held(amt_ist<10>(p)), {6596, 6597, NAME, 2}); },
    /* 35 */ [](P p, E e) { return message(p, e, held(amt_ist<15>(p)), {6598, 6599, NAME, 2}); },
    /* 36 */
    [](P p, E e) {
      return office_power(p, e, amt_ist<15, 21, 27>, 6600, &gm_Hooks::ob_PrvSesselTausch, STATUS_ONLY);
    },
    /* 37 */ [](P p, E e) { return office_power(p, e, amt_ist<24>, 6606, &gm_Hooks::ob_PrvHassErzeugen, STATUS_ONLY); },
    /* 38 */ [](P p, E e) { return message(p, e, held(amt_ist<19, 23>(p)), {6612, 6613, OFFICE, 1}); },
    /* 39 */
    [](P p, E e) {
      return office_power(p, e, amt_ist<13, 19, 20, 23>, 6614, &gm_Hooks::ob_PrvVerhoer, STATUS_ONLY);
    },
    /* 40 */
    [](P p, E e) {
      return office_power(p, e, amt_ist<22, 25>, 6619, &gm_Hooks::ob_PrvArbeiterAusweisen, STATUS_ONLY);
    },
    /* 41 */ [](P p, E e) { return office_power(p, e, amt_ist<21, 26>, 6624, &gm_Hooks::ob_PrvBekehren, STATUS_ONLY); },
    /* 42 */
    [](P p, E e) { return office_power(p, e, amt_ist<27>, 6627, &gm_Hooks::ob_PrvFriedenStiften, STATUS_ONLY); },
    /* 43 */ [](P p, E e) { return office_power(p, e, amt_ist<24>, 6633, &gm_Hooks::ob_PrvAbbitte, STATUS_ONLY); },
    /* 44 */ [](P p, E e) { return office_power(p, e, amt_ist<18, 22>, 6636, &gm_Hooks::ob_PrvBeweise2, STATUS_ONLY); },
    /* 45 */ [](P p, E e) { return office_power(p, e, amt_ist<26>, 6645, &gm_Hooks::ob_PrvWunder, STATUS_ONLY); },
};
