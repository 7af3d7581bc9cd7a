// Location, season and event music.
#include "shell/sound/snd_music.h"

#include <cstdio>
#include <cstring>

#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "locations/lc.h"
#include "locations/lc_location.h"
#include "platform/rnd.h"
#include "shell/game_run.h"
#include "shell/settings.h"
#include "shell/sound/snd_ambient.h"
#include "units/msx/msx.h"

// Keeps one music track going in the town view and decides when it gives way to another.
// snd_UpdateOutdoorMusic drives it: it watches the season, the running track's end and the
// player's place, then calls snd_PlayLocationTrack or snd_PlayOutdoorTrack. Both mark a row of
// snd_LocationTracks as current, draw a name into it if it has none, and start it as
// snd_CurrentTrack. This constant table supplies the names for buildings, while the rows carry
// what changes during the run. snd_PlayEventMusic and snd_RestoreMusic work as a pair around a
// scene and share the saved ambient state.
const tp_snd_location_music snd_LocationMusic[SND_LOCATION_MUSIC_ROWS + 1] = {
    {7, 0, 0, -1, {"cd1\\LichtUndGnade.mp3", "cd1\\Moenchsgesang.mp3", "cd1\\Sakral.mp3", "cd2\\AmKuehlenGrabe.mp3"}, 0},
    {2, 0, 23, -1, {"cd1\\AufDemBall.mp3"}, 0},
    {2, 0, 20, -1, {"cd1\\FinsterePlaene.mp3", "cd1\\RuestetEuch.mp3", "cd1\\FinstererPriester.mp3"}, 0},
    {2, 0, 19, -1, {"cd1\\Rittersleut.mp3", "cd1\\Burgfraeulein.mp3"}, 0},
    {2, 0, 21, -1, {"cd2\\DerSeuchenzug.mp3", "cd1\\ImDunklenTann.mp3"}, 0},
    {2, 0, 24, -1, {"cd1\\AufDemBall.mp3"}, 0},
    {2, 0, 22, -1, {"cd1\\finsterePlaene.mp3"}, 0},
    {22, 0, 0, -1, {"cd1\\AufspielZumTanz.mp3", "cd1\\ZurSommerzeit.mp3", "cd2\\KraeuterUndPhiolen.mp3"}, 0},
    {19, 0, 0, -1, {"cd1\\RuestetEuch.mp3", "cd1\\ImDunklenTann.mp3", "cd1\\Flucht.mp3", "cd1\\Rittersleut.mp3"}, 0},
    {4, 0, 0, -1, {"cd1\\FinsterePlaene.mp3", "cd1\\Flucht.mp3", "cd2\\ImKerker.mp3", "cd1\\Hungerlohn.mp3"}, 0},
    {16, 0, 0, -1, {"cd1\\FinsterePlaene.mp3", "cd1\\flucht.mp3", "cd1\\Hungerlohn.mp3", "cd1\\ImDunklenTann.mp3"}, 0},
    {11, 0, 0, -1, {"cd1\\BeiDerQuelle.mp3", "cd1\\ImDunklenTann.mp3"}, 0},
    {13, 0, 0, GM_AUTUMN, {"cd1\\Immerkalt.mp3"}, 0},
    {13, 0, 0, GM_WINTER, {"cd1\\Immerkalt.mp3"}, 0},
    {13, 0, 0, -1, {"cd1\\Hungerlohn.mp3"}, 0},
    {12, 0, 0, GM_AUTUMN, {"cd1\\Immerkalt.mp3"}, 0},
    {12, 0, 0, GM_WINTER, {"cd1\\Immerkalt.mp3"}, 0},
    {12, 0, 0, -1, {"cd1\\Hungerlohn.mp3"}, 0},
    {28, 0, 0, -1, {}, 0},
    {14, 0, 0, -1, {"cd2\\DasParfuem.mp3", "cd2\\DerFernhaendler.mp3", "cd2\\KraeuterUndPhiolen.mp3"}, 0},
    {8, 0, 0, -1, {"cd2\\KraeuterUndPhiolen.mp3", "cd2\\DasParfuem.mp3", "cd2\\DerFernhaendler.mp3"}, 0},
    {6, 0, 0, -1, {"cd2\\ArmerDelinquent.mp3", "cd2\\ImKerker.mp3"}, 0},
    {18, 0, 0, -1, {"cd1\\DieTaeglichMueh.mp3", "cd1\\Hungerlohn.mp3", "cd2\\AufDemMarkt.mp3"}, 0},
    {18, 0, 0, GM_AUTUMN, {"cd1\\ImmerKalt.mp3", "cd1\\DieTaeglichMueh.mp3", "cd1\\Hungerlohn.mp3", "cd2\\AufDemMarkt.mp3"}, 0},
    {18, 0, 0, GM_WINTER, {"cd1\\ImmerKalt.mp3", "cd1\\DieTaeglichMueh.mp3", "cd1\\Hungerlohn.mp3", "cd2\\AufDemMarkt.mp3"}, 0},
    {20, 0, 0, -1, {"cd1\\DieTaeglichMueh.mp3", "cd1\\Hungerlohn.mp3", "cd2\\AufDemMarkt.mp3"}, 0},
    {20, 0, 0, GM_AUTUMN, {"cd1\\ImmerKalt.mp3", "cd1\\DieTaeglichMueh.mp3", "cd1\\Hungerlohn.mp3", "cd2\\AufDemMarkt.mp3"}, 0},
    {20, 0, 0, GM_WINTER, {"cd1\\ImmerKalt.mp3", "cd1\\DieTaeglichMueh.mp3", "cd1\\Hungerlohn.mp3", "cd2\\AufDemMarkt.mp3"}, 0},
    {21, 0, 0, -1, {"cd1\\DieTaeglichMueh.mp3", "cd1\\Hungerlohn.mp3", "cd2\\AufDemMarkt.mp3"}, 0},
    {21, 0, 0, GM_AUTUMN, {"cd1\\ImmerKalt.mp3", "cd1\\DieTaeglichMueh.mp3", "cd1\\Hungerlohn.mp3", "cd2\\AufDemMarkt.mp3"}, 0},
    {21, 0, 0, GM_WINTER, {"cd1\\ImmerKalt.mp3", "cd1\\DieTaeglichMueh.mp3", "cd1\\Hungerlohn.mp3", "cd2\\AufDemMarkt.mp3"}, 0},
    {5, 0, 0, -1, {"cd2\\DerFernhaendler.mp3", "cd2\\ZumGutenEnd.mp3", "cd1\\mauerundtor.mp3"}, 0},
    {9, 0, 0, -1, {"cd2\\DerFernhaendler.mp3", "cd2\\ZumGutenEnd.mp3", "cd1\\mauerundtor.mp3"}, 0},
    {15, 0, 0, -1, {"cd1\\AufDemBall.mp3", "cd2\\Hochzeit.mp3", "cd1\\mauerundtor.mp3"}, 0},
    {23, 0, 0, -1, {"cd1\\AufDemBall.mp3", "cd2\\Hochzeit.mp3"}, 0},
    {24, 0, 0, -1, {"cd1\\AufDemBall.mp3", "cd2\\Hochzeit.mp3"}, 0},
    {25, 0, 0, -1, {"cd1\\AufDemBall.mp3", "cd2\\Hochzeit.mp3"}, 0},
    {26, 0, 0, -1, {"cd1\\AufDemBall.mp3", "cd2\\Hochzeit.mp3"}, 0},
    {0, 0, 0, 0, {}, 0},
};

namespace {

// Classes in one row share its drawn track and priority, so going from class 14 to class 8 changes
// nothing. The outdoor class has to stay in the last row, because OUTDOOR_ROW is computed as that
// index.
constexpr int32_t track_classes[SND_LOCATION_TRACK_ROWS][4] = {
    {7},  {2},  {22}, {19}, {4},  {16},         {11}, {13}, {12}, {28}, {14, 8},
    {6},  {18, 20, 21}, {5}, {9}, {15}, {23},   {24}, {25}, {26}, {SND_OUTDOOR_CLASS},
};
// The first make_current lifts this to 0 or 10, depending on whether amount gives 20 or 30.
constexpr int16_t START_PRIORITY = -20;
constexpr int OUTDOOR_ROW = SND_LOCATION_TRACK_ROWS - 1;

// Clock value at which the present pause began; 0 means no start is pending. The initial 1 with a
// zero length lets the first track start as soon as the clock is past 1.
int64_t pause_start = 1;
int64_t pause_length = 0;
int64_t last_decision = 0;
// Building and room as of the last decision, with a null building standing for outdoors. The
// update compares them with the live values to notice that the player has moved.
gm_GebaeudeInst* location = nullptr;
gm_ObjektInst* room = nullptr;
uint8_t seen_season = 0;
char last_track[SND_TRACK_NAME_SIZE] = "";
uint8_t event_flag = 0;
uint8_t saved_ambient = 0;

uint8_t season() { return gm_GetSeason(&gm_CurrentDate) & 3; }

bool holds(const tp_snd_location_track& row, int32_t klasse) {
  for (int32_t k : row.klassen) {
    if (k == 0) break;
    if (k == klasse) return true;
  }
  return false;
}

// The row's step: 30 outdoors or when the local player runs a building of its classes, else 20.
int16_t amount(const tp_snd_location_track& row) {
  // The outdoor row is recognised by its address, because its class value stands for no building
  // and must not reach the search below.
  if (&row == &snd_LocationTracks[OUTDOOR_ROW]) return 30;
  for (int32_t k : row.klassen) {
    if (k == 0) break;
    if (main_LocalPlayer < MAIN_NO_PLAYER && gm_FindFirstGebaeude(2, GM_GQ_OPERATOR, int(main_LocalPlayer), GM_GQ_KLASSE, int(k)))
      return 30;
  }
  return 20;
}

tp_snd_location_track* current_row() {
  for (int i = 0; i < SND_LOCATION_TRACK_ROWS; ++i)
    if (snd_LocationTracks[i].current) return &snd_LocationTracks[i];
  return nullptr;
}

// Call leave_current first: current_row returns the first marked row, so a second mark would hide
// one of them.
void make_current(tp_snd_location_track& row) {
  row.current = 1;
  row.priority = int16_t(row.priority + amount(row));
}

void leave_current() {
  tp_snd_location_track* row = current_row();
  if (!row) return;
  row->current = 0;
  row->priority = int16_t(row->priority - amount(*row));
}

void copy_name(char* to, const char* from) { snprintf(to, SND_TRACK_NAME_SIZE, "%s", from); }

gm_GebaeudeInst* where() { return sv_CurrentGebaeude ? sv_CurrentGebaeude : sv_SelectedGebaeude; }

// The first fitting row wins, so order in the table matters: class 13 in winter meets its
// GM_WINTER row before the -1 row. A row with a room fits only while that room is open. Null means
// that no row fits.
const tp_snd_location_music* find_music(uint8_t klasse, uint8_t now_season) {
  for (const tp_snd_location_music* m = snd_LocationMusic; m->klasse; ++m) {
    if (m->klasse != klasse) continue;
    if (m->room != 0 && !(lc_CurrentRaum && lc_CurrentRaum->prototype == m->room)) continue;
    if (m->season != -1 && m->season != int8_t(now_season)) continue;
    return m;
  }
  return nullptr;
}

void start_track(tp_snd_location_track& row) { snd_CurrentTrack = msx_Play(row.track, 0); }

} // namespace

tp_snd_location_track snd_LocationTracks[SND_LOCATION_TRACK_ROWS + 1];
tp_msx_track* snd_CurrentTrack = nullptr;
tp_msx_track* snd_EventTrack = nullptr;
float snd_MusicLevel = 0.5f;

void snd_ResetMusic() {
  for (int i = 0; i <= SND_LOCATION_TRACK_ROWS; ++i) {
    snd_LocationTracks[i] = {};
    // The row after the last one stays all zero and has no classes.
    if (i < SND_LOCATION_TRACK_ROWS) {
      memcpy(snd_LocationTracks[i].klassen, track_classes[i], sizeof track_classes[i]);
      snd_LocationTracks[i].priority = START_PRIORITY;
    }
  }
  snd_CurrentTrack = snd_EventTrack = nullptr;
  snd_MusicLevel = 0.5f;
  pause_start = 1;
  pause_length = last_decision = 0;
  location = nullptr;
  room = nullptr;
  seen_season = 0;
  last_track[0] = 0;
  event_flag = saved_ambient = 0;
}

namespace {
struct RowsInit {
  // Runs during static initialisation. Without it the rows would have no classes and
  // snd_FindLocationTrack would find nothing.
  RowsInit() { snd_ResetMusic(); }
} rows_init;
} // namespace

int32_t snd_FindLocationTrack(int32_t klasse) {
  for (int i = 0; i < SND_LOCATION_TRACK_ROWS; ++i)
    if (holds(snd_LocationTracks[i], klasse)) return i;
  return -1;
}

void snd_PlayLocationTrack() {
  gm_GebaeudeInst* b = where();
  if (!b) return;
  const uint8_t klasse = gm_GebKlasse(b);
  // The old row is released before the lookups, so an unknown class or a missing music row leaves
  // no row current and snd_CurrentTrack as it was.
  leave_current();
  const int32_t index = snd_FindLocationTrack(klasse);
  if (index < 0) return;
  tp_snd_location_track& row = snd_LocationTracks[index];
  // A name still in the row is played again instead of drawing a new one; the update empties it
  // once the track has run nearly to its end.
  if (row.track[0]) {
    make_current(row);
  } else {
    const tp_snd_location_music* m = find_music(klasse, season());
    if (!m) return;
    int32_t count = 0;
    while (count < 4 && m->tracks[count][0]) ++count;
    // Only the leading non-empty names take part in the draw, so a row with two names is drawn
    // from 2, not 4.
    const int32_t pick = rnd_LocalGet(uint32_t(count));
    // A table name may fill all 96 bytes without a terminator; the extra zero byte ends it.
    char name[SND_MUSIC_NAME_SIZE + 1] = {};
    memcpy(name, m->tracks[pick], SND_MUSIC_NAME_SIZE);
    copy_name(row.track, name);
    make_current(row);
    // Class 28 has a row without names: it becomes current, but no track is started for it.
    if (!row.track[0]) return;
  }
  start_track(row);
}

// Outside winter the draws 1 and 2 give the same name, so the second tune of those seasons is
// twice as likely as the first.
const char* snd_OutdoorChoice(uint8_t s, int32_t i) {
  switch (s) {
  case GM_SPRING: return i == 0 ? "cd1\\Burgfraeulein.mp3" : "cd1\\ImFruehling.mp3";
  case GM_SUMMER: return i == 0 ? "cd1\\Burgfraeulein.mp3" : "cd1\\ZurSommerzeit.mp3";
  case GM_AUTUMN: return i == 0 ? "cd1\\AufDenStrassen.mp3" : "cd1\\ImHerbst.mp3";
  default: return i == 0 ? "cd1\\AufDenStrassen.mp3" : i == 1 ? "cd1\\InkalterNovembernacht.mp3" : "cd1\\ImmerKalt.mp3";
  }
}

void snd_PlayOutdoorTrack() {
  leave_current();
  tp_snd_location_track& row = snd_LocationTracks[OUTDOOR_ROW];
  if (!row.track[0]) {
    const uint8_t s = season();
    const char* choice = snd_OutdoorChoice(s, rnd_LocalGet(117) % 3);
    // One more draw makes a repeat of the last tune less likely. The second result is not compared
    // again, so the same tune can still come up.
    if (last_track[0] && strcmp(last_track, choice) == 0) choice = snd_OutdoorChoice(s, rnd_LocalGet(117) % 3);
    last_track[0] = 0;
    copy_name(row.track, choice);
  }
  make_current(row);
  start_track(row);
}

void snd_UpdateOutdoorMusic() {
  if (!lc_TownScreenActive || snd_MusicLevel <= 0.0f) return;
  // Signed 64 bits let the differences below, such as now - 15000, go under zero early in the run.
  const int64_t now = snd_Now();
  const uint8_t s = season();
  if (s != seen_season) {
    if (seen_season != 0) {
      tp_snd_location_track& outdoor = snd_LocationTracks[OUTDOOR_ROW];
      // Only the outdoor tune depends on the season here, so a building's track plays on. The 30
      // taken off is the step amount gives the outdoor row.
      if (outdoor.current) {
        outdoor.current = 0;
        outdoor.priority = int16_t(outdoor.priority - 30);
        if (snd_CurrentTrack) {
          msx_Stop(snd_CurrentTrack, 1);
          copy_name(last_track, snd_CurrentTrack->name);
          snd_CurrentTrack = nullptr;
          // Not 0, as that would mean no start is pending and the new season's tune would never
          // begin.
          pause_start = 1;
        }
      }
      outdoor.track[0] = 0;
    }
    seen_season = s;
  }
  // A queued track is not playing yet but has not ended either, so it must not count as finished.
  if (snd_CurrentTrack && !snd_CurrentTrack->playing && !snd_CurrentTrack->queued) {
    tp_snd_location_track* row = current_row();
    if (row) {
      // The priority keeps its step here, unlike in leave_current. A row that ended at 0 comes
      // back at 20 and is then interrupted more easily.
      row->current = 0;
      // With less than 20000 left the track counts as heard and the next visit draws a new one. If
      // it stopped earlier, the row keeps the name and plays it again.
      if (snd_CurrentTrack->length - snd_CurrentTrack->position < 20000) row->track[0] = 0;
    }
    copy_name(last_track, snd_CurrentTrack->name);
    snd_CurrentTrack = nullptr;
    pause_start = now;
    // The louder the music level, the shorter the silence: level 1 gives 0, level 0.5 gives 120000
    // and level 0.25 gives 180000.
    pause_length = int64_t((1.0f - snd_MusicLevel) * 240000.0f);
  }
  if (snd_CurrentTrack) {
    gm_GebaeudeInst* cur = sv_CurrentGebaeude;
    gm_GebaeudeInst* sel = sv_SelectedGebaeude;
    // Moved means a current or selected building other than the remembered one, or neither of them
    // while one is remembered.
    const bool moved = (cur && cur != location) || (sel && sel != location) || (!cur && !sel && location);
    const bool due = (now - last_decision > 40000 && snd_CurrentTrack != snd_EventTrack && moved) ||
                     (room != lc_CurrentRaum && location && gm_GebKlasse(location) == 2);
    tp_snd_location_track* row = current_row();
    if (!due || !row) return;
    location = where();
    room = lc_CurrentRaum;
    // A higher priority makes a change more likely: at 0 no draw from 0 to 127 lies below it and
    // the track stays, at 10 ten of the 128 draws let it go.
    if (rnd_LocalGet(128) >= row->priority) {
      // Setting the time back by 15000 shortens the next wait from 40000 to 25000. The place is
      // already remembered, so the player must also move again.
      last_decision = now - 15000;
      return;
    }
    // The new place belongs to the same row, so its track already fits and plays on.
    if (holds(*row, location ? gm_GebKlasse(location) : SND_OUTDOOR_CLASS)) return;
    last_decision = now;
    if (location)
      snd_PlayLocationTrack();
    else
      snd_PlayOutdoorTrack();
    return;
  }
  // Reached only without a track. Clearing pause_start makes this a single attempt for each pause.
  if (pause_start != 0 && now > pause_start + pause_length) {
    pause_start = 0;
    location = where();
    last_decision = now;
    if (location)
      snd_PlayLocationTrack();
    else
      snd_PlayOutdoorTrack();
  }
}

void snd_PlayEventMusic(const char* name) {
  // Only the first call of a scene saves the ambient state; a second one would save the 0 set here
  // and the ambience would stay off after the scene. This happens even with the music switched
  // off, so snd_RestoreMusic is needed in that case too.
  if (!event_flag) {
    saved_ambient = snd_AmbientActive;
    event_flag = 1;
    snd_AmbientActive = 0;
  }
  if (!ls_Start.msx || snd_MusicLevel == 0.0f) return;
  if (name) {
    if (snd_CurrentTrack) msx_Stop(snd_CurrentTrack, 1);
    // Both pointers name the same track, which is how the update and snd_RestoreMusic recognise
    // event music.
    snd_EventTrack = snd_CurrentTrack = msx_Play(name, 0);
  } else if (snd_CurrentTrack) {
    // Without a name the running track goes on under the scene at a modifier of 0.4.
    msx_FadeModifier(0.4f, 2000);
  }
}

void snd_RestoreMusic() {
  if (!event_flag) return; // no event to hand back from
  snd_AmbientActive = saved_ambient;
  event_flag = 0;
  // Only a track that was merely lowered is raised again; event music runs to its end and the
  // normal pause follows.
  if (ls_Start.msx && snd_CurrentTrack && snd_CurrentTrack != snd_EventTrack) msx_FadeModifier(1.0f, 3000);
}

void snd_FadeMusic(float level, int32_t ms) {
  if (snd_CurrentTrack) msx_FadeModifier(level, ms);
}
