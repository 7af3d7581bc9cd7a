// The town's disasters, actions of the town person: the great fire (78), which lives on the
// machine that requested it and sets one house fire after another through a quarter; the
// house fire (79), decided by its requester, whose flames and sounds every copy shows; the
// storm (80), which writes the same three wet hours into every copy's day plan; and the
// plague (89), whose carriers walk from workshop to workshop. Every draw of a deciding or
// restricted copy comes from this machine's own stream; the outcome travels in commands.
#include "actions/handlers/he_disaster.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "actions/handlers/he_leben.h"
#include "actions/he.h"
#include "actions/he_workers.h"
#include "actions/he_news.h"
#include "actions/he_persons.h"
#include "actions/he_zustand.h"
#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_town_scene.h"
#include "engine3d/d3_types.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_zeit.h"
#include "gamestate/gm.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_zustand.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "platform/tb.h"
#include "scripts/evt.h"
#include "town/ew_persons.h"

namespace {

constexpr int32_t kSpeaker = -8;
constexpr int32_t kVolume = 107;
constexpr float kRange = 2200.0f;
constexpr uint8_t kTypBrand = 79, kTypPest = 89, kTypSterben = 113, kTypSensenmann = 120;
constexpr uint8_t kWell = 3;

// Great fire and storm: the first building, the quarter, the current one, the radius.
constexpr int kFirst = 0, kQuarter = 4, kQuarterSize = 15, kCurrent = 64, kRadius = 68;
// These two words are set to 0 when the storm is set up. They lie after the radius word at 68, so
// they do not overlap the building list that the storm shares with the great fire.
constexpr int kStormA = 84, kStormB = 88;
// House fire.
constexpr int kGeb = 0, kIntensity = 4, kFlames = 8, kFighters = 12, kFighterMax = 16, kGreatFire = 76, kLastSpeech = 80;
// Least gap between two loss speeches of one house fire, in the units of tb_Ticks; loss_speech
// stays silent until more than this has passed.
constexpr uint32_t kSpeechGap = 525;
// Plague.
constexpr int kSeverity = 0, kCursor = 4, kStride = 8, kCarriers = 16, kCarrierCount = 4, kTarget = 32, kOrigin = 36;
// Bit c stands for building class c. For class 14, 0x7C4110 >> 14 is 0x1F1, whose lowest bit is
// set, so such a building is a target; a new class needs its bit here and must be below 32.
constexpr uint32_t kTargetClasses = 0x7C4110; // 4, 8, 14, 18, 19, 20, 21, 22
constexpr int32_t kIconPest = 1413;
constexpr int32_t kPestKind = 1; // the illness kind of the plague
constexpr int32_t kTxtHurt = 4675, kTxtSentHome = 4676, kTxtDead = 4677, kTxtIllness = 4665;

bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }
bool follower(const HE* a) { return (a->flags & HE_FLAG_FOLLOWER) != 0; }
// The delay counts from the current date, not from the old next_run, so an action that ran late
// does not try to catch up on missed steps.
void in_minutes(HE* a, int32_t m) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 0, m, 0);
}
// A float's whole part within the 32-bit range (the type data may come from a peer).
int32_t whole(float v) {
  // Converting a float outside the int32_t range is undefined in C++, so both ends are cut off
  // first. The limits are the largest floats below 2^31 in size. The tests are negated so that
  // NaN, which fails every comparison, lands in this branch and becomes 0.
  if (!(v > -2147483520.0f)) return v != v ? 0 : INT32_MIN;
  if (!(v < 2147483520.0f)) return INT32_MAX;
  return int32_t(v);
}
void log_line(const char* text) { err_Log("he_disaster", __LINE__, text, ERR_CH_SIM); }

bool human(const gm_Character* p) { return p && p->slot != GM_SLOT_NONE && (p->kind == 6 || p->kind == 7); }
gm_Character* person(int32_t id) { return id == -1 ? nullptr : gm_FindCharacter(id); }

// Returns false and leaves out untouched when the building is null or has no 3D object, so callers
// must test the result before they use the position.
bool world_pos(const gm_GebaeudeInst* geb, d3_Vec3* out) {
  d3_Object* obj = geb ? gm_GetGeb3DObjekt(geb) : nullptr;
  if (!obj) return false;
  d3_GetWorldPos(obj, &obj->pos, out);
  return true;
}
float distance(const d3_Vec3& a, const d3_Vec3& b) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

void say(const char* name, int32_t variation) { gm_Hook.snd_QueueSpeech(kSpeaker, nullptr, name, variation, 100); }

// The buildings that can burn (or storm): not public, no market, standing in the scene; wells
// only where they are wanted.
bool candidate(const gm_GebaeudeInst* g, bool wells) {
  if (!g || !g->prototype || gm_IsOeffentlich(g) || gm_IsMarkt(g) || !gm_GetGeb3DObjekt(g)) return false;
  return wells || gm_GebKlasse(g) != kWell;
}

// The first building (drawn from this machine's stream when none is given and draw is set)
// and the candidates near it, at most 15; false when there is no first building.
bool quarter(HE* a, bool wells, bool draw) {
  // The candidates are gathered in table order, and the nearby ones are taken in that order too.
  // With more than 15 in range, the quarter therefore holds the first 15 of the table and not the
  // 15 nearest.
  gm_GebaeudeInst* list[GM_MAX_GEBAEUDE];
  int32_t n = 0;
  for (int i = 0; i < GM_MAX_GEBAEUDE && lpGebaeudeINST; ++i)
    if (candidate(&lpGebaeudeINST[i], wells)) list[n++] = &lpGebaeudeINST[i];
  // The list is emptied before anything can fail, so even after a false return no old or zero word
  // can be taken for a building id.
  for (int k = 0; k < kQuarterSize; ++k) he_SetData32(a, kQuarter + 4 * k, -1);
  int32_t first = he_GetData32(a, kFirst);
  if (first == -1) {
    if (!draw || n == 0) return false;
    first = list[rnd_LocalGet(uint32_t(n))]->id;
    he_SetData32(a, kFirst, first);
  }
  gm_GebaeudeInst* f = gm_FindGebaeude(first);
  d3_Vec3 at{};
  if (!f || !world_pos(f, &at)) return false;
  const float r = float(he_GetData32(a, kRadius));
  int32_t k = 0;
  for (int32_t i = 0; i < n && k < kQuarterSize; ++i) {
    d3_Vec3 p{};
    // The first building is left out because it already has its own word at kFirst; listing it
    // twice would let a great fire choose it a second time.
    if (list[i] == f || !world_pos(list[i], &p) || !d3_IsNear(&at, &p, r)) continue;
    he_SetData32(a, kQuarter + 4 * k++, list[i]->id);
  }
  // The walk through the quarter starts from the first building, so the great fire measures its
  // first distances from there.
  he_SetData32(a, kCurrent, first);
  return true;
}

// ---- house fire ----

gm_GebaeudeInst* brand_geb(const HE* a) { return gm_FindGebaeude(he_GetData32(a, kGeb)); }

// The name is built from the action's serial and the flame number. light_flame gives it to the
// running script and brand_end builds it again to find and stop that script, so both must use this
// one format.
void script_name(char* out, size_t size, const HE* a, int flame) {
  std::snprintf(out, size, "brand_he_%i_%i", int(a->serial), flame);
}

// Where a person's figure stands: the building's id, -1 outside or without a figure.
int32_t figure_building(const gm_Character& c) {
  ch_Character* f = gm_GetCharFigur(&c);
  int32_t scene = -1, building = -1, room = -1;
  if (f) d3_Hook.ch_GetLocation(f, &scene, &building, &room);
  // A person without a figure gives -2. That keeps him apart from the -1 that stands when the
  // figure is in no building, and neither value can match a real building id.
  return f ? building : -2;
}

// The persons who fight the fire: those at work (occupation 0 or 4) whose figures stand in
// the burning building, at most 16; they fetch water at the nearest well.
void call_firefighters(HE* a, gm_GebaeudeInst* geb) {
  // The well may be missing. The fighter is then still entered, stopped and given the animation,
  // but no walk is requested.
  gm_GebaeudeInst* well = gm_FindNearestGebaeude(geb, kWell);
  int32_t n = 0;
  for (gm_Character& c : gm_Characters) {
    if (n >= kFighterMax) break;
    // The figure's location is asked for last, so the lookup is spared for persons who already
    // fail the slot, active or job test.
    if (c.slot == GM_SLOT_NONE || !c.active || (c.job != 0 && c.job != 4) || figure_building(c) != geb->id) continue;
    he_SetData32(a, kFighters + 4 * n++, c.id);
    cm_RequestChangePlayerHe(c.id, 0, 0);
    cm_RequestChrStop(c.id);
    if (well) cm_RequestChrGotoBuilding(c.id, well->id, -1, nullptr, 1, "Brand");
    cm_RequestChrAnimation(c.id, "arbeit/schoepfen", uint8_t(1 + rnd_LocalGet(2)));
  }
}

// Flame n: its sound and the flame script at the flame dummy, a little off.
void light_flame(HE* a, gm_GebaeudeInst* geb, d3_Object* obj, int flame) {
  // Flame 1 attaches the lasting fire sound to the building's object, and brand_end releases the
  // sound held there. Flame 0 plays one sound at the spot and warns the player at this machine if
  // he runs the building.
  if (flame == 1) {
    if (d3snd_Emitter* e = d3_Hook.d3snd_Attach(sb_GetSampleHandle(nullptr, "Brand_l"), obj, kVolume, kRange))
      d3_Hook.d3snd_Play(e, 0, 0, 0);
  } else {
    d3_Hook.d3snd_PlayAt(sb_GetSampleHandle(nullptr, "Stichflamme_s"), obj, kVolume, kRange);
    if (gm_CurrentPlayer && geb->betreiber == gm_CurrentPlayer->slot) say("Brand_Betroffen", 0);
  }
  static constexpr const char* kDummies[2] = {"dummy_FAHNE", "dummy_RAUCH_0"};
  d3_Object* dummy = d3_FindObjectNoCase(obj, 0xffffffffu, kDummies[flame], nullptr);
  // A building without the smoke dummy uses the flag dummy for its second flame too, and one
  // without either burns at its own origin. The random shift of -32 to 31 in x and z then keeps
  // the two flames from lying on exactly the same point.
  if (!dummy) dummy = d3_FindObjectNoCase(obj, 0xffffffffu, kDummies[0], nullptr);
  d3_Vec3 at{};
  d3_Object* from = dummy ? dummy : obj;
  d3_GetWorldPos(from, &from->pos, &at);
  at.x += float(rnd_LocalGet(64)) - 32.0f;
  at.y -= 20.0f;
  at.z += float(rnd_LocalGet(64)) - 32.0f;
  evt_Script* s = evt_LoadScriptFile("specialEvents\\hausbrand.esc");
  // Without the script file only the visible flame is missing: the sound has already been started,
  // and brand_flames still counts this flame as lit.
  if (!s) return;
  script_name(s->name, sizeof s->name, a, flame);
  const intptr_t args[3] = {intptr_t(int32_t(at.x)), intptr_t(int32_t(at.y)), intptr_t(int32_t(at.z))};
  evt_RunScriptArgs(s, 3, args);
}

// Lights one flame per run, four minutes apart. Once two are lit it only moves on to phase 1.
// Since brand_burn sets phase 0 again, the deciding copy comes through here before every burning
// step and so notices when status bit 0x01 ends the fire.
void brand_flames(HE* a) {
  gm_GebaeudeInst* geb = brand_geb(a);
  if (geb && (geb->status & 0x01)) {
    a->phase = HE_PHASE_ENDED;
    return;
  }
  const uint8_t flames = he_GetDataByte(a, kFlames);
  d3_Object* obj = geb ? gm_GetGeb3DObjekt(geb) : nullptr;
  // A vanished building also goes to phase 1, where brand_burn finds no building and sends the end
  // phase.
  if (flames >= 2 || !geb) {
    a->phase = 1;
    return;
  }
  if (!obj) {
    // Only the deciding copy may end the fire for all. Another copy that has no 3D object just
    // tries again in four minutes.
    if (deciding(a)) {
      he_SendPhase(a, 255);
    } else {
      in_minutes(a, 4);
      a->work_date = gm_CurrentDate;
    }
    return;
  }
  {
    d3_TownScene town;
    light_flame(a, geb, obj, flames);
  }
  if (flames == 1 && !follower(a)) call_firefighters(a, geb);
  in_minutes(a, 4);
  // brand_burn measures the burning time from work_date, so it is moved on with each flame;
  // otherwise the minutes spent lighting flames would count as damage.
  a->work_date = gm_CurrentDate;
  he_SetDataByte(a, kFlames, uint8_t(flames + 1));
}

void loss_speech(HE* a, const gm_GebaeudeInst* geb, int32_t g) {
  if (!gm_CurrentPlayer || geb->betreiber != gm_CurrentPlayer->slot) return;
  const uint32_t now = tb_Ticks.load();
  // The unsigned subtraction gives the right gap even when the tick counter has wrapped around.
  if (now - uint32_t(he_GetData32(a, kLastSpeech)) <= kSpeechGap) return;
  const int32_t left = int32_t(geb->zustand) - g;
  // The speech is chosen by the condition left after this loss, which brand_burn has not applied
  // yet. Condition 12 with a loss of 3 leaves 9 and gives variation 1; above 25 nothing is said,
  // and the last speech time stays as it was.
  const int32_t variation = left < 1 ? 2 : left <= 10 ? 1 : left <= 25 ? 0 : -1;
  if (variation < 0) return;
  say("Brand_Zerstoert", variation);
  he_SetData32(a, kLastSpeech, int32_t(now));
}

// The bucket chain: a firefighter standing idle outside goes to the well when he is at the
// burning building's door, else back to the building.
void bucket_chain(HE* a, gm_GebaeudeInst* geb) {
  gm_GebaeudeInst* well = gm_FindNearestGebaeude(geb, kWell);
  d3_Object* obj = gm_GetGeb3DObjekt(geb);
  d3_Object* door = obj ? d3_FindObjectNoCase(obj, 0xffffffffu, "dummy_TUER", nullptr) : nullptr;
  d3_Vec3 at{};
  if (door) d3_GetWorldPos(door, &door->pos, &at);
  for (int k = 0; k < kFighterMax; ++k) {
    const gm_Character* p = person(he_GetData32(a, kFighters + 4 * k));
    ch_Character* f = p ? gm_GetCharFigur(p) : nullptr;
    // Fighters still inside a building or still busy with a script are left alone, so a walk under
    // way is not requested again at every burning step.
    if (!f || figure_building(*p) != -1 || d3_Hook.ch_GetRunningCode(f) != 0) continue;
    d3_Object* body = d3_Hook.ch_GetObject(f);
    d3_Vec3 pos{};
    if (body) d3_GetWorldPos(body, &body->pos, &pos);
    // Without a door dummy nobody counts as being at the door, and every idle fighter is sent to
    // the burning building.
    const bool at_door = door && body && d3_IsNear(&pos, &at, 80.0f);
    gm_GebaeudeInst* to = at_door && well ? well : geb;
    cm_RequestChrGotoBuilding(p->id, to->id, -1, nullptr, 1, "Brand");
  }
}

// One burning step. The building loses a third of a point per minute since work_date, in whole
// points, and the intensity falls by the same amount, faster in rain. The fire ends in the step
// that finds the intensity at 0 or below.
void brand_burn(HE* a) {
  gm_GebaeudeInst* geb = brand_geb(a);
  int32_t intensity = he_GetData32(a, kIntensity);
  if (intensity <= 0 || !geb) {
    he_SendPhase(a, 255);
    return;
  }
  const int32_t d = eval_CalcTagMinuten(&a->work_date, &gm_CurrentDate);
  int32_t g = whole(float(d) * 0.1666667f * 2.0f);
  if (g < 0) g = 0;
  // The loss is handed on as a negative int8_t, so it must not go above 127.
  if (g > 127) g = 127;
  const int32_t drops = gm_Hook.d3t_RainParticles();
  const float f = drops > 0 ? 1.0f + float(drops) * 0.002f * 0.7f : 1.0f;
  // Four minutes give 4 / 3, cut to a loss of 1. Intensity 25 then falls to 24 in dry weather;
  // with 500 rain drops the factor is 1.7, and 25 - 1.7 = 23.3 is cut to 23. Rain shortens the
  // fire but does not change this step's damage to the building.
  intensity = whole(float(intensity) - float(g) * f);
  loss_speech(a, geb, g);
  eval_ChangeGebZustand(geb, int8_t(-g));
  he_SetData32(a, kIntensity, intensity);
  char line[128];
  std::snprintf(line, sizeof line, "house fire %d: building %d condition %d, intensity %d", int(a->serial),
                int(geb->id), int(geb->zustand), int(intensity));
  log_line(line);
  bucket_chain(a, geb);
  in_minutes(a, 4);
  a->work_date = gm_CurrentDate;
  a->phase = 0;
}

// Another house fire of the same building is still burning: a building burns once at a time.
bool burning_elsewhere(const HE* a, const gm_GebaeudeInst* geb) {
  for (HE* f = he_FindFirst(1, HE_KEY_TYPE, int32_t(kTypBrand)); f; f = he_fn_Handlung())
    if (f != a && f->phase >= 0 && he_GetData32(f, kGeb) == geb->id) return true;
  return false;
}

// Every copy runs this to stop its own flame scripts and release its own sound. Only the deciding
// copy sends the fighters back into the building, as those requests reach all copies.
void brand_end(HE* a) {
  gm_GebaeudeInst* geb = brand_geb(a);
  if (deciding(a) && geb)
    for (int k = 0; k < kFighterMax; ++k)
      if (const gm_Character* p = person(he_GetData32(a, kFighters + 4 * k)))
        cm_RequestChrGotoBuilding(p->id, geb->id, -1, nullptr, 0, "Brand");
  for (int flame = 0; flame <= 2; ++flame) {
    char name[64];
    script_name(name, sizeof name, a, flame);
    if (evt_Script* s = evt_FindScriptByName(name)) evt_StopScript(s);
  }
  if (d3_Object* obj = geb ? gm_GetGeb3DObjekt(geb) : nullptr)
    if (obj->sound) d3_Hook.d3snd_Release(obj->sound);
  char line[64];
  std::snprintf(line, sizeof line, "house fire %d ends", int(a->serial));
  log_line(line);
  he_Free(a);
}

// ---- plague ----

gm_GebaeudeInst* geb_slot(int32_t i) {
  // The plague's cursor runs over 0 to 255 whatever the size of the building table, so an index
  // beyond the table must count as an empty slot.
  if (!lpGebaeudeINST || i < 0 || i >= GM_MAX_GEBAEUDE) return nullptr;
  gm_GebaeudeInst* g = &lpGebaeudeINST[i];
  return g->prototype ? g : nullptr;
}

bool target(const gm_GebaeudeInst* g) {
  const uint8_t c = gm_GebKlasse(g);
  // The class is tested against 32 before the shift, because shifting a 32-bit value by 32 or more
  // is undefined.
  return g->besitzer != GM_SLOT_NONE && c < 32 && (kTargetClasses >> c & 1u);
}

// A carrier word holds -1 (none), a person's id once known, or, until then, the request slot
// of his creation written as -2 - slot, so that it is never read as an id.
int32_t pending_carrier(int32_t request) { return -2 - request; }
gm_Character* carrier(const HE* a, int k) {
  const int32_t v = he_GetData32(a, kCarriers + 4 * k);
  return v >= 0 ? person(v) : nullptr;
}
// Every carrier word still naming a request becomes the created person's id when that request
// is done and names a person, else -1.
void resolve_carriers(HE* a) {
  for (int k = 0; k < kCarrierCount; ++k) {
    const int32_t v = he_GetData32(a, kCarriers + 4 * k);
    if (v >= -1) continue;
    const int32_t request = -2 - v;
    const uint32_t result = cm_GetRequestState(request) == CM_STATE_DONE ? cm_GetRequestResult(request) : 0;
    // The request's result is the person's slot plus one, so that 0 can mean that nobody was
    // created.
    const gm_Character* c = result ? gm_CharacterAt(uint16_t(result - 1)) : nullptr;
    he_SetData32(a, kCarriers + 4 * k, c ? c->id : -1);
  }
}

// Every carrier stopped and sent to the building; false when none walked.
bool send_carriers(const HE* a, const gm_GebaeudeInst* to) {
  // The result sets the waiting time of the callers: with no carrier left to walk, they let a
  // longer fixed time pass instead.
  bool walked = false;
  for (int k = 0; k < kCarrierCount; ++k)
    if (gm_Character* c = carrier(a, k)) {
      cm_RequestChrStop(c->id);
      cm_RequestChrGotoBuilding(c->id, to->id, -1, nullptr, 0, "Pest");
      walked = true;
    }
  return walked;
}

// A carrier is there when he is inside the building or near its door; until the shell tells
// the world, every carrier counts as there.
bool at_door(const gm_Character*, const gm_GebaeudeInst*) { return true; }
bool all_there(const HE* a, const gm_GebaeudeInst* g) {
  for (int k = 0; k < kCarrierCount; ++k)
    if (const gm_Character* c = carrier(a, k); c && !at_door(c, g)) return false;
  return true;
}

void pest_outbreak(HE* a) {
  a->next_run = gm_CurrentDate;
  gm_GebaeudeInst* origin = nullptr;
  // The search starts at a random slot and goes once round the table to the first building of
  // class 7. If there is none, the plague ends before anyone has been created.
  const int32_t from = int32_t(rnd_LocalGet(GM_MAX_GEBAEUDE));
  for (int32_t i = 0; i < GM_MAX_GEBAEUDE && !origin; ++i) {
    gm_GebaeudeInst* g = geb_slot((from + i) % GM_MAX_GEBAEUDE);
    if (g && gm_GebKlasse(g) == 7) origin = g;
  }
  if (!origin) return he_SendPhase(a, 255);
  const int32_t cursor = int32_t(rnd_LocalGet(256));
  const int32_t stride = HE_PEST_STRIDES[rnd_LocalGet(16)];
  he_SetData32(a, kCursor, cursor);
  he_SetData32(a, kStride, stride);
  for (const gm_Character& p : gm_Characters) {
    if (!human(&p)) continue;
    HE_request r = he_NewRequest(kTypSensenmann, p.id, 0x09);
    // Each of these actions gets the plague's own origin, cursor, stride and severity, so it
    // starts with the same values for choosing targets as the carriers do.
    const int32_t words[6] = {origin->id, origin->id, -1, cursor, stride, he_GetData32(a, kSeverity)};
    std::memcpy(r.data, words, sizeof words);
    cm_RequestAllocHE(&r);
  }
  for (int k = 0; k < kCarrierCount; ++k)
    he_SetData32(a, kCarriers + 4 * k,
                 pending_carrier(cm_RequestCreateNamedChr(14, origin->id, -1, 18, 0, 0, "PEST")));
  he_SetData32(a, kOrigin, origin->id);
  gm_AddTime(&a->next_run, 0, 1, 0);
  he_SendPhase(a, 0);
  char line[96];
  std::snprintf(line, sizeof line, "plague breaks out at building %d, severity %d", int(origin->id),
                int(he_GetData32(a, kSeverity)));
  log_line(line);
  main_NachrichtPestAusbruch();
}

void pest_carriers(HE* a) {
  resolve_carriers(a);
  gm_AddTime(&a->next_run, 0, 1, 0);
  he_SendPhase(a, 1);
}

void pest_next_target(HE* a) {
  int32_t cursor = he_CheckedIndex(he_GetData32(a, kCursor), 256);
  const int32_t stride = he_GetData32(a, kStride) % 256;
  if (cursor < 0) cursor = 0;
  gm_GebaeudeInst* found = nullptr;
  for (int i = 0; i < 256 && !found; ++i) {
    gm_GebaeudeInst* g = geb_slot(cursor);
    if (g && target(g)) found = g;
    // A step past 255 wraps: cursor 250 with stride 9 gives 3. The second modulo is for a negative
    // stride, where 3 - 5 = -2 becomes 254. Only an odd stride reaches all 256 slots within the
    // 256 tries.
    cursor = ((cursor + stride) % 256 + 256) % 256;
  }
  // The cursor has already moved past the building found, so the next search starts behind it and
  // does not pick the same workshop at once.
  he_SetData32(a, kCursor, cursor);
  if (!found) {
    gm_AddTime(&a->next_run, 0, 1, 0);
    return he_SendPhase(a, 255);
  }
  const bool walked = send_carriers(a, found);
  in_minutes(a, walked ? 5 : 25);
  he_SetData32(a, kTarget, found->id);
  he_SendPhase(a, 2);
}

void pest_infect(HE* a, gm_GebaeudeInst* g) {
  gm_Character* owner = gm_CharacterAt(g->besitzer);
  gm_Character* workers[16];
  int32_t n = 0;
  gm_Character* master = nullptr;
  for (gm_Character& c : gm_Characters) {
    if (c.slot == GM_SLOT_NONE || !c.active || gm_GetArbeitsplatz(&c) != g) continue;
    if (c.kind == 0 && n < 16) workers[n++] = &c;
    if (c.kind == 1 && !master) master = &c;
  }
  float value[16] = {};
  int32_t m = 0;
  if (n > 0) {
    // This g is the drawn number and hides the building of the same name until the block ends.
    // Squaring it makes small outbreaks more likely than large ones.
    const float g = rnd_LocalGetFloat();
    m = he_PestInfected(n, g * g);
    for (int32_t i = 0; i < m; ++i) value[i] = gm_InfectPest(workers[i], rnd_LocalRand);
  }
  float master_value = 1000.0f;
  const bool master_ill = master && rnd_LocalGet(8) == 0;
  if (master_ill) master_value = gm_InfectPest(master, rnd_LocalRand);
  // The owner can fall ill as well, with a chance of 1 in 256, but he gets no injury step here and
  // does not count for the news.
  if (owner && rnd_LocalGet(256) == 0) gm_InfectPest(owner, rnd_LocalRand);
  char line[96];
  std::snprintf(line, sizeof line, "plague at building %d: %d of %d workers infected%s", int(g->id), int(m), int(n),
                master_ill ? ", the master too" : "");
  log_line(line);
  if (m > 0 || master_ill) main_NachrichtPestOpfer(owner, g);
  gm_Character* op = gm_CharacterAt(g->betreiber);
  for (int32_t i = 0; i < m; ++i) he_IllnessHurt(a, workers[i], op, g, kPestKind, value[i]);
  if (master_ill && master_value < 1000.0f) he_IllnessHurt(a, master, op, g, kPestKind, master_value);
}

void pest_arrive(HE* a) {
  gm_GebaeudeInst* g = gm_FindGebaeude(he_GetData32(a, kTarget));
  if (!g) {
    in_minutes(a, 5);
    return he_SendPhase(a, 255);
  }
  if (!all_there(a, g)) {
    in_minutes(a, 5);
    return;
  }
  if (g->besitzer != GM_SLOT_NONE) pest_infect(a, g);
  // Severity is the number of buildings still to visit. With 2, the first visit leaves 1 and goes
  // back to phase 1 for a new target; the second leaves 0 and sends the carriers home to the
  // origin.
  const int32_t severity = he_GetData32(a, kSeverity) - 1;
  he_SetData32(a, kSeverity, severity);
  if (severity > 0) return he_SendPhase(a, 1);
  gm_GebaeudeInst* origin = gm_FindGebaeude(he_GetData32(a, kOrigin));
  if (!origin) return he_SendPhase(a, 255);
  in_minutes(a, send_carriers(a, origin) ? 1 : 11);
  he_SendPhase(a, 3);
}

void pest_return(HE* a) {
  in_minutes(a, 5);
  gm_GebaeudeInst* origin = gm_FindGebaeude(he_GetData32(a, kOrigin));
  // If the origin building is gone there is nothing to wait for, and the plague ends without the
  // closing news.
  if (origin && !all_there(a, origin)) return;
  if (origin) {
    log_line("plague ends");
    main_NachrichtPestEnde();
  }
  he_SendPhase(a, 255);
}

} // namespace

int32_t he_PestInfected(int32_t workers, float square) {
  if (workers <= 0) return 0;
  // Above 0.8 all workers fall ill, and NaN is treated the same way. Of 8 workers, a square of
  // 0.25 infects 2, 0.01 still infects 1 because of the lower bound, and 0.81 infects all 8.
  if (!(square <= 0.8f)) square = 1.0f;
  const int32_t m = int32_t(std::fmax(float(workers) * square, 1.0f));
  return m > workers ? workers : m;
}

// ---- great fire ----

void he_AllocEvtGrossBrand(HE* a) {
  if (!quarter(a, false, true)) {
    log_line("great fire: no building to burn");
    he_Free(a);
    return;
  }
  a->next_run = gm_CurrentDate;
  const int32_t hour = gm_CurrentDate.hour;
  // The fire breaks out in daytime. From 21:00 it waits for the next round and up to 6:59 for the
  // same one, each time at an hour from 8 to 17 with the current minute kept; between 7:00 and
  // 20:59 it starts at once.
  if (hour > 20) {
    a->next_run.round += 1;
    a->next_run.hour = uint16_t(8 + rnd_LocalGet(10));
  } else if (hour <= 6) {
    a->next_run.hour = uint16_t(8 + rnd_LocalGet(10));
  }
  char line[96];
  std::snprintf(line, sizeof line, "great fire at building %d, round %d %02d:%02d", int(he_GetData32(a, kFirst)),
                int(a->next_run.round), int(a->next_run.hour), int(a->next_run.minute));
  log_line(line);
}

void he_RunEvtGrossBrand(HE* a) {
  switch (a->phase) {
    case 0:
      say("Brand_Beginn", -1);
      a->phase = 1;
      return;
    case 1: {
      gm_GebaeudeInst* cur = gm_FindGebaeude(he_GetData32(a, kCurrent));
      d3_Vec3 at{};
      int32_t best = -1;
      if (cur && world_pos(cur, &at)) {
        float nearest = 100000000.0f;
        // The word of the first building and the 15 of the quarter lie next to each other, so one
        // loop from 0 to 15 covers them all. The current building is passed over, so the first
        // fire breaks out at the nearest neighbour of the drawn building, which stays in the list
        // for a later turn.
        for (int k = 0; k <= kQuarterSize; ++k) {
          const int32_t id = he_GetData32(a, kFirst + 4 * k);
          gm_GebaeudeInst* g = id == -1 ? nullptr : gm_FindGebaeude(id);
          d3_Vec3 p{};
          if (!g || g == cur || !world_pos(g, &p)) continue;
          const float d = distance(at, p);
          if (d < nearest) nearest = d, best = id;
        }
      }
      he_SetData32(a, kCurrent, best);
      a->next_run = gm_CurrentDate;
      a->phase = 2;
      return;
    }
    case 2: {
      const int32_t cur = he_GetData32(a, kCurrent);
      if (cur == -1) {
        a->phase = 3;
        return;
      }
      // The building is struck from the list before its fire is requested, so it cannot be chosen
      // again. kCurrent keeps its id, because the next distance is measured from it.
      for (int k = 0; k <= kQuarterSize; ++k)
        if (he_GetData32(a, kFirst + 4 * k) == cur) he_SetData32(a, kFirst + 4 * k, -1);
      HE_request r = he_NewRequest(kTypBrand, gm_StadtCharacter ? gm_StadtCharacter->id : -1, 0x02);
      r.owner = cur;
      const int32_t words[2] = {cur, 25};
      std::memcpy(r.data + kGeb, words, sizeof words);
      // The house fire carries the great fire's serial, by which phase 3 recognises its own fires
      // and waits until none of them is left.
      std::memcpy(r.data + kGreatFire, &a->serial, 4);
      cm_RequestAllocHE(&r);
      in_minutes(a, 10);
      a->phase = 1;
      return;
    }
    case 3:
      for (HE* f = he_FindFirst(1, HE_KEY_TYPE, int32_t(kTypBrand)); f; f = he_fn_Handlung())
        if (he_GetData32(f, kGreatFire) == a->serial) {
          in_minutes(a, 10);
          return;
        }
      say("Brand_Ende", -1);
      log_line("great fire ends");
      he_End(a);
      return;
    default: he_End(a); return;
  }
}

// ---- house fire ----

void he_AllocEvtBrand(HE* a) {
  // A zero word would be read as the person with id 0, so unused fighter words must be -1.
  for (int k = 0; k < kFighterMax; ++k) he_SetData32(a, kFighters + 4 * k, -1);
  a->next_run = a->work_date = gm_CurrentDate;
  he_SetDataByte(a, kFlames, 0);
  a->pending_change = -1;
  gm_GebaeudeInst* geb = brand_geb(a);
  if (!geb || burning_elsewhere(a, geb)) {
    he_Free(a);
    return;
  }
  float w = 1.0f;
  d3_Vec3 at{}, p{};
  if (gm_GebaeudeInst* well = gm_FindNearestGebaeude(geb, kWell); well && world_pos(geb, &at) && world_pos(well, &p))
    w = distance(at, p) * 0.001f;
  // The farther the well, the longer the fire burns. With intensity 25, a distance of 500 gives
  // 12.5, cut to 12; from 1500 on the factor stays at 1.5 and gives 37; without a well the 25
  // remains.
  he_SetData32(a, kIntensity, whole(std::fmin(w, 1.5f) * float(he_GetData32(a, kIntensity))));
  char line[96];
  std::snprintf(line, sizeof line, "house fire %d at building %d, intensity %d", int(a->serial), int(geb->id),
                int(he_GetData32(a, kIntensity)));
  log_line(line);
}

void he_RunEvtBrand(HE* a) {
  if (a->phase < 0 || a->phase > 1) return brand_end(a);
  if (deciding(a) && he_Waiting(a)) return;
  // The order of these tests matters: a run that finds both flames lit moves to phase 1 and burns
  // in the same call, and an end set by brand_flames is sent to the other copies at once.
  if (a->phase == 0) brand_flames(a);
  if (a->phase == 1 && deciding(a)) brand_burn(a);
  if (a->phase == HE_PHASE_ENDED && deciding(a)) he_SendPhase(a, 255);
}

// ---- storm ----

void he_AllocEvtWirbelsturm(HE* a) {
  // Every copy runs this alike: the centre is the one requested, never drawn.
  quarter(a, true, false);
  he_SetData32(a, kStormA, 0);
  he_SetData32(a, kStormB, 0);
  a->next_run = gm_CurrentDate;
}

void he_RunEvtWirbelsturm(HE* a) {
  if (a->phase != 0) {
    he_End(a);
    return;
  }
  const int32_t h = gm_CurrentDate.hour;
  // At 14:35 the hours 15, 16 and 17 become wet. Hours beyond the end of the table are dropped and
  // not carried into the next day.
  for (int32_t hour = h + 1; hour <= h + 3 && hour < SV_WEATHER_HOURS; ++hour) {
    sv_DayWeather.hours[0][hour] = 1000;
    sv_DayWeather.hours[1][hour] = 3;
  }
  a->next_run = gm_CurrentDate;
  gm_SetTimeOfDay(&a->next_run, 0, 0, 0);
  // Counted from midnight so that the action ends on the full hour: a storm set at 14:35 ends at
  // 16:00.
  gm_AddTime(&a->next_run, h + 2, 0, 0);
  a->phase = 1;
  char line[64];
  std::snprintf(line, sizeof line, "storm from %02d:00", int(h + 1));
  log_line(line);
}

// ---- plague ----

void he_AllocEvtPest(HE* a) {
  if (!deciding(a)) return;
  // No carriers until the outbreak creates them (a zero word would name person 0).
  for (int k = 0; k < kCarrierCount; ++k) he_SetData32(a, kCarriers + 4 * k, -1);
  // Only one plague runs at a time. A second one ends itself before it has created any carriers.
  for (HE* other = he_FindFirst(1, HE_KEY_TYPE, int32_t(kTypPest)); other; other = he_fn_Handlung())
    if (other != a && other->phase >= 0) {
      a->next_run = gm_CurrentDate;
      he_SendPhase(a, 255);
      return;
    }
  a->phase = 5;
  a->next_run = a->start_date;
  a->pending_change = -1;
  he_SendPhase(a, 5);
}

void EvtPest(HE* a) {
  if (a->phase < 0) {
    if (deciding(a)) {
      // A plague can end while its carriers are still noted as requests. They are turned into ids
      // first, or the persons just created would not be found and would stay in the town.
      resolve_carriers(a);
      for (int k = 0; k < kCarrierCount; ++k)
        if (gm_Character* c = carrier(a, k)) {
          cm_RequestChrStop(c->id);
          cm_RequestRemoveChr(c->id, 1);
        }
    }
    he_Free(a);
    return;
  }
  if (!deciding(a) || he_Waiting(a)) return;
  // The phases run 5, 0, 1, 2, then back to 1 for each further target, and at last 3. Only the
  // deciding copy gets here; the others learn the phase from the commands.
  switch (a->phase) {
    case 5: return pest_outbreak(a);
    case 0: return pest_carriers(a);
    case 1: return pest_next_target(a);
    case 2: return pest_arrive(a);
    case 3: return pest_return(a);
    default: return he_SendPhase(a, 255);
  }
}

// ---- the injury step ----

void he_HurtStep(HE* a, gm_Character* victim, gm_Character* op, gm_GebaeudeInst* geb, float value,
                 const he_HurtTexts& t, bool suppress) {
  if (!victim) return;
  const bool tell = !suppress && human(op) && geb;
  if (value <= 0.0f) {
    if (t.stop_dying) {
      he_RequestChangePlayerHE(nullptr, nullptr, victim->slot, nullptr);
      if (victim->figur) cm_RequestStopChrScript(victim->id);
    }
    if (tell)
      he_MessageBoxQuickjump(op->id, -1, t.dead, 0, t.icon, geb->id, -1, nullptr, t.speech_dead,
                             {io_Int(victim->slot), io_Geb(geb)});
    // The dying action takes out its own person: it is requested for the victim, never for
    // the player or the town whose action hurt him.
    HE_request r = he_NewRequest(kTypSterben, victim->id, 0x02);
    std::memcpy(r.data, &victim->id, 4);
    cm_RequestAllocHE(&r);
    return;
  }
  int32_t building = -1, room = -1;
  const float top = ew_GetMaxVitalitaet(victim);
  const io_Arg args[3] = {io_Int(victim->slot), io_Geb(geb), io_Id(t.extra)};
  // The extra text is passed as a third argument only when there is one, as a negative number
  // means none.
  const size_t n = t.extra >= 0 ? 3 : 2;
  // With a top vitality of 80, a value of 30 sends the victim to his staff building, while 45 only
  // brings the message. Without a figure, or without a place to go, a badly hurt victim also gets
  // just the message.
  if (top > 0.0f && value < top * 0.5f && victim->figur && he_GetStaffTarget(victim, &building, &room, nullptr)) {
    he_RequestChangePlayerHE(nullptr, nullptr, victim->slot, nullptr);
    cm_RequestStopChrScript(victim->id);
    cm_RequestChrGotoBuilding(victim->id, building, room, nullptr, room == -1 ? 1 : 0, "Unfall");
    if (tell)
      he_MessageBoxQuickjump(op->id, -1, t.sent_home, 0, t.icon, geb->id, -1, nullptr, t.speech_sent_home,
                             std::span<const io_Arg>(args, n));
    return;
  }
  if (tell)
    he_MessageBoxQuickjump(op->id, -1, t.hurt, 0, t.icon, geb->id, -1, nullptr, t.speech_hurt,
                           std::span<const io_Arg>(args, n));
}

void he_IllnessHurt(HE* a, gm_Character* victim, gm_Character* op, gm_GebaeudeInst* geb, int32_t kind,
                    float value) {
  if (!a) return;
  // The illness kind is added to the first illness text, so the plague, kind 1, names text 4666 as
  // the extra argument.
  const he_HurtTexts t{kTxtHurt, kTxtSentHome, kTxtDead, nullptr, nullptr, nullptr, kIconPest, kTxtIllness + kind, false};
  he_HurtStep(a, victim, op, geb, value, t, false);
}
