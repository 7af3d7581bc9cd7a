// Every draw made on one machine only (sounds, music, floor layouts, the decisions that go out
// as commands) comes from the local stream: the shared generator stays where it was.
#include <gtest/gtest.h>

#include <functional>

#include "ai/ai.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/eval_gunst.h"
#include "render3d/d3_fl_tex.h"
#include "shell/sound/snd_music.h"
#include "tests/shell/sound/snd_fixture.h"

namespace {

using namespace sndt;

// Adds the banks that the random choices need. Without playable entries, some cases below would
// find nothing to choose from and might not draw at all.
class LocalDraws : public World {
 protected:
  void WriteData() override {
    World::WriteData();
    Bank("speech.sbf", {Varset("Chor", 3)});
    const std::string speech = "sprache_german/";
    Bank(speech + "ARBEITER_KOMMENTARE_BEFEHL_HANDWERK.sbf", {Sample("MITTLERE_GUNST_M1"), Sample("GUTE_GUNST_M1")});
    Bank(speech + "ARBEITER_KOMMENTARE_KLICK_HANDWERK.sbf", {Sample("_ARBEITER_KOMMENTARE_KLICK_M1")});
    Bank(speech + "ARBEITER_KOMMENTARE_KLICK_GERAEUSCHE.sbf", {Sample("_ARBEITER_KOMMENTARE_KLICK_M1")});
  }
};

TEST_F(LocalDraws, LeaveTheSharedGeneratorAlone) {
  ASSERT_NE(sb_LoadSampleBank("speech.sbf", 0), nullptr);
  gm_Character* worker = Person(2, 1002);
  g.selected = {worker};
  g.first_selected = 2;
  g.rain = 700;
  lc_TownScreenActive = 1;
  // Each case names an operation and runs it. The name goes into the failure message, since all
  // cases share the same two checks.
  struct Case {
    const char* operation;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"a variation set's member", [] { sb_PlaySample(nullptr, "Chor", 1, 63, 127, 0, 0); }},
      {"the worker comment", [] {
         for (int i = 0; i < 8; ++i) snd_PlayWorkerComment();
       }},
      {"the worker click", [] {
         for (int i = 0; i < 8; ++i) snd_PlayWorkerClick(2);
       }},
      {"the order comment", [] {
         for (int i = 0; i < 8; ++i) snd_PlayGunstComment(nullptr);
       }},
      {"nature and weather", [] {
         // 40000 / 13 gives 3076 frames, close to 40 seconds, so that sounds which start only now
         // and then get their chance to draw.
         for (int i = 0; i < 40000 / 13; ++i) {
           Frame();
           snd_UpdateNature();
           snd_UpdateWeather();
         }
       }},
      {"the outdoor music", [] {
         for (int i = 0; i < 4000 / 13; ++i) {
           Frame();
           snd_UpdateOutdoorMusic();
         }
         snd_PlayOutdoorTrack();
       }},
      {"the floor tile layouts", [] {
         // The layouts depend on the global tile size, which is set for this call and put back to
         // 0 so later cases are not affected.
         d3_fl_TileSize = 32;
         d3_fl_InitTileLayouts();
         d3_fl_TileSize = 0;
       }},
      {"the masters' decisions", [] {
         ai_Rnd(100);
         ai_RndFloat();
       }},
      {"the evaluation's draws", [] { eval_LocalRand(); }},
      {"a command's seed", [] { cm_LocalSeed(); }},
  };
  for (const Case& c : cases) {
    // The shared generator is reseeded before each case, so a stray draw is blamed on the
    // operation that made it. The local stream just runs on from case to case.
    rnd_Seed(777);
    const uint32_t local = rnd_LocalState();
    c.run();
    EXPECT_EQ(rnd_GetState(), 777u) << c.operation;
    // Without this check, a case that draws nothing would pass the one above and prove nothing.
    EXPECT_NE(rnd_LocalState(), local) << c.operation << " draws from the local stream";
  }
}

} // namespace
