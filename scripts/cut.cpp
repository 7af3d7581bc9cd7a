// Cutscenes: the instance table, the players' information blocks and the persons' cutscene
// fields.
#include "scripts/cut.h"

#include <cstring>

#include "gamestate/commands/cm_ex_cutscene.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "scripts/evt_commands.h"

// Keeps cutscenes in a fixed table whose slots are free while their id is -1, and tracks who takes
// part in them. A request is copied into a free slot, participants are added or struck out by
// person id, and freeing blanks the slot again. cut_Current points into that table, so it has to
// be dropped when its slot is freed. Separately, each person slot remembers one cutscene id, which
// cut_HasBegun consults for the local player.
int32_t cut_NextId = 0;
cut_Cutscene cut_Cutscenes[CUT_INSTANZEN];
cut_Info cut_Infos[CUT_INFOS];
cut_Cutscene* cut_Current = nullptr;
int32_t cut_Silent = 0;

namespace {

// A person's cutscene field, kept by person slot with the id of the person it belongs to,
// so that a slot taken again by another person reads -1.
struct Bindung {
  int32_t person_id;
  int32_t cutscene;
};
Bindung g_bindung[GM_MAX_CHARACTERS];

bool valid_slot(const gm_Character* p) { return p && p->slot < GM_MAX_CHARACTERS; }

} // namespace

// Also runs once during static initialisation. Zeroed memory alone would not do: 0 is a valid id,
// so blank slots would count as taken until they are set to -1.
void cut_Init() {
  memset(cut_Cutscenes, 0, sizeof cut_Cutscenes);
  for (cut_Cutscene& c : cut_Cutscenes) c.id = -1;
  memset(cut_Infos, 0, sizeof cut_Infos);
  cut_ResetAnswers(nullptr);
  cut_Current = nullptr;
  cut_ResetFrames();
  for (Bindung& b : g_bindung) b = {-1, -1};
  cut_InitTypes();
  cut_ClearHumanHeads();
  cm_ForgetCutInfos();
}

namespace {
// The tables start free, as after cut_Init.
const int g_init = (cut_Init(), 0);
} // namespace

int32_t cut_GetRunningId() { return cut_Current ? cut_Current->id : -1; }

// The request must hold at least sizeof(cut_Cutscene) bytes in that layout. Its own id is
// overwritten with cut_NextId, and an extra of 0 becomes 8. Returns null when no slot is free.
cut_Cutscene* cut_AllocCutscene(const uint8_t* request) {
  if (!request) return nullptr;
  for (cut_Cutscene& c : cut_Cutscenes) {
    if (c.id != -1) continue;
    memcpy(&c, request, sizeof c);
    c.id = cut_NextId;
    if (c.extra == 0) c.extra = 8;
    return &c;
  }
  return nullptr;
}

// The returned pointer only signals success, as the record behind it is already blank; an unknown
// id gives null.
cut_Cutscene* cut_FreeCutscene(int32_t id) {
  cut_Cutscene* c = cut_FindCutscene(id);
  if (!c) return nullptr;
  if (cut_Current == c) cut_Current = nullptr;
  memset(c, 0, sizeof *c);
  c->id = -1;
  return c;
}

// Returns 0 for an unknown cutscene, a full list or a person already listed.
int cut_AddTeilnehmer(int32_t id, int32_t person_id) {
  cut_Cutscene* c = cut_FindCutscene(id);
  if (!c || c->count >= CUT_TEILNEHMER) return 0;
  for (int i = 0; i < c->count; ++i)
    if (c->teilnehmer[i] == person_id) return 0;
  c->teilnehmer[c->count++] = person_id;
  return 1;
}

int cut_RemoveTeilnehmer(int32_t id, int32_t person_id) {
  cut_Cutscene* c = cut_FindCutscene(id);
  if (!c) return 0;
  for (int i = 0; i < c->count && i < CUT_TEILNEHMER; ++i)
    if (c->teilnehmer[i] == person_id) {
      // The entry is struck out in place and count stays, so the others keep their index: 5, 7, 9
      // without 7 becomes 5, -1, 9, and a later addition goes behind the 9.
      c->teilnehmer[i] = -1;
      break;
    }
  if (c == cut_Current)
    for (cut_Info& info : cut_Infos)
      if (info.player_id == person_id) info.player_id = -1;
  // Reports that the cutscene exists, even if the person was not listed.
  return 1;
}

bool cut_IsTeilnehmer(const gm_Character* person, const cut_Cutscene* cutscene) {
  if (!person || !cutscene) return false;
  // Being listed is not enough: the id must still belong to a character that can be found.
  for (int i = 0; i < cutscene->count && i < CUT_TEILNEHMER; ++i)
    if (cutscene->teilnehmer[i] == person->id) return gm_FindCharacter(person->id) != nullptr;
  return false;
}

void cut_SetCharacterCutscene(const gm_Character* person, int32_t id) {
  if (valid_slot(person)) g_bindung[person->slot] = {person->id, id};
}

int32_t cut_GetCharacterCutscene(const gm_Character* person) {
  if (!valid_slot(person)) return -1;
  const Bindung& b = g_bindung[person->slot];
  // If person 40 stored a cutscene in a slot that person 41 now holds, the ids differ and 41 reads
  // -1.
  return b.person_id == person->id ? b.cutscene : -1;
}

const gm_Date* cut_GetStartDate(const cut_Cutscene* c) { return c ? &c->start : nullptr; }

// Begun: played or about to be here, readied by the master, or this machine's player bound.
int cut_HasBegun(const cut_Cutscene* c) {
  if (!c) return 0;
  if ((c->flags & CUT_FLAG_GESTARTET) || c->run || c->ready) return 1;
  // This depends on the local player, so machines can answer differently for the same cutscene.
  return gm_CurrentPlayer && cut_GetCharacterCutscene(gm_CurrentPlayer) == c->id ? 1 : 0;
}
int cut_InPerson(const cut_Cutscene*) { return 0; }
void cut_SetConfirmed(cut_Cutscene*) {}

void cut_PlayMusic(const char* track) {
  if (cut_Silent) return;
  gm_Hook.snd_ClearQueue();
  gm_Hook.snd_PlayEventMusic(track);
}

// Silent mode starts no music, so there is nothing to restore; cut_Silent should therefore keep
// its value between start and stop.
void cut_StopMusic() {
  if (!cut_Silent) gm_Hook.snd_RestoreMusic();
}
