// The town's two recurring gatherings: the regulars' table of a tavern (type 42), which meets
// every evening and has its members pay the landlord for drinks, and the church service
// (type 43), held in the morning when a sermon is ready. Both decide on their deciding copy
// alone and reach every machine through their commands; their draws are this machine's own,
// only the dates they give travel. Type 41 is a placeholder that frees itself.
#include "actions/he_stammtisch.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "actions/he_news.h"
#include "actions/he_start.h"
#include "actions/he_types.h"
#include "actions/he_zustand.h"
#include "ai/ai_antworten.h"
#include "display/io_text.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "town/stadt_abrechnung.h"

namespace {

// Type data of the regulars' table.
constexpr int32_t kTaverne = 0;   // tavern building id
constexpr int32_t kTreffen = 4;   // date of the next meeting
constexpr int32_t kAnsagen = 20;  // 1: the table still has to be announced

constexpr int32_t kIcon = 1412;
constexpr int kPredigt = 437;     // the sermon object, directly below the church
constexpr int kPredigtWahl = 0, kPredigtWahl2 = 1, kPredigtPrediger = 2, kPredigtBereit = 6;
constexpr int kKollekte = int(offsetof(gm_GebaeudeInst, klassen_daten)) + 4; // the church's collection
constexpr int kDrink1 = 377, kDrink2 = 378;

bool deciding(const HE* a) { return (a->flags & HE_FLAG_DECIDING) != 0; }
bool human(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }

// The preamble of both runs: an ended action goes, a follower waits for the decisions, and a
// change still on its way holds the next step back. False: nothing more this run.
bool preamble(HE* a) {
  if (a->phase == HE_PHASE_ENDED || a->phase == HE_PHASE_GONE) {
    he_Free(a);
    return false;
  }
  if (!deciding(a)) return false;
  if (a->pending_change != -1) {
    if (cm_GetRequestState(a->pending_change) == CM_STATE_PENDING) return false;
    a->pending_change = -1;
  }
  return true;
}


void tell(const gm_Character* p, io_TextRef text, const gm_GebaeudeInst* geb, std::initializer_list<io_Arg> args) {
  if (human(p)) he_MessageBoxQuickjump(p->id, -1, text, 0, kIcon, geb->id, -1, nullptr, nullptr, args);
}

// The existing persons among the table's four seats, in seat order.
int members(const gm_ObjektInst* table, gm_Character* out[GM_STAMMTISCH_IDS]) {
  int n = 0;
  for (int i = 0; table && i < GM_STAMMTISCH_IDS; ++i)
    if (gm_Character* p = gm_FindCharacter(gm_GetInt32(table->class_data, GM_STAMMTISCH_ID + 4 * i))) out[n++] = p;
  return n;
}

void gunst(const gm_Character* a, const gm_Character* b, int32_t d) { cm_RequestChangeGunst(a->id, b->id, d, 1); }

// Everybody a player (kind 6 or 7) except those named.
template <typename Skip>
void tell_players(io_TextRef text, const gm_GebaeudeInst* geb, Skip skip) {
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && human(&c) && !skip(c)) tell(&c, text, geb, {io_Geb(geb)});
}

bool is_member(gm_Character* const* list, int n, const gm_Character& c) {
  for (int i = 0; i < n; ++i)
    if (list[i]->id == c.id) return true;
  return false;
}

// The next meeting: tomorrow at 19 to 22 o'clock.
void plan_meeting(HE* a) {
  gm_Date next = gm_CurrentDate;
  gm_AddTime(&next, 24, 0, 0);
  gm_SetTimeOfDay(&next, 19 + int32_t(rnd_LocalGet(4)), 0, 0);
  he_SetDataDate(a, kTreffen, &next);
}

void next_hour(HE* a) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 1, 0, 0);
}

// A landlord who keeps the table: set, not the town's own person, active and not removed.
gm_Character* valid_landlord(const gm_GebaeudeInst* tavern) {
  gm_Character* p = gm_CharacterAt(tavern->besitzer);
  if (!p || p == gm_StadtCharacter || !p->active || p->kind == 15) return nullptr;
  return p;
}

gm_ObjektInst* sermon_of(gm_GebaeudeInst* church) {
  for (gm_ObjektInst* o = gm_FirstObjekt(church); o; o = gm_Next(o))
    if (o->prototype == kPredigt) return o;
  return nullptr;
}

bool sermon_ready(const gm_ObjektInst* s) { return s && s->class_data[kPredigtBereit] != 0; }

// Tomorrow at 7:00.
void next_morning(HE* a) {
  a->next_run = gm_CurrentDate;
  gm_AddTime(&a->next_run, 24, 0, 0);
  gm_SetTimeOfDay(&a->next_run, 7, 0, 0);
}

// The service itself: the news, the sermon reset, the attendance and collection, the owner's
// message and payment, the church's collection field.
void hold_service(gm_GebaeudeInst* church, gm_Character* owner, gm_ObjektInst* sermon) {
  gm_Character* preacher = gm_FindCharacter(gm_GetInt32(sermon->class_data, kPredigtPrediger));
  main_NachrichtGottesdienst(owner, preacher, church);
  if (cm_BeginDeltaPacket(sermon, sermon->id)) {
    const int base = int(offsetof(gm_ObjektInst, class_data));
    cm_AddValue(1, 1, base + kPredigtBereit, 0);
    cm_AddValue(1, 2, base + kPredigtWahl, 255);
    cm_AddValue(4, 1, base + kPredigtPrediger, -1);
    cm_SendValuePacket();
  }
  stadt_KollekteInfo info{0, 0, preacher};
  stadt_Kollekte(church, &info);
  tell(owner, HE_TXT_GOTTESDIENST, church, {io_Int(info.count), io_Int(info.sum)});
  cm_RequestTransferGeld(owner->id, -1, sv_CurrentStadt, info.sum);
  if (cm_BeginDeltaPacket(church, church->id)) {
    cm_AddValue(4, 1, kKollekte, info.sum);
    cm_SendValuePacket();
  }
  char line[128];
  std::snprintf(line, sizeof line, "church %d: service with %d attending, collection %d", int(church->id),
                int(info.count), int(info.sum));
  err_Log("he_stammtisch", __LINE__, line, ERR_CH_SIM);
}

} // namespace

void he_StammtischAction(uint32_t code, gm_GebaeudeInst* tavern, gm_ObjektInst* table, gm_Character* person) {
  if (!tavern) return;
  gm_Character* list[GM_STAMMTISCH_IDS];
  const int n = members(table, list);
  gm_Character* landlord = gm_CharacterAt(tavern->besitzer);
  if (code == cm_FourCC("new ")) {
    tell_players(HE_TXT_STAMMTISCH_NEU, tavern, [&](const gm_Character& c) { return &c == landlord; });
  } else if (code == cm_FourCC("cler")) {
    for (int i = 0; i < n; ++i) tell(list[i], HE_TXT_STAMMTISCH_AUFGELOEST, tavern, {io_Geb(tavern)});
  } else if (code == cm_FourCC("exec")) {
    const float price = gm_GetMarktPreisByProt(sv_CurrentStadt, kDrink1) + gm_GetMarktPreisByProt(sv_CurrentStadt, kDrink2);
    const int32_t p = price > 0.0f && price < 1.0e9f ? int32_t(price) : 0;
    int64_t total = 0;
    for (int i = 0; i < n; ++i) {
      if (landlord) cm_RequestTransferGeldUnchecked(landlord->id, list[i]->id, sv_CurrentStadt, p);
      total += p;
      tell(list[i], HE_TXT_STAMMTISCH_TREFFEN, tavern, {io_Geb(tavern), io_Int(p)});
      if (landlord) {
        gunst(landlord, list[i], 3);
        gunst(list[i], landlord, 3);
      }
    }
    const int32_t sum = total > INT32_MAX ? INT32_MAX : int32_t(total);
    tell(landlord, HE_TXT_STAMMTISCH_EINNAHME, tavern, {io_Geb(tavern), io_Int(sum)});
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        if (i != j) {
          gunst(list[i], list[j], 3);
          gunst(list[j], list[i], 3);
        }
    char line[128];
    std::snprintf(line, sizeof line, "tavern %d: regulars' table of %d paid %d to the landlord", int(tavern->id), n,
                  int(sum));
    err_Log("he_stammtisch", __LINE__, line, ERR_CH_SIM);
  } else if (code == cm_FourCC("join")) {
    if (!person) return;
    for (int i = 0; i < n; ++i)
      tell(list[i], HE_TXT_STAMMTISCH_BEITRITT, tavern, {io_Geb(tavern), io_Int(person->slot)});
    if (human(landlord)) {
      // The caller fills the seat afterwards: the newcomer takes the fourth when three sit.
      char text[2 * IO_MAX_TEXT / 4];
      io_TextBuffer(text, int32_t(sizeof text), HE_TXT_STAMMTISCH_WIRT_BEITRITT, {io_Geb(tavern), io_Int(person->slot)});
      if (n == GM_STAMMTISCH_IDS - 1) {
        const size_t len = std::strlen(text);
        io_TextBuffer(text + len, int32_t(sizeof text - len), HE_TXT_STAMMTISCH_VOLL, {io_Geb(tavern)});
      }
      tell(landlord, text, tavern, {});
    }
  } else if (code == cm_FourCC("leav")) {
    if (!person) return;
    for (int i = 0; i < n; ++i)
      if (list[i] != person) tell(list[i], HE_TXT_STAMMTISCH_AUSTRITT, tavern, {io_Geb(tavern), io_Int(person->slot)});
    if (human(landlord)) {
      char text[2 * IO_MAX_TEXT / 4];
      io_TextBuffer(text, int32_t(sizeof text), HE_TXT_STAMMTISCH_WIRT_AUSTRITT, {io_Geb(tavern), io_Int(person->slot)});
      if (n == 1 && list[0] == person) {
        const size_t len = std::strlen(text);
        io_TextBuffer(text + len, int32_t(sizeof text - len), HE_TXT_STAMMTISCH_LEER, {io_Geb(tavern)});
      }
      tell(landlord, text, tavern, {});
    }
    if (n == GM_STAMMTISCH_IDS)
      tell_players(HE_TXT_STAMMTISCH_PLATZ_FREI, tavern,
                   [&](const gm_Character& c) { return &c == landlord || is_member(list, n, c); });
  }
}

void he_AllocStammtischMsg(HE* a) { a->next_run = gm_CurrentDate; }

void he_AllocStammtisch(HE* a) {
  if (!deciding(a)) return;
  next_hour(a);
  plan_meeting(a);
  he_SetData32(a, kAnsagen, 1);
  he_SendPhase(a, 0);
}

void he_RunStammtisch(HE* a) {
  if (!preamble(a)) return;
  gm_GebaeudeInst* tavern = gm_FindGebaeude(he_GetData32(a, kTaverne));
  gm_ObjektInst* table = tavern ? gm_FindInTree(gm_FirstObjekt(tavern), GM_STAMMTISCH) : nullptr;
  if (!table) {
    gm_AddTime(&a->next_run, 0, 5, 0);
    he_SendPhase(a, 255);
    return;
  }
  const bool announce = he_GetData32(a, kAnsagen) == 1;
  if (valid_landlord(tavern)) {
    if (announce) {
      he_StammtischAction(cm_FourCC("new "), tavern, table, nullptr);
      he_SetData32(a, kAnsagen, 0);
    } else {
      const gm_Date meeting = he_GetDataDate(a, kTreffen);
      if (gm_CompareDate(&meeting, &gm_CurrentDate) > 0) {
        gm_AddTime(&a->next_run, 1, 0, 0);
        he_SendPhase(a, 0);
        return;
      }
      he_StammtischAction(cm_FourCC("exec"), tavern, table, nullptr);
    }
  } else if (!announce) {
    int32_t rec[3] = {int32_t(cm_FourCC("cler")), -1, tavern->id};
    cm_RequestGroupBegin("stammtisch clear HE");
    cm_RequestStammtisch(rec);
    cm_RequestGroupEnd("stammtisch clear HE");
    he_SetData32(a, kAnsagen, 1);
  }
  next_hour(a);
  plan_meeting(a);
  he_SendPhase(a, 0);
}

void he_AllocGottesdienst(HE* a) {
  if (!deciding(a)) return;
  next_morning(a);
  gm_GebaeudeInst* church = gm_FindGebaeude(a->owner);
  a->pending_change = -1;
  if (!church) {
    he_SendPhase(a, 255);
    return;
  }
  // A new sermon object: no choices, no preacher, not ready.
  if (!sermon_of(church)) cm_RequestCreateSpecialObjekt(church->id, -1, -1, 0);
  he_SendPhase(a, 0);
}

void he_RunGottesdienst(HE* a) {
  if (!preamble(a)) return;
  gm_GebaeudeInst* church = gm_FindGebaeude(a->owner);
  if (!church) {
    he_SendPhase(a, 255);
    return;
  }
  gm_Character* owner = gm_CharacterAt(church->besitzer);
  if (!owner) {
    next_morning(a);
    he_SendPhase(a, 0);
    return;
  }
  gm_ObjektInst* sermon = sermon_of(church);
  switch (a->phase) {
    case 0:
      if (sermon && (human(owner) ? sermon_ready(sermon) : ai_WaehleGottesdienstPartner(owner, sermon) != 0)) {
        gm_AddTime(&a->next_run, 1, 0, 0);
        he_SendPhase(a, 1);
      } else {
        next_morning(a);
        he_SendPhase(a, 0);
      }
      return;
    case 1:
      gm_AddTime(&a->next_run, 1 + int32_t(rnd_LocalGet(2)), 0, 0);
      he_SendPhase(a, 2);
      return;
    case 2:
      if (sermon_ready(sermon)) hold_service(church, owner, sermon);
      next_morning(a);
      he_SendPhase(a, 0);
      return;
    default:
      return;
  }
}
