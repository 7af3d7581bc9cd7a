/*
 * Carries out what a used item does to its user, to other persons or to a building.
 * ob_InstallItemEffects looks up the rows of ItemUse in kEffects and stores the handlers;
 * ob_UseItem later calls one with the user and the use record. A handler settles its targets
 * first, by a chooser for a human and from the record for a computer person, and then sends
 * requests and messages. Returning 0 means refused and leaves the item unspent, so refusals come
 * before the first request. A handler with its own result box sets r->shown, which holds back the
 * general one.
 */
#include "panels/ob_items.h"

#include <cstddef>
#include <cstring>

#include "actions/he.h"
#include "actions/he_news.h"
#include "actions/he_zustand.h"
#include "actions/handlers/he_items.h"
#include "actions/handlers/he_justiz.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_zustand.h"
#include "panels/ob_intrige.h"
#include "panels/ob_inventar.h"
#include "panels/ob_itemuse.h"
#include "panels/ob_seiten.h"
#include "platform/rnd.h"

namespace {

constexpr int32_t kMsgIcon = 1412;
// Byte offset of the fourth vitality value, as cm_RequestAddFloat addresses a field by its offset
// within the person.
constexpr size_t kTopVitality = offsetof(gm_Character, vitalitaet) + 3 * sizeof(float);

bool human(const gm_Character* p) { return p && p->kind == 6; }
bool head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }
io_Arg person_arg(const gm_Character* p) { return io_Int(p ? p->slot : -1); }
io_Arg use_text(const ob_UseRecord* r) {
  return io_Id(OB_TXT_ITEM_USE + 2 * (r && r->item ? int32_t(r->item->prototype) : 0));
}

// Does nothing for a null person or a kind other than 6 and 7, so handlers need not test the
// receiver first.
void tell(const gm_Character* to, io_TextRef text, std::initializer_list<io_Arg> args, int32_t flags = 0) {
  if (head(to)) he_MessageBox(to->id, -1, text, flags, kMsgIcon, nullptr, args);
}

ob_TargetFilter person_filter(uint32_t bits) {
  ob_TargetFilter f{};
  f.character_bits = bits;
  f.class_mask = OB_KM_PERSONEN;
  f.owner_mode = 6;
  // Slot 0 can be a person, so unused exclusion entries need 0xffff instead of the zero they start
  // with.
  for (uint16_t& e : f.excluded) e = 0xffff;
  return f;
}

// The first target: the human player's pick, or the record's first id.
gm_Character* pick_person(gm_Character* user, const ob_UseRecord* r, int32_t title, uint32_t bits = OB_CF_ALT,
                          const gm_Character* exclude = nullptr, bool second = false) {
  // The filter and the exclusion bind the human's chooser alone. A computer person's ids are taken
  // as they stand, so a caller that minds whom it gets tests the result itself.
  if (!human(user)) return gm_FindCharacter(second ? r->target2 : r->target);
  ob_TargetFilter f = person_filter(bits);
  if (exclude) {
    f.options = OB_FO_EXCLUDE_OWNERS | OB_FO_EXCLUDE_PERSONS;
    f.excluded[0] = exclude->slot;
  }
  gm_Character* p = gm_Hook.ob_ChoosePerson(&f, title, nullptr);
  return p == exclude ? nullptr : p;
}

gm_GebaeudeInst* pick_building(gm_Character* user, const ob_UseRecord* r, int32_t title, uint32_t classes,
                               uint8_t owner_mode) {
  // Classes and owner mode are likewise not applied to a building named by a computer person.
  if (!human(user)) return gm_FindGebaeude(r->target);
  ob_TargetFilter f{};
  f.character_bits = 0xFFFFFFFFu;
  f.class_mask = classes;
  f.owner_mode = owner_mode;
  for (uint16_t& e : f.excluded) e = 0xffff;
  return gm_Hook.ob_ChooseGebaeudeOnMap(1, &f, io_TextRef(title), nullptr).building;
}

// Writes the building's id into the item, where the item queries and the expiry look for it. The
// packet is sent only when the field was accepted, which cm_AddDelta reports as 0.
void bind_item(const gm_ObjektInst* item, int32_t building_id) {
  if (!item || !cm_BeginDeltaPacket(item, item->id)) return;
  if (cm_AddDelta(4, 1, gm_ItemFieldOffset(0) + GM_ITEM_GEB, &building_id) == 0) cm_SendDeltaPacket();
}

// Zeroes the whole record first, so data bytes a caller leaves alone go out as 0. Owner and
// participants are then set to -1, the value that names nobody.
HE_request new_request(uint8_t type, int32_t person, uint8_t flags) {
  HE_request q;
  std::memset(&q, 0, sizeof q);
  q.type = type;
  q.person_id = person;
  q.owner = -1;
  for (int32_t& p : q.participant) p = -1;
  q.start_date = gm_CurrentDate;
  q.flags = flags;
  return q;
}
void put32(HE_request* q, int offset, int32_t v) { std::memcpy(q->data + offset, &v, 4); }
void put16(HE_request* q, int offset, int16_t v) { std::memcpy(q->data + offset, &v, 2); }

int32_t request_effect(const gm_Character* user, int32_t building, int prototype) {
  HE_request q = new_request(HE_ITEM_EFFECT, user->id, 10);
  put32(&q, HE_EFFECT_GEB, building);
  put16(&q, HE_EFFECT_ITEM, int16_t(prototype));
  return cm_RequestAllocHE(&q);
}

// Names the target and two talent numbers only; the change itself is left to the HE_ITEM_TALENTS
// order.
int32_t request_talents(const gm_Character* target, uint8_t first, uint8_t second) {
  HE_request q = new_request(HE_ITEM_TALENTS, target->id, 2);
  q.data[0] = first, q.data[1] = second;
  return cm_RequestAllocHE(&q);
}

// The five talents in a drawn order; the first `n` below the cap are trained.
int train_random(gm_Character* user, int n, int trained[2]) {
  int32_t order[5];
  rnd_LocalShuffleInts(5, order);
  int k = 0;
  // Talents at the cap are passed over without counting. With the order 2, 0, 4, 1, 3, n = 2 and
  // only talent 2 at 252, `trained` becomes {0, 4}. It needs room for n entries, and fewer are
  // filled when too many talents are full.
  for (int i = 0; i < 5 && k < n; ++i)
    if (user->talente[order[i]] < OB_ITEM_TALENT_MAX && ob_TrainTalent(user, order[i])) trained[k++] = order[i];
  return k;
}

int32_t h_ap(gm_Character* user, ob_UseRecord*) {
  eval_ChangeAP(user, 2);
  return 1;
}

int32_t h_passive(gm_Character*, ob_UseRecord*) { return 1; }

// ob_UseItem has drawn r->success before this runs. A hit adds a tenth of the fourth vitality
// value, so 50 is raised by 5. A miss still returns 1, so the item is spent either way.
int32_t h_luck(gm_Character* user, ob_UseRecord* r) {
  if (r->success) {
    cm_RequestAddFloat(user->id, int32_t(kTopVitality), user->vitalitaet[3] / 10.0f);
  } else if (human(user)) {
    ob_ShowUseResult(OB_TXT_PECH);
    r->shown = 1;
  }
  return 1;
}

// Refuses only when there is no child. The result of ob_TrainTalent is not looked at, so a talent
// already at the cap sends no request but the item is spent.
int32_t train_child(gm_Character* user, ob_UseRecord* r, int talent) {
  gm_Character* child = human(user) ? ob_ChoosePersonSeiten(0, OB_TXT_ZIEL_KIND) : gm_FindCharacter(r->target);
  if (!child) return 0;
  ob_TrainTalent(child, talent);
  return 1;
}
int32_t h_talent1(gm_Character* u, ob_UseRecord* r) { return train_child(u, r, 1); }
int32_t h_talent3(gm_Character* u, ob_UseRecord* r) { return train_child(u, r, 3); }
int32_t h_talent4(gm_Character* u, ob_UseRecord* r) { return train_child(u, r, 4); }

int32_t h_one_talent(gm_Character* user, ob_UseRecord* r) {
  int t[2] = {-1, -1};
  // With all five talents at the cap the item is still spent, and because r->shown stays 0
  // ob_UseItem shows its general text.
  if (train_random(user, 1, t) < 1) return 1;
  if (human(user)) {
    cm_RequestUpdateWohnhaus(user->id);
    ob_ShowUseResult(OB_TXT_USE_RESULT, {use_text(r), io_Id(OB_TXT_TALENT + t[0])});
    r->shown = 1;
  }
  return 1;
}

int32_t h_two_talents(gm_Character* user, ob_UseRecord* r) {
  int t[2] = {-1, -1};
  const int n = train_random(user, 2, t);
  if (n < 1) return 1;
  if (human(user)) {
    cm_RequestUpdateWohnhaus(user->id);
    // The talent trained last is named first. With n = 1 both places read t[0], so the -1 left in
    // t[1] never becomes a text number.
    ob_ShowUseResult(OB_TXT_USE_RESULT,
                     {use_text(r), io_Id(OB_TXT_TALENT + t[n - 1]), io_Id(OB_TXT_TALENT + t[0])});
    r->shown = 1;
  }
  return 1;
}

int32_t h_love(gm_Character* user, ob_UseRecord* r) {
  const uint32_t bits = user->sex == 0 ? 0x402u : 0x401u;
  gm_Character* t = pick_person(user, r, OB_TXT_ZIEL_PERSON, bits);
  // The user is refused as their own target here, since a computer person's record passes through
  // no filter.
  if (!t || t == user) return 0;
  cm_RequestChangeGunst(user->id, t->id, 25, 1);
  tell(t, OB_TXT_LIEBE, {person_arg(user)});
  return 1;
}

// Both persons are settled before the first request, so closing the second chooser leaves
// everything as it was. The change is then requested in both directions.
int32_t quarrel(gm_Character* user, ob_UseRecord* r, int32_t change, bool strong) {
  gm_Character* a = pick_person(user, r, OB_TXT_ZIEL_PERSON);
  if (!a) return 0;
  gm_Character* b = pick_person(user, r, OB_TXT_ZIEL_ZWEITE, OB_CF_ALT, a, true);
  if (!b || b == a) return 0;
  cm_RequestChangeGunst(a->id, b->id, change, 1);
  cm_RequestChangeGunst(b->id, a->id, change, 1);
  if (strong) {
    tell(a, OB_TXT_STREIT_A, {person_arg(b)}, 1);
    tell(b, OB_TXT_STREIT_B, {person_arg(a), person_arg(a)}, 1);
  } else {
    tell(a, OB_TXT_ZANK, {person_arg(b)});
    tell(b, OB_TXT_ZANK, {person_arg(a)});
  }
  return 1;
}
int32_t h_quarrel(gm_Character* u, ob_UseRecord* r) { return quarrel(u, r, -40, true); }
int32_t h_squabble(gm_Character* u, ob_UseRecord* r) { return quarrel(u, r, -25, false); }

bool has_role(const gm_Character* c, const gm_Character*, int) { return c->beruf != 0; }
// k is the number of persons found so far: until one is found a candidate must have a beruf, after
// that the other sex is enough.
bool admirer(const gm_Character* c, const gm_Character* user, int k) {
  return c->sex != user->sex && (k > 0 || c->beruf != 0);
}

// A place without a person becomes -1, so the text gets its three names even when fewer were
// drawn.
io_Arg name_at(gm_Character* const* found, int n, int i) { return person_arg(i < n ? found[i] : nullptr); }

int32_t h_rumour(gm_Character* user, ob_UseRecord* r) {
  gm_Character* t = pick_person(user, r, OB_TXT_ZIEL_PERSON);
  if (!t) return 0;
  const gm_Character* avoid[2] = {user, t};
  gm_Character* found[OB_ITEM_DRITTE] = {};
  const int n = ob_DrawPersons(user, avoid, 2, has_role, found, OB_ITEM_DRITTE);
  // Nobody drawn counts as refused, and as nothing has been sent yet the item stays with the user.
  if (n == 0) return 0;
  for (int i = 0; i < n; ++i) cm_RequestChangeGunst(t->id, found[i]->id, -20, 1);
  tell(t, OB_TXT_GERUECHT, {name_at(found, n, 0), name_at(found, n, 1), name_at(found, n, 2)}, 1);
  for (int i = 0; i < n; ++i) tell(found[i], OB_TXT_GERUECHT_DRITTE, {person_arg(t)});
  if (human(user))
    ob_ShowUseResult(OB_TXT_USE_RESULT,
                     {use_text(r), name_at(found, n, 0), name_at(found, n, 1), name_at(found, n, 2)});
  r->shown = 1;
  return 1;
}

// One person found is enough to spend the item; up to three can be drawn, each with a change of
// 20.
int32_t h_admirers(gm_Character* user, ob_UseRecord* r) {
  const gm_Character* avoid[1] = {user};
  gm_Character* found[OB_ITEM_DRITTE] = {};
  const int n = ob_DrawPersons(user, avoid, 1, admirer, found, OB_ITEM_DRITTE);
  if (n == 0) return 0;
  for (int i = 0; i < n; ++i) {
    cm_RequestChangeGunst(user->id, found[i]->id, 20, 1);
    tell(found[i], OB_TXT_VEREHRER, {person_arg(user)});
  }
  if (human(user))
    ob_ShowUseResult(OB_TXT_USE_RESULT,
                     {use_text(r), name_at(found, n, 0), name_at(found, n, 1), name_at(found, n, 2)});
  r->shown = 1;
  return 1;
}

int32_t h_pamphlets(gm_Character* user, ob_UseRecord*) {
  for (int32_t rank = 0; rank < he_OrderCount(); ++rank) {
    const HE* a = he_OrderAt(rank);
    // The type is tested before the data is read, because TARGET has its meaning in pamphlet
    // orders only. Orders with a negative phase are passed over.
    if (!a || a->type != HE_PAMPHLET || a->phase < 0 || he_GetData32(a, he_pamph::TARGET) != user->id) continue;
    // The writer is taken from the record and the notice given while the order still stands.
    gm_Character* writer = gm_CharacterAt(a->character_slot);
    main_NachrichtPamphlet(user, writer);
    ob_EndActionNow(a);
  }
  return 1;
}

int32_t h_workers(gm_Character* user, ob_UseRecord* r) {
  const gm_GebaeudeInst* g = pick_building(user, r, OB_TXT_ZIEL_GEB, 0x90010, 4);
  if (!g) return 0;
  for (int s = 0; s < GM_MAX_CHARACTERS; ++s) {
    const gm_Character* c = gm_CharacterAt(uint16_t(s));
    if (!c || gm_GetArbeitsplatz(c) != g) continue;
    const uint8_t half = ob_HalbeArbeit(c->arbeit_byte);
    // States 0 and 1 halve to themselves and need no packet, while 5 becomes 3.
    if (half == c->arbeit_byte || !cm_BeginDeltaPacket(c, c->id)) continue;
    if (cm_AddDelta(1, 1, int(offsetof(gm_Character, arbeit_byte)), &half) == 0) cm_SendDeltaPacket();
  }
  return 1;
}

int32_t h_smoke(gm_Character* user, ob_UseRecord* r) {
  gm_GebaeudeInst* g = pick_building(user, r, OB_TXT_ZIEL_RAUCH, 0x4, 6);
  gm_Character* owner = g ? gm_CharacterAt(g->besitzer) : nullptr;
  // No building and a building without an owner are both refused before anything is sent.
  if (!owner) return 0;
  request_effect(user, g->id, HE_ITEM_SMOKE);
  // The binding tells for which building the item counts. Its 180 minutes start in ob_UseItem,
  // after this handler has returned 1.
  bind_item(r->item, g->id);
  int kind = 0;
  float vitality = 0;
  gm_AddKrankheit(owner, &kind, &vitality, rnd_LocalRand);
  tell(owner, OB_TXT_KRANK, {});
  return 1;
}

int32_t h_dots(gm_Character* user, ob_UseRecord* r) {
  gm_GebaeudeInst* g = pick_building(user, r, OB_TXT_ZIEL_GEB, 0x744300, 6);
  gm_Character* owner = g ? gm_CharacterAt(g->besitzer) : nullptr;
  if (!owner) return 0;
  request_effect(user, g->id, HE_ITEM_DOTS);
  // A second order beside the effect, with the user as its person and the building in its data.
  HE_request q = new_request(HE_ITEM_RUN_HOME, user->id, 1);
  put32(&q, HE_RUN_HOME_GEB, g->id);
  cm_RequestAllocHE(&q);
  // When the item expires, expire() takes the building from this binding to clear its state bit.
  bind_item(r->item, g->id);
  tell(owner, OB_TXT_FLUCHT, {io_Geb(g)});
  return 1;
}

int32_t h_weak(gm_Character* user, ob_UseRecord* r) {
  gm_Character* t = pick_person(user, r, OB_TXT_ZIEL_PERSON);
  if (!t) return 0;
  request_talents(t, 3, 2);
  tell(t, OB_TXT_SCHWACH, {});
  return 1;
}

int32_t h_potions(gm_Character* user, ob_UseRecord* r) {
  gm_Character* t = pick_person(user, r, OB_TXT_ZIEL_PERSON);
  if (!t) return 0;
  request_talents(t, 0, 4);
  tell(t, OB_TXT_TRAENKE, {});
  return 1;
}

int32_t h_cure(gm_Character* user, ob_UseRecord*) {
  const uint32_t mask = ob_HeilMaske(user->zustand);
  // With no illness the mask is 0 and no request is sent, but the item is spent.
  if (mask) cm_RequestSetBits(user->id, int32_t(offsetof(gm_Character, zustand)), 4, 0, int32_t(mask));
  return 1;
}

struct Effect {
  int prototype;
  ob_ItemHandler handler;
};
// Prototypes missing here, such as 341 or 369, get a null handler, and ob_UseItem then goes by
// their ItemUse row alone.
constexpr Effect kEffects[] = {
    {371, h_ap},        {380, h_passive},   {373, h_luck},     {354, h_talent1},  {355, h_talent3},
    {356, h_talent4},   {360, h_one_talent}, {364, h_two_talents}, {359, h_love}, {361, h_quarrel},
    {365, h_squabble},  {362, h_rumour},    {368, h_admirers}, {348, h_pamphlets}, {353, h_workers},
    {375, h_smoke},     {376, h_dots},      {379, h_weak},     {381, h_potions},  {382, h_cure},
};

// `test` spans a whole group of condition bits, `clear` only the lower bits of that group, which
// the cure takes away.
struct Cure {
  uint32_t test, clear;
};
// The order of the rows matters because the first group hit wins. The word 0x21 hits 0xF, so 0x7
// is returned and bit 0x20 stays for a later cure.
constexpr Cure kCures[] = {
    {0xF, 0x7},           {0xF0, 0x30},          {0xF00, 0x300},        {0x3000, 0x1000},    {0x1C000, 0xC000},
    {0xE0000, 0x20000},   {0x700000, 0x100000},  {0x1800000, 0x800000}, {0x1E000000, 0x6000000},
};

} // namespace

// o is the share still open below the cap, and rr sets how much the draw weighs against a fixed
// part. For v = 126 and h = 0.5, o and rr are both 0.5, so the gain is 1 + 0.75 * 42 * 0.5 =
// 16.75, cut to 16. A negative value counts as 0.
int32_t ob_TalentGain(int32_t v, float h) {
  if (v >= OB_ITEM_TALENT_MAX) return 0;
  if (v < 0) v = 0;
  const float o = float(OB_ITEM_TALENT_MAX - v) / float(OB_ITEM_TALENT_MAX);
  const float rr = 0.6f * o + 0.2f;
  int32_t gain = int32_t(1.0f + (h * rr + 1.0f - rr) * 42.0f * o);
  if (v + gain > OB_ITEM_TALENT_MAX) gain = OB_ITEM_TALENT_MAX - v;
  return gain;
}

// Asks for the gain by request and does not write person->talente itself, so the value read here
// may still be the old one right after the call.
int32_t ob_TrainTalent(gm_Character* person, int talent) {
  if (!person || talent < 0 || talent > 4) return 0;
  const int32_t v = person->talente[talent];
  if (v >= OB_ITEM_TALENT_MAX) return 0;
  const int32_t gain = ob_TalentGain(v, rnd_LocalGetFloat());
  if (gain >= 1) cm_RequestChangeTalent(person->id, talent, gain);
  return 1;
}

uint32_t ob_HeilMaske(uint32_t zustand) {
  for (const Cure& c : kCures)
    if (zustand & c.test) return c.clear;
  return 0;
}

// The sum is formed as an int, so 255 gives 128 instead of wrapping to 0.
uint8_t ob_HalbeArbeit(uint8_t state) { return uint8_t((state + 1) / 2); }

// Makes n walks, each from a newly drawn slot. A walk that meets nobody suitable adds nothing, so
// `out` stays filled from the front without gaps and needs room for n entries.
int ob_DrawPersons(const gm_Character* user, const gm_Character* const* avoid, int n_avoid, ob_DrawTest test,
                   gm_Character** out, int n) {
  static constexpr int kSteps[OB_ITEM_DRITTE] = {1, 7, 13};
  int found = 0;
  for (int k = 0; k < n; ++k) {
    const int step = kSteps[k % OB_ITEM_DRITTE];
    int slot = int(rnd_LocalGet(GM_MAX_CHARACTERS));
    // 768 is 2^8 x 3: steps 7 and 13 are prime to it, so the walk meets every slot once.
    for (int visited = 0; visited < GM_MAX_CHARACTERS; ++visited, slot = (slot + step) % GM_MAX_CHARACTERS) {
      gm_Character* c = gm_CharacterAt(uint16_t(slot));
      if (!c || !c->active || c->kind >= 10 || c == user) continue;
      bool taken = false;
      for (int i = 0; i < n_avoid && !taken; ++i) taken = avoid[i] == c;
      for (int i = 0; i < found && !taken; ++i) taken = out[i] == c;
      // The test receives the number found so far, not the number of the walk, which is what
      // admirer relies on.
      if (taken || (test && !test(c, user, found))) continue;
      out[found++] = c;
      break;
    }
  }
  return found;
}

ob_ItemHandler ob_ItemEffect(int prototype) {
  for (const Effect& e : kEffects)
    if (e.prototype == prototype) return e.handler;
  return nullptr;
}

// Row k fills slot k, the one that row's handler pointer leads to. This has to run before items
// are used, because an empty slot counts as an item without an effect.
void ob_InstallItemEffects() {
  for (int k = 0; k < OB_ITEM_USES && ItemUse[k].prototype; ++k)
    ob_ItemHandlers[k] = ob_ItemEffect(ItemUse[k].prototype);
}
