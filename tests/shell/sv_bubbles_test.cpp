// The speech bubbles: one bubble a figure, the full table's choice of a slot, a cut text, the
// expiry after 300 ticks and the figure's removal; the click step's places; and the sayings
// from the local stream only.
#include <gtest/gtest.h>

#include <string>

#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "host/system.h"
#include "locations/lc_location.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "shell/ingame/sv_bubbles.h"
#include "shell/ingame/sv_pick.h"
#include "tests/fixtures/scene3d/scene_fixture.h"

namespace {

class Bubbles : public ::testing::Test {
 protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    d3_StartCore();
    m_init(8192);
    const scf_Object o[] = {{"ob_BODY", D3_TYPE_DUMMY, nullptr, {0, 0, 0}, 10.0f}};
    ASSERT_EQ(scf_Build(o, 1), 1);
    sv_ResetSpeechBubbles();
    gm_ClearCharacters();
    now = 5000;
    tb_Ticks.store(now);
    for (int i = 0; i < kFigures; ++i) {
      figures[i] = ch_Character{};
      figures[i].slot = i;
      figures[i].universe = d3_CurrentUniversePtr;
      figures[i].flags = SV_FIGURE_SPEAKS;
    }
  }
  void TearDown() override {
    sv_ResetSpeechBubbles();
    for (gm_Character& c : gm_Characters) gm_SetCharFigur(&c, nullptr);
    gm_ClearCharacters();
    sv_ResetPick();
    inp_Frame = inp_State{};
    lc_CurGebaeude = nullptr;
    lc_CurOeffentlich = nullptr;
    d3_StartCore();
    err_Stop();
  }
  int Count() const {
    int n = 0;
    for (const sv_SpeechBubble& b : sv_Bubbles) n += b.figure != nullptr;
    return n;
  }
  const sv_SpeechBubble* Of(const ch_Character* f) const {
    for (const sv_SpeechBubble& b : sv_Bubbles)
      if (b.figure == f) return &b;
    return nullptr;
  }
  // A person with figure n, hovered and left-clicked this frame.
  gm_Character* ClickPerson(int n) {
    gm_Character& p = gm_Characters[n];
    p.slot = uint16_t(n);
    p.id = 1000 + n;
    p.active = 1;
    p.kind = 3;
    gm_SetCharFigur(&p, &figures[n]);
    sv_PickState.hover.person = &p;
    inp_Frame.left_released = 1;
    return &p;
  }
  static constexpr int kFigures = SV_BUBBLES + 2;
  ch_Character figures[kFigures];
  uint32_t now = 0;
};

TEST_F(Bubbles, AFigureHasOneBubbleAndAFullTableTakesTheHighestOlderSlot) {
  sv_AddSpeechBubble(&figures[0], 3674, nullptr);
  sv_AddSpeechBubble(&figures[0], 3675, nullptr); // a second click within 300 ticks
  ASSERT_EQ(Count(), 1);
  EXPECT_EQ(Of(&figures[0])->value, 3674);
  // No figure, or one outside the current scene slot: nothing.
  sv_AddSpeechBubble(nullptr, 3674, nullptr);
  d3_Universe elsewhere{};
  figures[1].universe = &elsewhere;
  sv_AddSpeechBubble(&figures[1], 3674, nullptr);
  EXPECT_EQ(Count(), 1);
  figures[1].universe = d3_CurrentUniversePtr;
  // All 64 stamped at this tick: the next adds nothing.
  for (int i = 1; i < SV_BUBBLES; ++i) sv_AddSpeechBubble(&figures[i], 3674, nullptr);
  ASSERT_EQ(Count(), SV_BUBBLES);
  sv_AddSpeechBubble(&figures[SV_BUBBLES], 3674, nullptr);
  EXPECT_EQ(Of(&figures[SV_BUBBLES]), nullptr);
  // A tick later every slot is older: the highest-numbered one is taken, its figure let go.
  tb_Ticks.store(now + 1);
  sv_AddSpeechBubble(&figures[SV_BUBBLES], 3690, nullptr);
  EXPECT_EQ(sv_Bubbles[SV_BUBBLES - 1].figure, &figures[SV_BUBBLES]);
  EXPECT_EQ(Of(&figures[SV_BUBBLES - 1]), nullptr);
  EXPECT_EQ(figures[SV_BUBBLES - 1].on_delete, nullptr);
  // Only slots stamped before this tick are taken: now the 63 old ones, from the highest down.
  sv_AddSpeechBubble(&figures[SV_BUBBLES + 1], 3690, nullptr);
  EXPECT_EQ(sv_Bubbles[SV_BUBBLES - 2].figure, &figures[SV_BUBBLES + 1]);
}

TEST_F(Bubbles, ALongTextIsCutAndAnEmptyOneLeavesTheTextId) {
  const std::string longer(400, 'a');
  sv_AddSpeechBubble(&figures[0], -1, longer.c_str());
  ASSERT_NE(Of(&figures[0]), nullptr);
  EXPECT_EQ(std::string(Of(&figures[0])->text), std::string(SV_BUBBLE_TEXT - 1, 'a'));
  sv_AddSpeechBubble(&figures[1], 3700, nullptr);
  EXPECT_EQ(Of(&figures[1])->text[0], 0);
  EXPECT_EQ(Of(&figures[1])->value, 3700);
}

TEST_F(Bubbles, ABubbleGoesAfterThreeHundredTicksOrWithItsFigure) {
  sv_AddSpeechBubble(&figures[0], 3674, nullptr);
  sv_AddSpeechBubble(&figures[1], 3674, nullptr);
  tb_Ticks.store(now + SV_BUBBLE_TICKS);
  sv_DrawSpeechBubbles(); // no screen: the expiry only
  EXPECT_EQ(Count(), 2);
  tb_Ticks.store(now + SV_BUBBLE_TICKS + 1);
  sv_AddSpeechBubble(&figures[2], 3674, nullptr);
  sv_DrawSpeechBubbles();
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(Of(&figures[0]), nullptr);
  EXPECT_EQ(figures[0].on_delete, nullptr);
  // The figure's removal callback, as ch_Delete calls it, frees its slot.
  ASSERT_NE(figures[2].on_delete, nullptr);
  figures[2].on_delete(&figures[2]);
  EXPECT_EQ(Count(), 0);
  // Its bubble gone, the same figure may speak again.
  sv_AddSpeechBubble(&figures[2], 3690, nullptr);
  EXPECT_EQ(Count(), 1);
}

TEST_F(Bubbles, AClickSpeaksOutdoorsButNotInAWorkshopNorForAMuteFigure) {
  struct Case {
    const char* what;
    bool workshop;
    uint8_t flags;
    bool left;
    int bubbles;
  };
  gm_GebaeudeInst werkstatt{}; // a workshop: no class 15 or 22
  const Case cases[] = {
      {"outdoors", false, SV_FIGURE_SPEAKS, true, 1},
      {"in a workshop", true, SV_FIGURE_SPEAKS, true, 0},
      {"a mute figure", false, 0, true, 0},
      {"no click", false, SV_FIGURE_SPEAKS, false, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sv_ResetSpeechBubbles();
    lc_CurGebaeude = c.workshop ? &werkstatt : nullptr;
    figures[n].flags = c.flags;
    ClickPerson(n);
    inp_Frame.left_released = c.left;
    sv_SpeechClickStep();
    EXPECT_EQ(Count(), c.bubbles);
    if (c.bubbles) {
      // A person without an action talks of a topic 1 to 4: one of the 60 town sayings.
      const sv_SpeechBubble* b = Of(&figures[n]);
      ASSERT_NE(b, nullptr);
      EXPECT_GE(b->value, SV_TXT_TOPIC + SV_TOPIC_STEP);
      EXPECT_LT(b->value, SV_TXT_TOPIC + 5 * SV_TOPIC_STEP);
    }
    ++n;
  }
}

TEST_F(Bubbles, TheSayingsDrawOnlyFromTheLocalStream) {
  const uint32_t shared = rnd_GetState();
  char text[SV_BUBBLE_TEXT];
  for (int i = 0; i < 50; ++i) {
    const int32_t id = sv_ChooseSaying(nullptr, text, int32_t(sizeof text));
    EXPECT_GE(id, SV_TXT_TOPIC + SV_TOPIC_STEP);
    EXPECT_LT(id, SV_TXT_TOPIC + 5 * SV_TOPIC_STEP);
  }
  EXPECT_EQ(rnd_GetState(), shared);
}

} // namespace
