// A new game on the demo town, headless: the player opens his family tree as the game screen's
// window button does, picks his child, gives him a gift and finds the payment and his gift
// mark executed; a second gift in the same round is refused; the tree opened for the
// succession keeps its place on a right click; in the council hall's office room the criminal
// law opens as a book whose left page lists five laws, and a law's information page stacks
// on the book and gives it back when closed. And the demo data holds the forms, texts and
// graphics these pages name.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/d2_archive.h"
#include "actions/he_persons.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "locations/lc_init.h"
#include "locations/lc_rathaus.h"
#include "locations/lc_screen.h"
#include "panels/ob_frame.h"
#include "panels/ob_gesetzbuch.h"
#include "panels/ob_stammbaum.h"
#include "platform/txt.h"
#include "shell/sv_ops.h"
#include "tests/shell/form_probe.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;
using namespace fprobe;

constexpr int kWait = 6;
constexpr int kCouncilHall = 38, kOfficeRoom = 272;

sv_ScreenId tree_id() { return sv_ScreenIdOf(ob_OpenStammbaum); }
sv_ScreenId page_id() { return sv_ScreenIdOf(ob_ShowSpielerInfo); }
sv_ScreenId gift_id() { return sv_ScreenIdOf(ob_OpenGeschenk); }
sv_ScreenId book_id() { return sv_ScreenIdOf(ob_OpenGesetzbuch); }
sv_ScreenId law_id() { return sv_ScreenIdOf(ob_ShowGesetzInfo); }
sv_ScreenId below_top() { return sv_MasterTop > 1 ? sv_MasterStack[sv_MasterTop - 1].identity : 0; }

struct Seen {
  int phase = 0, wait = 0;
  int32_t child_id = -1;
  int32_t child_money = 0, player_money = 0;
  bool tree_opened = false, child_box = false, names = false;
  bool page_lines = false, gift_paid = false, gift_bit = false, refused = false, refused_no_ok = false;
  bool heir_kept = false;
  int32_t training = 0, study = 0, price = -1;
  int offers = 0;
  bool training_ok = false, study_ok = false, studying = false;
  int left_lines = -1, right_lines = -1;
  bool book_title = false, law_stacked = false, law_text = false, back_to_book = false, book_closed = false;
} g_s;

int32_t money(gm_Character* p) { return gm_GetGeld(gm_CharListe(p), sv_CurrentStadt); }
bool waited() { return ++g_s.wait >= kWait; }
void next(int phase) { g_s.phase = phase, g_s.wait = 0; }

std::string all_text(const char* form, int n) {
  std::string all;
  if (const d2_Form* f = form_named(form); f && n < f->window_count)
    if (const d2_Win* w = d2_GetWin(f->windows[n]); w && w->text) all = w->text;
  for (const std::string& t : texts_of(form, n)) all += " " + t;
  return all;
}

const d2_Obj* labelled(const char* form, int n, const char* prefix) {
  for (const d2_Obj* o : objects_of(form, n))
    if (std::strncmp(o->label, prefix, std::strlen(prefix)) == 0) return o;
  return nullptr;
}

// The page forms of the open book, in the order they were loaded.
std::vector<const d2_Form*> pages() {
  std::vector<const d2_Form*> out;
  for (const d2_Form& f : d2_Forms)
    if (f.in_use && std::strcmp(f.name, OB_FORM_GESETZBUCH) == 0) out.push_back(&f);
  return out;
}

int click_areas(const d2_Form* f, int n) {
  if (!f || n >= f->window_count) return -1;
  int count = 0;
  const d2_Win* w = d2_GetWin(f->windows[n]);
  for (int32_t i = 0; w && i < w->object_count; ++i)
    if (const d2_Obj* o = d2_GetObj(w->objects[i]); o && o->kind != D2_OBJ_WINDOW) ++count;
  return count;
}

void watch() {
  Seen& s = g_s;
  gm_Character* p = gm_CurrentPlayer;
  if (!p) return;
  switch (s.phase) {
  case 0: {
    if (!in_game() || !roundt::CameraSettled()) return;
    for (int i = GM_VERWANDTE_KINDER; i < 8 && s.child_id < 0; ++i)
      if (gm_FindCharacter(p->verwandte[i])) s.child_id = p->verwandte[i];
    if (s.child_id < 0) {
      ADD_FAILURE() << "the demo player has no child";
      return quit();
    }
    gm_AddObjekt(p->id, gm_Staedte[sv_CurrentStadt].waehrung, 20000); // the gift's least is 1600
    s.child_money = money(gm_FindCharacter(s.child_id));
    s.player_money = money(p);
    next(1);
    sv_Op.ob_OpenStammbaum(p->id, OB_SB_WAEHLBAR | OB_SB_MITTE, 0, SV_WORD_PANEL);
    next(20);
    sv_Op.ob_OpenStammbaum(p->id, OB_SB_ERBE | OB_SB_KINDER_ALT, 0, SV_WORD_PANEL);
    gm_GebaeudeInst* hall = nullptr;
    for (int i = 0; i < GM_MAX_GEBAEUDE && !hall; ++i)
      if (lpGebaeudeINST[i].prototype == kCouncilHall) hall = &lpGebaeudeINST[i];
    if (!hall) {
      ADD_FAILURE() << "no council hall";
      return quit();
    }
    next(30);
    lc_EnterGebaeude(hall, kOfficeRoom);
    return quit();
  }
  case 1: { // the tree: the child's box in the bottom row, the leftmost being the first child
    if (top() != tree_id() || !waited()) return;
    s.tree_opened = true;
    const d2_Obj* box = nullptr;
    int32_t bottom = -1;
    for (const d2_Obj* o : with_entry(OB_FORM_STAMMBAUM, 1, OB_GFX_BAUM_RAHMEN)) bottom = std::max<int32_t>(bottom, o->y);
    for (const d2_Obj* o : with_entry(OB_FORM_STAMMBAUM, 1, OB_GFX_BAUM_RAHMEN))
      if (o->y == bottom && (!box || o->x < box->x)) box = o;
    s.child_box = box && !box->disabled;
    s.names = !texts_of(OB_FORM_STAMMBAUM, 1).empty();
    click(box);
    next(2);
    return;
  }
  case 2: { // the child's page: his lines, then the gift button
    if (top() != page_id() || !waited()) return;
    const std::string lines = all_text(OB_FORM_INFO_SPIELER, 2);
    s.page_lines = lines.find("Born") != std::string::npos && lines.find("Age") != std::string::npos &&
                   lines.find("Faith") != std::string::npos;
    if (!s.page_lines) ADD_FAILURE() << "the page shows: " << lines;
    click(labelled(OB_FORM_INFO_SPIELER, 4, "A gift for"));
    next(3);
    return;
  }
  case 3: // the gift at its least
    if (top() != gift_id() || !waited()) return;
    click(area(OB_FORM_GESCHENK, 3, "Give"));
    next(4);
    return;
  case 4: { // back on the page: the group executed
    if (top() != page_id()) return;
    gm_Character* c = gm_FindCharacter(s.child_id);
    const int32_t given = money(c) - s.child_money;
    s.gift_paid = given > 0 && money(p) == s.player_money - given;
    s.gift_bit = (p->flags & OB_FLAG_GESCHENK) != 0;
    if ((!s.gift_paid || !s.gift_bit) && ++s.wait < 200) return;
    next(5);
    ob_OpenGeschenk(p, c); // a second gift in the same round
    // The training of the third profession group, then the first university's offer.
    next(40);
    s.training = ob_ChooseBeruf(p, c);
    next(42);
    s.study = ob_OpenUni(p, c);
    for (int i = 0; i < 8; ++i) gm_Hook.sv_PollCommands();
    if (const HE* a = he_FindFirst(2, HE_KEY_TYPE, 94, HE_KEY_PERSON, int32_t(c->slot)))
      s.training_ok = he_GetData32(a, 0) == p->id && he_GetData32(a, 4) == gm_GetBerufId(3, 1) && a->owner == -1;
    if (const HE* a = he_FindFirst(2, HE_KEY_TYPE, 95, HE_KEY_PERSON, int32_t(c->slot)))
      s.study_ok = he_GetData32(a, 0) == p->id && he_GetData32(a, 8) == s.price && a->owner == -1;
    s.studying = (c->flags & OB_FLAG_STUDIERT) != 0;
    next(7);
    return;
  }
  case 40: {
    if (top() != sv_ScreenIdOf(ob_ChooseBeruf) || !waited()) return;
    const std::vector<const d2_Obj*> groups = with_entry(OB_FORM_BERUFWAHL, 0, OB_GFX_BERUFSGRUPPE + 2);
    click(groups.empty() ? nullptr : groups[0]);
    next(41);
    return;
  }
  case 42: {
    if (top() != sv_ScreenIdOf(ob_OpenUni) || !waited()) return;
    const std::vector<const d2_Obj*> offers = with_entry(OB_FORM_UNI, 2, OB_GFX_UNI);
    s.offers = int(offers.size());
    // The first offer's price, the last of its four lines.
    const std::vector<std::string> lines = texts_of(OB_FORM_UNI, 2);
    if (lines.size() >= 4) s.price = ob_ReadGeld(std::atoi(lines[3].c_str()));
    click(offers.empty() ? nullptr : offers[0]);
    next(43);
    return;
  }
  case 5:
    if (top() != gift_id() || !waited()) return;
    s.refused = all_text(OB_FORM_GESCHENK, 1).find("already") != std::string::npos;
    s.refused_no_ok = area(OB_FORM_GESCHENK, 3, "Give") == nullptr;
    right_click();
    next(6);
    return;
  case 7: // the page, then the tree
  case 8:
    if ((top() != page_id() && top() != tree_id()) || !waited()) return;
    right_click();
    s.wait = 0;
    return;
  case 20: // the succession's tree stays on a right click
    if (top() != tree_id()) return;
    ++s.wait;
    if (s.wait == kWait) right_click();
    if (s.wait < 4 * kWait) return;
    s.heir_kept = top() == tree_id();
    sv_CloseTopScreens(1);
    next(21);
    return;
  case 30: // the office room: the criminal law
    if (top() != sv_ScreenIdOf(lc_ScreenAmtsstube) || !waited()) return;
    next(31);
    gm_Hook.ob_OpenGesetzbuch(273);
    s.book_closed = top() == sv_ScreenIdOf(lc_ScreenAmtsstube);
    next(35);
    return;
  case 31: {
    if (top() != book_id() || !waited()) return;
    const std::vector<const d2_Form*> p2 = pages();
    if (p2.size() == 2) {
      s.left_lines = click_areas(p2[0], 2);
      s.right_lines = click_areas(p2[1], 2);
      if (const d2_Win* w = d2_GetWin(p2[0]->windows[1]); w && w->text)
        s.book_title = std::strstr(w->text, "criminal law") != nullptr;
    }
    next(32);
    ob_ShowGesetzInfo(4225, ob_GesetzWert(2, 1)); // as a click on the first line opens it
    s.back_to_book = top() == book_id();
    right_click();
    next(34);
    return;
  }
  case 32:
    if (top() != law_id() || !waited()) return;
    s.law_stacked = below_top() == book_id();
    s.law_text = all_text(OB_FORM_GESETZ_INFO, 1).find("Poisons") != std::string::npos;
    right_click();
    next(33);
    return;
  case 35: // leave the office room
    if (in_game()) return;
    if (++s.wait % 8 == 0) right_click();
    return;
  default: return;
  }
}

// The town's definition file (its families) is looked up below the folder the game path
// names; the program takes the working directory for it, which a test does not choose.
class FamilyGame : public RoundGame {
 protected:
  void SetUp() override {
    RoundGame::SetUp();
    std::string root = VOBRA_GAMEDATA_BASE;
    root.resize(root.size() - std::strlen("gamedata/"));
    init_SetGfxPath(root.c_str());
  }
  void TearDown() override {
    init_SetGfxPath("");
    RoundGame::TearDown();
  }
};

TEST_F(FamilyGame, ThePlayerGivesHisChildAGiftFromTheFamilyTreeAndReadsTheCriminalLaw) {
  g_s = {};
  roundt::g_observer = watch;
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_RunGame(0);
  EXPECT_TRUE(g_s.tree_opened);
  EXPECT_TRUE(g_s.child_box) << "the child's box takes no pick";
  EXPECT_TRUE(g_s.names);
  EXPECT_TRUE(g_s.page_lines);
  EXPECT_TRUE(g_s.gift_paid) << "the payment was not executed";
  EXPECT_TRUE(g_s.gift_bit) << "the gift mark was not set";
  EXPECT_TRUE(g_s.refused) << "a second gift was offered";
  EXPECT_TRUE(g_s.refused_no_ok);
  EXPECT_EQ(g_s.training, 1);
  EXPECT_TRUE(g_s.training_ok) << "no training of the third group requested";
  EXPECT_EQ(g_s.offers, 3);
  EXPECT_EQ(g_s.study, 1);
  EXPECT_TRUE(g_s.study_ok) << "no study at the first offer's price requested";
  EXPECT_TRUE(g_s.studying);
  EXPECT_TRUE(g_s.heir_kept) << "a right click left the succession's tree";
  EXPECT_EQ(g_s.left_lines, 5);
  EXPECT_EQ(g_s.right_lines, 5);
  EXPECT_TRUE(g_s.book_title);
  EXPECT_TRUE(g_s.law_stacked) << "the law's page does not lie on the book";
  EXPECT_TRUE(g_s.law_text);
  EXPECT_TRUE(g_s.back_to_book);
  EXPECT_TRUE(g_s.book_closed);
}

using FamilyData = Shell;

TEST_F(FamilyData, HoldsTheFormsTextsAndGraphicsOfTheTreeAndTheLawBooks) {
  for (const char* form : {OB_FORM_STAMMBAUM, OB_FORM_INFO_SPIELER, OB_FORM_GESCHENK, OB_FORM_UNI, OB_FORM_BERUFWAHL,
                           OB_FORM_GESETZBUCH, OB_FORM_GESETZ_INFO}) {
    const int32_t f = d2_LoadForm(0, 0, form);
    EXPECT_GE(f, 0) << form;
    if (f >= 0) d2_CloseForm(f);
  }
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {156,  1067, 1068, 1071, 1072, 4122, 4123, 4128, 4138, 4139, 4140, 5703, 5795,
                              5796, 5799, 5802, 5805, 5806, 6069, 6948, 6950, 6951, 6952, 6953, 6954, 6955, 6956};
  for (int32_t id = 4657; id <= 4665; ++id) ids.push_back(id);
  for (int32_t id = 6958; id <= 6972; ++id) ids.push_back(id);
  ids.push_back(6974);
  for (int32_t id = 4810; id < 4815; ++id) ids.push_back(id);
  for (int n = 0; n < 26; ++n)
    for (int k = 0; k < 3; ++k) ids.push_back(4145 + 5 * n + k);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  for (int32_t entry : {int32_t(OB_GFX_BAUM_RAHMEN), int32_t(OB_GFX_BAUM_LEER), int32_t(OB_GFX_UNI),
                        int32_t(OB_GFX_INFO_TALENT), int32_t(OB_GFX_INFO_TALENT + 5), 1213}) {
    ASSERT_LT(entry, d2_FileObjCount);
    EXPECT_NE(d2_GetGfx(entry), nullptr) << entry;
  }
}

} // namespace
