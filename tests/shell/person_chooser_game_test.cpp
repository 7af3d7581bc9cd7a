// The person chooser, the office holders and the person pages on the demo data set's forms,
// played by clicks: a pick without callback closes the holders and the chooser, a pick with a
// callback leaves them open; the pages pick the player's spouse. Then the demo town's day, in
// which the computer characters' searches find their targets through the person filter. With
// VOBRA_HUD_SHOT_DIR set, the chooser, the holders and the pages are written there as PNG files.
#include <set>
#include <string>

#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "ai/amt_helpers.h"
#include "panels/ob_amt.h"
#include "gamestate/gm_gebaeude.h"
#include "panels/ob_filter.h"
#include "panels/ob_seiten.h"
#include "tests/shell/drawn_game.h"
#include "town/amt.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"

namespace {

using roundt::RoundGame;

struct Script {
  int phase = 0;
  int wait = 0;
  bool with_callback = false;
  std::set<std::string> forms_seen;
  int callbacks = 0;
};
Script* g_s = nullptr;

sv_ScreenId top() { return sv_MasterTop > 0 ? sv_MasterStack[sv_MasterTop].identity : 0; }

void note_forms() {
  for (const d2_Form& f : d2_Forms)
    if (f.in_use) g_s->forms_seen.insert(f.name);
}

// The first clickable object of an archive entry in an open form, null when none.
const d2_Obj* button_of(int32_t entry) {
  for (int32_t h = 0; h < D2_MAX_OBJS; ++h) {
    const d2_Obj* o = d2_GetObj(h);
    if (o && o->ref_entry == entry && o->button && !o->disabled && !o->hidden) return o;
  }
  return nullptr;
}

// The first object of window n of an open form that is no sub-window (a text's click area).
const d2_Obj* form_object(const char* name, int n) {
  for (const d2_Form& f : d2_Forms) {
    if (!f.in_use || std::string(f.name) != name || n >= f.window_count) continue;
    const d2_Win* w = d2_GetWin(f.windows[n]);
    for (int32_t i = 0; w && i < w->object_count; ++i) {
      const d2_Obj* o = d2_GetObj(w->objects[i]);
      if (o && o->kind != D2_OBJ_WINDOW) return o;
    }
  }
  return nullptr;
}

void click(const d2_Obj* o) {
  if (!o) {
    ADD_FAILURE() << "nothing to click";
    sv_CloseTopScreens(sv_MasterTop);
    return;
  }
  roundt::Click(o->x + o->width / 2, o->y + o->height / 2);
}

void right_click() {
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON1, 0);
}

// One step of a script every few frames, once the screen it waits for is on top.
bool due(sv_ScreenId screen) {
  if (top() != screen) return false;
  note_forms();
  return ++g_s->wait % 6 == 0;
}

int32_t accept(gm_Character*, gm_GebaeudeInst*) {
  ++g_s->callbacks;
  return 1;
}

class Chooser : public RoundGame {
 protected:
  void SetUp() override {
    RoundGame::SetUp();
    if (HasFatalFailure()) return;
    ticks_per_frame = 1;
    gm_ClearCharacters();
    me = gm_CharacterAt(gm_CreateCharacter(6, -1, -1, 30, nullptr, 0, 0, 0));
    ASSERT_NE(me, nullptr);
    gm_CurrentPlayer = me;
    spouse = gm_CharacterAt(gm_CreateCharacter(5, -1, -1, 28, nullptr, 0, 0, 1));
    ASSERT_NE(spouse, nullptr);
    me->verwandte[0] = spouse->id;
    spouse->verwandte[0] = me->id;
    ob_ResetSeiten();
    s = Script{};
    g_s = &s;
  }
  void TearDown() override {
    g_s = nullptr;
    gm_CurrentPlayer = nullptr;
    gm_ClearCharacters();
    RoundGame::TearDown();
  }
  static int forms_open() {
    int n = 0;
    for (const d2_Form& f : d2_Forms) n += f.in_use ? 1 : 0;
    return n;
  }
  gm_Character* me = nullptr;
  gm_Character* spouse = nullptr;
  Script s;
};

TEST_F(Chooser, APickWithoutCallbackClosesHoldersAndChooserWithOneLeavesThemOpen) {
  const sv_ScreenId chooser = sv_ScreenIdOf(ob_ChoosePersonHook);
  const sv_ScreenId holders = sv_ScreenIdOf(ob_ShowAmtInhaber);
  for (bool with_callback : {false, true}) {
    SCOPED_TRACE(with_callback ? "with callback" : "without callback");
    s = Script{};
    s.with_callback = with_callback;
    roundt::g_observer = [chooser, holders] {
      Script& t = *g_s;
      if (t.phase == 0 && due(chooser)) {
        if (!t.with_callback) roundt::Shot("chooser.png");
        click(button_of(ob_GruppenKnoepfe[0].gfx)); // the dynasties
        t.phase = 1;
      } else if (t.phase == 1 && due(holders)) {
        if (!t.with_callback) roundt::Shot("chooser_holders.png");
        click(button_of(OB_GFX_KARTE));
        t.phase = 2;
      } else if (t.phase == 2 && t.with_callback && t.callbacks > 0 && due(holders)) {
        right_click(); // the holders stayed open after the pick
        t.phase = 3;
      } else if (t.phase == 3 && due(chooser)) {
        right_click();
        t.phase = 4;
      }
    };
    const int32_t requests = cm_RequestCount;
    gm_Character* picked = ob_ChoosePerson(nullptr, 0, 0, with_callback ? accept : nullptr);
    roundt::g_observer = nullptr;
    EXPECT_TRUE(s.forms_seen.count("special\\amt1"));
    EXPECT_TRUE(s.forms_seen.count("special\\amt2"));
    if (with_callback) {
      EXPECT_EQ(picked, nullptr);
      EXPECT_EQ(s.callbacks, 1);
      EXPECT_EQ(s.phase, 4);
    } else {
      ASSERT_NE(picked, nullptr);
      EXPECT_TRUE(picked == me || picked == spouse);
      EXPECT_EQ(s.phase, 2);
    }
    EXPECT_EQ(cm_RequestCount, requests); // a chooser sends nothing
    EXPECT_EQ(forms_open(), 0);
    EXPECT_EQ(sv_MasterTop, 0);
  }
}

TEST_F(Chooser, APickInThePagesClosesThemAndTheChooserUnlessACallbackTakesIt) {
  const sv_ScreenId chooser = sv_ScreenIdOf(ob_ChoosePersonHook);
  const sv_ScreenId pages = sv_ScreenIdOf(ob_ShowPersonenSeiten);
  for (bool with_callback : {false, true}) {
    SCOPED_TRACE(with_callback ? "with callback" : "without callback");
    s = Script{};
    s.with_callback = with_callback;
    roundt::g_observer = [chooser, pages] {
      Script& t = *g_s;
      if (t.phase == 0 && due(chooser)) {
        click(form_object("special\\amt1", 3)); // the person pages' button
        t.phase = 1;
      } else if (t.phase == 1 && due(pages)) {
        click(button_of(OB_GFX_KARTE));
        t.phase = 2;
      } else if (t.phase == 2 && t.callbacks > 0 && due(pages)) {
        right_click(); // the pages stayed open after the pick
        t.phase = 3;
      } else if (t.phase == 3 && due(chooser)) {
        right_click();
        t.phase = 4;
      }
    };
    gm_Character* picked = ob_ChoosePerson(nullptr, 0, 0, with_callback ? accept : nullptr);
    roundt::g_observer = nullptr;
    EXPECT_TRUE(s.forms_seen.count("special\\amt3"));
    EXPECT_EQ(picked, with_callback ? nullptr : spouse);
    EXPECT_EQ(s.phase, with_callback ? 4 : 2);
    EXPECT_EQ(forms_open(), 0);
  }
}

TEST_F(Chooser, ThePagesPickTheSpouseOnTheFamilyPage) {
  const sv_ScreenId pages = sv_ScreenIdOf(ob_ShowPersonenSeiten);
  roundt::g_observer = [pages] {
    if (g_s->phase == 0 && due(pages)) {
      roundt::Shot("chooser_pages.png");
      click(button_of(OB_GFX_KARTE));
      g_s->phase = 1;
    }
  };
  gm_Character* picked = ob_ShowPersonenSeiten(nullptr, 0, -1, nullptr);
  roundt::g_observer = nullptr;
  EXPECT_TRUE(s.forms_seen.count("special\\amt3"));
  EXPECT_EQ(picked, spouse);
  EXPECT_EQ(ob_SeiteAktuell, 0);
  EXPECT_EQ(forms_open(), 0);
}

TEST_F(Chooser, TheOfficeInformationAndTheAgendaOpenTheirForms) {
  amt_InitAemter(); // the councils' seats, all vacant
  const sv_ScreenId info = sv_ScreenIdOf(ob_ShowAmtInfo), agenda = sv_ScreenIdOf(ob_ShowTagesordnung);
  roundt::g_observer = [info, agenda] {
    if ((g_s->phase == 0 && due(info)) || (g_s->phase == 1 && due(agenda))) {
      right_click();
      ++g_s->phase;
    }
  };
  ob_ShowAmtInfo(1, nullptr);
  ob_ShowTagesordnung(1);
  roundt::g_observer = nullptr;
  EXPECT_TRUE(s.forms_seen.count("special\\amtinfo"));
  EXPECT_TRUE(s.forms_seen.count("special\\tagesordnung"));
  EXPECT_EQ(s.phase, 2);
  EXPECT_EQ(forms_open(), 0);
}

TEST_F(Chooser, AVacantSeatOfACouncilPyramidCannotBeClicked) {
  amt_InitAemter(); // every seat vacant
  static int frames = 0, enabled = 0;
  frames = enabled = 0;
  const sv_ScreenId holders = sv_ScreenIdOf(ob_ShowAmtInhaber);
  roundt::g_observer = [holders] {
    if (g_s->phase != 0 || !due(holders)) return;
    for (int32_t h = 0; h < D2_MAX_OBJS; ++h)
      if (const d2_Obj* o = d2_GetObj(h); o && o->ref_entry == OB_GFX_KARTE) {
        ++frames;
        enabled += o->disabled ? 0 : 1;
      }
    right_click();
    g_s->phase = 1;
  };
  EXPECT_EQ(ob_ShowAmtInhaber(1, nullptr, 0, 0, nullptr), nullptr);
  roundt::g_observer = nullptr;
  EXPECT_EQ(frames, 4); // the pyramid of a small council
  EXPECT_EQ(enabled, 0);
}

TEST_F(Chooser, ABuildingsPeopleListPicksItsOperator) {
  int workshop = 0;
  for (int p = 1; p < GM_MAX_GEB_PROT && !workshop; ++p)
    if (gm_GebProt(p) && gm_GebProt(p)->name[0] && gm_GebProt(p)->klasse == 11) workshop = p;
  ASSERT_NE(workshop, 0);
  gm_GebaeudeInst* geb = gm_CreateGebaeude(workshop, spouse->slot);
  ASSERT_NE(geb, nullptr);
  geb->besitzer = me->slot;
  const sv_ScreenId list = sv_ScreenIdOf(ob_ListGebaeudePersonen);
  roundt::g_observer = [list] {
    if (g_s->phase == 0 && due(list)) {
      click(button_of(1396)); // the first row: the operator
      g_s->phase = 1;
    }
  };
  gm_Character* picked = ob_ChooseGebaeudePerson(geb, nullptr, 0, nullptr);
  roundt::g_observer = nullptr;
  EXPECT_TRUE(s.forms_seen.count("Gesetze\\Auswahl2"));
  EXPECT_EQ(picked, spouse);
  EXPECT_EQ(forms_open(), 0);
  gm_DeleteGebaeude(geb);
}

// The demo town's day: the searches of the computer characters run through the panels'
// person filter. The politicians' search (citizens in office, not on duty, without a figure)
// finds one, and so does a rival's search for a townsperson within four office levels.
class TargetsGame : public RoundGame {};

struct Found {
  bool looked = false;
  uint16_t politician = GM_SLOT_NONE, target = GM_SLOT_NONE;
  const gm_Character* rival = nullptr;
  // What the persons found were while the game ran (its end clears the persons).
  uint8_t politician_kind = 0, politician_amt = 0, target_kind = 0xff;
  bool target_other = false;
};
Found* g_found = nullptr;

TEST_F(TargetsGame, ThePoliticiansAndARivalFindTargetsInTheDemoTown) {
  Found f;
  g_found = &f;
  roundt::g_observer = [] {
    Found& r = *g_found;
    if (!InGameScreen() || !gm_CurrentPlayer) return;
    r.looked = true;
    int32_t citizens = int32_t(OB_CF_NICHT_IM_DIENST | OB_CF_ALT | OB_CF_AMTSINHABER | OB_CF_OHNE_FIGUR |
                               OB_CF_GRUPPE_NPC);
    if (r.politician == GM_SLOT_NONE)
      amt_FindTargetCharacters(gm_CurrentPlayer, 1, &citizens, 0.0f, 100.0f, &r.politician);
    for (const gm_Character& c : gm_Characters)
      if (!r.rival && c.slot != GM_SLOT_NONE && c.active && (c.kind == 7 || c.kind == 5)) r.rival = &c;
    if (r.rival && r.target == GM_SLOT_NONE) {
      const int32_t townsfolk = int32_t(OB_CF_GRUPPE_NPC | OB_CF_GRUPPE_ART0 | ob_MakeCharacterFilter(r.rival, 0, 4));
      amt_FindTargetCharacter(const_cast<gm_Character*>(r.rival), townsfolk, nullptr, 0.0f, 100.0f, &r.target);
    }
    // The offices are filled in the course of the first day.
    if ((r.politician != GM_SLOT_NONE && r.target != GM_SLOT_NONE) || gm_CurrentDate.round > 0) {
      if (const gm_Character* p = gm_CharacterAt(r.politician)) r.politician_kind = p->kind, r.politician_amt = p->amt;
      if (const gm_Character* t = gm_CharacterAt(r.target)) {
        r.target_kind = t->kind;
        r.target_other = t != r.rival && t != gm_StadtCharacter;
      }
      main_QuitGame = 1;
      sv_CloseTopScreens(sv_MasterTop);
    }
  };
  main_RunGame(0);
  g_found = nullptr;
  ASSERT_TRUE(f.looked);
  ASSERT_NE(f.politician, GM_SLOT_NONE) << "the politicians find nobody";
  EXPECT_TRUE(f.politician_kind >= 2 && f.politician_kind <= 4);
  EXPECT_NE(f.politician_amt, 0);
  ASSERT_NE(f.rival, nullptr);
  ASSERT_NE(f.target, GM_SLOT_NONE) << "the rival finds nobody";
  EXPECT_TRUE(f.target_other);
  EXPECT_LE(f.target_kind, 4);
}

} // namespace
