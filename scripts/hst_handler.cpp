// History texts: the 15 role handlers that choose the persons, buildings and amounts of a
// generated entry, and the 27 command handlers of its command line. The role handlers draw
// from the shared generator (seeded for every machine by system message 5); the command
// handlers run on the deciding machine only and change the game by requests.
#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "actions/handlers/he_town.h"
#include "actions/he.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_packets.h"
#include "platform/clamp.h"
#include "platform/rnd.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "scripts/hst.h"
#include "town/amt.h"
#include "town/ew_persons.h"
#include "town/gs.h"
#include "town/stadt_abrechnung.h"

// The index is the role number: hst_ParseContext() keeps it in a group's slot_byte and calls
// hst_RollenHandler with it, so both tables need the same order. hst_FindRolle() takes the first
// entry that is a prefix, hence RND_AMTSTRAEGERIN must stand before RND_AMTSTRAEGER.
const char* const hst_RollenTable[HST_ROLES] = {
    "BUERGERMEISTER",    "BISCHOF",          "RND_VOBRANMEISTER", "RND_AMTSTRAEGERIN", "RND_AMTSTRAEGER",
    "RND_AMTSPERSON",    "REICHSTER_EINWOHNER", "BESTES_WIRTSHAUS", "GELD",            "STADTKASSE",
    "RND_KIRCHENBERUF",  "RND_REICH",        "RND_NPC_EINWOHNER", "RND_HANDELSHERR",  "RND_SPIELER",
};

// Runs parallel to hst_BefehlHandler. A longer name must come before its own prefix, as
// VERMOEGEN_STEUER does before VERMOEGEN; GESETZ_REL is the exception that hst_FindBefehl() tests
// first.
const char* const hst_BefehlTable[HST_COMMANDS] = {
    "FEST",          "BELAGERUNG_START", "AUFSTAND",         "BRAND",
    "WIRBELSTURM",   "STADTKASSE",       "VERMOEGEN_STEUER", "VERMOEGEN",
    "ANSEHEN_BEI_AMTSTRAEGERN", "KILL_PLAYER", "STRAFE_HINRICHTUNG", "STRAFE_KERKER",
    "AMTSTRAEGER_INVENTAR_PLUS", "GESETZ", "GESETZ_REL",       "GLAUBENSWECHSEL",
    "AUFRUHR",       "VOBRANSITZE_BRACH", "NACHFRAGE",       "SOELDNER_PLUENDERN",
    "SOELDNER_MARODIEREN", "FERNHANDEL_RAUBRITTER", "SPENDE_ANSEHEN", "BETEILIGUNG",
    "KOMMENTARE",    "PEST",             "INVENTAR_PLUS",
};

namespace {

// Positions in hst_BefehlTable; they have to move along when entries are inserted before them.
constexpr int kBefehlGesetz = 13, kBefehlGesetzRel = 14;
constexpr int kAmtBuergermeister = 15, kAmtBischof = 26, kAmtPfarrer = 21;
constexpr int kZunftErster = 30, kZunftLetzter = 33;
constexpr uint8_t kKlasseWirtshaus = 22;
constexpr int32_t kTopFive = 5;
// The action types the commands request.
constexpr uint8_t kGrossBrand = 78, kWirbelsturm = 80, kRaubritter = 81, kStadtfest = 83, kSpende = 84,
                  kBeteiligungMsg = 85, kSoeldnerPluendern = 87, kSoeldnerMarodieren = 88, kPest = 89,
                  kAufstand = 125, kGlaubenswechsel = 129;
constexpr uint8_t kCutHinrichtung = 5;

// ---- persons ----

bool living(const gm_Character* p) { return p && p->slot != GM_SLOT_NONE && p->active && p->kind < 10; }
// Kinds 6 and 7 are the dynasty heads. The pointer is not tested, so callers check living() first
// or pass a table entry.
bool head(const gm_Character* p) { return p->kind == 6 || p->kind == 7; }

// Searches all four groups, not just the current one, so a role that asks for a fresh person
// avoids those chosen by earlier entries too.
bool stored(int32_t id) {
  for (const hst_Group& g : hst_Historie.groups)
    for (int32_t v : g.slot_value)
      if (v == id) return true;
  return false;
}

// The office types the person holds in the table's slots, tested by pred.
template <typename Pred>
bool holds(const gm_Character* p, Pred pred) {
  // Walks the whole office table because a person can hold several offices; one that satisfies
  // pred is enough.
  for (int i = 0; i < AMT_SLOTS; ++i) {
    amt_Slot s{};
    if (amt_GetSlot(i, &s) && s.inhaber == p->id && pred(int(s.typ))) return true;
  }
  return false;
}
bool town_office(int t) { return t >= 1 && t <= AMT_TOWN_TYPES; }
// Leaves out types 15, 21 and 26, which the BUERGERMEISTER and BISCHOF roles cover.
bool other_town_office(int t) { return town_office(t) && t != kAmtBuergermeister && t != kAmtPfarrer && t != kAmtBischof; }
bool any_office(int t) { return t >= 1 && t < AMT_TYPES; }
bool zunft_office(int t) { return t >= kZunftErster && t <= kZunftLetzter; }

gm_Character* person(int32_t id) { return id >= 0 ? gm_FindCharacter(id) : nullptr; }

// Commands that name no slot arrive with HST_NO_SLOT (8), which the range test turns into null, so
// their handlers fail instead of reading past the group.
gm_Character* slot_person(int32_t group, int32_t slot) {
  if (group < 0 || group >= HST_GROUPS || slot < 0 || slot >= HST_GROUP_SLOTS) return nullptr;
  return person(hst_Historie.groups[group].slot_value[slot]);
}

// Only "_NEW" remembers its choice. A plain placeholder also chooses a person but leaves no trace,
// so later placeholders can pick the same one again.
void store(int mode, int32_t group, int32_t slot, int32_t id) {
  if (mode == HST_NEW && group >= 0 && group < HST_GROUPS && slot >= 0 && slot < HST_GROUP_SLOTS)
    hst_Historie.groups[group].slot_value[slot] = id;
}

// A random scan of the 768 slots for a living person that fits, by population digit: 0 the
// first found, 1 the first who is no dynasty head, 2 a head when one is found, else the last
// other person found.
template <typename Fits>
gm_Character* scan(int32_t digit, bool fresh, Fits fits) {
  // An unknown digit counts as 1, so heads are then passed over.
  if (digit < 0 || digit > 2) digit = 1;
  // Exactly one draw, made before the search and whatever its outcome. Every machine runs this
  // from the same seed, so the number and order of draws must not depend on anything local.
  const int32_t start = rnd_Get(GM_MAX_CHARACTERS);
  gm_Character* other = nullptr;
  for (int i = 0; i < GM_MAX_CHARACTERS; ++i) {
    // The index wraps: from start 766 the scan visits 766, 767, 0, 1 and so on, each slot once.
    gm_Character* p = &gm_Characters[(start + i) % GM_MAX_CHARACTERS];
    if (!living(p) || !fits(p) || (fresh && stored(p->id))) continue;
    if (digit == 0) return p;
    if (digit == 1) {
      if (!head(p)) return p;
      continue;
    }
    if (head(p)) return p;
    // Overwritten by each further non-head, and used only when the full round finds no head.
    other = p;
  }
  // With digit 1 the result is null when only heads fit; just digit 2 has a substitute.
  return digit == 2 ? other : nullptr;
}

// One of the five wealthiest living persons that fit (not stored yet).
template <typename Fits>
gm_Character* one_of_the_richest(Fits fits) {
  // Kept sorted by falling wealth, with the first n places filled.
  gm_Character* top[kTopFive] = {};
  int32_t wealth[kTopFive] = {};
  int n = 0;
  for (gm_Character& c : gm_Characters) {
    if (!living(&c) || !fits(&c) || stored(c.id)) continue;
    const int32_t w = eval_GetVermoegen(&c);
    // Starts behind the last filled place and moves up past poorer entries. Only strictly poorer
    // ones are passed, so persons of equal wealth stay in table order, which keeps the list alike
    // on all machines.
    int at = n < kTopFive ? n : kTopFive;
    while (at > 0 && wealth[at - 1] < w) --at;
    // The list is full and nobody in it is poorer.
    if (at >= kTopFive) continue;
    // Shifts the poorer entries down from the end. With 90, 70, 50 and a new 80, at is 1: 50 and
    // 70 move one place on and 80 goes between 90 and 70. In a full list the fifth entry drops
    // out.
    for (int k = (n < kTopFive ? n : kTopFive - 1); k > at; --k) {
      top[k] = top[k - 1];
      wealth[k] = wealth[k - 1];
    }
    top[at] = &c;
    wealth[at] = w;
    if (n < kTopFive) ++n;
  }
  // Each of the n found has the same chance, and fewer than five are enough. Without candidates
  // nothing is drawn.
  return n ? top[rnd_Get(uint32_t(n))] : nullptr;
}

// The role's output: the format expanded with the person's slot.
int say_person(const char* parameter, const gm_Character* p, char* out, int32_t size) {
  char format[HST_MAX_TEXT + 1];
  // A missing person or a parameter without its leading '-' fails the placeholder, and with it the
  // whole entry.
  if (!p || !hst_ParamFormat(parameter, format, sizeof format)) return 0;
  // The format is given the person's table slot, not the id that the groups store.
  io_TextBuffer(out, size, format, {io_Int(p->slot)});
  return 1;
}

int say_amount(const char* parameter, int32_t amount, char* out, int32_t size) {
  char format[HST_MAX_TEXT + 1];
  if (!hst_ParamFormat(parameter, format, sizeof format)) return 0;
  io_TextBuffer(out, size, format, {io_Int(amount)});
  return 1;
}

// A role of persons: "_USE" takes the stored person when he still fits; the others choose.
template <typename Choose, typename Fits>
int person_role(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size, Fits fits,
                Choose choose) {
  // The same fits test serves both ways: the choice uses it to find a person, "_USE" to confirm
  // him. A 0 from here makes hst_ParseText_Fake_2nd_Pass() clear the group's value and drop the
  // entry.
  gm_Character* p = nullptr;
  if (mode == HST_USE) {
    p = slot_person(group, slot);
    // The person was stored by an earlier placeholder, perhaps rounds ago, and may have died or
    // lost the office since.
    if (!living(p) || !fits(p)) return 0;
  } else {
    p = choose();
  }
  if (!p) return 0;
  store(mode, group, slot, p->id);
  return say_person(parameter, p, out, size);
}

// ---- the treasury ----

gm_ObjektInst* treasury_money(gm_ObjektInst** treasury) {
  // The treasury is handed out even when it holds no money object, so callers can tell a missing
  // treasury (fail) from an empty one (amount 0).
  gm_ObjektInst* t = stadt_GetSchatz();
  if (treasury) *treasury = t;
  for (gm_ObjektInst* o = t ? gm_Children(t) : nullptr; o; o = gm_Next(o))
    if (gm_ObjKlasse(o->prototype) == GM_OBJ_MONEY_KLASSE) return o;
  return nullptr;
}

// Calculates in double because the product can leave 32 bits: 50 percent of 100000000 passes
// through 5000000000 if multiplied first. 25 percent of 1000 gives 250.
int32_t percent_of(int32_t p, int64_t amount) { return trunc32(double(p) * 0.01 * double(amount)); }

// ---- role handlers ----

int rolle_buergermeister(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size) {
  // Tests the whole office table, while the choice below asks for the holder of the type directly;
  // no random draw is involved.
  auto fits = [](const gm_Character* p) { return holds(p, [](int t) { return t == kAmtBuergermeister; }); };
  return person_role(mode, group, slot, parameter, out, size, fits, [&] {
    gm_Character* p = amt_GetInhaberByTyp(kAmtBuergermeister);
    return living(p) ? p : nullptr;
  });
}

int rolle_bischof(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size) {
  // Accepts either office, so a person stored as holder of type 21 still fits "_USE" after
  // changing to type 26.
  auto fits = [](const gm_Character* p) { return holds(p, [](int t) { return t == kAmtBischof || t == kAmtPfarrer; }); };
  return person_role(mode, group, slot, parameter, out, size, fits, [&] {
    gm_Character* p = amt_GetInhaberByTyp(kAmtBischof);
    // Type 21 steps in when type 26 has no living holder.
    if (!living(p)) p = amt_GetInhaberByTyp(kAmtPfarrer);
    return living(p) ? p : nullptr;
  });
}

// Shared by the roles that pick through scan(). The digit steers only a new choice; with "_USE"
// just fits decides. fresh shuts out persons who are already stored in a group.
template <typename Fits>
int scanned_role(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size, bool fresh,
                 Fits fits) {
  const int32_t digit = hst_ParamSelector(parameter, 1);
  return person_role(mode, group, slot, parameter, out, size, fits, [&] { return scan(digit, fresh, fits); });
}

int rolle_vobranmeister(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size) {
  // fresh is false here, so a guild office holder stored by an earlier entry can be chosen again.
  return scanned_role(mode, group, slot, parameter, out, size, false,
                      [](const gm_Character* p) { return holds(p, zunft_office); });
}

int rolle_amtstraegerin(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size) {
  return scanned_role(mode, group, slot, parameter, out, size, true,
                      [](const gm_Character* p) { return p->sex == 1 && holds(p, other_town_office); });
}

int rolle_amtstraeger(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size) {
  return scanned_role(mode, group, slot, parameter, out, size, true,
                      [](const gm_Character* p) { return p->sex == 0 && holds(p, other_town_office); });
}

int rolle_amtsperson(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size) {
  // This role has no relative form, so "_REL" fails the entry.
  if (mode == HST_REL) return 0;
  return scanned_role(mode, group, slot, parameter, out, size, true,
                      [](const gm_Character* p) { return holds(p, other_town_office); });
}

int rolle_reichster(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size) {
  if (mode == HST_REL) return 0;
  // The digit is required and selects by sex: 0 takes either, 1 takes sex 0, 2 takes sex 1.
  // Anything else fails, unlike the scanned roles, which fall back to 1.
  const int32_t digit = hst_ParamSelector(parameter, -1);
  if (digit < 0 || digit > 2) return 0;
  auto fits = [digit](const gm_Character* p) { return digit == 0 || (digit == 1 ? p->sex == 0 : p->sex == 1); };
  return person_role(mode, group, slot, parameter, out, size, fits, [&] {
    gm_Character* best = nullptr;
    // A low start lets a person with negative wealth win as well. Equal wealth keeps the first one
    // in table order.
    int32_t most = -10000000;
    for (gm_Character& c : gm_Characters) {
      if (!living(&c) || !fits(&c) || stored(c.id)) continue;
      const int32_t w = eval_GetVermoegen(&c);
      if (w > most) {
        most = w;
        best = &c;
      }
    }
    return best;
  });
}

int rolle_wirtshaus(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size) {
  if (mode == HST_REL) return 0;
  gm_GebaeudeInst* geb = nullptr;
  if (mode == HST_USE) {
    // Indexes the group without a range test: hst_ParseContext() has already rejected a bad group
    // or slot for every mode but plain.
    geb = gm_FindGebaeude(hst_Historie.groups[group].slot_value[slot]);
  } else {
    // Starts below 0 so that a building valued at 0 still counts; among equals the first one found
    // stays.
    int32_t best = -1;
    for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
      gm_GebaeudeInst* g = &lpGebaeudeINST[i];
      if (!g->prototype || lpGebaeudePROT[g->prototype].klasse != kKlasseWirtshaus) continue;
      const int32_t v = eval_CalcGebWert(g, g->zustand);
      if (v > best) {
        best = v;
        geb = g;
      }
    }
  }
  char format[HST_MAX_TEXT + 1];
  if (!geb || !hst_ParamFormat(parameter, format, sizeof format)) return 0;
  // The slot then holds a building id, not a person id.
  store(mode, group, slot, geb->id);
  io_TextBuffer(out, size, format, {io_Geb(geb)});
  return 1;
}

int rolle_geld(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size) {
  // Works only relative to a stored person: "_REL_0_GELD-%A-10" reads slot 0 of the entry's group
  // and takes 10 percent of that person's wealth, so 5000 gives 500 before the conversion to the
  // town's currency.
  if (mode != HST_REL) return 0;
  const gm_Character* p = slot_person(group, slot);
  if (!living(p)) return 0;
  const int32_t amount = percent_of(hst_ParamSelector(parameter, 0), eval_GetVermoegen(p));
  return say_amount(parameter, gm_Geld2Waehrung(amount, sv_CurrentStadt), out, size);
}

// Needs no group or slot and ignores the mode. A treasury without money yields the amount 0; only
// a missing treasury fails.
int rolle_stadtkasse(int, int32_t, int32_t, const char* parameter, char* out, int32_t size) {
  gm_ObjektInst* treasury = nullptr;
  const gm_ObjektInst* money = treasury_money(&treasury);
  if (!treasury) return 0;
  const int32_t amount = percent_of(hst_ParamSelector(parameter, 0), money ? money->amount : 0);
  return say_amount(parameter, gm_Geld2Waehrung(amount, sv_CurrentStadt), out, size);
}

int rolle_kirchenberuf(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size) {
  return scanned_role(mode, group, slot, parameter, out, size, true,
                      [](const gm_Character* p) { return p->beruf >= 13 && p->beruf <= 18; });
}

// Digit 2 is strict here: heads only. scan() would accept another person when it finds no head.
bool population(const gm_Character* p, int32_t digit) { return digit == 0 || (digit == 2 ? head(p) : !head(p)); }

int rolle_reich(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size) {
  int32_t digit = hst_ParamSelector(parameter, 1);
  // Normalised before fits captures it, so the choice and the "_USE" test judge by the same digit.
  if (digit < 0 || digit > 2) digit = 1;
  auto fits = [digit](const gm_Character* p) { return population(p, digit); };
  return person_role(mode, group, slot, parameter, out, size, fits, [&] { return one_of_the_richest(fits); });
}

int rolle_npc(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size) {
  const int32_t digit = hst_ParamSelector(parameter, -1);
  if (digit < 0 || digit > 2) return 0;
  auto fits = [digit](const gm_Character* p) {
    return p->kind == 0 && (digit == 0 || (digit == 1 ? p->sex == 0 : p->sex == 1));
  };
  return person_role(mode, group, slot, parameter, out, size, fits, [&]() -> gm_Character* {
    // Takes the first match in table order without drawing, so the result depends on the game
    // state alone.
    for (gm_Character& c : gm_Characters)
      if (living(&c) && fits(&c) && !stored(c.id)) return &c;
    return nullptr;
  });
}

bool handelsherr(const gm_Character* p) {
  const int b = p->beruf;
  // With the gaps cut out, the professions 19 to 30, 34 to 39, 46 to 51 and 58 to 69 remain.
  return ((b >= 19 && b <= 30) || (b >= 34 && b <= 69)) && !(b >= 40 && b <= 45) && !(b >= 52 && b <= 57);
}

int rolle_handelsherr(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size) {
  return person_role(mode, group, slot, parameter, out, size, handelsherr, [] { return one_of_the_richest(handelsherr); });
}

int rolle_spieler(int mode, int32_t group, int32_t slot, const char* parameter, char* out, int32_t size) {
  if (mode == HST_REL) return 0;
  return person_role(mode, group, slot, parameter, out, size, head, []() -> gm_Character* {
    constexpr int32_t kSteps[] = {3, 5, 7, 11};
    // Two draws, start and then step, made even if no head turns up. Their order is part of what
    // keeps the machines in step.
    int32_t at = rnd_Get(GM_MAX_CHARACTERS);
    const int32_t step = kSteps[rnd_Get(4)];
    // Jumps by step and wraps at the table's end: with step 7, slot 765 is followed by slot 4.
    for (int i = 0; i < GM_MAX_CHARACTERS; ++i, at = (at + step) % GM_MAX_CHARACTERS) {
      gm_Character* p = &gm_Characters[at];
      if (living(p) && head(p) && !stored(p->id)) return p;
    }
    return nullptr;
  });
}

// ---- parameters of the commands ----

// "-n": a '-' and a decimal number (blanks and a sign allowed; no digits: 0).
bool dash_number(const char* parameter, int32_t* n) {
  // False means the '-' is missing and leaves n unchanged. Text behind the number is ignored, and
  // a second '-' negates: "--5" gives -5.
  if (!parameter || parameter[0] != '-') return false;
  *n = int32_t(std::strtol(parameter + 1, nullptr, 10));
  return true;
}

// "-PLUS_" or "-MINUS_": the sign; rest points behind the '_'.
bool dash_sign(const char* parameter, int32_t* sign, const char** rest) {
  // Splits off only the sign, as the rest may be a number or a name: "-PLUS_20" gives 1 and "20",
  // while "-MINUS_BUECHER_25" gives -1 and "BUECHER_25".
  if (!parameter || parameter[0] != '-') return false;
  if (std::strncmp(parameter + 1, "PLUS_", 5) == 0) {
    *sign = 1;
    *rest = parameter + 6;
    return true;
  }
  if (std::strncmp(parameter + 1, "MINUS_", 6) == 0) {
    *sign = -1;
    *rest = parameter + 7;
    return true;
  }
  return false;
}

bool signed_number(const char* parameter, int32_t* value) {
  int32_t sign = 0;
  const char* rest = nullptr;
  // "-MINUS_15" becomes -15. On failure value is left as it was.
  if (!dash_sign(parameter, &sign, &rest)) return false;
  *value = sign * int32_t(std::strtol(rest, nullptr, 10));
  return true;
}

// Today with the hour set (and minutes and seconds 0 unless kept).
gm_Date today(int32_t hour, bool keep_minutes = false) {
  // Keeps the current round and changes just the time of day.
  gm_Date d = gm_CurrentDate;
  d.hour = uint16_t(hour);
  if (!keep_minutes) d.minute = d.second = 0;
  return d;
}

HE_request request(uint8_t type, const gm_Character* who, uint8_t flags, const gm_Date& start) {
  HE_request r;
  // Clears the data bytes too, so whatever a handler does not fill in goes out as 0.
  std::memset(&r, 0, sizeof r);
  r.type = type;
  // Absent persons are marked -1 because 0 counts as a real id in the lookups.
  r.person_id = who ? who->id : -1;
  r.owner = -1;
  r.flags = flags;
  r.start_date = start;
  for (int32_t& t : r.participant) t = -1;
  return r;
}

// at is a byte offset into data, not an index, so neighbouring values lie 4 apart. The copy also
// works at unaligned offsets; the caller keeps at + 4 within data.
void put32(HE_request& r, int at, int32_t v) { std::memcpy(r.data + at, &v, 4); }

int town_event(uint8_t type, uint8_t flags, const gm_Date& start, int32_t value0) {
  // Events that concern the whole town run under the town's own character.
  HE_request r = request(type, gm_StadtCharacter, flags, start);
  put32(r, 0, value0);
  cm_RequestAllocHE(&r);
  return 1;
}

// The object prototype named from the fourth character after the '-' on.
int objekt_prot(const char* parameter) {
  // Three characters behind the '-' are skipped: "-XX_ABC" looks up "ABC". The length test
  // guarantees at least one character of name. 0 means no object, which the callers reject.
  if (!parameter || parameter[0] != '-' || std::strlen(parameter) < 5) return 0;
  return gm_FindObjektProt(parameter + 4);
}

// Returns the law's number, or -1 with rest untouched.
int law_of(const char* name, const char** rest) {
  constexpr struct {
    const char* name;
    int law;
  } kLaws[] = {{"RECHTSPRECHUNG_HAERTE", 0}, {"AEMTEREINKOMMEN", 14}};
  for (const auto& l : kLaws) {
    const size_t n = std::strlen(l.name);
    // The '_' behind the name is required, since the value follows it: "AEMTEREINKOMMEN_50" gives
    // law 14 and leaves "50".
    if (std::strncmp(name, l.name, n) == 0 && name[n] == '_') {
      *rest = name + n + 1;
      return l.law;
    }
  }
  return -1;
}

// Calls each once per person, however many offices he holds, because holds() only answers yes or
// no.
template <typename Each>
void each_office_holder(Each each) {
  for (gm_Character& c : gm_Characters)
    if (living(&c) && holds(&c, any_office)) each(c);
}

// ---- command handlers ----

int befehl_fest(int32_t, int32_t, const char* parameter) {
  // The number only decides whether a festival is held at all; it does not travel in the request.
  // Zero or less counts as handled without one.
  int32_t n = 0;
  if (!dash_number(parameter, &n)) return 0;
  if (n <= 0) return 1;
  HE_request r = request(kStadtfest, gm_StadtCharacter, 1, today(12));
  r.data[0] = 0;
  cm_RequestAllocHE(&r);
  return 1;
}

int befehl_belagerung(int32_t, int32_t, const char*) {
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || (c.kind != 6 && c.kind != 7)) continue;
    HE_request r = request(HE_EVT_BELAGERUNG, &c, 1, today(8));
    // One request per dynasty head, with the head's id as the person and again as the first data
    // value.
    put32(r, 0, c.id);
    cm_RequestAllocHE(&r);
  }
  return 1;
}

// AUFSTAND and AUFRUHR request the same action type; the first data value, 1 or 0, tells them
// apart.
int befehl_aufstand(int32_t, int32_t, const char*) { return town_event(kAufstand, 1, today(8), 1); }
int befehl_aufruhr(int32_t, int32_t, const char*) { return town_event(kAufstand, 1, today(8), 0); }

int disaster(uint8_t type, uint8_t flags, int32_t hour) {
  // Keeps the current minutes and seconds, so the start is not on the full hour as with most other
  // events.
  HE_request r = request(type, gm_StadtCharacter, flags, today(hour, true));
  put32(r, 0, -1);
  put32(r, 68, 1000);
  cm_RequestAllocHE(&r);
  return 1;
}
int befehl_brand(int32_t, int32_t, const char*) { return disaster(kGrossBrand, 1, 7); }
int befehl_wirbelsturm(int32_t, int32_t, const char*) { return disaster(kWirbelsturm, 2, 16); }

int befehl_stadtkasse(int32_t, int32_t, const char* parameter) {
  int32_t n = 0;
  if (!signed_number(parameter, &n)) return 0;
  gm_ObjektInst* treasury = nullptr;
  const gm_ObjektInst* money = treasury_money(&treasury);
  if (!treasury) return 0;
  const int32_t m = money ? money->amount : 0;
  // A percentage of nothing moves nothing, so an empty treasury ends the command as handled, even
  // for PLUS.
  if (n == 0 || m <= 0) return 1;
  // Percent of the treasury's present money: with 1000 in it, "-PLUS_20" and "-MINUS_20" both ask
  // for 200. The sign only decides on which side of the transfer the treasury stands; -1 fills the
  // other side.
  const int32_t amount = percent_of(n > 0 ? n : -n, m);
  if (n > 0)
    cm_RequestTransferGeldUnchecked(treasury->id, -1, 0, amount);
  else
    cm_RequestTransferGeldUnchecked(-1, treasury->id, 0, amount);
  return 1;
}

int befehl_vermoegen_steuer(int32_t, int32_t, const char* parameter) {
  int32_t n = 0;
  if (!dash_number(parameter, &n)) return 0;
  gm_ObjektInst* treasury = stadt_GetSchatz();
  if (!treasury) return 0;
  for (gm_Character& c : gm_Characters) {
    if (!living(&c)) continue;
    // The base is the person's whole wealth, not his cash. Amounts of 0 or less are skipped, so a
    // negative wealth never turns the tax round.
    const int32_t tax = percent_of(n, eval_GetVermoegen(&c));
    if (tax > 0) cm_RequestTransferGeldUnchecked(treasury->id, c.id, 0, tax);
  }
  return 1;
}

int befehl_vermoegen(int32_t group, int32_t slot, const char* parameter) {
  gm_Character* p = slot_person(group, slot);
  int32_t n = 0;
  if (!living(p) || !signed_number(parameter, &n)) return 0;
  // Takes the percentage of eval_GetCharGeld(), whereas the tax above uses eval_GetVermoegen().
  const int32_t amount = percent_of(n > 0 ? n : -n, eval_GetCharGeld(p));
  if (amount <= 0) return 1;
  if (n > 0)
    cm_RequestTransferGeldUnchecked(p->id, -1, sv_CurrentStadt, amount);
  else
    cm_RequestTransferGeldUnchecked(-1, p->id, sv_CurrentStadt, amount);
  return 1;
}

int befehl_ansehen(int32_t group, int32_t slot, const char* parameter) {
  gm_Character* p = slot_person(group, slot);
  int32_t n = 0;
  if (!living(p) || !signed_number(parameter, &n)) return 0;
  each_office_holder([&](gm_Character& holder) {
    // The person's own entry is left out when he holds an office himself. The text's number is
    // doubled: "-PLUS_10" asks for a change of 20 from each holder.
    if (&holder != p) cm_RequestChangeGunst(holder.id, p->id, 2 * n, 1);
  });
  return 1;
}

int befehl_kill(int32_t group, int32_t slot, const char*) {
  gm_Character* p = slot_person(group, slot);
  if (!living(p)) return 0;
  // The change is one more than the present vitality, so it reaches past zero: 40 gives -41. This
  // call takes the table slot, not the id.
  ew_ChangeVitalitaet(p->slot, -(ew_GetVitalitaet(p) + 1.0f));
  return 1;
}

int befehl_hinrichtung(int32_t group, int32_t slot, const char* parameter) {
  constexpr struct {
    const char* name;
    uint8_t code;
  } kMethods[] = {{"SHAUFEN", 3}, {"KOEPFEN", 0}, {"GALGEN", 2}, {"KANONE", 4}};
  gm_Character* p = slot_person(group, slot);
  // The method name has to match in full, so extra text behind it fails the command.
  if (!living(p) || !parameter || parameter[0] != '-') return 0;
  int method = -1;
  for (const auto& m : kMethods)
    if (std::strcmp(parameter + 1, m.name) == 0) method = m.code;
  if (method < 0) return 0;
  gm_Date start = gm_CurrentDate;
  // The 24 hours are added before the time is set to 10:00 sharp; the other way round the hour
  // would not be fixed.
  gm_AddTime(&start, 24, 0, 0);
  start.hour = 10;
  start.minute = start.second = 0;
  // The places have fixed meanings: 0 the condemned, 1 a town office holder, 2 and 3 the two
  // judges, from 4 on the dynasty heads. -1 leaves a place empty.
  int32_t ids[CUT_TEILNEHMER];
  for (int32_t& t : ids) t = -1;
  ids[0] = p->id;
  // Runs on without a break, so the last matching office holder in the table takes place 1.
  for (const gm_Character& o : gm_Characters)
    if (living(&o) && !head(&o) && holds(&o, town_office)) ids[1] = o.id;
  ids[2] = gm_RichterKatholisch ? gm_RichterKatholisch->id : -1;
  ids[3] = gm_RichterEvangelisch ? gm_RichterEvangelisch->id : -1;
  // n counts places, including empty ones among the first four. Heads beyond CUT_TEILNEHMER are
  // left out.
  int n = 4;
  for (const gm_Character& h : gm_Characters)
    if (n < CUT_TEILNEHMER && living(&h) && head(&h)) ids[n++] = h.id;
  // Without an office holder the last head moves up. With heads 7 and 9 in places 4 and 5, n is 6:
  // 9 goes to place 1, place 5 is emptied and n becomes 5.
  if (ids[1] == -1 && n > 4) {
    ids[1] = ids[n - 1];
    ids[--n] = -1;
  }
  cut_Cutscene c = cut_NewRequest(kCutHinrichtung, ids, n, start, 0x22);
  c.daten[0] = uint8_t(method);
  c.daten[1] = 1;
  cm_RequestCutscene(&c);
  return 1;
}

int befehl_kerker(int32_t group, int32_t slot, const char* parameter) {
  gm_Character* p = slot_person(group, slot);
  int32_t n = 0;
  if (!p || !dash_number(parameter, &n)) return 0;
  // Sends the number as a single signed byte: 200 goes out as -56.
  gm_SendDeltaField(p->id, int32_t(offsetof(gm_Character, handlung_byte)), 1, int32_t(int8_t(uint8_t(n))));
  return 1;
}

int give_one(const gm_Character& to, int prototype) {
  cm_RequestSellObjekt(to.id, -1, int16_t(prototype), 1, sv_CurrentStadt, 0);
  return 1;
}

int befehl_amtstraeger_inventar(int32_t, int32_t, const char* parameter) {
  const int prototype = objekt_prot(parameter);
  if (prototype <= 0) return 0;
  each_office_holder([&](gm_Character& holder) { give_one(holder, prototype); });
  return 1;
}

int befehl_inventar(int32_t group, int32_t slot, const char* parameter) {
  const gm_Character* p = slot_person(group, slot);
  const int prototype = objekt_prot(parameter);
  if (!living(p) || prototype <= 0) return 0;
  return give_one(*p, prototype);
}

// The request clamps the value to the law's bounds.
int set_law(int law, int32_t value) { return gs_RequestGesetzAenderung(nullptr, law, value) >= 0 ? 1 : 0; }

int befehl_gesetz(int32_t, int32_t, const char* parameter) {
  const char* rest = nullptr;
  if (!parameter || parameter[0] != '-') return 0;
  const int law = law_of(parameter + 1, &rest);
  if (law < 0) return 0;
  // Sets an absolute value: "-RECHTSPRECHUNG_HAERTE_3" asks for 3 in law 0.
  return set_law(law, int32_t(std::strtol(rest, nullptr, 10)));
}

int befehl_gesetz_rel(int32_t, int32_t, const char* parameter) {
  int32_t sign = 0;
  const char* name = nullptr;
  const char* rest = nullptr;
  if (!dash_sign(parameter, &sign, &name)) return 0;
  const int law = law_of(name, &rest);
  if (law < 0) return 0;
  // Starts from the law's current value: at 50, "-PLUS_AEMTEREINKOMMEN_10" asks for 60.
  return set_law(law, gs_GesetzWert(law) + sign * int32_t(std::strtol(rest, nullptr, 10)));
}

int befehl_glaubenswechsel(int32_t, int32_t, const char* parameter) {
  if (!parameter || parameter[0] != '-') return 0;
  int faith = -1;
  const char* rest = nullptr;
  if (std::strncmp(parameter + 1, "KATHOLISCH_", 11) == 0) {
    faith = 1;
    rest = parameter + 12;
  } else if (std::strncmp(parameter + 1, "EVANGELISCH_", 12) == 0) {
    faith = 0;
    rest = parameter + 13;
  }
  if (faith < 0) return 0;
  char* end = nullptr;
  const long a = std::strtol(rest, &end, 10);
  // Both numbers are needed, as in "-KATHOLISCH_30_4": the percentage a, then the upper limit b
  // for the count.
  if (!end || *end != '_') return 0;
  const long b = std::strtol(end + 1, nullptr, 10);
  if (a < 1 || a > 80 || b < 1 || b > 8) return 0;
  int32_t believers = 0;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind <= 4 && c.klasse == faith) ++believers;
  // Rounds down, so a small share of few believers can come to 0, and then nothing is requested.
  const int32_t c = int32_t(double(believers) * double(a) * 0.01);
  if (c == 0) return 1;
  // One third of c, at most b and at least 1. With 100 believers and "30_4", c is 30 and the count
  // 4; with 20 believers and "10_4", c is 2, a third of it is 0, and the count becomes 1.
  int32_t count = c / 3 < b ? c / 3 : int32_t(b);
  if (count < 1) count = 1;
  HE_request r = request(kGlaubenswechsel, gm_StadtCharacter, 2, today(8));
  put32(r, 0, c);
  put32(r, 4, count);
  put32(r, 8, faith);
  cm_RequestAllocHE(&r);
  return 1;
}

int befehl_vobransitze(int32_t, int32_t, const char* parameter) {
  if (!parameter || parameter[0] != '-') return 0;
  for (int type = kZunftErster; type <= kZunftLetzter; ++type) {
    amt_Slot s{};
    // Only guild offices that have a holder are closed; vacant ones need no request.
    if (amt_FindSlotByTyp(type, &s) && s.inhaber >= 0) amt_RequestAmtChange(s.index, nullptr, nullptr, AMT_GESCHLOSSEN, 255);
  }
  // Requested even when no office had a holder. Of the parameter only the leading '-' matters.
  return town_event(HE_EVT_SITZE_BRACH, 2, today(8), 4);
}

bool in_group(int ware, const char* group) {
  if (std::strcmp(group, "WAFFEN") == 0) return cmb_GetWaffe(int16_t(ware)) != nullptr;
  if (std::strcmp(group, "BUECHER") == 0) return gm_ObjKlasse(ware) == 8;
  // Stands for ENDPRODUKTE: the caller has already turned away all other names.
  return gm_ObjKlasse(ware) == 32;
}

int befehl_nachfrage(int32_t, int32_t, const char* parameter) {
  int32_t sign = 0;
  const char* rest = nullptr;
  if (!dash_sign(parameter, &sign, &rest)) return 0;
  char group[16] = {};
  const char* bar = std::strchr(rest, '_');
  // The name may have at most 15 characters, so the zero-filled buffer keeps its terminator after
  // the copy.
  if (!bar || bar - rest >= int(sizeof group)) return 0;
  std::memcpy(group, rest, size_t(bar - rest));
  if (std::strcmp(group, "WAFFEN") != 0 && std::strcmp(group, "BUECHER") != 0 && std::strcmp(group, "ENDPRODUKTE") != 0)
    return 0;
  const double f = double(sign) * double(std::strtol(bar + 1, nullptr, 10)) / 100.0;
  const uint8_t town = sv_CurrentStadt < GM_MAX_MAERKTE ? sv_CurrentStadt : 0;
  for (const gm_MarktWare& w : gm_Maerkte[town].waren) {
    if (w.ware <= 0 || w.vorraetig == 0 || !in_group(w.ware, group)) continue;
    // Works on a copy: the market changes through the request only, not on this machine alone.
    gm_MarktWare copy = w;
    // Demand and price are worked out from the normal demand and the base price, not from their
    // present values, so repeated commands do not build up. "-MINUS_BUECHER_25" gives f = -0.25
    // and sets both to three quarters.
    copy.nachfrage = float(double(w.normal) * (1.0 + f));
    copy.preis = float(double(eval_ObjektPreis2Credits(w.ware, 100)) * (1.0 + f));
    cm_RequestSetMarktWare(&copy, town);
  }
  return 1;
}

int soldiers(uint8_t type, int32_t first_hour) {
  for (gm_Character& c : gm_Characters) {
    if (!living(&c) || c.kind < 5 || c.kind > 7) continue;
    // Spreads the starts over four hours by table slot: with first hour 10, slot 6 starts at 12.
    HE_request r = request(type, &c, 1, today(first_hour + c.slot % 4));
    r.owner = c.id;
    cm_RequestAllocHE(&r);
  }
  return 1;
}
int befehl_pluendern(int32_t, int32_t, const char*) { return soldiers(kSoeldnerPluendern, 10); }
int befehl_marodieren(int32_t, int32_t, const char*) { return soldiers(kSoeldnerMarodieren, 13); }

int befehl_raubritter(int32_t, int32_t, const char* parameter) {
  // Asks for a letter and at least one more character. This also keeps the terminator out of x,
  // which strchr() would accept as a match.
  if (!parameter || parameter[0] != '-' || std::strlen(parameter) < 3) return 0;
  const char x = parameter[1];
  if (!std::strchr("NSOWA", x)) return 0;
  const int32_t n = int32_t(std::strtol(parameter + 2, nullptr, 10));
  // "-N5" gives the letter N and 5; zero or less counts as handled without a request.
  if (n <= 0) return 1;
  HE_request r = request(kRaubritter, gm_StadtCharacter, 18, gm_Date{});
  r.data[0] = uint8_t(n);
  r.data[1] = uint8_t(x);
  cm_RequestAllocHE(&r);
  return 1;
}

int heads_event(uint8_t type, uint8_t flags, int32_t hour) {
  int n = 0;
  for (gm_Character& c : gm_Characters) {
    // Stops after eight requests; heads further down the table get none.
    if (n >= 8) break;
    if (!living(&c) || !head(&c)) continue;
    HE_request r = request(type, &c, flags, today(hour));
    r.owner = c.id;
    cm_RequestAllocHE(&r);
    ++n;
  }
  return 1;
}
int befehl_spende(int32_t, int32_t, const char*) { return heads_event(kSpende, 9, 12); }
int befehl_beteiligung(int32_t, int32_t, const char*) { return heads_event(kBeteiligungMsg, 9, 10); }

// The comments range is never set: the command fails as it stands.
int befehl_kommentare(int32_t, int32_t, const char*) { return 0; }

int befehl_pest(int32_t, int32_t, const char* parameter) {
  int32_t n = 0;
  if (!dash_number(parameter, &n)) return 0;
  // Clamped to 1 to 10, so "-0" still requests a plague, unlike FEST, where 0 cancels the event.
  n = n < 1 ? 1 : (n > 10 ? 10 : n);
  return town_event(kPest, 2, today(11, true), n);
}

} // namespace

// Same order as hst_RollenTable, since the index found there is used here unchecked.
const hst_RollenFn hst_RollenHandler[HST_ROLES] = {
    rolle_buergermeister, rolle_bischof,    rolle_vobranmeister, rolle_amtstraegerin, rolle_amtstraeger,
    rolle_amtsperson,     rolle_reichster,  rolle_wirtshaus,     rolle_geld,          rolle_stadtkasse,
    rolle_kirchenberuf,   rolle_reich,      rolle_npc,           rolle_handelsherr,   rolle_spieler,
};

// Same order as hst_BefehlTable; a shifted entry would run another command's action.
const hst_BefehlFn hst_BefehlHandler[HST_COMMANDS] = {
    befehl_fest,       befehl_belagerung, befehl_aufstand,        befehl_brand,
    befehl_wirbelsturm, befehl_stadtkasse, befehl_vermoegen_steuer, befehl_vermoegen,
    befehl_ansehen,    befehl_kill,       befehl_hinrichtung,     befehl_kerker,
    befehl_amtstraeger_inventar, befehl_gesetz, befehl_gesetz_rel, befehl_glaubenswechsel,
    befehl_aufruhr,    befehl_vobransitze, befehl_nachfrage,      befehl_pluendern,
    befehl_marodieren, befehl_raubritter, befehl_spende,          befehl_beteiligung,
    befehl_kommentare, befehl_pest,       befehl_inventar,
};

// The length tells hst_ParseContext() where the parameter begins, as the name runs straight into
// it: "GELD-%A-10" gives index 8 and length 4.
int hst_FindRolle(const char* text, int32_t* length) {
  for (int i = 0; i < HST_ROLES; ++i) {
    const size_t n = std::strlen(hst_RollenTable[i]);
    if (std::strncmp(text, hst_RollenTable[i], n) == 0) {
      if (length) *length = int32_t(n);
      return i;
    }
  }
  return -1;
}

int hst_FindBefehl(const char* text, int32_t* length) {
  auto is = [&](int i) {
    const size_t n = std::strlen(hst_BefehlTable[i]);
    if (std::strncmp(text, hst_BefehlTable[i], n) != 0) return false;
    if (length) *length = int32_t(n);
    return true;
  };
  // "GESETZ" stands earlier in the table and is a prefix of this name, so in plain order it would
  // win and leave "_REL" in the parameter.
  if (is(kBefehlGesetzRel)) return kBefehlGesetzRel;
  for (int i = 0; i < HST_COMMANDS; ++i)
    if (i != kBefehlGesetzRel && is(i)) return i;
  return -1;
}

// Copies the part between the first and second '-'. A placeholder ends at a blank, so its format
// cannot contain one; the blank is put back here before each later '%': "-%A%B-1" becomes "%A %B".
bool hst_ParamFormat(const char* parameter, char* out, int32_t size) {
  if (size <= 0) return false;
  out[0] = 0;
  if (!parameter || parameter[0] != '-') return false;
  int32_t n = 0;
  for (const char* p = parameter + 1; *p && *p != '-' && n < size - 1; ++p) {
    // The blank needs two free places besides the terminator's limit, so the '%' behind it still
    // fits.
    if (*p == '%' && p > parameter + 1 && p[-1] != ' ' && n < size - 2) out[n++] = ' ';
    out[n++] = *p;
  }
  out[n] = 0;
  return true;
}

int32_t hst_ParamSelector(const char* parameter, int32_t fallback) {
  if (!parameter || parameter[0] != '-') return fallback;
  // Searches behind the leading '-': "-%A-25" gives 25. As a digit must follow directly, a signed
  // number yields the fallback.
  const char* second = std::strchr(parameter + 1, '-');
  if (!second || !std::isdigit(uint8_t(second[1]))) return fallback;
  return int32_t(std::strtol(second + 1, nullptr, 10));
}
