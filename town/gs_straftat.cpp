// Crimes, evidence and punishments: the crime test and its concealment, the bodies of the
// ageing and trial commands, the court's lists and sentences, early closing, the panels' and
// the computer persons' queries, the ten punishments and the price of information.
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_news.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_geld.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "host/timer.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "scripts/cut.h"
#include "town/gs.h"
#include "town/town_services.h"

namespace {

constexpr uint8_t kKlasseDiebesgilde = 7;
constexpr int kSlotVerstecke = 10;
constexpr uint8_t kHePranger = 92, kHeGeldstrafe = 91;
constexpr uint8_t kCutHinrichtung = 5, kCutFlags = 162;
constexpr int kHinrichtungsArten = 5;
constexpr int32_t kTextStrafe = 4442;
constexpr int32_t kTextGlaube = 4141, kTextGlaubeNeu = 4143, kRundeGlaubeNeu = 117;
constexpr char kNichtVerboten[] = "Hm, das ist doch nicht verboten";
constexpr char kGebaeude[] = "Geb\xe4ude"; // code page 1252, as the texts
// Stands in for the victim's slot in a crime text when the row names no victim or he can no longer
// be found.
constexpr uint16_t kKeinOpfer = 0xfffe;
// Requests between two waits of the ageing, and the passes one wait may take at most (a
// lost connection fails the request long before).
constexpr int kAlterungBlock = 32;
constexpr int kMaxPoll = 1 << 20;

// Four of the words gs_GetGesetz fills, under short names. They are read at the moment of the
// call, so value is the law as it stands now, after any change command.
struct Law {
  int32_t points, lifetime, mode, value;
};
// Leaves *out untouched when it returns false, which is why callers start from an empty Law.
bool law_of(int n, Law* out) {
  int32_t w[TOWN_GESETZ_WORTE];
  if (n < 0 || n >= TOWN_GESETZE || !gs_GetGesetz(n, w)) return false;
  *out = {w[3], w[4], w[5], w[TOWN_GESETZ_WERT]};
  return true;
}
int32_t points_of(int n) {
  Law l{};
  return law_of(n, &l) ? l.points : 0;
}

bool in_use(const gs_Straftat& s) { return s.st_id != -1; }
bool offen(const gs_Straftat& s) { return in_use(s) && s.status == 1; }

// Linear search for the row that holds a crime id. Free rows carry -1 as their id, so without the
// first test a lookup of -1 would return a free row as if it were a crime.
int32_t row_of(int32_t id) {
  if (id == -1) return -1;
  for (int32_t i = 0; i < GS_STRAFTATEN; ++i)
    if (Straftat[i].st_id == id) return i;
  return -1;
}

// Both ids are tested for -1 because emptied pairs are {-1, -1} and would otherwise match.
bool holds(int32_t holder_id, int32_t crime_id) {
  if (holder_id == -1 || crime_id == -1) return false;
  for (const gs_Beweis& b : Beweis)
    if (b.owner == holder_id && b.st_id == crime_id) return true;
  return false;
}

// Gives null for -1, for an unknown id and for a character whose slot is GM_SLOT_NONE, so callers
// need one null test.
gm_Character* person(int32_t id) {
  gm_Character* p = id == -1 ? nullptr : gm_FindCharacter(id);
  return p && p->slot != GM_SLOT_NONE ? p : nullptr;
}

bool is_head(const gm_Character& c) { return c.slot != GM_SLOT_NONE && (c.kind == 6 || c.kind == 7); }

// Converting a double outside the int32 range is undefined in C++, so the ends are clamped first.
// The negated comparison is also true for NaN, which therefore ends as INT32_MIN.
int32_t trunc32(double v) {
  if (!(v > -2147483648.0)) return INT32_MIN;
  if (v >= 2147483647.0) return INT32_MAX;
  return int32_t(v);
}

// Compares the act's value v with the law's current value c; true means the act is an offence. Law
// 13 uses mode 5 and starts at 16, so 17 breaks it and 16 does not. In mode 7 a law value of 2
// permits everything, otherwise v must equal c. Mode 0 falls to the default and can't be broken.
bool test_mode(int32_t mode, int32_t v, int32_t c) {
  switch (mode) {
    case 1: return v == c;
    case 2: return v != c;
    case 3: return v < c;
    case 4: return v <= c;
    case 5: return v > c;
    case 6: return v >= c;
    case 7: return v != c && c != 2;
    default: return false;
  }
}

// Waits until the request is no longer pending, serving the stream.
void await(int32_t slot) {
  // A negative slot means no request went out, so there is nothing to wait for. Polling inside the
  // loop is what lets the pending state change.
  for (int i = 0; slot >= 0 && i < kMaxPoll && cm_GetRequestState(slot) == CM_STATE_PENDING; ++i)
    gm_Hook.sv_PollCommands();
}

// The heads an early closing may tell, in slot order, without the offender.
struct Koepfe {
  gm_Character* head[GS_KOEPFE];
  bool told[GS_KOEPFE];
  int n = 0;
};
Koepfe collect_heads(int32_t offender_id) {
  Koepfe k;
  for (gm_Character& c : gm_Characters) {
    if (k.n >= GS_KOEPFE) break;
    if (!is_head(c) || (offender_id != -1 && c.id == offender_id)) continue;
    k.head[k.n] = &c;
    k.told[k.n++] = false;
  }
  return k;
}
// Notes which heads hold evidence before sending the request, because carrying it out in
// gs_ExStraftatAltern wipes the pairs that holds() reads. Flag 1 closes the crime whatever
// lifetime it has left.
void close_one(Koepfe& k, const gs_Straftat& s) {
  for (int i = 0; i < k.n; ++i)
    if (holds(k.head[i]->id, s.st_id)) k.told[i] = true;
  cm_RequestUpdateStraftat(s.st_id, 1);
}
// Runs once after all closings, so a head who held evidence of three closed crimes still gets one
// message.
void tell(const Koepfe& k, int32_t offender_id) {
  gm_Character* offender = person(offender_id);
  for (int i = 0; i < k.n; ++i)
    if (k.told[i]) main_NachrichtStraftat(k.head[i], offender);
}

// The offender ranking of the lists: one pass per distinct offender in gathering order,
// placed last when his key beats the last place, then moved up past strictly smaller keys.
struct Rank {
  int32_t id, key, open;
};
// Builds the ranking behind both offender lists from the player's own evidence pairs. A key is the
// number of counted pairs for that offender, and open is how many of them concern crimes with
// status 1. With with_attached, crimes tied to a trial count too. The static buffers have room for
// every pair but are shared between calls, so the function must not be entered twice at once.
int rank_offenders(const gm_Character* player, bool with_attached, Rank out[GS_LISTE]) {
  if (!player) return 0;
  static int32_t gathered[GS_BEWEISE];
  static bool is_open[GS_BEWEISE];
  int g = 0;
  for (const gs_Beweis& b : Beweis) {
    if (b.owner != player->id || b.st_id == -1) continue;
    int32_t r = row_of(b.st_id);
    if (r < 0) continue;
    const gs_Straftat& s = Straftat[r];
    if (!(with_attached ? s.status != 0 : s.status == 1)) continue;
    is_open[g] = s.status == 1;
    gathered[g++] = s.taeter;
  }
  int n = 0;
  for (int i = 0; i < g; ++i) {
    bool seen = false;
    // An offender met at an earlier index has already been counted in full, so he is skipped; for
    // the same reason the count below can start at i.
    for (int j = 0; j < i && !seen; ++j) seen = gathered[j] == gathered[i];
    if (seen) continue;
    Rank e{gathered[i], 0, 0};
    for (int j = i; j < g; ++j)
      if (gathered[j] == e.id) {
        ++e.key;
        e.open += is_open[j];
      }
    int at;
    // While there is room everyone enters. In a full list whose last key is 2, a newcomer with 2
    // is dropped and one with 3 overwrites the last place.
    if (n < GS_LISTE) {
      at = n++;
    } else if (e.key > out[GS_LISTE - 1].key) {
      at = GS_LISTE - 1;
    } else {
      continue;
    }
    out[at] = e;
    // The strict comparison keeps equal keys in gathering order. Pairs for A, B, B put A first
    // with key 1, then B enters with key 2 and moves above him.
    for (; at > 0 && out[at].key > out[at - 1].key; --at) {
      Rank t = out[at];
      out[at] = out[at - 1];
      out[at - 1] = t;
    }
  }
  return n;
}

// The offender's crimes the player holds evidence of, in evidence order: rows, at most cap.
int beweis_rows(int32_t offender_id, const gm_Character* player, int32_t* rows, int cap) {
  if (!player || !person(offender_id)) return 0;
  int n = 0;
  for (const gs_Beweis& b : Beweis) {
    if (n >= cap) break;
    if (b.owner != player->id || b.st_id == -1) continue;
    int32_t r = row_of(b.st_id);
    if (r >= 0 && Straftat[r].taeter == offender_id) rows[n++] = r;
  }
  return n;
}

HE_request punishment(const gm_Character* p, uint8_t type, int32_t a, int32_t b) {
  HE_request r = he_NewRequest(type, p->id, HE_FLAG_RESTRICTED);
  gm_AddTime(&r.start_date, 1, 0, 0);
  r.param[0] = a;
  r.param[1] = b;
  // The actions read them from their type data.
  std::memcpy(r.data, &a, 4);
  std::memcpy(r.data + 4, &b, 4);
  return r;
}

// Sets the execution for 10:00 in the next round and fills the cast in order of importance: the
// condemned first, then the judges, then characters of kind 5 to 7 until CUT_TEILNEHMER is
// reached.
void request_execution(const gm_Character* condemned) {
  gm_Date start = gm_CurrentDate;
  start.round += 1;
  gm_SetTimeOfDay(&start, 10, 0, 0);
  int32_t ids[CUT_TEILNEHMER];
  int n = 0;
  ids[n++] = condemned->id;
  for (const gm_Character* judge : {gm_RichterKatholisch, gm_RichterEvangelisch})
    if (judge && judge->slot != GM_SLOT_NONE) ids[n++] = judge->id;
  for (const gm_Character& p : gm_Characters) {
    if (n >= CUT_TEILNEHMER) break;
    if (p.slot == GM_SLOT_NONE || p.kind < 5 || p.kind > 7 || p.id == condemned->id) continue;
    // A judge may himself be of kind 5 to 7; this search keeps him from being entered a second
    // time.
    bool taken = false;
    for (int i = 0; i < n && !taken; ++i) taken = ids[i] == p.id;
    if (!taken) ids[n++] = p.id;
  }
  cut_Cutscene c = cut_NewRequest(kCutHinrichtung, ids, n, start, kCutFlags);
  // One machine sends the trial's commands; the method it picks travels in the request.
  c.daten[0] = uint8_t(rnd_LocalGet(kHinrichtungsArten));
  cm_RequestCutscene(&c);
}

} // namespace

// ---- the act test ----

float gs_CalcVertuschung(const gm_Character* offender) {
  // Returns the chance, from 0 to 0.75, that an act stays unseen. The offender's best den counts,
  // not the sum: dens of 30 and 50 give 0.5. Ownership is matched by slot, not by character id.
  if (!offender || offender->slot == GM_SLOT_NONE || !lpGebaeudeINST) return 0.0f;
  int32_t best = 0;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    const gm_GebaeudeInst& g = lpGebaeudeINST[i];
    if (g.prototype == 0 || g.besitzer != offender->slot) continue;
    const gm_GebaeudeProt* p = gm_GebProt(g.prototype);
    if (!p || p->klasse != kKlasseDiebesgilde) continue;
    int32_t k = eval_CalcKapazitaet(&g, kSlotVerstecke, 1);
    if (k == 75) return 0.75f;
    if (k > best) best = k;
  }
  // A den of more than 75 still leaves a quarter of the acts seen.
  return best >= 75 ? 0.75f : float(best) * 0.01f;
}

// Returns -1 when nothing is reported: bad input, a lawful act or a concealed one. Otherwise it
// returns what the request call gives. No row is written here; the crime travels in the request
// with st_id still -1.
int32_t gs_CheckStraftat(int law, int32_t value, const gm_Character* offender, int32_t victim_id, int32_t place_id) {
  Law l{};
  if (!offender || offender->slot == GM_SLOT_NONE || !law_of(law, &l)) return -1;
  if (!test_mode(l.mode, value, l.value)) return -1;
  float p = gs_CalcVertuschung(offender);
  // The draw is local, so the outcome reaches the others through the request alone. With a den
  // giving 0.5, a draw of 0.3 hides the act and 0.7 reports it.
  if (rnd_LocalGetFloat() < p) return -1;
  gs_Straftat s{};
  s.st_id = -1;
  s.date = gm_CurrentDate;
  s.opfer = victim_id;
  s.taeter = offender->id;
  s.lifetime = int16_t(l.lifetime);
  s.law = uint8_t(law);
  s.value = value;
  s.place = place_id;
  return cm_RequestAddStraftat(&s);
}

// ---- ageing ----

void gs_SendStraftatenAlterung() {
  // Sends one round's ageing. Open crimes get flag 0 and lose one unit of lifetime. A status above
  // 1 is a trial's serial: while that action exists the crime is left alone, so its lifetime
  // stands still, and once it is gone the crime is closed with flag 1.
  int sent = 0, attached = 0, pairs = 0;
  for (const gs_Straftat& s : Straftat) {
    if (!in_use(s) || s.status == 0) continue;
    int32_t slot;
    if (s.status == 1) slot = cm_RequestUpdateStraftat(s.st_id, 0);
    else if (!he_FindSerial(s.status)) slot = cm_RequestUpdateStraftat(s.st_id, 1);
    else slot = -1;
    if (s.status != 1) ++attached;
    // Refused requests are not counted. After every 32nd accepted one the loop waits for it to be
    // settled, so 70 requests pause after the 32nd and the 64th instead of flooding the queue.
    if (slot < 0 || ++sent % kAlterungBlock != 0) continue;
    await(slot);
    host_Sleep(10);
  }
  for (const gs_Beweis& b : Beweis) pairs += b.owner != -1 && b.st_id != -1;
  char line[128];
  std::snprintf(line, sizeof line, "round %d: crimes aged %d (attached to trials %d), evidence %d, next id %d",
                int(gm_CurrentDate.round), sent, attached, pairs, int(st_id));
  err_Log("straftat", __LINE__, line, ERR_CH_SIM);
}

// Returns 3 for an unknown id, 2 while lifetime remains, 1 when the row is kept for its status,
// and 0 when it was removed. With flag 0, an open crime of lifetime 6 answers 2 five times and is
// removed by the sixth call. A set flag skips the wait.
int32_t gs_ExStraftatAltern(int32_t st_id_, int32_t flag) {
  int32_t r = row_of(st_id_);
  if (r < 0) return 3;
  gs_Straftat& s = Straftat[r];
  bool set = flag != 0;
  if (s.lifetime > 0) --s.lifetime;
  if (s.lifetime > 0 && !set) return 2;
  // Without the flag only an open crime may expire, so one attached to a trial survives a lifetime
  // of 0. With the flag an attached crime goes as well, but status 0 is still left alone.
  if (s.status != 1 && (!set || s.status == 0)) return 1;
  stadt_SubKriminalitaet(s.place, s.law);
  bool told = false;
  const gm_Character* local = gm_CurrentPlayer;
  for (gs_Beweis& b : Beweis)
    if (b.st_id == s.st_id && b.owner != -1) {
      // The owner has to be compared before the pair is emptied in the next statement.
      told = told || (local && local->slot != GM_SLOT_NONE && b.owner == local->id);
      b = {-1, -1};
    }
  gm_Character* offender = person(s.taeter);
  // This news is for natural expiry on the machine whose player held evidence. Early closings set
  // the flag and send their messages through tell() instead. The offender must be looked up before
  // taeter is cleared below.
  if (told && !set && offender) main_NachrichtStraftat(gm_CurrentPlayer, offender);
  // Only these three fields are reset; the rest keep old contents, so readers must check in_use
  // first.
  s.status = 0;
  s.st_id = s.taeter = -1;
  return 0;
}

// ---- trials ----

int32_t gs_ExProzessZuordnung(int32_t accuser_id, int32_t offender_id, int32_t value, int32_t flag) {
  // Serials 0 and 1 stand for no trial: they would be free or open rows.
  if (value < 2) return 0;
  int32_t n = 0;
  if (flag != 0) {
    if (!person(accuser_id) || !person(offender_id)) return 0;
    // Attaches the open crimes of this offender that the accuser can prove. Storing the serial as
    // status makes them fail offen(), so a second trial can't take them as well. The result is the
    // number attached.
    for (gs_Straftat& s : Straftat)
      if (offen(s) && s.taeter == offender_id && holds(accuser_id, s.st_id)) {
        s.status = value;
        ++n;
      }
    return n;
  }
  // Releasing goes by serial alone and ignores both persons. The crimes become open again with the
  // lifetime they have left and resume ageing.
  for (gs_Straftat& s : Straftat)
    if (in_use(s) && s.status == value) {
      s.status = 1;
      ++n;
    }
  return n;
}

// Yields row indexes, not crime ids, and stops at GS_LISTE entries.
int gs_ListStraftatenByStatus(int32_t status, int32_t out[GS_LISTE]) {
  if (!out) return 0;
  int n = 0;
  for (int32_t i = 0; i < GS_STRAFTATEN && n < GS_LISTE; ++i)
    if (in_use(Straftat[i]) && Straftat[i].status == status) out[n++] = i;
  return n;
}

// Sorts whole records in place by ascending law number. Crimes against the same law may change
// their relative order, because swaps reach across the records between.
void gs_SortStraftaten(int count, gs_Straftat* records) {
  if (!records) return;
  for (int i = 0; i < count; ++i)
    for (int j = i + 1; j < count; ++j)
      if (records[j].law < records[i].law) {
        gs_Straftat t = records[i];
        records[i] = records[j];
        records[j] = t;
      }
}

// Writes one sentence for the crime. A count of 2 or more selects the group text, otherwise the
// one after it: law 13 gives 4213 for three crimes and 4214 for one.
int gs_DescribeStraftat(char* out, int32_t size, const gs_Straftat* crime, int count) {
  if (!out || size <= 0 || !crime || crime->law >= TOWN_GESETZE) return 0;
  // Per law: the group text (the single one follows it) and the order of date and victim.
  struct Satz {
    int32_t text;
    bool victim_first, victim;
  };
  // Indexed by law number, so the entries must stay in the order of the law table. A text of 0
  // marks a law without a crime sentence, which gets the fixed line below.
  static constexpr Satz kSatz[TOWN_GESETZE] = {
      {0, false, false},    {0, false, false},    {4158, false, false}, {4163, false, false}, {4168, false, true},
      {0, false, false},    {0, false, false},    {0, false, false},    {0, false, false},    {0, false, false},
      {0, false, false},    {0, false, false},    {0, false, false},    {4213, false, true},  {0, false, false},
      {4223, true, true},   {4228, false, false}, {4233, false, false}, {4238, true, true},   {4243, false, true},
      {4248, false, true},  {4253, true, true},   {4258, false, true},  {4263, false, true},  {4268, true, true},
      {4273, false, true},
  };
  const Satz& z = kSatz[crime->law];
  if (z.text == 0) {
    std::snprintf(out, size_t(size), "%s", kNichtVerboten);
    return 1;
  }
  io_TextRef text(count >= 2 ? z.text : z.text + 1);
  const gm_Character* victim = person(crime->opfer);
  io_Arg date = io_Dat(&crime->date);
  io_Arg who = io_Int(victim ? victim->slot : kKeinOpfer);
  if (crime->law == 2) {
    // For law 2 the act's value picks a text in place of a victim, from a different block starting
    // with round 117: value 1 gives 4142 in round 116 and 4144 in round 117.
    int32_t base = crime->date.round < kRundeGlaubeNeu ? kTextGlaube : kTextGlaubeNeu;
    io_TextBuffer(out, size, text, {date, io_Id(base + crime->value)});
  } else if (crime->law == 23) {
    // Law 23 also names the place; with no building recorded or found, the general word fills the
    // gap.
    const gm_GebaeudeInst* g = crime->place == -1 ? nullptr : gm_FindGebaeude(crime->place);
    io_TextBuffer(out, size, text, {date, who, io_Str(g ? g->name : kGebaeude)});
  } else if (!z.victim) {
    io_TextBuffer(out, size, text, {date});
  } else if (z.victim_first) {
    io_TextBuffer(out, size, text, {who, date});
  } else {
    io_TextBuffer(out, size, text, {date, who});
  }
  return 1;
}

// ---- early closing ----

int gs_CloseStraftaten(int32_t offender_id, int count, const int32_t* ids) {
  if (!ids || count <= 0) return 0;
  // An offender who can't be found is passed as -1, so no head is left out of the telling.
  Koepfe k = collect_heads(person(offender_id) ? offender_id : -1);
  int n = 0;
  for (int i = 0; i < count; ++i) {
    // Ids without a row are skipped and not counted in the result. The row's offender is not
    // compared with offender_id, so the caller chooses matching ids.
    int32_t r = row_of(ids[i]);
    if (r < 0) continue;
    close_one(k, Straftat[r]);
    ++n;
  }
  tell(k, offender_id);
  return n;
}

// Closes up to n of the person's open crimes in row order and returns how many. Crimes attached to
// a trial are passed over: with n 3, two open and one attached, it returns 2.
int gs_Ablass(int32_t person_id, int n) {
  if (person_id == -1 || n <= 0) return 0;
  Koepfe k = collect_heads(person(person_id) ? person_id : -1);
  int closed = 0;
  for (const gs_Straftat& s : Straftat) {
    if (closed >= n) break;
    if (!offen(s) || s.taeter != person_id) continue;
    close_one(k, s);
    ++closed;
  }
  tell(k, person_id);
  return closed;
}

// ---- punishments ----

int32_t gs_Geldstrafe(const gm_Character* p) { return p ? trunc32(double(eval_GetVermoegen(p)) * 0.03) : 0; }

// Returns 0 when the punishment can be applied and a negative code otherwise. Type 5 needs an
// office and type 7 a title; gs_StrafeAusfuehren does not test these itself, so ask here first.
int gs_CheckStrafe(const gm_Character* p, int type) {
  if (!p || p->slot == GM_SLOT_NONE) return -1;
  if (type < 0 || type >= GS_STRAFEN) return -3;
  if (type == 5 && p->amt == 0) return -4;
  if (type == 7 && p->titel == 0) return -4;
  return 0;
}

void gs_StrafeAusfuehren(const gm_Character* p, int type) {
  if (!p || p->slot == GM_SLOT_NONE || type < 0 || type >= GS_STRAFEN) return;
  HE_request r;
  switch (type) {
    case 0:
    case 2:
      r = punishment(p, kHePranger, 3, type == 0 ? 1 : 3);
      cm_RequestAllocHE(&r);
      return;
    case 1:
    case 3:
      // The fine is worked out now and sent as a fixed sum. Type 3 passes 4 beside it, the same
      // number gs_GetStrafeText shows before the sum.
      r = punishment(p, kHeGeldstrafe, gs_Geldstrafe(p), type == 1 ? 1 : 4);
      cm_RequestAllocHE(&r);
      return;
    case 4: cm_RequestChangeKerker(p->id, 1, 0); return;
    case 5: cm_RequestChangeKerker(p->id, 0, 1); return;
    case 6: cm_RequestChangeKerker(p->id, 2, 0); return;
    case 8: cm_RequestChangeKerker(p->id, 2, 1); return;
    case 7: {
      // The new title is absolute, not one step down: rank 5 falls to 2, while rank 2 falls to 1.
      uint8_t rank = p->titel > 2 ? 2 : 1;
      if (cm_BeginDeltaPacket(p, p->id)) {
        cm_AddValue(1, 1, int(offsetof(gm_Character, titel)), rank);
        cm_SendValuePacket();
      }
      return;
    }
    default:
      // Reached by the last type alone, since the range test above rejects anything beyond it. The
      // Kerker change is requested before the execution scene.
      cm_RequestChangeKerker(p->id, 255, 1);
      request_execution(p);
      // His office's seat is opened by the offices module with the loss of offices above.
      return;
  }
}

int gs_GetStrafeText(const gm_Character* p, int type, char* out, int32_t size) {
  if (!out || size <= 0 || type < 0 || type >= GS_STRAFEN) return 0;
  // Text ids lie three apart, so type 3 reads 4451. The two fines need their amounts filled in,
  // computed afresh here.
  io_TextRef text(kTextStrafe + 3 * type);
  if (type == 1) io_TextBuffer(out, size, text, {io_Int(gs_Geldstrafe(p))});
  else if (type == 3) io_TextBuffer(out, size, text, {io_Int(4), io_Int(gs_Geldstrafe(p))});
  else io_TextBuffer(out, size, text);
  return 1;
}

// ---- queries ----

int gs_CountOffeneStraftaten(int32_t offender_id) {
  if (offender_id == -1) return 0;
  int n = 0;
  for (const gs_Straftat& s : Straftat) n += offen(s) && s.taeter == offender_id;
  return n;
}

// Adds the law table's points for open crimes; those already attached to a trial don't count. One
// open crime against law 13 and one against law 20 make 3 + 5 = 8.
int32_t gs_SumStrafpunkte(const gm_Character* p) {
  if (!p || p->slot == GM_SLOT_NONE) return 0;
  int32_t sum = 0;
  for (const gs_Straftat& s : Straftat)
    if (offen(s) && s.taeter == p->id) sum += points_of(s.law);
  return sum;
}

int gs_ListTaeter(int32_t ids[GS_LISTE], int32_t counts[GS_LISTE], const gm_Character* player) {
  if (!ids || !counts) return 0;
  Rank r[GS_LISTE];
  int n = rank_offenders(player, false, r);
  for (int i = 0; i < n; ++i) {
    ids[i] = r[i].id;
    counts[i] = r[i].key;
  }
  return n;
}

// Ranks by total, which includes crimes in trials: three pairs with one of them in a trial give
// open 2 and total 3.
int gs_ListTaeterEx(int32_t ids[GS_LISTE], int32_t open_[GS_LISTE], int32_t total[GS_LISTE],
                    const gm_Character* player) {
  if (!ids || !open_ || !total) return 0;
  Rank r[GS_LISTE];
  int n = rank_offenders(player, true, r);
  for (int i = 0; i < n; ++i) {
    ids[i] = r[i].id;
    open_[i] = r[i].open;
    total[i] = r[i].key;
  }
  return n;
}

int gs_ListBeweisStraftaten(int32_t offender_id, int32_t rows[GS_LISTE], const gm_Character* player) {
  return rows ? beweis_rows(offender_id, player, rows, GS_LISTE) : 0;
}

int gs_ListBeweisStIds(int32_t offender_id, int32_t ids[GS_LISTE], const gm_Character* player) {
  if (!ids) return 0;
  // The caller's array first receives row indexes, and the loop below then replaces each in place
  // with its crime id.
  int n = beweis_rows(offender_id, player, ids, GS_LISTE);
  for (int i = 0; i < n; ++i) ids[i] = Straftat[ids[i]].st_id;
  return n;
}

int gs_CountBeweise(int32_t offender_id, const gm_Character* player) {
  // One place more than the lists hold, so a result of GS_LISTE + 1 tells the caller that a list
  // would be cut short.
  int32_t rows[GS_LISTE + 1];
  return beweis_rows(offender_id, player, rows, GS_LISTE + 1);
}

// Returns 0 and leaves the outputs untouched if the crime is unknown, its law carries no points or
// the offender can't be found. Each output pointer may be null.
int gs_CalcBestechung(int32_t st_id_, const gm_Character* tavern_owner, int32_t* price, uint16_t* offender_slot,
                      int32_t* law) {
  int32_t r = row_of(st_id_);
  if (r < 0) return 0;
  const gs_Straftat& s = Straftat[r];
  int32_t p = points_of(s.law);
  const gm_Character* offender = person(s.taeter);
  if (p == 0 || !offender) return 0;
  int32_t l = gm_GetAmtLevel(offender->slot, 1);
  double g = tavern_owner ? double(eval_CalcGunst(offender, tavern_owner, 1)) : 0.0;
  // Price grows with favour, points and office level. Favour 50, 5 points and level 2 give 0.75 *
  // 7 * 1600 = 8400; without a tavern owner favour counts as 0 and the same crime costs 5600.
  if (price) *price = trunc32((g * 0.005 + 0.5) * double(p + l) * 1600.0);
  if (offender_slot) *offender_slot = offender->slot;
  if (law) *law = s.law;
  return 1;
}

// ---- the save game's row references ----

int32_t gs_GetStraftatId(uint32_t ref) {
  // References are row index plus one, which leaves 0 free to mean no crime. A reference to a free
  // row also yields -1, since that is the id stored there.
  if (ref == 0 || ref > uint32_t(GS_STRAFTATEN)) return -1;
  return Straftat[ref - 1].st_id;
}

// The inverse of gs_GetStraftatId: a crime in row 0 becomes 1, and an unknown id becomes 0.
uint32_t gs_FindStraftatRef(int32_t id) {
  int32_t r = row_of(id);
  return r < 0 ? 0 : uint32_t(r) + 1;
}
