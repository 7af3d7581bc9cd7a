// The emitter table and its per-frame update.
#include "render3d/d3snd.h"

#include <cmath>
#include <cstring>

#include "engine3d/d3_hooks.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "platform/mem.h"

namespace {

// Keeps sounds at scene objects in step with the camera. An emitter and its object point at each
// other, attaching and detaching change both ends, and a null object marks a free slot. Attaching
// sets volume and pan once; the per-frame update repeats both for objects in the current universe
// and stops voices elsewhere. The volume step also stops or drops inaudible voices and fetches new
// ones by the stored name. The table must exist before anything can be attached, while a one-shot
// uses a temporary emitter and needs no table.
int32_t emitter_count = 10;
d3snd_Emitter* table = nullptr;
constexpr int32_t MAX_EMITTERS = 4096;

bool playing(const tp_sb_voice* v) { return v && sb_IsPlaying(v) != 0; }

d3_Vec3 world_pos(d3_Object* o) {
  d3_Vec3 p;
  d3_GetWorldPos(o, &o->pos, &p);
  return p;
}

// Gives the voice back to the library (stopped, no longer kept).
void drop_voice(d3snd_Emitter* e) {
  sb_KeepVoice(e->voice, 0);
  e->voice = nullptr;
}

void copy_name(char* dst, const char* src) {
  std::strncpy(dst, src, SB_NAME_SIZE);
  // strncpy writes no terminator when the source fills all SB_NAME_SIZE bytes, so dst must have
  // one byte more and gets its zero here.
  dst[SB_NAME_SIZE] = 0;
}

// The hook entries take the voice untyped.
d3snd_Emitter* attach_entry(void* voice, d3_Object* obj, int32_t volume, float range) {
  return d3snd_Attach(static_cast<tp_sb_voice*>(voice), obj, volume, range);
}
void play_at_entry(void* voice, d3_Object* obj, int32_t volume, float range) {
  d3snd_PlayAt(static_cast<tp_sb_voice*>(voice), obj, volume, range);
}

} // namespace

int32_t d3snd_Init(int32_t count) {
  if (table || count < 0 || count > MAX_EMITTERS) return -1;
  // The count outlives d3snd_Exit, so a later call with 0 allocates as many emitters as the last
  // one.
  if (count) emitter_count = count;
  table = static_cast<d3snd_Emitter*>(m_alloc_debug(uint32_t(emitter_count) * sizeof(d3snd_Emitter), "d3snd_Init"));
  return table ? 0 : -1;
}

void d3snd_Exit() {
  if (!table) return;
  // A link left behind would point into freed memory. The comparison spares an object whose link
  // already names another emitter.
  for (int32_t i = 0; i < emitter_count; ++i)
    if (d3_Object* o = table[i].object; o && o->sound == &table[i]) o->sound = nullptr;
  m_free_debug(table);
  table = nullptr;
}

int32_t d3snd_EmitterCount() { return table ? emitter_count : 0; }

d3snd_Emitter* d3snd_GetEmitter(int32_t index) {
  return table && index >= 0 && index < emitter_count ? &table[index] : nullptr;
}

d3snd_Emitter* d3snd_GetFreeEmitter() {
  for (int32_t i = 0; table && i < emitter_count; ++i)
    if (!table[i].object) return &table[i];
  return nullptr;
}

d3snd_Emitter* d3snd_Attach(tp_sb_voice* voice, d3_Object* obj, int32_t volume, float range) {
  // An object carries one emitter at a time; a second attach is refused until the first is
  // detached.
  if (!voice || !obj || obj->sound) return nullptr;
  d3snd_Emitter* e = d3snd_GetFreeEmitter();
  if (!e || !voice->entry) return e;
  sb_KeepVoice(voice, 1);
  copy_name(e->name, voice->entry->name);
  e->object = obj;
  obj->sound = e;
  // Held during the first calculation, so that an out-of-range result leaves the voice bound for
  // the Play that follows instead of dropping it.
  e->hold = 1;
  e->voice = voice;
  e->range = range * D3SND_SCALE;
  e->volume = volume;
  d3snd_CalcVolume(e);
  d3snd_CalcPan(e);
  e->hold = 0;
  e->silent = 0;
  return e;
}

void d3snd_Play(d3snd_Emitter* e, int32_t fade_in, int32_t loops, int32_t repeat) {
  if (!e || !e->voice || !e->voice->entry) return;
  sb_SetLoopCount(e->voice, loops);
  e->loops = loops;
  e->repeat = repeat;
  // A held voice is only paused, so it resumes where fade_in has no effect; otherwise the voice
  // starts anew.
  if (e->hold)
    sb_ResumeSample(e->voice);
  else
    sb_StartVoice(e->voice, fade_in, repeat);
  e->silent = 0;
}

void d3snd_Stop(d3snd_Emitter* e, int32_t fade) {
  if (e && e->voice) sb_StopSample(e->voice, fade);
}

void d3snd_SetHold(d3snd_Emitter* e, int32_t hold) {
  if (!e) return;
  // Play runs before the flag changes: an emitter not yet held starts its voice, one already held
  // resumes it. Its zero arguments also make the sound endless and without repeat interval.
  if (hold) d3snd_Play(e, 0, 0, 0);
  e->hold = hold;
}

void d3snd_SetVolume(d3snd_Emitter* e, int32_t volume) {
  if (e) e->volume = volume;
}

void d3snd_Detach(d3snd_Emitter* e) {
  if (!e) return;
  if (e->voice) {
    sb_StopSample(e->voice, 0);
    // The flag must be set before drop_voice, which clears e->voice.
    e->voice->flags |= SB_FLAG_STOPPED;
    drop_voice(e);
  }
  if (e->object) {
    if (e->object->sound == e) e->object->sound = nullptr;
    e->object = nullptr;
  }
}

void d3snd_Release(d3snd_Emitter* e) {
  if (e) d3snd_Detach(e);
}

void d3snd_DetachAll() {
  for (int32_t i = 0; table && i < emitter_count; ++i)
    if (table[i].object) d3snd_Detach(&table[i]);
}

d3_Vec3 d3snd_ViewDirection() {
  const d3_Object* c = d3_CurrentCamera;
  if (!c) return {0.0f, 0.0f, 1.0f};
  // (0, 0, 1) through the transposed rotation: its third column.
  return {c->matrix.m[0][2], c->matrix.m[1][2], c->matrix.m[2][2]};
}

void d3snd_CalcPan(d3snd_Emitter* e) {
  if (!e || !e->object || !e->voice || !d3_CurrentCamera) return;
  const d3_Vec3 f = d3snd_ViewDirection();
  const d3_Vec3 p = world_pos(e->object), c = world_pos(d3_CurrentCamera);
  const d3_Vec3 d = {p.x - c.x, p.y - c.y, p.z - c.z};
  const float a = d3_CalcYAngle(&d, &f);
  // The sine maps to 0..126 with 63 in the middle: 1 gives 126.5, cut to 126, and -1 gives -0.5,
  // cut to 0. Objects straight ahead and straight behind both land near the middle.
  sb_SetPan(e->voice, int32_t(std::sin(a) * 127.0f * 0.5f + 63.0f));
}

void d3snd_CalcVolume(d3snd_Emitter* e) {
  if (!e || !e->object || !d3_CurrentCamera) return;
  const d3_Vec3 p = world_pos(e->object), c = world_pos(d3_CurrentCamera);
  const float dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
  const float l = std::sqrt(dx * dx + dy * dy + dz * dz) * D3SND_SCALE;
  const float r = e->range, v = float(e->volume);
  int32_t m = 0;
  // Here r > l >= 0, so neither division meets a zero range. With volume 100, range 10 and
  // distance 5, lin is 50, quad is 100 - 25 = 75, and m is 62.
  if (r - l > 0.0f) {
    int32_t lin = int32_t(v * (r - l) / r);
    if (lin < 0) lin = 0;
    const int32_t quad = int32_t(v - l * (l * v) / (r * r));
    m = int32_t(float(lin + quad) * 0.5f);
  }
  if (m > D3SND_AUDIBLE) {
    if (tp_sb_voice* voice = e->voice) {
      sb_SetVolume(voice, m);
      // An ended finite sound is not restarted here; d3snd_Update counts its silent frames and
      // frees the emitter.
      if (playing(voice) || e->loops != 0) return; // playing, or a finite sound that ended
      e->silent = 0;
      if (e->repeat)
        voice->flags &= uint8_t(~SB_FLAG_STOPPED); // the library repeats it after the interval
      else
        d3snd_Play(e, 0, e->loops, e->repeat);
      return;
    }
    // The voice was given back earlier, so a new one is requested by name and must receive loops,
    // repeat and volume again. If none is available, e->voice stays null and the next update tries
    // again.
    tp_sb_voice* voice = sb_GetSampleHandle(nullptr, e->name);
    if (!voice) return;
    sb_KeepVoice(voice, 1);
    voice->loop_count = e->loops;
    voice->repeat = e->repeat;
    sb_SetVolume(voice, m);
    sb_SetLoopCount(voice, e->loops);
    e->voice = voice;
    d3snd_Play(e, 0, e->loops, e->repeat);
    return;
  }
  if (!e->voice) return;
  sb_SetVolume(e->voice, m);
  sb_StopSample(e->voice, 0);
  // Without hold e->voice becomes null here, which d3snd_PlayAt reads as inaudible.
  if (!e->hold) drop_voice(e);
}

void d3snd_Update() {
  for (int32_t i = 0; table && i < emitter_count; ++i) {
    d3snd_Emitter* e = &table[i];
    if (!e->object) continue;
    if (e->object->universe == d3_CurrentUniversePtr) {
      d3snd_CalcVolume(e);
      // Pan comes second because the volume step may just have fetched a new voice that needs one.
      d3snd_CalcPan(e);
      if (!e->voice || playing(e->voice)) continue;
      // The limit is passed on the 501st counted frame. A held emitter goes on counting but keeps
      // its voice.
      if (++e->silent <= D3SND_SILENT_FRAMES || e->hold) continue;
      // A finite sound gives up its whole emitter; an endless one stays bound without a voice, so
      // the volume step can fetch it again.
      if (e->loops != 0) {
        d3snd_Detach(e);
      } else {
        e->voice->flags |= SB_FLAG_STOPPED;
        drop_voice(e);
      }
    } else if (e->voice) {
      sb_StopSample(e->voice, 0);
      e->voice->flags |= SB_FLAG_STOPPED;
      if (!e->hold) drop_voice(e);
    }
  }
}

int32_t d3snd_PlayAt(tp_sb_voice* voice, d3_Object* obj, int32_t volume, float range) {
  if (!voice || !obj || !d3_CurrentCamera) return 0;
  voice->flags = 0;
  voice->loop_count = 1;
  d3snd_Emitter t = {};
  t.voice = voice;
  t.object = obj;
  t.volume = volume;
  t.range = range * D3SND_SCALE;
  // A non-zero loop count makes d3snd_CalcVolume return after setting the volume, leaving the
  // start to sb_StartVoice below.
  t.loops = 1;
  d3snd_CalcPan(&t);
  d3snd_CalcVolume(&t);
  // An inaudible result stopped the voice and gave it back: it must not start at 1..5.
  if (!t.voice || voice->volume == 0) return 0;
  sb_StartVoice(voice, 0, 0);
  return 1;
}

void d3snd_InstallHooks() {
  d3_Hook.d3snd_Release = d3snd_Release;
  d3_Hook.d3snd_Attach = attach_entry;
  d3_Hook.d3snd_Play = d3snd_Play;
  d3_Hook.d3snd_PlayAt = play_at_entry;
}
