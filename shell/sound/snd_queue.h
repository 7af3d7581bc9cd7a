// The delayed sound queue (lines and fanfares one after another, a fanfare lowering the
// music), spoken lines by speaker, and the comments of the workers of the building entered.
#pragma once
#include <cstdint>

struct tp_sb_bank;
struct tp_sb_voice;

struct tp_snd_queue_node {
  tp_sb_voice* voice;
  uint32_t delay; // ms after the previous start or removal
  int32_t started;
  tp_snd_queue_node* next;
};

// Speaker codes besides the person slots 0..767.
enum : int32_t {
  SND_SPEAKER_W2 = -1,
  SND_SPEAKER_W1 = -2,
  SND_SPEAKER_M3 = -3,
  SND_SPEAKER_M2 = -4,
  SND_SPEAKER_M1 = -5,
  SND_SPEAKER_HS = -6,
  SND_SPEAKER_WHOLE_NAME = -7, // the stem is the entry name
  SND_SPEAKER_NONE = -8,
};
constexpr int SND_ENTRY_NAME_SIZE = 128;

extern uint8_t snd_FanfareDucked;
extern float snd_SpeechVolume;
extern tp_sb_bank* snd_CommandBank;
extern tp_sb_bank* snd_ClickBank;
extern tp_sb_bank* snd_NoiseBank;
extern tp_sb_bank* snd_GreetingBank;

int32_t snd_AddToQueue(tp_sb_voice* voice, uint32_t delay);
int32_t snd_ClearQueue();
void snd_UpdateQueue();
tp_snd_queue_node* snd_QueueHead();
// Empties the queue and sets its clock, the fanfare flag and the speech volume back (tests).
void snd_ResetQueue();

// The suffix a speaker speaks with ("" for none).
const char* snd_SpeakerSuffix(int32_t speaker);
tp_sb_voice* snd_FindVoiceSample(int32_t speaker, tp_sb_bank* bank, const char* stem, int32_t variation);
tp_sb_voice* snd_PlayVoice(int32_t speaker, tp_sb_bank* bank, const char* stem, int32_t variation);
tp_sb_voice* snd_QueueSpeech(int32_t speaker, tp_sb_bank* bank, const char* stem, int32_t variation, int32_t delay);
tp_sb_bank* snd_LoadVoiceBank(const char* name, int32_t preload);

struct snd_WorkerBanks {
  const char* command;
  const char* click;
  const char* greeting; // null: none
};
// The worker comment banks of a building class.
snd_WorkerBanks snd_WorkerBanksOf(uint8_t klasse);
constexpr const char* SND_NOISE_BANK = "ARBEITER_KOMMENTARE_KLICK_GERAEUSCHE.sbf";

tp_sb_bank* snd_LoadWorkerComments(int32_t building_id);
void snd_UnloadWorkerComments();
void snd_PlayWorkerClick(int32_t slot);
void snd_PlayFirstWorkerClick();
void snd_PlayWorkerComment();
void snd_PlayGunstComment(void* context);
