// The townspeople's slice: on each clock tick between 06:00 and 22:59 a share of the 768
// person slots (12.8 per game minute) is served in a round robin: masters' carts get their
// repair, computer-run persons take their turn, temporary vitality changes fade. Every
// decision is taken on the machine that decides for the person and goes out as commands.
#include <cmath>
#include <cstring>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "ai/ai.h"
#include "ai/ai_persons.h"
#include "ai/ai_tick.h"
#include "ai/am_methods.h"
#include "ai/am_plan.h"
#include "ai/amt_helpers.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"

ai_NpcSlice ai_Slice = {};
// Set only while ai_RunNpc works on a person and null again afterwards, so code called from there
// can read the rival without a parameter.
gm_Character* ai_CurrentRival = nullptr;
int32_t ai_AiTransportRequests = 0;
float ai_DifficultyF = 1.0f;
// Matches difficulty 1: 1 * 0.0625 + 0.5. ai_RunNpcSlice computes both values anew on every call,
// even when it then serves nobody.
float ai_DifficultyRate = 0.5625f;

namespace {

constexpr uint8_t kReparatur = 16;       // the repair action
constexpr uint8_t kWatchTransport = 11;  // the masters' transport watch
constexpr int kWatchLimitByte = 69;      // its limit byte
constexpr int kRepairBase = 40;

// Building classes whose owner hires a master for them.
bool hires_master(uint8_t k) {
  switch (k) {
  case 4: case 5: case 7: case 8: case 9: case 14: case 16: case 18: case 19: case 20: case 21: case 22:
    return true;
  default:
    return false;
  }
}

// Scans all characters, so hire_masters calls it last, after the cheaper tests on the building
// have passed.
bool has_master(const gm_GebaeudeInst* geb) {
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && (c.kind == 1 || c.kind == 2) && gm_GetArbeitsplatz(&c) == geb) return true;
  return false;
}

void hire_masters(const gm_Character* p) {
  if (!lpGebaeudeINST) return;
  for (int i = 0; i < GM_MAX_GEBAEUDE; ++i) {
    const gm_GebaeudeInst* geb = &lpGebaeudeINST[i];
    // Skips empty entries, buildings of other owners and those with status bit 0 set.
    if (geb->prototype == 0 || geb->besitzer != p->slot || (geb->status & 1)) continue;
    const gm_GebaeudeProt* prot = gm_GebProt(geb->prototype);
    if (!prot || !hires_master(prot->klasse) || has_master(geb)) continue;
    cm_RequestHireArbeiter(geb->id, 1, prot->arbeiter[0], uint8_t(prot->berufe[0]));
  }
}

void fade_vitality(gm_Character* p) {
  int32_t mod = ai_VitalityModifier(p);
  if (mod == 0 || !ai_DecidesFor(p)) return;
  // The cast cuts toward zero, so the change shrinks by at least 1 each time and does end: 10
  // becomes 8, then 7, 6 and so on to 0. Negative values rise to 0 the same way.
  int32_t neu = int32_t(double(mod) * 0.89);
  // The new value is not written to the record here; it goes out as a delta packet, and only if
  // the packet was opened and the field added.
  if (cm_BeginDeltaPacket(p, p->id) && cm_AddDelta(4, 1, int(GM_CHR_VITALITY_MOD), &neu) == 0) cm_SendDeltaPacket();
}

} // namespace

void ai_CheckSlice(ai_NpcSlice* s) {
  if (s->next_slot < 0 || s->next_slot >= AI_SLICE_SLOTS) s->next_slot = 0;
  // Written as a negated range test so that a NaN, which fails every comparison, is reset as well.
  if (!(s->carry >= 0.0f && s->carry < 1.0f)) s->carry = 0.0f;
}

void ai_RepairCarts(gm_Character* master) {
  if (!ai_IsLocalMaster(master) || !(master->arbeit_block1[0] & 1)) return;
  gm_GebaeudeInst* geb = gm_GetArbeitsplatz(master);
  gm_Character* owner = geb ? gm_CharacterAt(geb->besitzer) : nullptr;
  if (!owner) return;
  // The query cursor is global: collect first, request afterwards.
  int32_t ids[64];
  int32_t wear[64];
  int n = 0;
  for (gm_ObjektInst* o = gm_FindFirstObjekt(gm_FirstObjekt(geb), 3, GM_OQ_KLASSE, GM_OBJ_CART_KLASSE, GM_OQ_OWNER,
                                             int(owner->slot), GM_OQ_RECURSE);
       o && n < 64; o = gm_FindNextObjekt()) {
    // The threshold is drawn anew for each cart, so two carts in the same condition can be treated
    // differently. A condition of 35 is stored as a wear of 65. At most 64 carts are collected per
    // call.
    if (int32_t(o->condition) < kRepairBase + ai_Rnd(32)) {
      ids[n] = o->id;
      wear[n++] = 100 - int32_t(o->condition);
    }
  }
  for (int i = 0; i < n; ++i) {
    HE_request r;
    std::memset(&r, 0, sizeof r);
    r.type = kReparatur;
    r.person_id = owner->id;
    r.owner = geb->id;
    r.flags = 1;
    r.start_date = gm_CurrentDate;
    gm_AddTime(&r.start_date, 0, 0, 10);
    for (int k = 0; k < HE_PARTICIPANTS; ++k) r.participant[k] = -1;
    // Pairs of word index and value: index 3 lands at byte 12 of the data, index 11 at byte 44.
    // The other words keep the zero from the memset.
    const int32_t words[4][2] = {{0, ids[i]}, {1, wear[i]}, {3, 5}, {11, 0}};
    for (const auto& w : words) std::memcpy(r.data + 4 * w[0], &w[1], 4);
    cm_RequestAllocHE(&r);
  }
}

int32_t ai_CountAiTransports() {
  int32_t n = 0;
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(kWatchTransport)); a; a = he_fn_Handlung())
    if (a->data[kWatchLimitByte] == 0) ++n;
  // The request counter is multiplied by the number of human players: 3 matching watches, 2
  // requests and 2 players give 7.
  return n + ai_AiTransportRequests * int32_t(sv_HumanPlayers);
}

void ai_RunNpc(gm_Character* p) {
  if (!ai_IsLocalNpc(p)) return;
  // Stands before the active test, so an inactive person's buildings still get their masters.
  hire_masters(p);
  if (!p->active) return;
  ai_CurrentRival = ai_ChooseRival(p);
  amt_BuildTargetList(p);
  if (!ai_Kerker(p)) {
    uint8_t before = ai_StepMethod(p);
    uint8_t step = am_ChooseMethod(p->slot);
    // The step held before the turn was read ahead of am_ChooseMethod for this comparison. An
    // unchanged step is executed again only if its method carries the repeat mask; step 0 executes
    // nothing.
    if (step && (step != before || (am_Methods[step].userMask & AM_MASK_REPEAT))) am_ExecuteMethod(p->slot);
  }
  ai_CurrentRival = nullptr;
}

void ai_RunNpcSlice() {
  gm_Date now = gm_CurrentDate;
  int32_t dt = gm_DiffMinutes(&ai_Slice.last, &now);
  float f = float(dt) * AI_SLICE_RATE;
  int32_t n = int32_t(f);
  ai_DifficultyF = float(main_Difficulty);
  ai_DifficultyRate = ai_DifficultyF * 0.0625f + 0.5f;
  // Leaves the last time untouched, so the minutes are still counted by a later call.
  if (dt <= 0 || now.hour > 22 || now.hour < 6) return;
  // In a new round the clock is only set to now; the gap since the previous round is not served as
  // a backlog.
  if (now.round > ai_Slice.last.round) {
    ai_Slice.last = now;
    return;
  }
  // At 12.8 slots a minute, 60 minutes cover all 768 slots. A longer gap gets one full pass, and
  // the last time moves on by a fixed step instead of to now, leaving the rest for later calls.
  if (dt > 60) {
    n = AI_SLICE_SLOTS;
    gm_AddTime(&ai_Slice.last, 1, 0, 0);
  } else {
    ai_Slice.last = now;
    // Keeps the fraction that the cast dropped: one minute gives 12 slots and carries 0.8, the
    // next reaches 1.6 and so serves 13, carrying 0.6.
    ai_Slice.carry += f - float(n);
    if (ai_Slice.carry >= 1.0f) {
      ++n;
      ai_Slice.carry -= 1.0f;
    }
  }
  ai_CheckSlice(&ai_Slice);
  // Turns run from 07:00 to 21:59 and not in the tutorial; repairs and fading also cover the hours
  // 6 and 22.
  const bool turns = now.hour >= 7 && now.hour <= 21 && !(main_GameMode & MAIN_MODE_TUTORIAL);
  for (int k = 0; k < n; ++k) {
    gm_Character* p = &gm_Characters[ai_Slice.next_slot];
    // Advances before the empty test, so an empty slot uses up its share and cannot stall the
    // round; slot 767 is followed by 0.
    ai_Slice.next_slot = (ai_Slice.next_slot + 1) % AI_SLICE_SLOTS;
    if (p->slot == GM_SLOT_NONE) continue;
    ai_RepairCarts(p);
    if (turns) ai_RunNpc(p);
    fade_vitality(p);
  }
}
