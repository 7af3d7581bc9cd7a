// The news to players: who receives each operation's message, with which text, icon and
// speech; receivers of another kind get nothing; the law news spares its maker; the
// indulgence's faith text by the round; the variants come from the local stream only; and the
// default request goes out as a message action.
#include <functional>
#include <string>
#include <vector>

#include "actions/he_news.h"
#include "gamestate/gm_date.h"
#include "platform/rnd.h"
#include "tests/actions/he_world.h"

namespace {

struct Sent {
  int32_t to, text, flags, icon;
  std::string speech;
  std::vector<io_Arg> args;
};
std::vector<Sent> g_sent;

int32_t record(int32_t to, int32_t text, std::span<const io_Arg> args, const char*, int32_t flags, int32_t icon,
               const char* speech) {
  g_sent.push_back({to, text, flags, icon, speech ? speech : "(none)", {args.begin(), args.end()}});
  return int32_t(g_sent.size()) - 1;
}

class News : public hew::World {
 protected:
  void SetUp() override {
    World::SetUp();
    if (HasFatalFailure()) return;
    g_sent.clear();
    he_NewsRequests.request = record;
    other = Mensch(2, 7);
    town = Mensch(3, 3);
    third = Mensch(4, 6);
    church = &kirche;
  }
  void TearDown() override {
    he_ResetNewsOps();
    World::TearDown();
  }
  std::vector<int32_t> Receivers() const {
    std::vector<int32_t> r;
    for (const Sent& s : g_sent) r.push_back(s.to);
    return r;
  }
  gm_Character* other = nullptr;
  gm_Character* town = nullptr;
  gm_Character* third = nullptr;
  gm_GebaeudeInst kirche = {};
  gm_GebaeudeInst* church = nullptr;
};

TEST_F(News, EachOperationTellsItsReceiversWithItsTextIconAndSpeech) {
  gm_Character* p = player; // kind 6, this machine's head
  gm_Character* o = other;  // kind 7
  gm_Character* t = town;   // kind 3
  struct Case {
    const char* what;
    std::function<void()> call;
    std::vector<gm_Character*> to;
    int32_t text_lo, text_hi; // the first request's text
    int32_t flags, icon;
    std::string speech;
  };
  const Case cases[] = {
      {"indulgence", [&] { main_NachrichtAblass(t, o, church, 50, 400); }, {o}, 7312, 7312, 0, 1412, ""},
      {"confession", [&] { main_NachrichtBeichte(t, p, church); }, {p}, 7316, 7316, 0, 1412, ""},
      {"dark corner", [&] { main_NachrichtDunkleEcke(t, p, church, 250); }, {p}, 7318, 7318, 0, 1412, ""},
      {"motion", [&] { main_NachrichtAmtWechsel(o, p); }, {p}, 7317, 7317, 0, 1412, ""},
      {"too many pamphlets", [&] { main_NachrichtPamphletZuviele(o); }, {o}, 7319, 7319, 0, 1412, ""},
      {"new pamphlet", [&] { main_NachrichtPamphletNeu(p); }, {p}, 7320, 7320, 0, 1412, ""},
      {"pamphlet torn down", [&] { main_NachrichtPamphlet(p, o); }, {p, o}, 7321, 7321, 0, 1412, ""},
      {"service", [&] { main_NachrichtGottesdienst(t, p, church); }, {p, o, third}, 7323, 7323, 0, 1412, ""},
      {"feud ends", [&] { main_NachrichtRivale1(t, p); }, {p}, 3953, 3953, 1, 1412, "(none)"},
      {"feud begins", [&] { main_NachrichtRivale2(o, p); }, {p}, 3963, 3963, 1, 1412, "(none)"},
      {"threat", [&] { main_NachrichtRivale3(t, o); }, {o}, 3973, 3973, 1, 1412, "(none)"},
      {"law", [&] { main_NachrichtGesetz(o, "a line"); }, {p}, 7327, 7327, 0, 1412, ""},
      {"new crime", [&] { main_NachrichtStraftatNeu(t, o); }, {o}, 7328, 7328, 0, 1412, "_NACHRICHTEN_HS_46"},
      {"plague breaks out", [&] { main_NachrichtPestAusbruch(); }, {p, o, third}, 7329, 7331, 0, 1413, ""},
      {"plague victim", [&] { main_NachrichtPestOpfer(o, church); }, {o}, 7332, 7333, 0, 1413, ""},
      {"plague ends", [&] { main_NachrichtPestEnde(); }, {p, o, third}, 7335, 7336, 0, 1413, ""},
      {"seats swapped", [&] { main_NachrichtSesselTausch(t, o, p); }, {p}, 6604, 6604, 0, 1412, ""},
      {"seats of others", [&] { main_NachrichtSesselTausch(t, o, t); }, {p}, 6605, 6605, 0, 1412, ""},
      {"seats by a head", [&] { main_NachrichtSesselTausch(p, o, t); }, {}, 0, 0, 0, 0, ""},
      {"crime closed", [&] { main_NachrichtStraftat(o, t); }, {o}, 4954, 4954, 0, 1412, ""},
      // Receivers of another kind are told nothing.
      {"townsman's confession", [&] { main_NachrichtBeichte(p, t, church); }, {}, 0, 0, 0, 0, ""},
      {"townsman's pamphlet", [&] { main_NachrichtPamphlet(t, t); }, {}, 0, 0, 0, 0, ""},
      {"townsman's threat", [&] { main_NachrichtRivale3(p, t); }, {}, 0, 0, 0, 0, ""},
      {"townsman's crime", [&] { main_NachrichtStraftatNeu(p, t); }, {}, 0, 0, 0, 0, ""},
      {"no receiver", [&] { main_NachrichtStraftat(nullptr, t); }, {}, 0, 0, 0, 0, ""},
      // The law news is not sent to the local player for his own change.
      {"own law", [&] { main_NachrichtGesetz(p, "a line"); }, {}, 0, 0, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_sent.clear();
    c.call();
    std::vector<int32_t> ids;
    for (gm_Character* r : c.to) ids.push_back(int32_t(r->id));
    EXPECT_EQ(Receivers(), ids);
    if (g_sent.empty()) continue;
    EXPECT_GE(g_sent[0].text, c.text_lo);
    EXPECT_LE(g_sent[0].text, c.text_hi);
    EXPECT_EQ(g_sent[0].flags, c.flags);
    EXPECT_EQ(g_sent[0].icon, c.icon);
    if (c.icon == 1413) {
      // The plague's speech carries its variant: 0n for the outbreak and a victim, n + 18 at the end.
      const int32_t n = g_sent[0].text - c.text_lo;
      const int32_t k = c.text_lo == 7329 ? n : c.text_lo == 7332 ? n + 3 : n + 18;
      EXPECT_EQ(g_sent[0].speech, (k < 10 ? "_KATASTROPHE_PEST_HS_0" : "_KATASTROPHE_PEST_HS_") + std::to_string(k));
    } else {
      EXPECT_EQ(g_sent[0].speech, c.speech);
    }
  }
}

TEST_F(News, SeveralReceiversGetTheirOwnTexts) {
  // The torn-down pamphlet: 7321 to the target, 7322 naming him to the writer.
  main_NachrichtPamphlet(player, other);
  ASSERT_EQ(g_sent.size(), 2u);
  EXPECT_EQ(g_sent[1].text, 7322);
  ASSERT_EQ(g_sent[1].args.size(), 1u);
  EXPECT_EQ(g_sent[1].args[0].i, +player->slot);
  // The service: the preacher is told first, every other head but the celebrant then, with
  // the celebrant's pronoun (7325 a man, 7326 a woman).
  g_sent.clear();
  third->sex = 1;
  main_NachrichtGottesdienst(third, player, church);
  ASSERT_EQ(Receivers(), (std::vector<int32_t>{int32_t(player->id), int32_t(other->id)}));
  EXPECT_EQ(g_sent[0].text, 7323);
  EXPECT_EQ(g_sent[1].text, 7324);
  ASSERT_EQ(g_sent[1].args.size(), 4u);
  EXPECT_EQ(g_sent[1].args[2].text.id, 7326);
  // The seat swap names the initiator and the other holder.
  g_sent.clear();
  main_NachrichtSesselTausch(town, player, other);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_EQ(g_sent[0].args[1].i, +other->slot);
}

TEST_F(News, TheIndulgenceNamesTheReceiversFaithByTheRound) {
  struct Case {
    uint8_t faith;
    int32_t round;
    int32_t variant;
  };
  const Case cases[] = {{0, 116, 7313}, {0, 117, 7313}, {1, 116, 7314}, {1, 117, 7315}, {1, 200, 7315}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.round);
    g_sent.clear();
    other->klasse = c.faith;
    gm_CurrentDate.round = c.round;
    main_NachrichtAblass(town, other, church, 80, 500);
    ASSERT_EQ(g_sent.size(), 1u);
    ASSERT_EQ(g_sent[0].args.size(), 5u);
    EXPECT_EQ(g_sent[0].args[2].i, 500); // the price before the share
    EXPECT_EQ(g_sent[0].args[3].i, 80);
    EXPECT_EQ(g_sent[0].args[4].text.id, c.variant);
  }
}

TEST_F(News, TheVariantsComeFromTheLocalStreamOnly) {
  town->sex = 0;
  player->sex = 0;
  const uint32_t shared = rnd_GetState();
  rnd_LocalSeed(5);
  std::vector<int32_t> first;
  for (int i = 0; i < 6; ++i) main_NachrichtRivale1(town, player);
  for (const Sent& s : g_sent) first.push_back(s.args[1].text.id);
  EXPECT_EQ(rnd_GetState(), shared);
  // Salutations to a man: 3954 to 3956.
  for (int32_t id : first) {
    EXPECT_GE(id, 3954);
    EXPECT_LE(id, 3956);
  }
  // The same local seed draws the same news.
  g_sent.clear();
  rnd_LocalSeed(5);
  for (int i = 0; i < 6; ++i) main_NachrichtRivale1(town, player);
  for (size_t i = 0; i < g_sent.size(); ++i) EXPECT_EQ(g_sent[i].args[1].text.id, first[i]);
  // A woman is greeted with 3957 to 3959; the threat's line is composed with the rival.
  g_sent.clear();
  player->sex = 1;
  main_NachrichtRivale3(town, player);
  ASSERT_EQ(g_sent.size(), 1u);
  EXPECT_GE(g_sent[0].args[1].text.id, 3977);
  EXPECT_LE(g_sent[0].args[1].text.id, 3979);
  EXPECT_EQ(g_sent[0].args[3].kind, IO_ARG_TEXT);
  EXPECT_NE(g_sent[0].args[3].text.s, nullptr);
  EXPECT_EQ(rnd_GetState(), shared);
}

TEST_F(News, TheTextIsComposedIntoTheNewsBufferRightBeforeItsRequest) {
  // The threat: the rival, the salutation by the target's sex, the target and the line
  // composed with the rival.
  Texts(3973, {"T%i %s %i|%s", "A0", "A1", "A2", "B0", "B1", "B2", "L0 %i", "L1 %i", "L2 %i"});
  player->sex = 0;
  struct Seen {
    std::string text;
  };
  static std::vector<Seen> seen;
  seen.clear();
  he_NewsRequests.request = [](int32_t, int32_t, std::span<const io_Arg> args, const char* text, int32_t, int32_t,
                               const char*) {
    EXPECT_GE(args[1].text.id, 3974); // a man's salutation
    EXPECT_LE(args[1].text.id, 3976);
    seen.push_back({text});
    return int32_t(0);
  };
  main_NachrichtRivale3(town, player);
  ASSERT_EQ(seen.size(), 1u);
  const std::string& t = seen[0].text;
  EXPECT_EQ(t.substr(0, 3), "T" + std::to_string(town->slot) + " ") << t;
  ASSERT_NE(t.find("|L"), std::string::npos) << t;
  EXPECT_EQ(t.substr(t.find("|L") + 4), std::to_string(town->slot)) << t; // the line names the rival
  EXPECT_STREQ(he_NewsText, t.c_str());
}

TEST_F(News, TheDefaultRequestIsAMessageForTheHead) {
  he_ResetNewsOps();
  EXPECT_GE(main_NachrichtPamphletNeu(player), 0);
  EXPECT_EQ(main_NachrichtPamphletNeu(town), -1);
  bool message = false;
  for (const cm_Command& c : Requests()) message = message || c.type == 28;
  EXPECT_TRUE(message);
}

} // namespace
