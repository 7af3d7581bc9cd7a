// The game sound's test world: the small model with buildings of the classes the tables
// name, the sample library and the music player on the fake back end, the banks and tracks
// written here, a camera over a stand-in floor, and the scene reads answered by the test.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine3d/d3_groups.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "host/sound.h"
#include "host/timer.h"
#include "locations/lc.h"
#include "locations/lc_location.h"
#include "platform/path.h"
#include "platform/rnd.h"
#include "platform/sb.h"
#include "platform/sfx.h"
#include "platform/tb.h"
#include "shell/settings.h"
#include "shell/sound/snd.h"
#include "shell/sound/snd_scene.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/snd_writer.h"
#include "tests/gamestate/gm_fixture.h"
#include "units/msx/msx.h"

namespace sndt {

// Building prototypes by class.
constexpr int kProtoBase = 44;
// Maps a class to its own prototype slot, for example class 7 to 44 + 7 = 51.
inline int Proto(int klasse) { return kProtoBase + klasse; }
// The classes that get a prototype in SetUp. Building() relies on this, so a test that needs
// another class has to add its prototype first.
constexpr int kClasses[] = {2, 4, 5, 7, 8, 10, 14, 18, 22};

constexpr int kMp3Frames = 40; // about 1045 ms of data; the fake gives its own length

// Answers the scene hooks give to the code under test, and traces of the calls it makes. The -1 in
// emitter_volume and hold means that the hook has not been called yet.
struct Counts {
  int32_t rain = 0;
  int32_t visible = 0;
  int32_t near = 0;
  int32_t emitter_volume = -1;
  int32_t hold = -1;
  int32_t stopped = 0;
  int32_t detached = 0;
  std::vector<gm_Character*> selected;
  int32_t first_selected = -1;
  gm_Character* seller = nullptr;
  gm_GebaeudeInst* workplace = nullptr;
};
// The scene lambdas capture nothing, so they reach the test's answers through this global. SetUp
// assigns a fresh Counts, which keeps one test's values out of the next.
inline Counts g;
inline d3_Object* g_market = nullptr;
// Only the address is used, as a non-null emitter handle. Nothing may read through it.
inline int g_emitter_tag = 0;

// Derived fixtures add their own files by overriding WriteData, which runs before the libraries
// start, and change the state left by SetUp after calling it.
class World : public GmModel {
 protected:
  void SetUp() override {
    GmModel::SetUp();
    if (HasFatalFailure()) return;
    for (int k : kClasses) fx_SetGebaeude(set.get(), Proto(k), uint8_t(k), "Haus");
    // The class-5 house has an entrance hall and a goods store.
    fx_AddSlot(set->geb + Proto(5), 253, true);
    fx_AddSlot(set->geb + Proto(5), 42, true);
    fx_SetObjekt(set.get(), 288, 2, "Schankraum");
    fx_SetObjekt(set.get(), 247, 2, "Schreibstube");
    ASSERT_EQ(Open(), 0);
    gm_ResetDate();
    // With the timer on manual, time passes only through Frame(), so tests can cover minutes of
    // music quickly and get the same timing on each run.
    host_TimerSetManual(true);
    tb_Reset();
    sfx_Reset();
    sb_Reset();
    // The fake back end is chosen before sfx_Startup below, so the outputs are opened on it and
    // not on a sound device.
    host_SndSelectBackend(HOST_SND_FAKE);
    host_SndFakeReset();
    host_SndFakeSetMp3Length(int32_t(fx_Mp3Silence(kMp3Frames).size()), 60000);
    // Both random streams get fixed seeds, so the draws repeat from run to run.
    rnd_Seed(12345);
    rnd_LocalSeed(12345); // the sounds' own choices
    g = Counts{};
    ls_Start.sfx = ls_Start.msx = ls_Start.weather = 1;
    snprintf(ls_Start.language, sizeof ls_Start.language, "%s", "german");
    // The files must be on disk before the two bank loads below, which fail the setup if a bank is
    // not there.
    WriteData();
    ASSERT_EQ(sfx_Startup(), 0);
    ASSERT_EQ(sb_Init(0, 48, 2, 16, 44100), 0);
    sb_SetPath((sfx_dir()).c_str());
    ASSERT_NE(sb_LoadSampleBank("system.sbf", 0), nullptr);
    ASSERT_NE(sb_LoadSampleBank("natur\\regen.sbf", 0), nullptr);
    ASSERT_EQ(msx_Init(2, 16, 44100, 0), 0);
    msx_SetPath((dir + "msx/").c_str());
    camera = std::make_unique<d3_Object>();
    d3_CurrentCamera = camera.get();
    // An int posing as the floor is enough where the pointer is only compared with null. Code that
    // reads the floor's fields cannot be tested with it.
    d3_TownFloor = reinterpret_cast<d3_fl_Floor*>(&floor_stand_in);
    market = std::make_unique<d3_Object>();
    InstallScene();
    snd_ResetAmbient();
    snd_ResetMusic();
    snd_ResetQueue();
    snd_AmbientActive = 1;
  }
  // The sound modules let go of their voices and tracks while the libraries still run. Then the
  // music player, samples and outputs go down in the reverse of their start order. The global
  // pointers are cleared last because the camera and market die with the fixture.
  void TearDown() override {
    snd_ResetQueue();
    snd_UnloadWorkerComments();
    snd_ResetAmbient();
    snd_ResetMusic();
    snd_ResetScene();
    d3_ResetHooks();
    msx_Exit();
    sb_Reset();
    sfx_Reset();
    host_SndFakeReset();
    host_SndSelectBackend(HOST_SND_REAL);
    tb_Reset();
    d3_CurrentCamera = nullptr;
    d3_TownFloor = nullptr;
    sv_CurrentGebaeude = sv_SelectedGebaeude = nullptr;
    lc_CurrentRaum = nullptr;
    lc_TownScreenActive = 0;
    ls_Start.sfx = ls_Start.msx = ls_Start.weather = 0;
    g_market = nullptr;
    GmModel::TearDown();
  }

  std::string sfx_dir() const { return dir + "sfx/"; }

  static std::string Wav() { return fx_WavPcm(1, 8, 22050, 2205); }
  static fx_SbfEntry Sample(const std::string& name) { return {name, 1, 1, Wav(), {}}; }
  // Builds an entry that has no sample data of its own, only members to draw from, so playing it
  // needs a random choice.
  static fx_SbfEntry Varset(const std::string& name, int members) {
    fx_SbfEntry e{name, 2, 0, "", {}};
    for (int i = 0; i < members; ++i) e.members.push_back({1, Wav()});
    return e;
  }
  // The ASSERT ends only this helper, not the calling test. That is why SetUp still checks the
  // bank loads itself.
  void Bank(const std::string& path, const std::vector<fx_SbfEntry>& entries) {
    ASSERT_TRUE(ftree_WriteFile(sfx_dir() + path, fx_SbfBuild("Bank", entries)));
  }
  // A track file below the music directory ("cd1/a.mp3") that streams for ms.
  void Track(const std::string& path, int32_t ms = 200000) {
    // The file holds just two frames. Its playing time comes from the fake, keyed by the resolved
    // path, so the file has to exist before the path is resolved. A test may call this again for
    // the same track to change its length.
    ASSERT_TRUE(ftree_WriteFile(dir + "msx/" + path, fx_Mp3Silence(2)));
    char resolved[PATH_MAX_LEN];
    ASSERT_GT(path_Resolve((dir + "msx/" + path).c_str(), resolved, sizeof resolved), 0);
    host_SndFakeSetStreamLength(resolved, ms);
  }

  virtual void WriteData() {
    std::vector<fx_SbfEntry> system;
    for (const char* n : {"Boehe_Leicht_s", "Boehe_Mittel_s", "Boehe_Stark_s", "Voegel_s", "Grillen_l", "Bellt_s",
                          "Schnauben_s", "Wiehern_s", "Gackern_s", "Athmo_Marktplatz_Mono_4Bit", "Fanfare_Sieg",
                          "MausclickLinks", "Zeile_A", "Zeile_B"})
      system.push_back(Sample(n));
    Bank("system.sbf", system);
    // The names come from the game's own weather table, so a new entry there gets a sample here
    // without an edit.
    std::vector<fx_SbfEntry> rain;
    for (const char* n : snd_WeatherEntries) rain.push_back(Sample(n));
    Bank("natur/regen.sbf", rain);
    for (const char* t : {"cd1/Burgfraeulein.mp3", "cd1/ImFruehling.mp3", "cd1/ZurSommerzeit.mp3", "cd1/ImHerbst.mp3",
                          "cd1/AufDenStrassen.mp3", "cd1/LichtUndGnade.mp3", "cd1/Moenchsgesang.mp3", "cd1/Sakral.mp3",
                          "cd2/AmKuehlenGrabe.mp3", "Athmos/Athmo_Witshaus.mp3", "Athmos/Athmo_Schreibstube.mp3",
                          "Athmos/Athmo_Handwerk.mp3", "cd1/ImmerKalt.mp3", "cd1/InkalterNovembernacht.mp3"})
      Track(t);
  }

  void InstallScene() {
    snd_Scene.rain_drops = [] { return g.rain; };
    snd_Scene.count_characters = [](int32_t) { return g.visible; };
    snd_Scene.count_characters_near = [](int32_t, float, float, float, float) { return g.near; };
    snd_Scene.market_object = [] { return g_market; };
    snd_Scene.emitter_set_hold = [](d3snd_Emitter*, int32_t h) { g.hold = h; };
    snd_Scene.emitter_set_volume = [](d3snd_Emitter*, int32_t v) { g.emitter_volume = v; };
    snd_Scene.emitter_stop = [](d3snd_Emitter*, int32_t) { ++g.stopped; };
    snd_Scene.emitter_detach = [](d3snd_Emitter*) { ++g.detached; };
    // Copies no more than max persons and returns the number written, so a short output array is
    // never overrun.
    snd_Scene.selected_persons = [](gm_Character** out, int32_t max) {
      int32_t n = 0;
      for (gm_Character* c : g.selected)
        if (n < max) out[n++] = c;
      return n;
    };
    snd_Scene.first_selected_person = [] { return g.first_selected; };
    // Both outputs are written even when there is no seller. The return value alone tells the
    // caller whether there is a purchase.
    snd_Scene.purchase_seller = [](void*, gm_Character** s, gm_GebaeudeInst** w) {
      *s = g.seller;
      *w = g.workplace;
      return g.seller != nullptr;
    };
    d3_Hook.d3snd_Attach = [](void*, d3_Object*, int32_t, float) {
      return reinterpret_cast<d3snd_Emitter*>(&g_emitter_tag);
    };
    d3_Hook.d3snd_Play = [](d3snd_Emitter*, int32_t, int32_t, int32_t) {};
  }

  // The camera so high above the (flat) ground.
  void Height(float h) { camera->pos.y = h; }
  // One frame: the clock moves 13 ms, the back end and both libraries step.
  static void Frame() {
    // The clock moves first, so the back end and then the libraries see the new time within the
    // same frame.
    tb_TimerProc();
    host_SndFakeAdvance(13);
    sb_Update();
    msx_Update();
  }
  static void Run(int32_t ms) {
    // Rounds up to whole frames: Run(130) makes 10 frames, and Run(100) makes 8, which is 104 ms.
    for (int32_t t = 0; t < ms; t += 13) Frame();
  }
  static void SetSeason(int season) { gm_CurrentDate.round = season; }
  gm_GebaeudeInst* Building(int klasse) { return gm_CreateGebaeude(Proto(klasse), GM_SLOT_NONE); }

  std::unique_ptr<d3_Object> camera, market;
  int floor_stand_in = 0;
};

} // namespace sndt
