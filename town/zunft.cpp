// Craft corporations: the masters' chairs filled at the round's beginning from the wealthiest
// master of each trade, the corporation houses requested where missing, the news of taking and
// losing a chair, and the three powers of a house-owning chair. Chairs change only through the
// office command; the powers only request commands and draw from the local stream.
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "ai/ai_persons.h"
#include "ai/amt_bauen.h"
#include "display/io_text.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_town_scene.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geld.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_zustand.h"
#include "locations/lc_commands.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "town/amt.h"

namespace {

// One chair's trade: office type, slot, profession range, workshop class, house class and the
// level-1 house prototype (0 none).
struct Zunft {
  // Types 28, 29 and 34 have haus 0, which makes reassign skip the house step for them.
  uint8_t typ, slot, beruf_min, beruf_max, werkstatt, haus, haus_prot;
};
// For example type 31 takes professions 46 to 51, workshops of class 18 and a house of class 24
// that is built from prototype 59. zunft() finds a row by its type, so the order of rows is free,
// but types 28 to 34 must all stay here because callers dereference the result.
constexpr Zunft kZuenfte[7] = {
    {28, 30, 1, 6, 4, 0, 0},      {29, 31, 40, 45, 16, 0, 0},   {30, 32, 34, 39, 14, 23, 56},
    {31, 33, 46, 51, 18, 24, 59}, {32, 34, 58, 63, 20, 25, 62}, {33, 35, 64, 69, 21, 26, 65},
    {34, 36, 13, 18, 7, 0, 0},
};
constexpr int kMaxKandidaten = 16;
constexpr int kMinWerkstaetten = 3;
constexpr uint8_t kHeBauen = 13, kHeSperre = 128;
constexpr int32_t kIcon = 1412;
constexpr uint16_t kGebGesperrt = 0x01;

// Texts.
constexpr int32_t kTxtAntritt = 6182, kTxtAntrittAmt = 6184, kTxtVerlust = 6190;
// The trade group runs from 1 to 7, so the texts used are 4700 to 4706.
constexpr int32_t kTxtGewerk = 4699; // + trade group
// The two A texts are the first of three variants each: a draw of 0 to 2 is added, which gives
// 4713 to 4715 and 4717 to 4719.
constexpr int32_t kTxtPreisHoch = 4712, kTxtPreisHochA = 4713, kTxtPreisTief = 4716, kTxtPreisTiefA = 4717;
constexpr int32_t kTxtAufwiegelnSelbst = 4724, kTxtAufwiegelnAndere = 4725, kTxtAufwiegelnOpfer = 4726;
// Shares its number with the victim's text above without a clash, because council groups start at
// 1 and the first text used is 4727.
constexpr int32_t kTxtRatsgruppe = 4726; // + council group
constexpr int32_t kTxtZwist[2][3] = {{4738, 4740, 4742}, {4737, 4739, 4741}}; // [success] actor, others, members
constexpr int32_t kTxtGunst[2][2] = {{4748, 4750}, {4747, 4749}};             // [success] actor, others
constexpr int32_t kTxtAbsetzen[2][3] = {{4756, 4758, 4760}, {4755, 4757, 4759}}; // actor, others, victim

// Null for a type outside the table, so callers that dereference the result check the range first
// or pass a constant.
const Zunft* zunft(int type) {
  for (const Zunft& z : kZuenfte)
    if (z.typ == type) return &z;
  return nullptr;
}

bool in_trade(const Zunft& z, const gm_Character* p) { return p && p->beruf >= z.beruf_min && p->beruf <= z.beruf_max; }

// The id -1 stands for nobody, as in an empty chair, and gives null without a search.
gm_Character* person(int32_t id) { return id == -1 ? nullptr : gm_FindCharacter(id); }

bool is_head(const gm_Character& c) { return c.slot != GM_SLOT_NONE && (c.kind == 6 || c.kind == 7); }

// A message box to every dynasty head but the ones left out.
void to_heads(io_TextRef text, int32_t style, std::initializer_list<io_Arg> args, const gm_Character* skip1 = nullptr,
              const gm_Character* skip2 = nullptr) {
  for (gm_Character& c : gm_Characters)
    if (is_head(c) && &c != skip1 && &c != skip2)
      he_MessageBox(c.id, -1, text, style, kIcon, "", std::span<const io_Arg>(args.begin(), args.size()));
}

// The actor's own box on this machine when he is the player.
void to_actor(const gm_Character* p, io_TextRef text, int32_t flags, std::initializer_list<io_Arg> args) {
  // Kind 7 is a dynasty head too but gets no box here; only kind 6 does.
  if (p && p->kind == 6) gm_Hook.sv_MessageBox(text, flags, args.begin(), int32_t(args.size()));
}

// Waits for a request, running the command stream meanwhile.
void await(int32_t slot) {
  // A negative slot means there is no request to wait for. The loop below also ends when the game
  // quits, so a return from here does not prove that the request succeeded.
  if (slot < 0) return;
  while (cm_GetRequestState(slot) == CM_STATE_PENDING && !main_QuitGame) gm_Hook.sv_PollCommands();
}

// The first building of the class, counted only while not shut.
gm_GebaeudeInst* haus_of(uint8_t cls) {
  if (cls == 0) return nullptr;
  // A shut house is returned as well, and callers test the status themselves. reassign needs this
  // difference: a missing house is requested, a shut one is not built a second time.
  return gm_FindFirstGebaeude(1, GM_GQ_KLASSE, int(cls));
}
bool counts(const gm_GebaeudeInst* g) { return g && !(g->status & kGebGesperrt); }
// Level 0 stands for no building or no prototype and so fails every test for a house level above
// 0.
int level_of(const gm_GebaeudeInst* g) {
  const gm_GebaeudeProt* p = g ? gm_GebProt(g->prototype) : nullptr;
  return p ? p->level : 0;
}

// The candidates of one or two trades: masters operating a counted workshop, in the order of
// the building query, at most 16; the workshop count over all of them.
struct Kandidaten {
  // Only the first n entries are set, and a master appears once however many workshops he runs.
  gm_Character* p[kMaxKandidaten];
  int n = 0;
  // Counts buildings, not masters: one master with three workshops gives n = 1 and werkstaetten =
  // 3, which is enough for kMinWerkstaetten.
  int werkstaetten = 0;
};
// Adds to what k already holds, so two trades can be pooled by calling it twice on the same
// record.
void collect(const Zunft& z, bool not_town, Kandidaten* k) {
  // The scan stops once 16 masters are found, so later workshops are not counted either. The
  // next-building call takes no argument and continues the query begun here, so keep other
  // building queries out of the loop.
  for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_KLASSE, int(z.werkstatt)); g && k->n < kMaxKandidaten;
       g = gm_FindNextGebaeude()) {
    gm_Character* op = gm_CharacterAt(g->betreiber);
    if (!op || (g->status & kGebGesperrt)) continue;
    if (not_town && op == gm_StadtCharacter) continue;
    // Counted before the profession test: a workshop run by someone of another trade helps to
    // reach the minimum but does not make him a candidate.
    ++k->werkstaetten;
    if (!in_trade(z, op)) continue;
    bool seen = false;
    for (int i = 0; i < k->n; ++i) seen = seen || k->p[i] == op;
    if (!seen) k->p[k->n++] = op;
  }
}

// The first candidate strictly wealthier than everyone before him, starting from the holder's.
gm_Character* wealthiest(const Kandidaten& k, const gm_Character* holder) {
  // With no holder the bar is 0, so a candidate without any wealth cannot win. With a holder at
  // 5000 and candidates at 5000, 7000 and 7000, the first one at 7000 is returned; if nobody
  // exceeds the holder the result is null and the chair stays as it is.
  int32_t best = holder ? eval_GetVermoegen(holder) : 0;
  gm_Character* r = nullptr;
  for (int i = 0; i < k.n; ++i) {
    const int32_t v = eval_GetVermoegen(k.p[i]);
    if (v > best) {
      best = v;
      r = k.p[i];
    }
  }
  return r;
}

int32_t slot_of(int type) {
  // Runs from the top down and stops at AMT_TOWN_SLOTS, so lower slots are never matched; if two
  // slots had the type, the higher one would win.
  for (int s = AMT_SLOTS - 1; s >= AMT_TOWN_SLOTS; --s) {
    amt_Slot x{};
    if (amt_GetSlot(s, &x) && x.typ == type) return s;
  }
  return -1;
}

// Gives -1 alike for a missing slot, an unreadable one and an empty chair; person() turns that
// into null.
int32_t holder_of(int32_t slot) {
  amt_Slot x{};
  return slot >= 0 && amt_GetSlot(slot, &x) ? x.inhaber : -1;
}

// Requests the house on a random free site: awaited. False when there is no site.
void request_house(const Zunft& z) {
  char site_name[LC_BAUPLATZ_NAME] = {};
  d3_Vec3 pos{}, angles{};
  {
    // The scene object lives only in this block. Position and yaw leave it by value, so no site
    // pointer is used once the command stream runs in await.
    d3_TownScene town;
    lc_GetBauplatzName(z.haus_prot, site_name);
    site_name[LC_BAUPLATZ_NAME - 1] = 0;
    d3_Object* sites[256] = {};
    const int n = site_name[0] ? lc_FindFreeBauplaetze(site_name, sites, 256) : 0;
    d3_Object* site = n > 0 ? sites[rnd_LocalGet(uint32_t(n))] : nullptr;
    // If the drawn entry is null, the first usable site in the list is taken instead.
    for (int i = 0; i < n && !site; ++i) site = sites[i];
    if (!site) {
      err_Message("amt_calc_zuenfte(): could not find a free place...");
      return;
    }
    d3_GetWorldPos(site, &site->pos, &pos);
    angles.y = lc_GetObjektYaw(site);
  }
  char name[CM_GROUP_NAME_SIZE] = {}, path[CM_GROUP_PATH_SIZE] = {};
  // The path is built from the group name only when the direct lookup fails; if both fail it stays
  // empty and the request is still sent.
  if (!cm_FindGebGroup(z.haus_prot, name, path) && cm_GebGroupName(z.haus_prot, name))
    std::snprintf(path, sizeof path, "gebaeude/*%s.ogr", name);
  if (!gm_StadtCharacter) return;
  HE_request r;
  // Zeroed first because only parts of the data are filled below; the gaps between the copied
  // blocks travel as zeros.
  std::memset(&r, 0, sizeof r);
  r.type = kHeBauen;
  r.person_id = gm_StadtCharacter->id;
  r.owner = -1;
  r.start_date = gm_CurrentDate;
  r.flags = 2;
  // Bytes 0 to 11 hold the town's character, the prototype and a zero. The position follows at 40,
  // the angles at 56 and the path at 68; these offsets are a fixed layout, so fields cannot be
  // moved on this side alone.
  const int32_t words[3] = {gm_StadtCharacter->id, z.haus_prot, 0};
  std::memcpy(r.data + 0, words, sizeof words);
  std::memcpy(r.data + 40, &pos, sizeof pos);
  std::memcpy(r.data + 56, &angles, sizeof angles);
  std::memcpy(r.data + 68, path, 91);
  await(cm_RequestAllocHE(&r));
}

// The chair of one trade without the two-trade rule (types 30 to 34).
void reassign(const Zunft& z) {
  Kandidaten k;
  collect(z, false, &k);
  // Too few workshops or no master leaves the present holder in place; the chair is not emptied
  // here.
  if (k.werkstaetten < kMinWerkstaetten || k.n == 0) return;
  if (z.haus) {
    gm_GebaeudeInst* haus = haus_of(z.haus);
    if (!haus) {
      // A missing house ends the call after the request, so the chair is filled by a later call
      // that finds the house standing.
      request_house(z);
      return;
    }
    if (haus->status & kGebGesperrt) return;
  }
  const int32_t slot = slot_of(z.typ);
  if (slot < 0) return;
  gm_Character* q = person(holder_of(slot));
  gm_Character* r = wealthiest(k, q);
  if (!r || r == q) return;
  // Not awaited: the news below goes out without waiting for the office to change.
  amt_RequestAmtChange(slot, r, nullptr, AMT_BESETZT, AMT_UNCHECKED);
  if (q) amt_NotifyAmtsverlust(q, z.typ);
  amt_NotifyAmtsantritt(r, z.typ);
}

// One draw of the stirring-up and level-3 change from talent 4.
int32_t change_of(const gm_Character* p) {
  const float t = gm_GetTalent(p, 4), r = rnd_LocalGetFloat();
  // The float is cut, not rounded. Talent 0.5 and a draw of 0.5 give (15 * 0.5 * 1.5 + 5) * 2.55 =
  // 41.4, so 41; talent 0 gives 12 whatever the draw.
  return int32_t((15.0f * t * (1.0f + r) + 5.0f) * 2.55f);
}

// Takes the cost and marks the power as used; the bit set here is the one for which can() answers
// -1.
void spend(gm_Character* p, int32_t points, uint32_t flag) {
  eval_ChangeAP(p, -points);
  cm_RequestSetBits(p->id, int32_t(GM_CHR_FLAGS), 4, int32_t(flag), 0);
}

// A level's test: house level needed (0 none), used flag, points.
int can(const gm_Character* p, int level, uint32_t flag, int32_t points) {
  if (!p) return 0;
  const uint8_t t = ai_ZunftAmt(p);
  // This range also guarantees that the table lookup below finds a row with a house class.
  if (t < 30 || t > 33) return 0;
  if (level > 0) {
    gm_GebaeudeInst* haus = haus_of(zunft(t)->haus);
    if (!counts(haus) || level_of(haus) < level) return 0;
  }
  if (p->flags & flag) return -1;
  return ai_ActionPoints(p) >= points ? 1 : -2;
}

// A price record's copy with the factor's ratio and today's price, sent to every machine.
bool change_price(int16_t ware, float f) {
  const gm_MarktWare* live = gm_GetMarktWare(sv_CurrentStadt, ware);
  if (!live) return false;
  // Works on a copy so that the local record is not altered directly; the change arrives through
  // the command.
  gm_MarktWare copy = *live;
  // Based on the reference value and not on the current normal one, so repeated use does not
  // multiply up: a reference of 100 and a factor of 1.5 give 150 each time.
  copy.normal = f * copy.referenz;
  copy.preis = gm_GetMarktPreisByProt(sv_CurrentStadt, ware);
  cm_RequestChangeMarktWare(&copy, uint8_t(sv_CurrentStadt));
  return true;
}

} // namespace

// ---- round beginning ----

void amt_NotifyAmtsantritt(const gm_Character* p, int type) {
  // Null is accepted and passed over, as are kinds outside 5 to 7; the round's update may hand in
  // a holder who no longer exists.
  if (!p || p->kind < 5 || p->kind > 7) return;
  // The office titles lie in two runs, one per sex, each indexed by office type.
  const int32_t name = (p->sex == 0 ? AMT_TXT_NAME : AMT_TXT_NAME_FRAU) + type;
  to_heads(kTxtAntritt, 0, {io_Int(p->id), io_Id(kTxtAntrittAmt), io_Id(name)});
}

void amt_NotifyAmtsverlust(const gm_Character* p, int type) {
  if (!p || p->kind < 5 || p->kind > 7) return;
  const int32_t name = (p->sex == 0 ? AMT_TXT_NAME : AMT_TXT_NAME_FRAU) + type;
  to_heads(kTxtVerlust, 0, {io_Int(p->id), io_Id(name)});
}

void amt_calc_zuenfte(int type) {
  if (type < 30 || type > 33) return;
  reassign(*zunft(type));
}

// Type 34 lies outside the range amt_calc_zuenfte accepts, so it goes to reassign directly.
void amt_CalcZunftmeisterB() { reassign(*zunft(34)); }

// Types 28 and 29 share one master. Both trades are pooled, so two workshops of one and one of the
// other reach the minimum, and the town's own workshops are left out.
void amt_CalcZunftmeisterA() {
  const Zunft &a = *zunft(28), &b = *zunft(29);
  Kandidaten k;
  collect(a, true, &k);
  collect(b, true, &k);
  if (k.werkstaetten < kMinWerkstaetten || k.n == 0) return;
  const int32_t slot_a = slot_of(28), slot_b = slot_of(29);
  if (slot_a < 0 || slot_b < 0) return;
  const int32_t ha = holder_of(slot_a), hb = holder_of(slot_b);
  // The holder to beat is taken from chair 28 and from chair 29 only if the first is empty.
  gm_Character* r = person(ha != -1 ? ha : hb);
  gm_Character* s = wealthiest(k, r);
  if (!s || s == r) return;
  const bool s_a = in_trade(a, s);
  const int32_t s_slot = s_a ? slot_a : slot_b;
  const int s_typ = s_a ? 28 : 29;
  if (!r) {
    amt_RequestAmtChange(s_slot, s, nullptr, AMT_BESETZT, AMT_UNCHECKED);
    amt_NotifyAmtsantritt(s, s_typ);
  } else if (std::abs(int(r->beruf) - int(s->beruf)) < 6) {
    // Professions less than 6 apart mean the same trade, since each range spans six values and the
    // two ranges lie 34 apart (6 and 40). The holder's chair then simply changes hands.
    const int r_typ = ai_ZunftAmt(r);
    amt_NotifyAmtsverlust(r, r_typ);
    amt_NotifyAmtsantritt(s, r_typ);
    amt_RequestAmtChange(s_slot, s, nullptr, AMT_BESETZT, AMT_UNCHECKED);
  } else {
    // The mastership moves to the other trade, so both chairs are written: the winner's gets him
    // and the other gets nobody. A winner from trade 29 empties slot_a and takes slot_b.
    amt_RequestAmtChange(slot_a, s_a ? s : nullptr, nullptr, AMT_BESETZT, AMT_UNCHECKED);
    amt_RequestAmtChange(slot_b, s_a ? nullptr : s, nullptr, AMT_BESETZT, AMT_UNCHECKED);
    amt_NotifyAmtsverlust(r, ai_ZunftAmt(r));
    amt_NotifyAmtsantritt(s, s_typ);
  }
}

void amt_UpdateZunftAemter() {
  amt_Slot chairs[7];
  const int n = amt_ListZunftAemter(1, 7, chairs);
  for (int i = 0; i < n; ++i) {
    const amt_Slot& c = chairs[i];
    if (c.inhaber == -1) continue;
    gm_Character* q = person(c.inhaber);
    const Zunft* z = zunft(c.typ);
    // A holder stays only if he exists, is active, carries this very office and still works in the
    // trade.
    const bool keeps = q && q->active && ai_ZunftAmt(q) == c.typ && z && in_trade(*z, q);
    if (keeps) continue;
    amt_NotifyAmtsverlust(q, c.typ);
    // Awaited, unlike the appointments, so that the reassignment below reads the chair as empty
    // and does not measure candidates against a holder who has dropped out.
    await(amt_RequestAmtChange(c.index, nullptr, nullptr, AMT_GESCHLOSSEN, AMT_UNCHECKED));
  }
  if (!he_FindFirst(1, HE_KEY_TYPE, int32_t(kHeSperre)))
    for (int t = 30; t <= 33; ++t) amt_calc_zuenfte(t);
  // These two chairs need no house and are reassigned even while an action of type 128 holds back
  // types 30 to 33.
  amt_CalcZunftmeisterA();
  amt_CalcZunftmeisterB();
}

// ---- queries ----

int amt_HasZunftmeister() {
  amt_Slot chairs[7];
  const int n = amt_ListZunftAemter(1, 7, chairs);
  // The id must lead to an existing character; a chair that still names someone gone does not
  // count.
  for (int i = 0; i < n; ++i)
    if (person(chairs[i].inhaber)) return 1;
  return 0;
}

int amt_CheckZunfthaus(int group) {
  if (he_FindFirst(1, HE_KEY_TYPE, int32_t(kHeSperre))) {
    for (int t = 30; t <= 33; ++t) amt_calc_zuenfte(t);
    return 0;
  }
  // The argument is a group number, not an office type; groups other than 1, 2, 3 and 5 have no
  // house and answer 0.
  const uint8_t cls = group == 5 ? 23 : group == 1 ? 24 : group == 2 ? 25 : group == 3 ? 26 : 0;
  return cls && counts(haus_of(cls)) ? 1 : 0;
}

// The points and flags in these three must match the spend() calls of the powers, which do not
// repeat the test themselves; the caller has to ask here first.
int amt_CanZunftAktion1(const gm_Character* p) { return can(p, 0, AMT_ZUNFT_FLAG1, 3); }
int amt_CanZunftAktion2(const gm_Character* p) { return can(p, 2, AMT_ZUNFT_FLAG2, 5); }
int amt_CanZunftAktion3(const gm_Character* p) { return can(p, 3, AMT_ZUNFT_FLAG3, 8); }

// ---- the powers ----

float amt_ZunftPreisFaktor(int direction, float t, float r) {
  // With t and r both 0.5, raising gives 0.4 * 0.75 + 1.2 = 1.5 and lowering gives 1 - (0.3 * 0.75
  // + 0.2) = 0.575.
  return direction > 0 ? 0.4f * t * (1.0f + r) + 1.2f : 1.0f - (0.3f * t * (1.0f + r) + 0.2f);
}

// The return value is 0 on every path; the result is in ware1 and ware2, which are cleared first
// so that a refusal leaves both at 0.
int amt_ZunftPreise(gm_Character* p, amt_ZunftAktion* a) {
  if (!a) return 0;
  a->ware1 = a->ware2 = 0;
  if (!p || a->kind != AMT_ZA_PREISE || (a->value != 1 && a->value != -1) || a->subject < 1 || a->subject > 7) return 0;
  const uint8_t cls = gm_BerufGruppe2GebKlasse(uint8_t(a->subject));
  if (cls == 0) return 0;
  // The goods come from the highest-level building of the class in the town; on a tie the first
  // one found counts, and without one of at least level 1 nothing happens.
  int best_level = 0, best_prot = 0;
  for (gm_GebaeudeInst* g = gm_FindFirstGebaeude(1, GM_GQ_KLASSE, int(cls)); g; g = gm_FindNextGebaeude())
    if (level_of(g) > best_level) best_level = level_of(g), best_prot = g->prototype;
  if (best_prot == 0) return 0;
  int16_t waren[AMT_WAREN];
  const int k = amt_GetProduktionsWaren(best_prot, waren);
  if (k == 0) return 0;
  // The shuffle draws from this machine's own stream.
  int32_t order[AMT_WAREN];
  for (int i = 0; i < k; ++i) order[i] = i;
  // Shuffles from the end: with three goods, the last place draws among 0 to 2 and the middle one
  // among 0 and 1. The first two places then give two different entries.
  for (int i = k - 1; i > 0; --i) {
    const int j = rnd_LocalGet(uint32_t(i + 1));
    const int32_t x = order[i];
    order[i] = order[j];
    order[j] = x;
  }
  const int16_t first = waren[order[0]], second = k >= 2 ? waren[order[1]] : 0;
  // Drawn once, so both goods move by the same factor.
  const float f = amt_ZunftPreisFaktor(a->value, gm_GetTalent(p, 2), rnd_LocalGetFloat());
  // A failure on the first ware ends the call before any points are spent; a failure on the second
  // only leaves ware2 at 0.
  if (!change_price(first, f)) return 0;
  a->ware1 = first;
  if (second && change_price(second, f)) a->ware2 = second;
  spend(p, 3, AMT_ZUNFT_FLAG1);
  const int32_t u = rnd_LocalGet(3);
  char text_a[512] = {};
  io_TextBuffer(text_a, int32_t(sizeof text_a), (a->value > 0 ? kTxtPreisHochA : kTxtPreisTiefA) + u,
                {io_Id(kTxtGewerk + a->subject)});
  const int32_t b = a->value > 0 ? kTxtPreisHoch : kTxtPreisTief;
  const int32_t name1 = IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * first;
  const int32_t name2 = a->ware2 ? IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * a->ware2 : IO_TXT_OBJ_NAME;
  to_heads(b, 1, {io_Str(text_a), io_Id(name1), io_Id(name2)}, p);
  to_actor(p, b, 16, {io_Str(text_a), io_Id(name1), io_Id(name2)});
  return 0;
}

int amt_ZunftAufwiegeln(gm_Character* p, amt_ZunftAktion* a) {
  if (!p || !a || a->kind != AMT_ZA_AUFWIEGELN || a->value < 0) return 0;
  gm_GebaeudeInst* geb = nullptr;
  if (!gm_FindById(&geb, nullptr, nullptr, a->subject) || !geb) return 0;
  gm_Character* op = gm_CharacterAt(geb->betreiber);
  if (!op || op == p) return 0;
  const int32_t c = change_of(p);
  // Requested before the workers are counted, so the amount is due even when nobody works there.
  cm_RequestTransferGeldUnchecked(-1, p->id, uint8_t(sv_CurrentStadt), a->value);
  // The operator is excluded by address, so he is neither turned against himself nor paid.
  auto works_there = [&](const gm_Character& w) {
    return w.slot != GM_SLOT_NONE && &w != op && gm_GetArbeitsplatz(&w) == geb;
  };
  int n = 0;
  for (gm_Character& w : gm_Characters)
    if (works_there(w)) {
      // The first pass also counts the workers, because the share in the second pass needs the
      // final n. An amount of 1000 among 4 workers gives 1000 / 4 + 32 = 282 each.
      cm_RequestChangeGunst(op->id, w.id, -c, 1);
      ++n;
    }
  if (n > 0)
    for (gm_Character& w : gm_Characters)
      if (works_there(w)) cm_RequestTransferGeldUnchecked(w.id, -1, uint8_t(sv_CurrentStadt), a->value / n + 32);
  spend(p, 5, AMT_ZUNFT_FLAG2);
  // The operator gets his own text with a jump to the building, and is therefore left out of the
  // general news below.
  if (is_head(*op))
    he_MessageBoxQuickjump(op->id, -1, kTxtAufwiegelnOpfer, 0, kIcon, geb->id, -1, nullptr, "", {io_Geb(geb)});
  to_heads(kTxtAufwiegelnAndere, 0, {io_Int(op->id), io_Geb(geb)}, p, op);
  to_actor(p, kTxtAufwiegelnSelbst, 0, {io_Int(op->id), io_Geb(geb)});
  return 1;
}

// The chair decides the effect: type 30 removes a person from office, 32 wins a council group's
// favour, 31 and 33 set its members against each other. 0 means refused at no cost, 1 success and
// -1 failure.
int amt_ZunftAktionStufe3(gm_Character* p, amt_ZunftAktion* a) {
  if (!p || !a) return 0;
  const uint8_t t = ai_ZunftAmt(p);
  if (t == 30) {
    if (a->kind != AMT_ZA_PERSON) return 0;
    gm_Character* v = person(a->subject);
    amt_Slot slot{};
    if (!v || v->amt == 0 || v == p || !amt_GetAmtOfCharacter(v, &slot, nullptr)) return 0;
    // A draw of 0.3 or below fails. Points and flag are spent either way.
    const bool ok = rnd_LocalGetFloat() > 0.3f;
    if (ok) amt_RequestAmtChange(slot.index, nullptr, nullptr, AMT_GESCHLOSSEN, AMT_UNCHECKED);
    spend(p, 8, AMT_ZUNFT_FLAG3);
    const int32_t* txt = kTxtAbsetzen[ok ? 1 : 0];
    if (is_head(*v)) he_MessageBox(v->id, -1, txt[2], 0, kIcon, "", {});
    to_heads(txt[1], 0, {io_Int(v->id), io_Int(v->id)}, v, p);
    to_actor(p, txt[0], 0, {io_Int(v->id), io_Int(v->id)});
    return ok ? 1 : -1;
  }
  if (t < 31 || t > 33 || a->kind != AMT_ZA_GRUPPE || a->subject < 1 || a->subject > 6) return 0;
  amt_Slot list[6];
  const int n = amt_ListGruppe(a->subject, 6, list);
  const bool ok = rnd_LocalGetFloat() > 0.3f;
  const io_Arg gruppe = io_Id(kTxtRatsgruppe + a->subject);
  if (t == 32) {
    if (ok) {
      // One draw serves the whole group, so each member other than the actor changes by the same
      // amount.
      const int32_t c = change_of(p);
      for (int i = 0; i < n; ++i)
        if (list[i].inhaber != -1 && list[i].inhaber != p->id) cm_RequestChangeGunst(p->id, list[i].inhaber, c, 1);
    }
    spend(p, 8, AMT_ZUNFT_FLAG3);
    to_heads(kTxtGunst[ok][1], 0, {gruppe}, p);
    to_actor(p, kTxtGunst[ok][0], 0, {gruppe});
    return ok ? 1 : -1;
  }
  if (ok) {
    const int32_t c = change_of(p);
    for (int i = 0; i < n; ++i)
      for (int j = i + 1; j < n; ++j) {
        // Each pair is visited once and changed in both directions: three holders make three pairs
        // and six commands. Empty seats and the actor's own are passed over.
        const int32_t x = list[i].inhaber, y = list[j].inhaber;
        if (x == -1 || y == -1 || x == p->id || y == p->id) continue;
        cm_RequestChangeGunst(y, x, -c, 1);
        cm_RequestChangeGunst(x, y, -c, 1);
      }
  }
  spend(p, 8, AMT_ZUNFT_FLAG3);
  // to_heads cannot be used here because the text depends on the receiver: heads who sit in the
  // group read the members' version.
  for (gm_Character& c : gm_Characters) {
    if (!is_head(c) || &c == p) continue;
    bool member = false;
    for (int i = 0; i < n; ++i) member = member || list[i].inhaber == c.id;
    he_MessageBox(c.id, -1, kTxtZwist[ok][member ? 2 : 1], 0, kIcon, "", {gruppe});
  }
  to_actor(p, kTxtZwist[ok][0], 0, {gruppe});
  return ok ? 1 : -1;
}
