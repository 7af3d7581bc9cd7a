// The sound queue, speech and worker comments.
#include "shell/sound/snd_queue.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "gamestate/eval_geb.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "shell/settings.h"
#include "shell/sound/snd_ambient.h"
#include "shell/sound/snd_music.h"
#include "shell/sound/snd_scene.h"
#include "units/msx/msx.h"

// Plays speech and other voices one after another and chooses the samples and banks for them.
// Callers name a speaker, a bank and a stem; snd_FindVoiceSample turns these into a voice, which
// snd_PlayVoice starts at once and snd_QueueSpeech appends to a linked list. snd_UpdateQueue must
// be called repeatedly to move that list on, and it also mutes the music around fanfares. The
// worker functions use banks that snd_LoadWorkerComments fills for one building and
// snd_UnloadWorkerComments releases.
uint8_t snd_FanfareDucked = 0;
float snd_SpeechVolume = 1.0f;
tp_sb_bank* snd_CommandBank = nullptr;
tp_sb_bank* snd_ClickBank = nullptr;
tp_sb_bank* snd_NoiseBank = nullptr;
tp_sb_bank* snd_GreetingBank = nullptr;

namespace {

tp_snd_queue_node* head = nullptr;
// Time at which the last queued voice started or ended; the delay of the next one counts from
// here.
uint32_t queue_clock = 0;

constexpr const char* HANDWERK_BEFEHL = "ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf";
constexpr const char* HANDWERK_KLICK = "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf";

// Whether the voice's entry name (a 50-byte field, terminated or not) holds the text.
bool entry_has(const tp_sb_voice* v, const char* text) {
  if (!v || !v->entry) return false;
  // The extra zero byte ends a name that fills the whole field, so strstr stops inside the buffer.
  char name[SB_NAME_SIZE + 1] = {};
  memcpy(name, v->entry->name, SB_NAME_SIZE);
  return strstr(name, text) != nullptr;
}

void music_modifier(float target) {
  if (snd_CurrentTrack) msx_FadeModifier(target, 2000);
}

// Needs a non-empty queue. It gives back the hold snd_AddToQueue took on the voice, so each node
// must leave the queue through here.
void pop_head() {
  tp_snd_queue_node* n = head;
  head = n->next;
  sb_KeepVoice(n->voice, 0);
  delete n;
}

// Maps 0 to 1 onto 0 to 127 and cuts off the fraction: 0.5 gives 63.
int32_t speech_volume() { return int32_t(snd_SpeechVolume * 127.0f); }

// Takes the pointer by reference and clears it, so a second unload finds null and does nothing.
void kill(tp_sb_bank*& bank) {
  if (bank) sb_KillSampleBank(bank);
  bank = nullptr;
}

} // namespace

// Returns 1 if the voice was queued, 0 for a null voice or when memory runs out. The voice is held
// only after its node is in the list.
int32_t snd_AddToQueue(tp_sb_voice* voice, uint32_t delay) {
  if (!voice) return 0;
  tp_snd_queue_node* n = new (std::nothrow) tp_snd_queue_node{voice, delay, 0, nullptr};
  if (!n) return 0;
  tp_snd_queue_node** end = &head;
  while (*end) end = &(*end)->next;
  *end = n;
  sb_KeepVoice(voice, 1);
  return 1;
}

int32_t snd_ClearQueue() {
  // The voice that would end the muting may be among those dropped, so the music is brought back
  // here.
  if (snd_FanfareDucked) {
    snd_FanfareDucked = 0;
    music_modifier(1.0f);
  }
  while (head) pop_head();
  return 0;
}

tp_snd_queue_node* snd_QueueHead() { return head; }

void snd_ResetQueue() {
  snd_ClearQueue();
  queue_clock = 0;
  snd_SpeechVolume = 1.0f;
}

void snd_UpdateQueue() {
  if (!head) return;
  const uint32_t now = snd_Now();
  if (!head->started) {
    // The delay runs from the last start or end, not from the moment of queueing: after an end at
    // 1000, a delay of 500 is over at the first update past 1500. The unsigned difference stays
    // right when the clock wraps.
    if (now - queue_clock <= head->delay) return;
    if (entry_has(head->voice, "Fanfare") && !snd_FanfareDucked) {
      music_modifier(0.0f);
      snd_FanfareDucked = 1;
    }
    if (head->voice && head->voice->entry) sb_StartVoice(head->voice, 0, 0);
    // Set even if the voice had no entry and was not started, so that a later update removes the
    // node and the queue moves on.
    head->started = 1;
    queue_clock = now;
    return;
  }
  // A result of -1 means the voice is still playing, so the head stays.
  if (sb_IsPlaying(head->voice) == -1) return;
  pop_head();
  queue_clock = now;
  // After a fanfare this entry serves as a marker: it is dropped unheard and the music returns.
  // Without a muted fanfare it plays like any other voice.
  if (head && entry_has(head->voice, "MausclickLinks") && snd_FanfareDucked) {
    pop_head();
    music_modifier(1.0f);
    snd_FanfareDucked = 0;
  }
}

const char* snd_SpeakerSuffix(int32_t speaker) {
  if (speaker >= 0 && speaker < GM_MAX_CHARACTERS) {
    const gm_Character* c = gm_CharacterAt(uint16_t(speaker));
    if (!c) return "";
    static const char* const women[2] = {"_W1", "_W2"};
    static const char* const men[3] = {"_M1", "_M2", "_M3"};
    // The id fixes the voice, so a person always sounds the same: an even id gives _W1, an odd one
    // _W2.
    if (c->sex == 1) return women[c->id & 1];
    // The added 3 keeps the index in range for negative ids: -1 gives -1 + 3 = 2, so _M3.
    if (c->sex == 0) return men[((c->id % 3) + 3) % 3];
    return "";
  }
  switch (speaker) {
  case SND_SPEAKER_W2: return "_W2";
  case SND_SPEAKER_W1: return "_W1";
  case SND_SPEAKER_M3: return "_M3";
  case SND_SPEAKER_M2: return "_M2";
  case SND_SPEAKER_M1: return "_M1";
  case SND_SPEAKER_HS: return "_HS";
  default: return "";
  }
}

tp_sb_voice* snd_FindVoiceSample(int32_t speaker, tp_sb_bank* bank, const char* stem, int32_t variation) {
  if (!ls_Start.sfx || !stem) return nullptr;
  char name[SND_ENTRY_NAME_SIZE];
  bool varset = false;
  if (speaker == SND_SPEAKER_WHOLE_NAME) {
    snprintf(name, sizeof name, "%s", stem);
  } else {
    char suffix[32];
    snprintf(suffix, sizeof suffix, "%s", snd_SpeakerSuffix(speaker));
    snprintf(name, sizeof name, "%s%s", stem, suffix);
    // The bank decides how a variation is addressed: as a number within a set, or as two digits in
    // the entry name. Stem _GUTE_GUNST with suffix _W2 and variation 3 becomes _GUTE_GUNST_W203. A
    // negative variation asks for the plain name.
    varset = sb_IsVariationSet(bank, name) != 0;
    if (variation >= 0 && !varset) {
      const size_t len = strlen(suffix);
      snprintf(suffix + len, sizeof suffix - len, "%02i", variation);
      snprintf(name, sizeof name, "%s%s", stem, suffix);
    }
  }
  if (strlen(name) > size_t(SB_NAME_SIZE)) return nullptr; // longer than any entry's name
  if (varset && variation >= 0) return sb_GetVariationHandle(bank, name, variation);
  return sb_GetSampleHandle(bank, name);
}

tp_sb_voice* snd_PlayVoice(int32_t speaker, tp_sb_bank* bank, const char* stem, int32_t variation) {
  // A queued voice that has started keeps direct speech out; one still waiting for its delay does
  // not.
  if (!ls_Start.sfx || (head && head->started)) return nullptr;
  tp_sb_voice* v = snd_FindVoiceSample(speaker, bank, stem, variation);
  if (!v) return nullptr;
  sb_StartVoice(v, 0, 0);
  sb_SetVolume(v, speech_volume());
  return v;
}

tp_sb_voice* snd_QueueSpeech(int32_t speaker, tp_sb_bank* bank, const char* stem, int32_t variation, int32_t delay) {
  if (!ls_Start.sfx) return nullptr;
  tp_sb_voice* v = snd_FindVoiceSample(speaker, bank, stem, variation);
  if (!v) return nullptr;
  sb_SetVolume(v, speech_volume());
  // A negative delay counts as 0, since converted to unsigned it would become a huge wait.
  snd_AddToQueue(v, uint32_t(delay < 0 ? 0 : delay));
  return v;
}

tp_sb_bank* snd_LoadVoiceBank(const char* name, int32_t preload) {
  char path[SB_PATH_SIZE];
  const int n = snprintf(path, sizeof path, "sprache_%s\\%s", ls_Start.language, name);
  // A path that does not fit is given up, as a cut one would name another file.
  if (n < 0 || n >= int(sizeof path)) return nullptr;
  return sb_LoadSampleBank(path, preload);
}

// Classes 4, 16 and 19 have their own command and click banks and no greeting; all others share
// the HANDWERK pair. A null greeting is a valid result for the caller.
snd_WorkerBanks snd_WorkerBanksOf(uint8_t klasse) {
  switch (klasse) {
  case 4: return {"ARBEITER_KOMMENTARE_BEFEHL_DIEBE.sbf", "ARBEITER_KOMMENTARE_KLICK_DIEBE.sbf", nullptr};
  case 16: return {"ARBEITER_KOMMENTARE_BEFEHL_RAEUBER.sbf", "ARBEITER_KOMMENTARE_KLICK_RAEUBER.sbf", nullptr};
  case 19: return {"ARBEITER_KOMMENTARE_BEFEHL_SOELDNER.sbf", "ARBEITER_KOMMENTARE_KLICK_SOELDNER.sbf", nullptr};
  default: break;
  }
  const char* greeting = nullptr;
  switch (klasse) {
  case 5: greeting = "BEGRUESSUNG_GELDLEIHE.sbf"; break;
  case 7: greeting = "BEGRUESSUNG_KIRCHE.sbf"; break;
  case 8:
  case 14: greeting = "BEGRUESSUNG_KRAEUTERLADEN_PARFUEMERIE.sbf"; break;
  case 9: greeting = "BEGRUESSUNG_LAGERHAUS.sbf"; break;
  case 11:
  case 12:
  case 13: greeting = "BEGRUESSUNG_WALDSTUECK_STEINBRUCH_MINE.sbf"; break;
  case 18:
  case 20:
  case 21: greeting = "BEGRUESSUNG_SCHMIEDE_STEIMETZ_TISCHLER.sbf"; break;
  case 22: greeting = "BEGRUESSUNG_WIRTSHAUS.sbf"; break;
  default: break;
  }
  return {HANDWERK_BEFEHL, HANDWERK_KLICK, greeting};
}

tp_sb_bank* snd_LoadWorkerComments(int32_t building_id) {
  gm_GebaeudeInst* b = gm_FindGebaeude(building_id);
  // An unknown building returns before the unload, so the banks loaded earlier stay in place.
  if (!b) return nullptr;
  snd_UnloadWorkerComments(); // a second entry balances the first load with its kill
  const snd_WorkerBanks banks = snd_WorkerBanksOf(gm_GebKlasse(b));
  snd_CommandBank = snd_LoadVoiceBank(banks.command, 0);
  snd_ClickBank = snd_LoadVoiceBank(banks.click, 0);
  snd_NoiseBank = snd_LoadVoiceBank(SND_NOISE_BANK, 0);
  if (banks.greeting) snd_GreetingBank = snd_LoadVoiceBank(banks.greeting, 0);
  return banks.greeting ? snd_GreetingBank : snd_NoiseBank;
}

void snd_UnloadWorkerComments() {
  kill(snd_CommandBank);
  kill(snd_ClickBank);
  kill(snd_NoiseBank);
  kill(snd_GreetingBank);
}

void snd_PlayWorkerClick(int32_t slot) {
  if (!gm_CharacterAt(uint16_t(slot))) return;
  const int32_t r = rnd_LocalGet(2);
  // The draw chooses between the click and the noise bank. If the chosen one is not loaded, the
  // click stays silent instead of using the other.
  tp_sb_bank* bank = r == 0 && snd_ClickBank ? snd_ClickBank : r == 1 && snd_NoiseBank ? snd_NoiseBank : nullptr;
  if (!bank) return;
  snd_PlayVoice(slot, bank, "_ARBEITER_KOMMENTARE_KLICK", -1);
}

void snd_PlayFirstWorkerClick() {
  const int32_t slot = snd_Scene.first_selected_person();
  if (slot >= 0) snd_PlayWorkerClick(slot);
}

void snd_PlayWorkerComment() {
  // About half of the calls say nothing.
  if (rnd_LocalGetFloat() > 0.5f) return;
  if (!snd_CommandBank) snd_CommandBank = snd_LoadVoiceBank(HANDWERK_BEFEHL, 0);
  gm_Character* selected[32];
  const int32_t n = snd_Scene.selected_persons(selected, 32);
  int32_t men = 0, women = 0, sum = 0;
  gm_Character* man = nullptr;
  gm_Character* woman = nullptr;
  for (int32_t i = 0; i < n && i < 32; ++i) {
    gm_Character* c = selected[i];
    if (!c) continue;
    if (c->sex == 1) {
      ++women;
      woman = c;
    } else {
      ++men;
      man = c;
    }
    // Each addition cuts off the fraction: 60.7 and 80.2 give 60, then 140, and the average 70
    // selects MITTLERE_GUNST.
    sum = int32_t(float(sum) + eval_CalcGunst(gm_CurrentPlayer, c, 1));
  }
  const int32_t count = men + women;
  const int32_t average = count ? sum / count : 0;
  const char* stem = average < 50 ? "SCHLECHTE_GUNST" : average < 75 ? "MITTLERE_GUNST" : "GUTE_GUNST";
  // The larger group speaks through its last selected member, and a tie goes to the men. An empty
  // selection also lands here, with man still null, and gets a neutral M1 voice. In the other
  // branch women is at least 1, so woman is set.
  if (men >= women) {
    if (!man)
      snd_PlayVoice(SND_SPEAKER_M1, snd_CommandBank, "MITTLERE_GUNST", -1);
    else
      snd_PlayVoice(man->slot, snd_CommandBank, stem, -1);
  } else {
    snd_PlayVoice(woman->slot, snd_CommandBank, stem, -1);
  }
}

void snd_PlayGunstComment(void* context) {
  int32_t v = rnd_LocalGet(3);
  gm_Character* seller = nullptr;
  gm_GebaeudeInst* work = nullptr;
  if (!snd_Scene.purchase_seller(context, &seller, &work) || !seller) return;
  int32_t level = 0;
  // Dividing by 33 makes three steps: up to 32 is 0, 33 to 65 is 1, and from 66 on it is 2 or
  // more. Without a workplace the level stays 0.
  if (work) level = int32_t(eval_CalcGunst(gm_CurrentPlayer, gm_CharacterAt(work->betreiber), 1)) / 33;
  const char* stem = level <= 0 ? "_SCHLECHTE_GUNST" : level == 1 ? "_MITTLERE_GUNST" : "_GUTE_GUNST";
  if (work) {
    eval_LagerInfo info{};
    const int ok = work->prototype >= 30 && work->prototype <= 32 ? eval_GetLagerInfo2(work, 0, &info)
                                                                  : eval_GetLagerInfo(work, 0, &info);
    if (ok) {
      int64_t goods = 0;
      for (int32_t i = 0; i < info.n && i < EVAL_LAGER_ZEILEN; ++i) goods += info.bestand[i];
      // Variation 3 lies outside the draw of 0 to 2 and is used only when the stock was read and
      // is empty.
      if (goods == 0) v = 3;
    }
  }
  snd_PlayVoice(seller->slot, snd_GreetingBank, stem, v);
}
