// The demo data has a body for every model the game can choose: the figure records of the
// persons (professions, figure types, children, spies), the kept models of the avatars and of
// the ancestry and figure screens, and the carts' pullers. Each loads as a figure with its
// three tags, and the animations the figure code plays for its model word attach with the
// model's point count.
#include <set>
#include <string>
#include <vector>

#include "engine3d/characters/ch.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_stock.h"
#include "gamestate/gm.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_persondata.h"
#include "shell/menus/choose_player.h"
#include "tests/shell/shell_fixture.h"
#include "town/ew_figur.h"

namespace {

class FigureData : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    if (HasFatalFailure()) return;
    shell_InstallHooks();
    snprintf(ls_Start.language, sizeof ls_Start.language, "%s", "english");
    ASSERT_EQ(main_OpenEngine(), 1) << main_FailedStep();
  }
};

// Every model name a person's figure record can give.
std::set<std::string> record_models() {
  std::set<std::string> names;
  for (uint8_t sex : {0, 1})
    for (int beruf = 1; beruf <= 75; ++beruf)
      if (const ew_Figur* f = ew_GetBerufFigur(sex, uint8_t(beruf))) names.insert(f->model);
  gm_Character p{};
  p.vitalitaet[4] = 0.0f; // grown up
  p.age = 30;
  for (uint8_t sex : {0, 1}) {
    p.sex = sex;
    for (int job = 0; job <= 40; ++job) {
      p.job = uint8_t(job);
      names.insert(ew_GetFigur(&p)->model);
    }
    gm_Character child = p;
    child.job = 0;
    child.age = 0;
    child.vitalitaet[4] = 12.0f;
    names.insert(ew_GetFigur(&child)->model);
    gm_Character spy = p;
    spy.kind = 17;
    for (int32_t id = 0; id < 3; ++id) { // a spy's model follows his id
      spy.id = id;
      names.insert(ew_GetFigur(&spy)->model);
    }
  }
  return names;
}

TEST_F(FigureData, EveryModelTheGameChoosesLoadsWithItsTagsAndAnimations) {
  std::set<std::string> names = record_models();
  for (const main_Candidate& c : MAIN_CANDIDATE) names.insert(c.model);
  for (const main_FigureModel& m : MAIN_MALE_MODEL) names.insert(m.name);
  for (const main_FigureModel& m : MAIN_FEMALE_MODEL) names.insert(m.name);
  ASSERT_GT(gm_AvatarCount, 0);
  for (int i = 0; i < gm_AvatarCount; ++i) names.insert(gm_Avatare[i].modell);
  for (const char* cart : {"arbeiter_KARREN", "holzfaeller_KARREN", "pferd_PFERD"}) names.insert(cart);
  EXPECT_GE(names.size(), 50u);

  const d3_Vec3 at{0, 0, 0};
  std::set<std::string> words;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ch_Character* c = d3_Hook.ch_CreateWithMesh(name.c_str(), &at);
    ASSERT_NE(c, nullptr);
    const d3_StockObject* g = ch_Lod(c)->geometry;
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->tag_count, 3);
    std::vector<const char*> anims = {"bewegung/gehen", "stehen/stehen_newnoise"};
    const std::string word = c->model;
    if (word == "KARREN" || word == "PFERD") anims.push_back("bewegung/karren_ziehen");
    for (const char* anim : anims) {
      SCOPED_TRACE(anim);
      d3_MorphSlot* slot = ch_AttachAni(c, anim, 0);
      ASSERT_NE(slot, nullptr);
      EXPECT_EQ(slot->stream->point_count, g->point_count);
      EXPECT_EQ(slot->stream->tag_count, 3);
      d3_DetachAnimStream(ch_Lod(c), slot->stream->name);
    }
    words.insert(word);
    d3_Hook.ch_Delete(c);
  }
  EXPECT_EQ(words, (std::set<std::string>{"DICKER", "FRAU", "KARREN", "KUTTE", "MANN", "MANN2", "MEDIUM", "PFERD",
                                          "SOLDAT"}));
}

// A cart made for a workshop gets its puller and, behind him, the cart's own body.
TEST_F(FigureData, EveryCartGetsItsBody) {
  ASSERT_NE(lpGebaeudeINST, nullptr);
  gm_Character& owner = gm_Characters[4];
  owner.slot = 4;
  owner.id = 50;
  owner.kind = 5;
  gm_IdCounter = 51;
  gm_GebaeudeInst* geb = gm_CreateGebaeude(41, 4);
  ASSERT_NE(geb, nullptr);
  const struct {
    int prototype;
    const char* body;
  } kCarts[] = {{308, "ob_KARREN_klein"}, {309, "ob_KARREN_mittel"}, {310, "ob_KARREN_GROSS"}};
  for (const auto& c : kCarts) {
    SCOPED_TRACE(c.body);
    gm_ObjektInst* cart = gm_CreateObjekt(geb->id, c.prototype, 1);
    ASSERT_NE(cart, nullptr);
    ch_Character* fig = gm_GetObjektFigur(cart);
    ASSERT_NE(fig, nullptr);
    ASSERT_NE(fig->cart, nullptr);
    const d3_Object* body = fig->cart->object;
    ASSERT_NE(body, nullptr);
    ASSERT_NE(body->draw, nullptr);
    const d3_StockObject* g = body->draw->lods[0].geometry;
    ASSERT_NE(g, nullptr);
    EXPECT_STREQ(g->name, c.body);
    EXPECT_GT(g->poly_count, 0);
  }
}

} // namespace
