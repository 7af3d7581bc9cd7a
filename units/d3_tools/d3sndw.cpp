// The water ambience: the fan of rays, the requests and the two channels.
#include "units/d3_tools/d3sndw.h"

#include <cmath>
#include <cstring>
#include <strings.h>

#include "engine3d/d3_fl.h"
#include "engine3d/d3_fl_water.h"
#include "engine3d/d3_math.h"
#include "engine3d/d3_universe.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "units/d3_tools/d3t_objects.h"

// Indexed by water type, and the order matters: d3sndw_Update treats 1 to 3 as looping water that
// needs a channel and 4 and 5 as one-shot splashes. Entry 0 is dry ground, and its limit of 0
// makes the ring search skip it.
const d3sndw_Type d3sndw_Types[D3SNDW_TYPES] = {
    {nullptr, 0.0f, 0},
    {"FliesstSchnell_l", 30.0f, 70},
    {"FliesstMittel_l", 25.0f, 70},
    {"FliesstLangsam_l", 20.0f, 70},
    {"Platsch_s", 15.0f, 70},
    {"Platsch_s", 10.0f, 60},
};

uint8_t d3sndw_AmbienceOn = 0;
d3sndw_Request d3sndw_Requests[2] = {};
int32_t d3sndw_RequestCount = 0;
d3snd_Emitter d3sndw_ChannelA = {}, d3sndw_ChannelB = {};
uint32_t d3sndw_LastSplash = 0;

namespace {

// State of one ray as the rings grow: FINISHED has left the floor and is not sampled again, DRY
// found no water at its last sample, REACHED has just passed from dry to water, COUNTED is still
// in water it met earlier. Only REACHED rays make sound.
enum : int32_t { FINISHED = 0, DRY = 1, REACHED = 2, COUNTED = 3 };

int32_t count = 0;
float* sines = nullptr;
int32_t* types = nullptr;
int32_t* states = nullptr;
int32_t last_universe = -1;

bool playing(const tp_sb_voice* v) { return v && sb_IsPlaying(v) != 0; }
bool is_free(const d3snd_Emitter& c) { return !playing(c.voice); }
bool plays_name(const d3snd_Emitter& c, const char* name) {
  return playing(c.voice) && strncasecmp(c.name, name, SB_NAME_SIZE) == 0;
}

// Gives back the hold that take_voice put on the voice. The plain stop below keeps both voice and
// hold, which the next take_voice returns.
void release(d3snd_Emitter& c) {
  if (!c.voice) return;
  sb_StopSample(c.voice, 0);
  sb_KeepVoice(c.voice, 0);
  c.voice = nullptr;
}
void release_both() {
  release(d3sndw_ChannelA);
  release(d3sndw_ChannelB);
}
void stop(d3snd_Emitter& c) {
  if (c.voice) sb_StopSample(c.voice, 0);
}

// The channel's old voice given back and a new one for the name taken; false without one.
bool take_voice(d3snd_Emitter& c, const char* name) {
  if (c.voice) sb_KeepVoice(c.voice, 0);
  c.voice = nullptr;
  tp_sb_voice* v = sb_GetSampleHandle(nullptr, name);
  if (!v || !v->entry) return false;
  sb_KeepVoice(v, 1);
  std::strncpy(c.name, v->entry->name, SB_NAME_SIZE);
  // strncpy writes no terminator when the name fills all SB_NAME_SIZE characters.
  c.name[SB_NAME_SIZE] = 0;
  c.voice = v;
  return true;
}

// The water type under a world point of the floor; -1 outside it.
int32_t type_at(const d3_fl_Floor* floor, const d3_Vec3* p, bool lod) {
  int32_t column = 0, row = 0;
  float height = 0.0f;
  if (!d3_fl_GetHeight(floor, p, lod, &column, &row, &height)) return -1;
  const int32_t region = d3_fl_GetWaterRegion(floor, column, row);
  if (region < 0 || region >= floor->waterRegionCount || !floor->waterRegions) return 0;
  return d3sndw_TypeOf(floor->waterRegions[region].sound);
}

void splash(int32_t type, int32_t volume, int32_t pan) {
  const uint32_t now = 13u * tb_Ticks.load();
  const uint32_t delta = now - d3sndw_LastSplash; // a clock set back counts as long ago
  // A splash plays only if the last mark is between the two limits old. At 30000 nothing happens,
  // at 90000 it plays and sets the mark, and at 130000 the mark is merely renewed, so the wait
  // starts again in silence.
  if (delta > D3SNDW_SPLASH_WAIT && delta < D3SNDW_SPLASH_RESET) {
    sb_PlaySample(nullptr, d3sndw_Types[type].sample, 1, pan, volume, 0, 0);
    d3sndw_LastSplash = now;
  } else if (delta > D3SNDW_SPLASH_RESET) {
    d3sndw_LastSplash = now;
  }
}

void serve(const d3sndw_Request& r, int32_t* choice) {
  d3snd_Emitter* c = d3sndw_GetChannel(r.type, choice);
  if (!c) return;
  sb_SetVolume(c->voice, r.volume);
  sb_SetPan(c->voice, r.pan);
  if (!playing(c->voice)) d3snd_Play(c, 0, 0, 0);
}

} // namespace

int32_t d3sndw_TypeOf(uint8_t sound) {
  const int32_t t = int8_t(sound);
  return t >= 0 && t < D3SNDW_TYPES ? t : 0;
}

int32_t d3sndw_Init(int16_t n) {
  // Returns before d3sndw_Exit, so a refused count leaves tables from an earlier call in use.
  if (n <= 4) return 0;
  d3sndw_Exit();
  const uint32_t bytes = uint32_t(n) * 4u;
  sines = static_cast<float*>(m_alloc_debug(bytes, "d3sndw_Init"));
  types = static_cast<int32_t*>(m_alloc_debug(bytes, "d3sndw_Init"));
  states = static_cast<int32_t*>(m_alloc_debug(bytes, "d3sndw_Init"));
  if (!sines || !types || !states) {
    d3sndw_Exit();
    return 0;
  }
  count = n;
  const float step = 6.2831855f / float(n);
  float a = 0.0f;
  // Ray i is turned i steps away from the view direction, so its sine is its sideways share: 0
  // straight ahead, 1 or -1 square to the view. d3sndw_Update builds the pan from it.
  for (int32_t i = 0; i < n; ++i, a += step) sines[i] = std::sin(a);
  return 1;
}

void d3sndw_Exit() {
  m_free_debug(sines);
  m_free_debug(types);
  m_free_debug(states);
  sines = nullptr;
  types = states = nullptr;
  count = 0;
  d3sndw_ChannelA.voice = d3sndw_ChannelB.voice = nullptr;
}

void d3sndw_Reset() {
  d3sndw_ChannelA = d3sndw_ChannelB = d3snd_Emitter{};
  last_universe = -1;
  d3sndw_LastSplash = 0;
  d3sndw_RequestCount = 0;
  d3sndw_AmbienceOn = 0;
}

// The first request comes with -1 and prefers A; the second then gets only the channel the first
// did not choose. A channel playing another sample is not interrupted: the result is null and the
// request is dropped for this frame. The choice is written even when no voice can be had.
d3snd_Emitter* d3sndw_GetChannel(int32_t type, int32_t* choice) {
  if (!choice || type <= 0 || type >= D3SNDW_TYPES || !d3sndw_Types[type].sample) return nullptr;
  const char* name = d3sndw_Types[type].sample;
  d3snd_Emitter& a = d3sndw_ChannelA;
  d3snd_Emitter& b = d3sndw_ChannelB;
  auto onto_b = [&]() -> d3snd_Emitter* {
    if (playing(b.voice)) {
      if (!plays_name(b, name)) return nullptr;
      *choice = 1;
      return &b;
    }
    *choice = 1;
    return take_voice(b, name) ? &b : nullptr;
  };
  switch (*choice) {
  case -1:
    if (is_free(a)) {
      *choice = 0;
      return take_voice(a, name) ? &a : nullptr;
    }
    if (plays_name(a, name)) {
      *choice = 0;
      return &a;
    }
    return onto_b();
  case 0:
    return onto_b();
  case 1:
    if (is_free(a)) {
      *choice = 0;
      return take_voice(a, name) ? &a : nullptr;
    }
    return plays_name(a, name) ? &a : nullptr;
  default:
    return nullptr;
  }
}

void d3sndw_Update() {
  // Cleared first, so that each early return below reports no requests.
  d3sndw_RequestCount = 0;
  const d3_fl_Floor* floor = d3_CurrentFloor;
  d3_Object* camera = d3_CurrentCamera;
  if (!floor || !sines || !camera || !d3sndw_AmbienceOn) {
    release_both();
    return;
  }
  if (d3_CurrentUniverse != last_universe) {
    const bool had = last_universe != -1;
    last_universe = d3_CurrentUniverse;
    if (had) {
      release_both();
      return;
    }
  }
  d3_Vec3 p;
  d3_GetWorldPos(camera, &camera->pos, &p);
  int32_t h = int32_t(p.y - d3t_GetMeanGroundHeight(&p));
  if (h > D3SNDW_HEIGHT) h = D3SNDW_HEIGHT;
  // Full volume at ground level, half at 1000 units, none from 2000 up.
  const float lift = float(D3SNDW_HEIGHT - h) * 0.0005f;
  const int32_t here = type_at(floor, &p, true);
  if (here < 0) return; // outside the floor: the channels go on as they are
  d3_Vec3 f = d3snd_ViewDirection();
  f.y = 0.0f;
  d3_NormalizeVec(&f);

  d3sndw_Request req[2] = {};
  int32_t n = 0;
  const int32_t t0 = here > 3 ? 0 : here;
  if (t0) req[n++] = {t0, int32_t(float(d3sndw_Types[t0].volume) * lift), 63};
  // With flowing water under the camera, the rays start as COUNTED, so the same water is not
  // requested again until a ray has crossed dry ground.
  for (int32_t i = 0; i < count; ++i) states[i] = t0 ? COUNTED : DRY;

  const float a = 6.2831855f / float(count), ca = std::cos(a), sa = std::sin(a);
  for (int32_t r = 1; float(r) < D3SNDW_RINGS && n < 2; ++r) {
    const float radius = D3SNDW_RING * float(r);
    d3_Vec3 d = {radius * f.x, 0.0f, radius * f.z};
    for (int32_t i = 0; i < count; ++i) {
      if (states[i] != FINISHED) {
        const d3_Vec3 q = {p.x + d.x, p.y, p.z + d.z};
        const int32_t t = type_at(floor, &q, false);
        if (t < 0) {
          states[i] = FINISHED;
        } else {
          types[i] = t;
          if (t == 0) states[i] = DRY;
          else if (states[i] == DRY) states[i] = REACHED;
          else states[i] = COUNTED;
        }
      }
      // Turned for finished rays as well, or the later rays would no longer match their index in
      // the tables.
      d = {d.x * ca + d.z * sa, 0.0f, d.z * ca - d.x * sa};
    }
    for (int32_t j = 0; j < count && n < 2; ++j) {
      if (states[j] != REACHED) continue;
      const int32_t t = types[j];
      const d3sndw_Type& w = d3sndw_Types[t];
      if (float(r) > w.limit) continue;
      float s = sines[j];
      int32_t k = 1;
      // All rays holding this type are merged into one sound. Setting their type to 0 keeps those
      // still to come in this ring from asking again, because type 0 fails the limit test.
      for (int32_t m = 0; m < count; ++m)
        if (m != j && types[m] == t) {
          types[m] = 0;
          s += sines[m];
          ++k;
        }
      // The mean sine spread around the centre 63: two rays with sines 0 and 1 give 94, while
      // opposite directions cancel out to 63.
      const int32_t pan = int32_t(63.0f + 63.0f * s / float(k));
      const float v = float(w.volume);
      // Falls with the square of the distance: volume 70 with limit 20 gives 52 at ring 10 and 0
      // at ring 20, before the height is taken into account.
      const int32_t volume = int32_t((v - v * float(r * r) / (w.limit * w.limit)) * lift);
      if (t < 4) req[n++] = {t, volume, pan};
      else splash(t, volume, pan);
    }
  }
  // Neighbouring rays can reach one stretch of water at different rings and fill both slots. Pans
  // 63 and 90 merge into the nearer request; 63 and 100 stay two sounds.
  if (n == 2 && req[0].type == req[1].type && std::abs(req[0].pan - req[1].pan) < 31) n = 1;
  for (int32_t i = 0; i < n; ++i) d3sndw_Requests[i] = req[i];
  d3sndw_RequestCount = n;

  if (n == 0) {
    stop(d3sndw_ChannelA);
    stop(d3sndw_ChannelB);
    return;
  }
  int32_t choice = -1;
  serve(req[0], &choice);
  if (n == 1) {
    // A choice still at -1 means both channels were busy with other samples. Stopping A then frees
    // it, so the next update can start the wanted sample there.
    stop(choice == 0 ? d3sndw_ChannelB : d3sndw_ChannelA);
    return;
  }
  serve(req[1], &choice);
}
