// Workers' errands: gathering herbs in the country (20), catching animals at the workplace
// (21), training a talent (22) and a secret meeting (23). All live on the requester's machine
// only; the goods, talents and walks go by command, the draws come from this machine's stream.
#include "actions/handlers/he_sammeln.h"

#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_workers.h"
#include "actions/he_zustand.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_geb.h"
#include "gamestate/eval_zeit.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_objekt.h"
#include "platform/rnd.h"

namespace {

// Runs workers' errands as phase machines: an Alloc function ties the people to the action and
// sets the first date, and the Run function advances one step per pass. Gathering herbs walks out,
// waits, walks back and delivers; catching animals waits at the workplace and then stocks the
// catch; training adds talent points at intervals until a limit or end date. The errands read
// their workers, good and rooms from the action's participants and data, and look people and
// buildings up again on each pass because these may vanish in between. Effects on persons and
// stores leave as cm_ or he_ requests.
constexpr int kMaxWorkers = 8;
constexpr int kSlotSammeln = 11;
constexpr uint8_t kKlasseKraeuter = 11;
constexpr int kProtLager = 42, kProtPferch = 221;
constexpr int32_t kIcon = 1412;
constexpr char kLabelHerbs[] = "Kr\xe4uter";
constexpr char kLabelAnimals[] = "Getier";

// Until the figures answer where they stand, a walk counts as arrived.
bool at_door(const gm_Character*, const gm_GebaeudeInst*) { return true; }

// The second addition and modulo keep the result from being negative when round is, as % takes the
// sign of its left operand.
int season() { return ((gm_CurrentDate.round % EVAL_JAHRESZEITEN) + EVAL_JAHRESZEITEN) % EVAL_JAHRESZEITEN; }

bool working_day() {
  const eval_Arbeitstag& d = eval_Arbeitstage[season()];
  // Minutes past the hour are left out, so 17:59 counts as 1020, the same as 17:00; the end itself
  // no longer belongs to the day.
  const int32_t now = int32_t(gm_CurrentDate.hour) * 60;
  return now >= d.beginn && now < d.ende;
}

// Adds to next_run as it stands, not to the current date; callers that want a delay from now set
// next_run first.
void later(HE* a, int32_t minutes) { gm_AddTime(&a->next_run, 0, minutes, 0); }

// The workers of the order that still exist (at most eight, whatever a peer sent).
int workers(const HE* a, gm_Character** out) {
  // The caller's array holds kMaxWorkers entries, so the count is capped before the loop. Vanished
  // people are skipped and the rest move up, so the result can be smaller than n.
  const int n = a->data[HE_ERRAND_COUNT] > kMaxWorkers ? kMaxWorkers : a->data[HE_ERRAND_COUNT];
  int found = 0;
  for (int i = 0; i < n; ++i) {
    gm_Character* p = gm_FindCharacter(a->participant[i]);
    if (p && p->slot != GM_SLOT_NONE) out[found++] = p;
  }
  return found;
}

int16_t good_of(const HE* a) {
  const int16_t g = he_GetData16(a, HE_ERRAND_GOOD);
  return g > 0 && gm_ObjProt(g) ? g : 0;
}

bool head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }

// A building its master runs himself (his work block is active) tells nobody of the errands.
bool master_runs(gm_GebaeudeInst* geb) {
  // A building without a master counts as not run by him, so its notices are still sent.
  const gm_Character* m = eval_GetGebMeister(geb);
  return m && (m->arbeit_block1[0] & 1);
}

gm_GebaeudeInst* herb_place() {
  for (int i = 0; lpGebaeudeINST && i < GM_MAX_GEBAEUDE; ++i)
    if (lpGebaeudeINST[i].prototype && gm_GebKlasse(&lpGebaeudeINST[i]) == kKlasseKraeuter) return &lpGebaeudeINST[i];
  return nullptr;
}

// Two texts one after the other as one message.
void notice(const HE* a, gm_GebaeudeInst* geb, int32_t second, int32_t first_text, std::initializer_list<io_Arg> first,
            int32_t second_text, std::initializer_list<io_Arg> more) {
  // The message goes to the person in the action's slot if of kind 6 or 7. A negative second_text
  // sends the first text alone; the parameter named second is the room id for the quick jump.
  gm_Character* p = gm_CharacterAt(a->character_slot);
  if (!head(p) || master_runs(geb)) return;
  char text[CM_HE_TEXT_MAX];
  io_TextBuffer(text, int32_t(sizeof text), first_text, first);
  if (second_text >= 0) {
    const size_t used = strnlen(text, sizeof text);
    // The second text starts on the first one's terminator and gets just the space that is left in
    // the buffer.
    io_TextBuffer(text + used, int32_t(sizeof text - used), second_text, more);
  }
  he_MessageBoxQuickjump(p->id, -1, text, 0, kIcon, geb->id, second);
}

void walk_home(const HE* a, gm_Character* const* w, int n) {
  gm_GebaeudeInst* home = gm_FindGebaeude(a->owner);
  if (!home) return;
  const int32_t room = he_GetData32(a, HE_HERB_ROOM);
  for (int i = 0; i < n; ++i) cm_RequestChrGotoBuilding(w[i]->id, home->id, room, nullptr, room == -1, kLabelHerbs);
}

void deliver_herbs(HE* a, gm_GebaeudeInst* home, gm_Character* const* w, int n) {
  // The workers are released before the store and good are checked, so they come free even when
  // nothing can be delivered.
  for (int i = 0; i < n; ++i) he_RequestChangePlayerHE(home, nullptr, w[i]->slot, nullptr);
  gm_ObjektInst* store = gm_FindInTree(gm_FirstObjekt(home), kProtLager);
  const int16_t good = good_of(a);
  if (!store || !good) return;
  const double capacity = double(eval_CalcKapazitaet(home, kSlotSammeln, 1)) / 90.0 + 1.0;
  // A draw of 3, two workers and a capacity of 45 give 12 x 2 x 1.5 = 36; in season 3 this is
  // halved to 18.
  int32_t amount = int32_t(double(int32_t(rnd_LocalGet(6)) + 9) * n * capacity);
  if (season() == 3) amount /= 2;
  // Cuts the yield to what the store can still take of this good; at 0 nothing is sold and the
  // message says the store is full.
  const int32_t part = eval_GetLagerFrei(store, good, amount);
  if (part > 0) cm_RequestSellObjekt(store->id, -1, good, part, sv_CurrentStadt, 0);
  const int32_t room = he_GetData32(a, HE_HERB_ROOM);
  if (part > 0)
    notice(a, home, room, HE_TXT_HERBS, {io_Id(HE_TXT_HERBS_TITLE), io_Geb(home)}, HE_TXT_HERBS_AMOUNT,
           {io_Int(part), io_Id(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * good)});
  else
    notice(a, home, room, HE_TXT_HERBS_FULL, {io_Id(HE_TXT_HERBS_TITLE)}, -1, {});
}

constexpr int kSlotTraining = 12;
constexpr uint8_t kTypeTraining = 22;
constexpr int kTalents = 5;
constexpr int kProtDiebeRaum = 96, kProtWacheRaum = 325;
constexpr uint8_t kKlasseDiebe = 4, kKlasseWache = 19;
constexpr int32_t kIconTrained = 1419;
constexpr int32_t kTreeDepth = 8;

// The object of that id anywhere below first (rooms hold objects, a few levels deep).
gm_ObjektInst* find_id(gm_ObjektInst* first, int32_t id, int32_t depth = 0) {
  if (depth > kTreeDepth) return nullptr;
  for (gm_ObjektInst* o = first; o; o = gm_Next(o)) {
    if (o->id == id) return o;
    if (gm_ObjektInst* c = find_id(gm_Children(o), id, depth + 1)) return c;
  }
  return nullptr;
}

gm_Character* trainee_of(const HE* a) {
  gm_Character* p = gm_FindCharacter(he_GetData32(a, HE_TRAIN_PERSON));
  return p && p->slot != GM_SLOT_NONE ? p : nullptr;
}

bool in_training(const gm_Character* p, const HE* self) {
  // The action itself is left out of the test, so a person already tied to it is not taken for
  // someone in another training.
  const HE* now = he_FromRef(p->handlung);
  return now && now != self && now->type == kTypeTraining;
}

// Where the end of a training is told: the class's training room, else the default room.
gm_ObjektInst* training_notice_room(gm_GebaeudeInst* geb) {
  // The default room serves the other classes only; if one of these two lacks its training room
  // the result is null and end_training sends no notice.
  const uint8_t klasse = gm_GebKlasse(geb);
  if (klasse == kKlasseDiebe) return gm_FindInTree(gm_FirstObjekt(geb), kProtDiebeRaum);
  if (klasse == kKlasseWache) return gm_FindInTree(gm_FirstObjekt(geb), kProtWacheRaum);
  return gm_GetDefaultRaum(geb);
}

void end_training(HE* a) {
  gm_Character* p = trainee_of(a);
  gm_GebaeudeInst* geb = gm_FindGebaeude(a->owner);
  if (p && geb) {
    gm_Character* who = gm_CharacterAt(a->character_slot);
    // A null room also stands for a building its master runs himself, which suppresses the notice
    // but not the release of the trainee below.
    gm_ObjektInst* room = master_runs(geb) ? nullptr : training_notice_room(geb);
    if (who && room)
      he_MessageBoxQuickjump(who->id, geb->id, HE_TXT_TRAINED, 0, kIconTrained, geb->id, room->id, "",
                             "_NACHRICHTEN_HS_81", {io_Int(p->slot), io_Geb(geb)});
    he_RequestChangePlayerHE(geb, nullptr, p->slot, nullptr);
  }
  he_Free(a);
}

} // namespace

void he_AllocKraeuterSammeln(HE* a) {
  gm_Character* w[kMaxWorkers];
  const int n = workers(a, w);
  if (n == 0) {
    he_Free(a);
    return;
  }
  gm_GebaeudeInst* home = gm_FindGebaeude(a->owner);
  for (int i = 0; i < n; ++i) he_RequestChangePlayerHE(home, nullptr, w[i]->slot, a);
  // With no delays on the way, next_run moves to 5 minutes after this date for the walk out, 15
  // for the walk back and 20 for the delivery.
  a->next_run = gm_CurrentDate;
  later(a, 5);
  a->phase = 1;
}

void he_RunKraeuterSammeln(HE* a) {
  gm_Character* w[kMaxWorkers];
  const int n = workers(a, w);
  // Tested before the working hours, so an ended errand sends its workers home at night too.
  if (a->phase < 0) {
    walk_home(a, w, n);
    he_End(a);
    return;
  }
  // Outside working hours the phase stays as it is and is tried again five minutes on, so an
  // errand can pause overnight and resume.
  if (!working_day()) {
    later(a, 5);
    return;
  }
  if (!gm_CharacterAt(a->character_slot)) {
    he_Free(a);
    return;
  }
  switch (a->phase) {
  case 1: {
    gm_GebaeudeInst* place = herb_place();
    if (!place) {
      // The ended phase is negative to this handler, so the next pass takes the branch at the top
      // and walks the workers home.
      a->phase = HE_PHASE_ENDED;
      return;
    }
    // Kept by id so that phase 2 can find the same building again on a later pass.
    he_SetData32(a, HE_HERB_PLACE, place->id);
    for (int i = 0; i < n; ++i) {
      cm_RequestStopChrScript(w[i]->id);
      cm_RequestChrGotoBuilding(w[i]->id, place->id, -1, nullptr, 1, kLabelHerbs);
    }
    a->phase = 2;
    return;
  }
  case 2: {
    gm_GebaeudeInst* place = gm_FindGebaeude(he_GetData32(a, HE_HERB_PLACE));
    // One worker who has not arrived holds up the whole group for another five minutes.
    for (int i = 0; i < n; ++i)
      if (!at_door(w[i], place)) {
        later(a, 5);
        return;
      }
    later(a, 10);
    a->phase = 3;
    return;
  }
  case 3:
    if (!gm_FindGebaeude(a->owner)) {
      a->phase = HE_PHASE_ENDED;
      return;
    }
    if (n == 0) {
      he_End(a);
      return;
    }
    walk_home(a, w, n);
    later(a, 5);
    a->phase = 4;
    return;
  case 4: {
    gm_GebaeudeInst* home = gm_FindGebaeude(a->owner);
    if (!home) {
      a->phase = HE_PHASE_ENDED;
      return;
    }
    for (int i = 0; i < n; ++i)
      if (!at_door(w[i], home)) {
        later(a, 5);
        return;
      }
    deliver_herbs(a, home, w, n);
    he_End(a);
    return;
  }
  default:
    return;
  }
}

void he_AllocGetierFangen(HE* a) {
  gm_Character* w[kMaxWorkers];
  const int n = workers(a, w);
  gm_GebaeudeInst* home = gm_FindGebaeude(a->owner);
  for (int i = 0; i < n; ++i) he_RequestChangePlayerHE(home, nullptr, w[i]->slot, a);
  a->next_run = a->start_date;
  later(a, 1);
}

void he_RunGetierFangen(HE* a) {
  gm_Character* w[kMaxWorkers];
  const int n = workers(a, w);
  if (a->phase == 0) {
    for (int i = 0; i < n; ++i) {
      gm_GebaeudeInst* work = gm_GetArbeitsplatz(w[i]);
      // A worker without a workplace is not sent anywhere but stays in the action and is released
      // with the others.
      if (!work) continue;
      const int32_t room = he_GetData32(a, HE_ANIMAL_ROOM);
      cm_RequestStopChrScript(w[i]->id);
      cm_RequestChrGotoBuilding(w[i]->id, work->id, room, nullptr, room == -1, kLabelAnimals);
    }
    a->next_run = gm_CurrentDate;
    // The catch takes two hours plus a draw of minutes, counted from this pass.
    gm_AddTime(&a->next_run, 2, int32_t(rnd_LocalGet(30)), 0);
    a->phase = 1;
    return;
  }
  if (a->phase == 1) {
    // The date must have passed; an equal date still waits.
    if (gm_CompareDate(&gm_CurrentDate, &a->next_run) <= 0) return;
    gm_GebaeudeInst* home = gm_FindGebaeude(a->owner);
    gm_ObjektInst* store = home ? gm_FindInTree(gm_FirstObjekt(home), kProtLager) : nullptr;
    const int16_t good = good_of(a);
    if (store && good) {
      gm_ObjektInst* pen = gm_FindInTree(gm_FirstObjekt(home), kProtPferch);
      // The pen, or else the workshop, serves just as the place the notice jumps to; with neither,
      // -1 is passed and the goods are still stocked.
      if (!pen) pen = gm_GetWerkstatt(home);
      const double capacity = double(eval_CalcKapazitaet(home, kSlotSammeln, 1)) * 0.01 + 1.0;
      // The number of workers plays no part here: a draw of 2 with a capacity of 50 gives 7 x 1.5
      // = 10.5, cut to 10.
      const int32_t amount = int32_t(double(int32_t(rnd_LocalGet(5)) + 5) * capacity);
      cm_RequestSellObjekt(store->id, -1, good, amount, sv_CurrentStadt, 0);
      notice(a, home, pen ? pen->id : -1, HE_TXT_ANIMALS, {io_Id(HE_TXT_ANIMALS_TITLE), io_Geb(home)},
             HE_TXT_ANIMALS_AMOUNT, {io_Int(amount), io_Id(IO_TXT_OBJ_NAME + IO_TXT_OBJ_STEP * good)});
    }
    a->phase = HE_PHASE_ENDED;
    return;
  }
  // Reached in phases other than 0 and 1, normally on the pass after the catch; it unties the
  // workers before the action is freed.
  for (int i = 0; i < n; ++i) he_RequestChangePlayerHE(gm_GetArbeitsplatz(w[i]), nullptr, w[i]->slot, nullptr);
  he_Free(a);
}

void he_AllocSpielerTrainieren(HE* a) {
  gm_Character* p = trainee_of(a);
  gm_GebaeudeInst* geb = gm_FindGebaeude(a->owner);
  // Refuses a missing trainee or building, a talent index outside the five, and a person whose
  // current action is another training.
  if (!p || !geb || a->data[HE_TRAIN_TALENT] >= kTalents || in_training(p, a)) {
    he_Free(a);
    return;
  }
  const int32_t room_id = he_GetData32(a, HE_TRAIN_ROOM);
  gm_ObjektInst* room = room_id == -1 ? nullptr : find_id(gm_FirstObjekt(geb), room_id);
  a->start_date = a->next_run = a->work_date = gm_CurrentDate;
  he_RequestChangePlayerHE(geb, room, p->slot, a);
  later(a, 30);
  // Taken after the first half hour was added, so the training ends six and a half hours after its
  // start.
  gm_Date end = a->next_run;
  gm_AddTime(&end, 6, 0, 0);
  he_SetDataDate(a, HE_TRAIN_END, &end);
}

void he_RunSpielerTrainieren(HE* a) {
  if (a->phase < 0) {
    he_End(a);
    return;
  }
  if (a->phase != 0) return;
  const gm_Character* p = trainee_of(a);
  const int32_t talent = a->data[HE_TRAIN_TALENT];
  const gm_Date end = he_GetDataDate(a, HE_TRAIN_END);
  // The order matters: the person and the talent index are checked before they are used to read
  // the talent.
  if (!p || talent >= kTalents || p->talente[talent] >= HE_TRAIN_MAX || gm_CompareDate(&gm_CurrentDate, &end) >= 0)
    return end_training(a);
  gm_GebaeudeInst* geb = gm_FindGebaeude(a->owner);
  if (!geb) {
    he_End(a);
    return;
  }
  const int32_t t = p->talente[talent];
  // Takes the working time since the last gain, so work_date has to be moved on after each one or
  // the same minutes would count twice.
  const int32_t minutes = eval_CalcArbeitszeit(&a->work_date, &gm_CurrentDate);
  const double capacity = double(eval_CalcKapazitaet(geb, kSlotTraining, 1)) * 0.01 + 1.0;
  // Thirty working minutes are worth 8 points before capacity; a capacity of 50 raises this to 12.
  int32_t g = uint8_t(int32_t(double(minutes) * (1.0 / 30.0) * 8.0 * capacity));
  // Higher talents grow more slowly: at t = 126 the divisor is 1.5, so 12 points become 8.
  g = int32_t(double(g) / (double(t) * (1.0 / 252.0) + 1.0));
  // Trims the last gain so that the talent stops exactly at the maximum, where the next pass ends
  // the training.
  if (t + g > HE_TRAIN_MAX) g = HE_TRAIN_MAX - t;
  if (g > 0) cm_RequestChangeTalent(p->id, talent, g);
  a->next_run = a->work_date = gm_CurrentDate;
  later(a, 30);
}

void he_AllocGeheimTreffen(HE* a) { a->next_run = he_GetDataDate(a, HE_MEETING_DATE); }

void he_RunGeheimTreffen(HE* a) {
  // Phase 3 keeps the meeting going by moving next_run one minute past the current date on each
  // pass; phase 9 or a negative phase ends it. The handler changes no phase itself.
  if (a->phase == 3) {
    a->next_run = gm_CurrentDate;
    later(a, 1);
  } else if (a->phase == 9 || a->phase < 0) {
    he_End(a);
  }
}
