// Cutscenes: the per-frame scheduler with the master's readiness handshake, the master check
// and the round-begin queue.
#include <cstring>

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "scripts/cut.h"
#include "scripts/evt_commands.h"

namespace {

constexpr int kMaxPoll = 1 << 20;

bool is_head(const gm_Character* p) { return p && (p->kind == 6 || p->kind == 7); }

// A dynasty head bound to a cutscene other than this one.
bool busy_elsewhere(const gm_Character* p, int32_t id) {
  if (!is_head(p)) return false;
  int32_t bound = cut_GetCharacterCutscene(p);
  return bound != -1 && bound != id;
}

// Serves the stream until the request is no longer pending; its final state.
int32_t await(int32_t slot) {
  for (int i = 0; slot >= 0 && i < kMaxPoll && cm_GetRequestState(slot) == CM_STATE_PENDING; ++i)
    gm_Hook.sv_PollCommands();
  return slot < 0 ? CM_STATE_FAILED : cm_GetRequestState(slot);
}

bool after(const gm_Date& a, const gm_Date& b) { return gm_CompareDate(&a, &b) > 0; }

bool master_role() { return (main_GameMode & MAIN_MODE_DECIDES) || (cm_NetGameFlags & CM_NET_MASTER); }

} // namespace

bool cut_IsMasterHere(const cut_Cutscene* c) {
  if (!c) return false;
  if (c->master == -1) return master_role();
  return gm_CurrentPlayer && c->master == gm_CurrentPlayer->id;
}

int32_t cut_ChooseMaster(const cut_Cutscene* c) {
  for (int i = 0; c && i < CUT_TEILNEHMER; ++i) {
    const gm_Character* p = c->teilnehmer[i] == -1 ? nullptr : gm_FindCharacter(c->teilnehmer[i]);
    if (cut_IsHumanHead(p)) return p->id;
  }
  return -1;
}

cut_Cutscene cut_NewRequest(uint8_t type, const int32_t* persons, int count, const gm_Date& start, uint8_t flags,
                            int32_t subject) {
  cut_Cutscene r;
  memset(&r, 0, sizeof r);
  r.id = -1;
  r.type = type;
  r.subject = subject;
  r.start = start;
  r.flags = flags;
  for (int32_t& t : r.teilnehmer) t = -1;
  for (int i = 0; persons && i < count && i < CUT_TEILNEHMER; ++i) r.teilnehmer[r.count++] = persons[i];
  r.master = cut_ChooseMaster(&r);
  return r;
}

int cut_CollectHeads(int32_t ids[CUT_TEILNEHMER]) {
  int n = 0;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && is_head(&c) && n < CUT_TEILNEHMER) ids[n++] = c.id;
  return n;
}

cut_Cutscene cut_NewRequest(uint8_t type, std::initializer_list<int32_t> persons, const gm_Date& start,
                            uint8_t flags, int32_t subject) {
  return cut_NewRequest(type, persons.begin(), int(persons.size()), start, flags, subject);
}

// A human dynasty head among the participants is the master, so that his machine plays it
// for him; without one the machine that decides for everyone is (-1), and it keeps the part.
int32_t cut_CheckMaster(cut_Cutscene* c) {
  if (!c) return 1;
  const gm_Character* master = gm_FindCharacter(c->master);
  if (cut_IsHumanHead(master) && cut_IsTeilnehmer(master, c)) return 1;
  const int32_t chosen = cut_ChooseMaster(c);
  if (chosen == c->master || (chosen == -1 && master_role())) return 1;
  const int32_t value[2] = {0, chosen};
  await(cm_RequestSetCutsceneValue(c, value));
  return 0;
}

int32_t cut_CutsceneReady(cut_Cutscene* c) {
  if (!c) return 0;
  const int32_t id = c->id;
  if (!(c->flags & CUT_FLAG_NETZ)) {
    int32_t last = -1;
    for (int i = 0; i < c->count && i < CUT_TEILNEHMER; ++i) {
      if (c->teilnehmer[i] == -1) continue;
      const gm_Character* p = gm_FindCharacter(c->teilnehmer[i]);
      if (!p || busy_elsewhere(p, id)) last = cm_RequestCutsceneRemoveChr(id, c->teilnehmer[i]);
    }
    if (last >= 0) await(last);
  } else {
    for (int i = 0; i < c->count && i < CUT_TEILNEHMER; ++i)
      if (busy_elsewhere(gm_FindCharacter(c->teilnehmer[i]), id)) return 0;
  }
  // The waits above served the stream: the instance may be gone.
  if (cut_FindCutscene(id) != c) return 0;
  if (!cut_CheckMaster(c)) return -1;
  uint8_t record[68];
  memcpy(record, &id, 4);
  memcpy(record + 4, c->teilnehmer, sizeof c->teilnehmer);
  cm_RequestGroupBegin("cut_CutsceneReady");
  int32_t slot = cm_RequestCutsceneReady(record);
  cm_RequestGroupEnd("cut_CutsceneReady");
  return await(slot) == CM_STATE_DONE ? 1 : 0;
}

int32_t cut_Schedule() {
  // A machine without a player of its own (a game nobody watches) plays as the deciding one.
  const gm_Character* local = gm_CurrentPlayer;
  if (cut_Current) return 0;
  const gm_Date now = gm_CurrentDate;
  int32_t ran = 0;
  for (cut_Cutscene& c : cut_Cutscenes) {
    if (c.id == -1 || c.count == 0 || (c.flags & (CUT_FLAG_RUNDE | CUT_FLAG_GESTARTET))) continue;
    const int32_t id = c.id;
    const cut_TypInfo* typ = c.type < CUT_TYPEN ? &cut_Typ[c.type] : nullptr;
    if (!typ) continue;
    gm_Date early = c.start;
    gm_AddTime(&early, -1, 0, 0);
    if (c.master == -1 && master_role() && local) c.master = local->id;
    // Readied only where someone is to play it: the master's machine without its player, or a
    // human head's; the others' copies lapse at their start and bind nobody.
    const bool playable = (c.flags & CUT_FLAG_MASTER) || cut_ChooseMaster(&c) != -1;
    if (playable && cut_IsMasterHere(&c) && !c.ready && after(now, early)) {
      const int32_t r = cut_CutsceneReady(&c);
      if (cut_FindCutscene(id) != &c) continue;
      if (r != 1) {
        gm_AddTime(&c.start, 0, r == -1 ? 5 : 30, 0);
        if (c.start.hour >= 22) gm_AddTime(&c.start, 9, 0, 0);
        continue;
      }
      c.ready = 1;
      if (typ->preCheck && !typ->preCheck(&c)) {
        cm_RequestEndCutscene(id);
        continue;
      }
    }
    if (!typ->preCheck && after(now, c.start)) c.run = 1;
    if (after(now, c.start) && !c.run) {
      if (cut_IsTeilnehmer(local, &c) && (c.flags & CUT_FLAG_NETZ)) {
        if (cut_GetCharacterCutscene(local) != id) continue;
        c.run = 1;
      } else if (cut_IsMasterHere(&c) && (c.flags & CUT_FLAG_MASTER)) {
        c.run = 1;
      } else {
        cut_FreeCutscene(id);
        continue;
      }
    }
    if (c.run && after(now, early)) {
      cut_ExecCutscene(&c);
      cut_FreeCutscene(id);
      ran = 1;
    }
  }
  return ran;
}

cut_Cutscene* cut_FindByTypeAndSubject(uint8_t type, int32_t subject) {
  for (cut_Cutscene& c : cut_Cutscenes)
    if (c.count > 0 && c.type == type && c.subject == subject) return &c;
  return nullptr;
}

int32_t cut_RunQueued(uint16_t slot) {
  int32_t ran = 0;
  for (;;) {
    cut_Cutscene* first = nullptr;
    for (cut_Cutscene& c : cut_Cutscenes)
      if (c.id != -1 && c.count > 0 && (c.flags & CUT_FLAG_RUNDE) && (!first || uint32_t(c.id) < uint32_t(first->id)))
        first = &c;
    if (!first) return ran;
    const int32_t id = first->id;
    // The slot's person plays those he takes part in; the master's machine plays the others
    // that it may play without him (silently then).
    const gm_Character* p = gm_CharacterAt(slot);
    if (cut_IsTeilnehmer(p, first)) {
      cut_SetCharacterCutscene(p, id);
      cut_ExecCutscene(first);
      cut_SetCharacterCutscene(p, -1);
      ran = 1;
    } else if (cut_IsMasterHere(first) && (first->flags & CUT_FLAG_MASTER)) {
      cut_ExecCutscene(first);
      ran = 1;
    }
    if (!cut_FreeCutscene(id)) first->flags &= uint8_t(~CUT_FLAG_RUNDE); // never the same one twice
  }
}

void cut_RunBankruptcy(uint16_t slot) {
  const gm_Character* p = gm_CharacterAt(slot);
  if (!p) return;
  cut_Cutscene c = cut_NewRequest(9, {p->id}, gm_CurrentDate, CUT_FLAG_BREIT | CUT_FLAG_KLICKS);
  c.master = p->id;
  c.extra = 8;
  cut_ExecCutscene(&c);
}
