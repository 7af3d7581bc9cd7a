// The sound script commands: sample banks, samples, the 3D sample and queued speech, and the
// speaker constants. Banks and voices reach scripts as handles; unknown samples and banks
// give 0 without a message.
#include <cstdint>

#include "engine3d/d3_hooks.h"
#include "gamestate/gm_hooks.h"
#include "platform/sb.h"
#include "scripts/evt_cmd.h"

// Turns script calls about sound into calls on the sb_ layer and two hooks. Handlers resolve
// incoming handles through bank_arg, voice_arg or evt_ResolveHandle, then act on the pointer and
// return a new handle, a plain result or 0. ecmd_RegisterSound ties the handlers and the elements
// of ecmd_Speakers to their script names.
int32_t ecmd_Speakers[8] = {-1, -2, -3, -4, -5, -6, -7, -8};

namespace {

constexpr int32_t kVolume3D = 60;

// The kind passed to evt_ResolveHandle has to match the cast. ok is separate from the pointer so
// that callers can tell a bad handle from one that holds a null bank.
tp_sb_bank* bank_arg(evt_Script* sc, int32_t handle, bool* ok) {
  void* record = nullptr;
  *ok = evt_ResolveHandle(sc, EVT_H_BANK, handle, &record);
  return static_cast<tp_sb_bank*>(record);
}

tp_sb_voice* voice_arg(evt_Script* sc, int32_t handle, bool* ok) {
  void* record = nullptr;
  *ok = evt_ResolveHandle(sc, EVT_H_VOICE, handle, &record);
  return static_cast<tp_sb_voice*>(record);
}

int32_t load_bank(evt_Script*, const evt_Call& c) {
  return evt_MakeHandle(EVT_H_BANK, sb_LoadSampleBank(evt_ArgText(c, 0), 1));
}

int32_t kill_bank(evt_Script* sc, const evt_Call& c) {
  bool ok = false;
  tp_sb_bank* bank = bank_arg(sc, evt_ArgInt(c, 0), &ok);
  if (ok && bank) sb_KillSampleBank(bank);
  return 0;
}

// Returns sb_StartVoice's own result, not a voice handle as PlaySample does, and leaves the loop
// count alone.
int32_t play_sample_handle(evt_Script*, const evt_Call& c) {
  tp_sb_voice* voice = sb_GetSampleHandle(nullptr, evt_ArgText(c, 1)); // the bank is not used
  return voice ? sb_StartVoice(voice, 0, 0) : 0;
}

int32_t play_sample(evt_Script*, const evt_Call& c) {
  tp_sb_voice* voice = sb_GetSampleHandle(nullptr, evt_ArgText(c, 0));
  if (!voice) return 0;
  sb_SetLoopCount(voice, evt_ArgInt(c, 1));
  sb_StartVoice(voice, 0, 0);
  return evt_MakeHandle(EVT_H_VOICE, voice);
}

int32_t play_sample_3d(evt_Script* sc, const evt_Call& c) {
  void* object = nullptr;
  if (!evt_ResolveHandle(sc, EVT_H_OBJECT, evt_ArgInt(c, 0), &object)) return 0;
  tp_sb_voice* voice = sb_GetSampleHandle(nullptr, evt_ArgText(c, 2));
  if (!voice) return 0;
  const int32_t mode = evt_ArgInt(c, 3);
  // Mode 1 plays at the object and uses argument 1. Any other mode is itself the loop count: mode
  // 3 calls sb_SetLoopCount(voice, 3), and neither argument 1 nor the object is used.
  if (mode == 1) {
    d3_Hook.d3snd_PlayAt(voice, static_cast<d3_Object*>(object), kVolume3D, float(evt_ArgInt(c, 1)));
  } else {
    sb_SetLoopCount(voice, mode);
    sb_StartVoice(voice, 0, 0);
  }
  return evt_MakeHandle(EVT_H_VOICE, voice);
}

int32_t stop_sample(evt_Script* sc, const evt_Call& c) {
  bool ok = false;
  tp_sb_voice* voice = voice_arg(sc, evt_ArgInt(c, 0), &ok);
  if (ok && voice) sb_StopSample(voice, 0);
  return 0;
}

int32_t get_bank(evt_Script*, const evt_Call& c) {
  return evt_MakeHandle(EVT_H_BANK, sb_GetSampleBankHandle(evt_ArgText(c, 0)));
}

int32_t get_sample(evt_Script* sc, const evt_Call& c) {
  bool ok = false;
  tp_sb_bank* bank = bank_arg(sc, evt_ArgInt(c, 0), &ok);
  // Only an unresolved handle stops here; a null bank goes on to the same lookup PlaySample makes
  // with nullptr.
  if (!ok) return 0;
  return evt_MakeHandle(EVT_H_VOICE, sb_GetSampleHandle(bank, evt_ArgText(c, 1)));
}

int32_t speech_queued(evt_Script* sc, const evt_Call& c) {
  bool ok = false;
  tp_sb_bank* bank = bank_arg(sc, evt_ArgInt(c, 1), &ok);
  if (!ok) return 0;
  tp_sb_voice* voice =
      gm_Hook.snd_QueueSpeech(evt_ArgInt(c, 0), bank, evt_ArgText(c, 2), evt_ArgInt(c, 3), evt_ArgInt(c, 4));
  return evt_MakeHandle(EVT_H_VOICE, voice);
}

} // namespace

void ecmd_RegisterSound() {
  constexpr uint8_t I = EVT_T_INT, S = EVT_T_STRING;
  // The names spell the parameter types in order: iisi is int, int, string, int. Handlers read
  // arguments by index, so change a signature together with its handler.
  const uint8_t s1[] = {S}, i1[] = {I}, is[] = {I, S}, si[] = {S, I}, iisi[] = {I, I, S, I},
                iisii[] = {I, I, S, I, I};
  evt_ImportCommand("LoadSampleBank", load_bank, EVT_T_INT, 1, s1);
  evt_ImportCommand("KillSampleBank", kill_bank, EVT_T_INT, 1, i1);
  evt_ImportCommand("PlaySampleHandle", play_sample_handle, EVT_T_INT, 2, is);
  evt_ImportCommand("PlaySample", play_sample, EVT_T_INT, 2, si);
  evt_ImportCommand("PlaySample3D", play_sample_3d, EVT_T_INT, 4, iisi);
  evt_ImportCommand("StopSample", stop_sample, EVT_T_INT, 1, i1);
  evt_ImportCommand("GetSampleBankHandle", get_bank, EVT_T_INT, 1, s1);
  evt_ImportCommand("GetSampleHandle", get_sample, EVT_T_INT, 2, is);
  evt_ImportCommand("SpeechQueued", speech_queued, EVT_T_INT, 5, iisii);
  static const char* const names[8] = {"SND_W2", "SND_W1", "SND_M3", "SND_M2",
                                       "SND_M1", "SND_HS", "SND_NONE", "SND_VAR"};
  for (int i = 0; i < 8; ++i) {
    // SND_W2 gets -1 and SND_VAR gets -8. Scripts are given the address, so registering again also
    // restores the values.
    ecmd_Speakers[i] = -(i + 1);
    evt_ImportVariable(names[i], &ecmd_Speakers[i], EVT_T_INT);
  }
}
