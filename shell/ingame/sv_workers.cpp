// Current action and workers. The action reference of a person is kept per machine; the
// action type byte goes to every machine by one value packet. A shared action's worker list is
// alike on every machine: it changes here only where every machine runs the same change (inside
// command execution), and code of one machine asks for it (he_RequestChangePlayerHE).
#include "shell/ingame/sv_workers.h"

#include <cstddef>
#include <cstring>

#include "actions/he.h"
#include "engine3d/characters/ch.h"
#include "engine3d/d3.h"
#include "engine3d/d3_math.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_packets.h"
#include "locations/lc.h"

// Switches a person between actions and tests whether a figure has reached a building. A switch
// first queues a walk on the figure, then takes the person out of the old action with the
// consequences its type asks for, enters him in the new one, and last sends the type and replaces
// his reference. Both actions keep their people as character ids in participant, with -1 marking a
// free place. For some types param 0 and 1 are derived from that list, so they are recounted after
// it changes.
const float sv_WorkStart[4] = {8.0f, 7.0f, 8.0f, 9.0f};
const float sv_WorkEnd[4] = {20.0f, 21.0f, 20.0f, 19.0f};

namespace {

constexpr int32_t kMoveToScene = '3'; // queued action: move to another scene
constexpr float kPersonBox = 750.0f;
constexpr float kCartDoorBox = 650.0f;
constexpr float kCartBuildingBox = 3250.0f;

int32_t worker_count(const HE* a) {
  int32_t n = 0;
  for (int32_t id : a->participant) n += id != -1;
  return n;
}

// Ends an action whose last worker left: due now, phase 255 by command.
void end_by_command(HE* a, bool due_now) {
  if (due_now) a->next_run = gm_CurrentDate;
  cm_RequestSetHE(255, a);
}

// Minutes count as fractions: in season 1 (7 to 21) 20:59 gives about 20.98 and is still inside,
// 21:00 is not. The mask keeps the index within the four table entries.
bool in_working_hours() {
  uint8_t season = gm_GetSeason(&gm_CurrentDate) & 3;
  float hour = float(gm_CurrentDate.hour) + float(gm_CurrentDate.minute) / 60.0f;
  return hour >= sv_WorkStart[season] && hour < sv_WorkEnd[season];
}

void walk_to(gm_GebaeudeInst* geb, gm_ObjektInst* target, gm_Character* p) {
  if (!target || !geb) return;
  const gm_GebaeudeProt* prot = gm_GebProt(geb->prototype);
  uint8_t klasse = prot ? prot->klasse : 0;
  // Outside working hours only klasse 4 and 19 still cause a walk; a building without a prototype
  // counts as klasse 0 and does not.
  if (!in_working_hours() && klasse != 4 && klasse != 19) return;
  // An entrance hall takes its scene from the building passed in, other targets from the building
  // that holds them.
  gm_GebaeudeInst* scene_geb = target->prototype == GM_ENTRANCE_HALL ? geb : gm_FindObjektGebaeude(target);
  int32_t scene = scene_geb ? init_GetGebaeudeUniverse(scene_geb) : -1;
  ch_Character* fig = gm_GetCharFigur(p);
  if (scene < 0 || !fig || ch_GetUniverse(fig) == scene) return;
  const int32_t move[3] = {scene, geb->id, target->id};
  ch_AddAction(fig, kMoveToScene, move);
}

void leave(HE* old, gm_Character* p) {
  // Removal comes first, so the recounts and the tests for an empty list below no longer see this
  // person.
  sv_RemoveHEWorker(p->slot, old);
  switch (old->type) {
    case 3: case 4: case 8: case 9:
      sv_CountHEWorkers(old);
      break;
    case 20:
      if (!worker_count(old)) end_by_command(old, true);
      break;
    case 21:
      sv_CountHEWorkers(old);
      if (!worker_count(old)) end_by_command(old, true);
      break;
    case 22:
      // Freed whoever else is still listed, so the old pointer must not be used after this call.
      he_Free(old);
      break;
    case 40:
      if (ch_Character* fig = gm_GetCharFigur(p)) ch_StopScript(fig);
      // Ended directly instead of by command; from phase 3 on the action keeps its phase and its
      // time.
      if (old->phase < 3) {
        old->next_run = gm_CurrentDate;
        old->phase = HE_PHASE_ENDED;
      }
      break;
    case 72: case 73: case 117:
      // Unlike types 20 and 21, these keep their next_run when the last worker leaves.
      if (!worker_count(old)) end_by_command(old, false);
      break;
    default:
      break;
  }
}

bool within(const d3_Vec3& a, const d3_Vec3& b, float box) {
  return a.x - b.x <= box && b.x - a.x <= box && a.y - b.y <= box && b.y - a.y <= box && a.z - b.z <= box &&
         b.z - a.z <= box;
}

bool world_pos(d3_Object* obj, d3_Vec3* out) {
  if (!obj) return false;
  d3_GetWorldPos(obj, &obj->pos, out);
  return true;
}

// The figure at the door: within the box of the door (or of the building) with an empty
// queue, or inside the building.
bool figure_at(ch_Character* fig, gm_GebaeudeInst* geb, float door_box, float building_box) {
  d3_Object* geb3d = geb ? gm_GetGeb3DObjekt(geb) : nullptr;
  // Without a 3D object the answer is false, even for a figure inside the building.
  if (!geb3d || !fig) return false;
  d3_Object* door = d3_FindObject(geb3d, 0xffffffffu, "dummy_TUER", nullptr);
  d3_Vec3 at{}, fig_at{};
  float box = door ? door_box : building_box;
  if (world_pos(door ? door : geb3d, &at) && world_pos(ch_GetObject(fig), &fig_at) && within(at, fig_at, box) &&
      ch_QueueEmpty(fig))
    return true;
  return ch_GetBuildingId(fig) == geb->id;
}

} // namespace

void sv_ChangePlayerHE(gm_GebaeudeInst* geb, gm_ObjektInst* target, uint16_t slot, HE* action) {
  if (slot >= GM_MAX_CHARACTERS) return;
  gm_Character* p = &gm_Characters[slot];
  if (p->slot == GM_SLOT_NONE) return;
  HE* old = he_FromRef(p->handlung);
  // This also covers null against null: a person without an action who is given none sends
  // nothing.
  if (old == action) return;
  if (!geb) geb = gm_GetArbeitsplatz(p);
  walk_to(geb, target, p);
  if (old) {
    leave(old, p);
  } else if (ch_Character* fig = gm_GetCharFigur(p)) {
    const char* script = ch_GetScriptName(fig);
    if (script && (!strcmp(script, "pause") || !strcmp(script, "Pause"))) ch_StopScript(fig);
  }
  if (action) {
    sv_AddHEWorker(slot, action);
    switch (action->type) {
      case 3: case 4: case 8: case 9: case 21: sv_CountHEWorkers(action); break;
      default: break;
    }
  }
  gm_SendValueField(p->id, int32_t(GM_CHR_HE_TYP), 1, action ? action->type : 0);
  p->handlung = he_ToRef(action);
}

void sv_CountHEWorkers(HE* action) {
  if (he_SlotOf(action) < 0) return;
  // Counting restarts from zero, so repeated calls give the same result. Each job is compared with
  // the worker's own workplace: two workers with its first job and one with its second give 2 and
  // 1.
  action->param[0] = action->param[1] = 0;
  for (int32_t id : action->participant) {
    if (id == -1) continue;
    const gm_Character* c = gm_FindCharacter(id);
    if (!c || c->kind == 15) continue;
    const gm_GebaeudeInst* geb = gm_GetArbeitsplatz(c);
    const gm_GebaeudeProt* prot = geb ? gm_GebProt(geb->prototype) : nullptr;
    if (!prot) continue;
    if (c->job == prot->arbeiter[0]) ++action->param[0];
    else if (c->job == prot->arbeiter[1]) ++action->param[1];
  }
}

void sv_AddHEWorker(uint16_t slot, HE* action) {
  if (he_SlotOf(action) < 0 || slot >= GM_MAX_CHARACTERS) return;
  int32_t id = gm_Characters[slot].id;
  // The whole list is searched before a place is taken, because removal leaves gaps: adding 7 to a
  // list starting -1, 7 must find the second entry, not fill the first.
  for (int32_t p : action->participant)
    if (p == id) return;
  for (int32_t& p : action->participant)
    if (p == -1) {
      p = id;
      return;
    }
}

void sv_RemoveHEWorker(uint16_t slot, HE* action) {
  if (he_SlotOf(action) < 0 || slot >= GM_MAX_CHARACTERS) return;
  int32_t id = gm_Characters[slot].id;
  for (int32_t& p : action->participant)
    if (p == id) p = -1;
}

bool sv_CharacterAtDoor(const gm_Character* person, gm_GebaeudeInst* geb) {
  return person && figure_at(gm_GetCharFigur(person), geb, kPersonBox, kPersonBox);
}

bool sv_TransporterAtDoor(gm_ObjektInst* cart, gm_GebaeudeInst* geb) {
  // A cart 2000 units off along one axis passes by distance only if the building has no door
  // dummy, since the wider box is measured from the building's own position.
  return cart && figure_at(gm_GetObjektFigur(cart), geb, kCartDoorBox, kCartBuildingBox);
}

void sv_InstallWorkerHooks() {
  gm_Hook.sv_ChangePlayerHE = sv_ChangePlayerHE;
  gm_Hook.sv_CountHEWorkers = sv_CountHEWorkers;
  gm_Hook.sv_TransporterAtDoor = sv_TransporterAtDoor;
  gm_Hook.sv_CharacterAtDoor = sv_CharacterAtDoor;
}
