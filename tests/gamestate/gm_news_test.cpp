// The model's news: a building's collapse, its sale to its owner and a succession reach the
// dynasty heads as message actions with their texts filled; an estate's report is written
// into the caller's buffer.
#include <string>
#include <vector>

#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "actions/he_zustand.h"
#include "gamestate/commands/cm_exec.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_zustand.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/res_writer.h"
#include "tests/gamestate/eval_fixture.h"

namespace {

using namespace evt;

void keep(HE*) {}

// A snapshot of one message action. The strings are copied, so the tests can compare them without
// going back to the action.
struct Msg {
  uint16_t slot;
  std::string text;
  // Stays empty unless the action's flags carry HE_BOX_SPEECH.
  std::string speech;
  uint8_t flags;
  int32_t icon;
  int32_t target;
};

class News : public Model {
 protected:
  void SetUp() override {
    Model::SetUp();
    // A fatal assertion in Model::SetUp leaves only that function, so without this check the setup
    // would go on over a half-built model.
    if (HasFatalFailure()) return;
    stadt = Mensch(0, 10);
    gm_StadtCharacter = stadt;
    StartLayer();
    ASSERT_EQ(he_Init(), 0);
    he_Register(HE_MESSAGEBOX, keep, keep); // every head's message stays to be looked at
  }
  void TearDown() override {
    he_Exit();
    // The pointer is global and refers to this test's character, so it is cleared before the model
    // goes.
    gm_StadtCharacter = nullptr;
    txt_Reset();
    vfs_exit(0);
    Model::TearDown();
  }
  // Text files of consecutive ids, one per (first id, texts).
  void Texts(const std::vector<std::pair<int32_t, std::vector<std::string>>>& files) {
    std::string folder = dir + "textbin_german";
    ASSERT_TRUE(ftree_MakeDirs(folder));
    std::vector<std::string> names;
    for (const auto& [first, lines] : files) {
      std::vector<resw_Text> t;
      for (const std::string& s : lines) t.push_back({"", 255, s});
      // Every file needs its own name or it would overwrite the one before: the first becomes
      // newsa, the second newsb.
      names.push_back("news" + std::string(1, char('a' + names.size())));
      ASSERT_TRUE(resw_WriteFile((folder + "/" + names.back() + ".res").c_str(), resw_Build(first, t)));
    }
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    txt_Reset();
    for (const std::string& name : names) ASSERT_EQ(txt_LoadTextFile(name.c_str()), 1) << name;
    txt_EngineOpen = true;
  }
  // Runs the command queue first and searches afterwards, so news that travels as commands has
  // become actions by the time they are collected. The actions stay in place, and a second call
  // would find them again.
  static std::vector<Msg> Messages() {
    for (int i = 0; i < 6; ++i) {
      cm_SendQueue();
      cm_ReceiveCommands();
      cm_ExecCommand();
    }
    std::vector<Msg> out;
    // The 1 is the number of key and value pairs that follow. he_fn_Handlung takes no arguments
    // and continues the search begun here, so the loop body must not start another one.
    for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_MESSAGEBOX)); a; a = he_fn_Handlung()) {
      Msg m{a->character_slot, a->text ? a->text : "", "", a->data[HE_MSG_FLAGS], he_GetData32(a, HE_MSG_ICON),
            he_GetData32(a, HE_MSG_TARGET)};
      // The speech name lies in the same buffer, behind the terminator of the text. For "EIGEN"
      // the text has 5 characters, so the name starts at offset 6.
      if (a->text && (m.flags & HE_BOX_SPEECH)) m.speech = a->text + m.text.size() + 1;
      out.push_back(m);
    }
    return out;
  }
  gm_Character* stadt = nullptr;
};

TEST_F(News, ACollapseTellsTheOperatorAndEveryOtherHead) {
  // The ids run on from the first: FREMD is 6239 and EIGEN is 6240. The operator must get the
  // second text, the other head the first.
  Texts({{6239, {"FREMD", "EIGEN"}}});
  gm_Character* runs = Mensch(1, 6);
  gm_Character* rival = Mensch(2, 7);
  Mensch(3, 3); // no head: no news
  gm_GebaeudeInst* g = gm_CreateGebaeude(kBank, runs->slot);
  ASSERT_NE(g, nullptr);
  // Taking 100 off the condition brings the new building down, which sets off the news.
  eval_ChangeGebZustand(g, -100);
  std::vector<Msg> got = Messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].slot, runs->slot);
  EXPECT_EQ(got[0].text, "EIGEN");
  EXPECT_EQ(got[0].speech, "_NACHRICHTEN_HS_66");
  EXPECT_EQ(got[1].slot, rival->slot);
  EXPECT_EQ(got[1].text, "FREMD");
  EXPECT_EQ(got[1].speech, "_NACHRICHTEN_HS_67");
  for (const Msg& m : got) EXPECT_EQ(m.icon, GM_ICON_EINSTURZ);
}

TEST_F(News, ASaleToAnOwnedBuildingTellsTheOwner) {
  // The second case sells a building without an owner, so there is nobody to tell and no message
  // may appear.
  Texts({{5113, {"VERKAUFT fuer %i"}}});
  struct Case {
    bool owned;
  } cases[] = {{true}, {false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.owned);
    gm_Character* owner = Mensch(1, 7);
    gm_Character* buyer = Mensch(2, 6);
    gm_GebaeudeInst* g = gm_CreateGebaeude(kBank, c.owned ? owner->slot : GM_SLOT_NONE);
    ASSERT_NE(g, nullptr);
    const int32_t id = g->id;
    gm_BuyGebaeude(id, buyer->id, 500, nullptr, 0);
    std::vector<Msg> got = Messages();
    ASSERT_EQ(got.size(), c.owned ? 1u : 0u);
    if (c.owned) {
      EXPECT_EQ(got[0].slot, owner->slot);
      // Searching backwards from position 0 can match only at the start, so a result of 0 means
      // the text begins with these words. The amount behind them is not checked.
      EXPECT_EQ(got[0].text.rfind("VERKAUFT fuer ", 0), 0u) << got[0].text;
      EXPECT_EQ(got[0].speech, "_NACHRICHTEN_HS_30");
      EXPECT_EQ(got[0].target, id);
      EXPECT_EQ(got[0].flags & HE_BOX_QUICKJUMP, HE_BOX_QUICKJUMP);
      EXPECT_EQ(got[0].icon, GM_ICON_VERKAUFT);
    }
    // Both passes share one model. A message left from the owned case would be counted in the next
    // one, which expects none.
    he_FreeAll();
    gm_DeleteGebaeude(g);
  }
}

TEST_F(News, ASuccessionReportsTheBuildingsToTheHeir) {
  // The report joins three consecutive texts, with the list of buildings between the second and
  // the third. Eight buildings are more than it lists: it ends with "und 2 weitere", followed by
  // the 300 of money the dead person held.
  Texts({{GM_TXT_WEITERE, {" und %i weitere"}}, {GM_TXT_ERBE_BERICHT, {"BERICHT", " HAEUSER", " GELD %i"}}});
  gm_Character* dead = Mensch(1, 5);
  gm_Character* heir = Mensch(2, 6);
  Obj(dead->id, kGeld, 300);
  for (int i = 0; i < 8; ++i) ASSERT_NE(gm_CreateGebaeude(kBank, dead->slot), nullptr);
  gm_UpdateDynastie(dead, heir);
  std::vector<Msg> got = Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].slot, heir->slot);
  EXPECT_EQ(got[0].text.rfind("BERICHT HAEUSER", 0), 0u) << got[0].text;
  EXPECT_NE(got[0].text.find(" und 2 weitere GELD 300"), std::string::npos) << got[0].text;
  EXPECT_EQ(got[0].speech, "_NACHRICHTEN_HS_63");
  EXPECT_EQ(got[0].flags & 0x01, 0x01);
}

// With the town as heir, the news goes to the remaining heads instead. The dead head gets none,
// and both messages use the first text, not VERWANDT.
TEST_F(News, ADeathTheTownInheritsTellsEveryOtherHead) {
  Texts({{GM_TXT_TOD_STADT, {"TOT", "VERWANDT"}}});
  gm_Character* dead = Mensch(1, 7);
  gm_Character* a = Mensch(2, 6);
  gm_Character* b = Mensch(3, 7);
  gm_UpdateDynastie(dead, stadt);
  std::vector<Msg> got = Messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].slot, a->slot);
  EXPECT_EQ(got[1].slot, b->slot);
  for (const Msg& m : got) {
    EXPECT_EQ(m.text, "TOT");
    EXPECT_EQ(m.speech, "_NACHRICHTEN_HS_70");
  }
}

TEST_F(News, AnEstatesReportGoesIntoTheBuffer) {
  Texts({{GM_TXT_NACHLASS, {"NACHLASS %1N1/%i", " LISTE"}}});
  gm_Character* p = Mensch(1, 5);
  gm_CreateGebaeude(kBank, p->slot);
  gm_CreateGebaeude(kBank, p->slot);
  char text[GM_NACHLASS_TEXT];
  // With no zero byte left in the buffer, the string read below ends properly only if
  // gm_CalcNachlass writes its own terminator.
  memset(text, 'x', sizeof text);
  gm_CalcNachlass(p, text, 0);
  std::string got(text);
  EXPECT_EQ(got.rfind("NACHLASS ", 0), 0u) << got;
  // The slash ties the number to its place in the text, right behind the part that is not
  // compared.
  EXPECT_NE(got.find("/1500"), std::string::npos) << got;
  EXPECT_NE(got.find(" LISTE"), std::string::npos) << got;
  EXPECT_TRUE(Messages().empty()); // written for the caller, not sent
}

} // namespace
