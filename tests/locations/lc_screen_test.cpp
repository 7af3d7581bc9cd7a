// The game screen, the entry rules, the visits and the location-screen frame, on the frame
// driver fake.
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "actions/he.h"
#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "display/io_text.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "host/system.h"
#include "locations/lc_diebe.h"
#include "locations/lc_contacts.h"
#include "locations/lc_location.h"
#include "locations/lc_regal.h"
#include "locations/lc_screen.h"
#include "locations/lc_werkstatt.h"
#include "platform/inp.h"
#include "scripts/evt_room.h"
#include "tests/locations/lc_screen_fixture.h"

using namespace lcs;

namespace {

// The driver fake passes its script the id of the screen on top, and the scripts tell screens
// apart by comparing it with these.
const sv_ScreenId kGame = sv_ScreenIdOf(lc_GameScreen);
const sv_ScreenId kVisit = sv_ScreenIdOf(lc_EnterGebaeude);
const sv_ScreenId kRoomDefault = sv_ScreenIdOf(lc_ScreenDefault);
// The carpentry room of these tests runs its own screen.
// Room 84 is the thieves' den's main room and runs its screen.
bool is_room(sv_ScreenId top) {
  return top == kRoomDefault || top == sv_ScreenIdOf(lc_ScreenTischlerei) || top == sv_ScreenIdOf(lc_ScreenDiebesvobra);
}
const sv_ScreenId kPublicDefault = sv_ScreenIdOf(lc_ScreenDefaultOeffentlich);

// The hours, public and object tables are compared row by row, so their order counts. The room
// table is compared as a set, with only row 13 pinned by index.
TEST(LcTables, OpeningHoursAndScreens) {
  // The opening hours as the class table gives them.
  const int expect[15][3] = {{5, 9, 20},  {6, 7, 22},  {8, 9, 20},   {9, 9, 20},  {14, 9, 20},
                             {15, 6, 22}, {18, 9, 20}, {19, 9, 20},  {20, 9, 20}, {21, 9, 20},
                             {22, 12, 23}, {23, 7, 22}, {24, 7, 22}, {25, 7, 22}, {26, 7, 22}};
  for (int i = 0; i < LC_OEFFNUNGSZEITEN; ++i) {
    EXPECT_EQ(lc_OeffnungsZeiten[i].klasse, expect[i][0]);
    EXPECT_EQ(lc_OeffnungsZeiten[i].opens, expect[i][1]);
    EXPECT_EQ(lc_OeffnungsZeiten[i].closes, expect[i][2]);
  }
  // Every room prototype with a screen of its own, each once; 214 is the empty loop.
  const int rooms[] = {19,  20,  21,  22,  23,  24,  31,  77,  84,  92,  96,  101, 116, 133, 155, 165, 183, 186, 187, 207,
                       214, 221, 229, 230, 240, 242, 247, 270, 272, 276, 280, 288, 302, 311, 312, 313, 325, 326, 332};
  // An equal row count together with an equal set rules out duplicates: a repeated prototype among
  // the 39 rows would leave the set one short.
  ASSERT_EQ(std::size(rooms), size_t(LC_RAUM_SCREENS));
  std::set<int> seen;
  for (const lc_RaumScreenRow& r : lc_RaumScreens) seen.insert(r.prototype);
  EXPECT_EQ(seen, std::set<int>(std::begin(rooms), std::end(rooms)));
  EXPECT_STREQ(lc_RaumScreens[13].name, "lc_ScreenTischlerei");
  EXPECT_EQ(lc_RaumScreens[13].prototype, 133);
  EXPECT_EQ(lc_GetRaumScreen(214), lc_ScreenLeer);
  EXPECT_EQ(lc_GetRaumScreen(19), lc_ScreenArbeitszimmer);
  // 999 has no row in the list above, so the lookup falls back to the default room screen, as 12
  // does below for the public ones.
  EXPECT_EQ(lc_GetRaumScreen(999), lc_ScreenDefault);
  const int publics[] = {30, 31, 32, 39, 71};
  for (int i = 0; i < LC_OEFFENTLICH_SCREENS; ++i) EXPECT_EQ(lc_OeffentlichScreens[i].prototype, publics[i]);
  const int objects[] = {44, 265, 45, 51, 55, 263};
  for (int i = 0; i < LC_OBJEKT_SCREENS; ++i) EXPECT_EQ(lc_ObjektScreens[i].prototype, objects[i]);
  EXPECT_STREQ(lc_ObjektScreens[1].name, "lc_ScreenUpgrade");
  EXPECT_EQ(lc_GetOeffentlichScreen(12), lc_ScreenDefaultOeffentlich);
  EXPECT_EQ(lc_GetObjektScreen(45), lc_ScreenBuecherregal);
  EXPECT_EQ(lc_GetObjektScreen(55), lc_ScreenDefaultRaum);
}

// The opening hour counts as open and the closing hour does not: with 12 to 23 the tavern is open
// at 12 and at 22, but shut at 11 and at 23.
TEST_F(Screens, IsGeoeffnetByClassAndHour) {
  gm_GebaeudeInst* tavern = Building(kTaverne, stranger);
  gm_GebaeudeInst* house = Building(kHaus, stranger);
  struct Case {
    gm_GebaeudeInst* geb;
    int hour;
    int open, opens, closes;
  } cases[] = {
      {tavern, 11, 0, 12, 23}, {tavern, 12, 1, 12, 23}, {tavern, 22, 1, 12, 23},
      {tavern, 23, 0, 12, 23}, {house, 3, 1, 77, 77},
  };
  for (const Case& c : cases) {
    gm_CurrentDate.hour = uint16_t(c.hour);
    // 77 marks an output that was not written. The house is of class 2, which has no row in the
    // hours table, so it is open even at 3 and both values must come back as 77.
    int32_t opens = 77, closes = 77;
    EXPECT_EQ(lc_IsGeoeffnet(c.geb, &opens, &closes), c.open) << c.hour;
    EXPECT_EQ(opens, c.opens);
    EXPECT_EQ(closes, c.closes);
    // Callers that only want the answer may pass null for both hours.
    EXPECT_EQ(lc_IsGeoeffnet(c.geb, nullptr, nullptr), c.open);
  }
}

// Several rows set two rules against each other to fix which one wins. The closed bit refuses the
// tavern's own operator at 15 in the tutorial, although each of the other conditions would let him
// in, and the operator enters at 3 although the tavern opens at 12.
TEST_F(Screens, MayEnterRulesInOrder) {
  const uint16_t mine = me->slot;
  struct Case {
    const char* what;
    int prototype;
    bool own;
    int hour;
    uint16_t status;
    uint8_t detained, office;
    uint16_t mode;
    int result;
    int refusal; // the box's first text, 0 none
  } cases[] = {
      {"closed bit before the tutorial", kTaverne, true, 15, LC_STATUS_CLOSED, 0, 0, MAIN_MODE_TUTORIAL, 0, 0},
      {"tutorial", kHaus, false, 3, 0, 0, 0, MAIN_MODE_TUTORIAL, 1, 0},
      {"detained, prison", kKerker, false, 2, 0, 1, 0, 0, 1, 0},
      {"detained, thieves", kDiebe, false, 2, 0, 1, 0, 0, 1, 0},
      {"thieves, not detained", kDiebe, false, 12, 0, 0, 0, 0, 0, 0},
      {"production rights", kRathaus, false, 3, 0, 0, 13, 0, 1, 0},
      {"operator", kTaverne, true, 3, 0, 0, 0, 0, 1, 0},
      {"no entry right", kHaus, false, 12, 0, 0, 0, 0, 0, 0},
      {"open", kTaverne, false, 12, 0, 0, 0, 0, 1, 0},
      {"before opening", kTaverne, false, 11, 0, 0, 0, 0, 0, LC_TXT_NOT_YET_OPEN},
      {"at closing", kTaverne, false, 23, 0, 0, 0, 0, 0, LC_TXT_CLOSED_NOW},
      {"kind 3 before opening", kRathaus, false, 5, 0, 0, 0, 0, 0, LC_TXT_NOT_YET_OPEN_PUBLIC},
      {"kind 3 at closing", kRathaus, false, 22, 0, 0, 0, 0, 0, LC_TXT_CLOSED_NOW_PUBLIC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_GebaeudeInst* geb = Building(c.prototype, c.own ? mine : stranger);
    // Status, detention, office, mode and hour are all written for each case, so nothing carries
    // over from the row before.
    geb->status = c.status;
    me->handlung_byte = c.detained;
    me->amt = c.office;
    main_GameMode = c.mode;
    gm_CurrentDate.hour = uint16_t(c.hour);
    boxes.clear();
    cleared_jumps = 0;
    EXPECT_EQ(lc_MayEnter(geb), c.result);
    // Only a refusal because of the hour shows a box and clears the pending jump. The closed bit,
    // the thieves' den and a missing entry right refuse silently, with result 0 and no box.
    if (c.refusal) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].title, LC_TXT_CLOSED_TITLE);
      EXPECT_EQ(boxes[0].flags, 4);
      EXPECT_EQ(cleared_jumps, 1);
      int32_t opens = 0;
      lc_IsGeoeffnet(geb, &opens, nullptr);
      // The text depends on which side of the opening hour the visitor comes: at 11 against 12 it
      // is the not-yet-open text, at 23 the closed-now one. The kind 3 building has its own pair,
      // chosen the same way at 5 and at 22.
      EXPECT_EQ(lc_RefusalText(geb, c.hour, opens), c.refusal);
    } else {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(cleared_jumps, 0);
    }
    gm_DeleteGebaeude(geb);
  }
}

// What a visit saw on its first room frame.
struct Seen {
  bool entered = false;
  int32_t ids[3] = {};
  int32_t room = 0;
};

// The game screen with a script for its first frame and a room-frame recorder: the room
// screen's first frame records, then everything above the game screen closes; the game
// screen closes after a few frames.
void run_game(std::function<void()> first_frame, Seen* seen) {
  int game_frames = 0;
  // The script refers to locals of this call, so it is valid only until run_game returns; the
  // caller puts in a fresh fake before each run.
  fm->script = [&](sv_ScreenId top) {
    if (top == kGame) {
      // The click exists for one frame. Later frames clear the input, so that the same click is
      // not read again once the visit has returned to the game screen.
      if (++game_frames == 1)
        first_frame();
      else
        inp_Frame = {};
      // The fourth game frame closes the screen, which also ends the runs where the click leads
      // nowhere.
      if (game_frames > 3) fm->close = 1;
    } else if (is_room(top) && !seen->entered) {
      seen->entered = true;
      // Copied while the visit is still open, because leaving it puts the ids back to 0, -1 and
      // -1.
      std::memcpy(seen->ids, lc_LocationIds, sizeof seen->ids);
      seen->room = evt_CurrentRoom;
      fm->CloseToBottom();
    } else if (is_room(top) || top == kPublicDefault) {
      fm->CloseToBottom();
    }
  };
  lc_GameScreen();
}

TEST_F(Screens, ClickEntryRules) {
  gm_CurrentDate.hour = 12;
  gm_GebaeudeInst* werk = Building(kWerk, me->slot);
  gm_ObjektInst* room = Room(werk, kTischlerei);
  // The entrance holds a room prototype, not an id; the click names only the building, and this
  // decides which room opens.
  werk->eingang = kTischlerei;
  gm_GebaeudeInst* markt = Building(kMarkt, stranger);
  // picked: this frame's click picked the building's object (a selection alone is older).
  d3_Object picked_object{};
  struct Case {
    const char* what;
    gm_GebaeudeInst* geb;
    bool dbl, released;
    int32_t hover;
    bool picked;
    uint16_t status;
    bool enters;
  } cases[] = {
      {"double click", werk, true, false, 0, true, 0, true},
      {"one click", werk, false, true, 10, true, 0, true},
      {"one click in the enter state", werk, false, true, 11, true, 0, true},
      {"a release over what an earlier click selected", werk, false, true, 11, false, 0, false},
      {"no entry flag", werk, true, false, 0, true, LC_STATUS_NO_ENTRY, false},
      {"the market", markt, true, false, 0, true, 0, false},
  };
  // The third and fourth rows differ only in picked, so that flag alone decides between entering
  // and staying outside when the button is released in hover state 11.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    *fm = FakeMaster{};
    c.geb->status = c.status;
    sv_SelectedGebaeude = c.geb;
    under_mouse = c.geb;
    hover_state = c.hover;
    clicked = c.picked ? &picked_object : nullptr;
    Seen seen;
    run_game(
        [&] {
          inp_Frame.left_dblclick = c.dbl;
          inp_Frame.left_released = c.released;
        },
        &seen);
    EXPECT_EQ(seen.entered, c.enters);
    if (c.enters) {
      // The first id is the building, and the other two are both the room directly after entering.
      EXPECT_EQ(seen.ids[0], int32_t(werk->id));
      EXPECT_EQ(seen.ids[1], int32_t(room->id));
      EXPECT_EQ(seen.ids[2], int32_t(room->id));
      EXPECT_EQ(seen.room, int32_t(room->id));
    }
    // These hold for every row, entered or refused: no location is left current, and each screen
    // that was opened has been closed again.
    EXPECT_EQ(lc_LocationIds[0], 0);
    EXPECT_EQ(lc_LocationIds[1], -1);
    EXPECT_EQ(lc_LocationIds[2], -1);
    EXPECT_EQ(evt_CurrentRoom, 0);
    EXPECT_EQ(lc_CurGebaeude, nullptr);
    EXPECT_EQ(lc_CurRaum, nullptr);
    EXPECT_EQ(lc_TownScreenActive, 0);
    EXPECT_TRUE(fm->stack.empty());
  }
  // The global would otherwise keep pointing at picked_object, which ends with this test.
  clicked = nullptr;
}

// Kept outside the test because the two functions below receive only an int and have no other way
// to reach the case's values.
int g_loads = 0;
int32_t g_loaded_slot = -1;
int32_t loaded_slot(int) { return g_loaded_slot; }
int32_t load_scene(int) {
  ++g_loads;
  // The same slot that the loaded cases report, so the universe whose deflate flag is set below is
  // the one the visit looks at.
  return 3;
}

// A scene in slot 3 that is not deflated opens at once, with no load and no loading frame. Slot -1
// (no scene yet) and a deflated slot 3 each cost one load and two frames showing the loading word.
TEST_F(Screens, LoadingFramesOnlyForAMissingOrDeflatedScene) {
  gm_GebaeudeInst* werk = Building(kWerk, me->slot);
  Room(werk, kTischlerei);
  lc_SceneOp.init_GetObjektUniverse = loaded_slot;
  lc_SceneOp.init_LoadObjektScene = load_scene;
  struct Case {
    int32_t slot;
    uint8_t deflate;
    int loads, frames;
  } cases[] = {{3, 0, 0, 0}, {-1, 0, 1, 2}, {3, 1, 1, 2}};
  for (const Case& c : cases) {
    *fm = FakeMaster{};
    g_loads = 0;
    g_loaded_slot = c.slot;
    d3_Universes[3].deflate = c.deflate;
    fm->script = [](sv_ScreenId top) {
      if (is_room(top)) fm->close = 2; // the room screen and the visit
    };
    EXPECT_EQ(lc_EnterGebaeude(werk, kTischlerei), 1);
    EXPECT_EQ(g_loads, c.loads) << c.slot;
    EXPECT_EQ(fm->Count(LC_WORD_LOADING), c.frames) << c.slot;
    // Whether the scene was loaded or already there, leaving makes universe 0 current again.
    EXPECT_EQ(d3_CurrentUniverse, 0);
  }
  // The universe table is global, so the flag set by the last case is taken back.
  d3_Universes[3].deflate = 0;
}

// Both rooms are shown within a single lc_EnterGebaeude call: the request made in the first room's
// frame ends that room's screen, and the visit goes on with the next room instead of returning.
TEST_F(Screens, ChangeRoomClosesTheRoomAndEntersTheNext) {
  gm_GebaeudeInst* werk = Building(kWerk, me->slot);
  gm_ObjektInst* first = Room(werk, kTischlerei);
  gm_ObjektInst* second = Room(werk, kWerkstatt);
  std::vector<int32_t> rooms;
  int room_frames = 0;
  fm->script = [&](sv_ScreenId top) {
    if (!is_room(top)) return;
    ++room_frames;
    if (room_frames == 1) {
      rooms.push_back(lc_LocationIds[1]);
      // With -1 as the number, the prototype selects the room.
      lc_ChangeRoom(-1, kWerkstatt);
    } else {
      rooms.push_back(lc_LocationIds[1]);
      fm->close = 2;
    }
  };
  EXPECT_EQ(lc_EnterGebaeude(werk, kTischlerei), 1);
  ASSERT_EQ(rooms.size(), 2u);
  EXPECT_EQ(rooms[0], int32_t(first->id));
  EXPECT_EQ(rooms[1], int32_t(second->id));
  // The room left last is still remembered after the visit, while the current ids are already
  // reset.
  EXPECT_EQ(lc_PrevRaum, second);
  EXPECT_EQ(lc_LocationIds[1], -1);
  // The n-th room of the tree and a missing one.
  lc_CurGebaeude = werk;
  // Rooms are counted from one: 2 gives the second room, and 3 gives null because the building has
  // only two.
  EXPECT_EQ(lc_NthRoom(werk, 2), second);
  EXPECT_EQ(lc_NthRoom(werk, 3), nullptr);
  werk->eingang = kTischlerei;
  // There is no fifth room, so the request has no effect and the entrance keeps prototype 133.
  lc_ChangeRoom(5, 0);
  EXPECT_EQ(int(werk->eingang), kTischlerei);
}

// Two jumps are requested from inside the public building. The first targets the hall that is
// already showing and is merely cleared; the second targets the shelf within the hall and opens
// the shelf's screen.
TEST_F(Screens, QuickJumpToTheOpenMainAreaOnlyClearsIt) {
  gm_GebaeudeInst* amt = Building(kAmt, me->slot);
  gm_ObjektInst* halle = Room(amt, kHalle);
  // The shelf is created under the hall's id, which makes it an object inside the main area and
  // not a room of its own.
  gm_ObjektInst* regal = gm_CreateObjekt(halle->id, kRegal, 1);
  ASSERT_NE(regal, nullptr);
  int frames = 0;
  bool entered_room = false;
  fm->script = [&](sv_ScreenId top) {
    if (top == sv_ScreenIdOf(lc_ScreenBuecherregal)) { // the shelf's own screen
      entered_room = true;
      fm->close = 1;
    }
    if (top != kPublicDefault) return;
    // Only frames of the public screen are counted, since the shelf's frames leave the script
    // earlier. The second request waits until frame 3, so the first is dealt with before it.
    if (++frames == 1) {
      pending_geb = amt;
      pending_room = halle;
    } else if (frames == 3) {
      pending_geb = amt;
      pending_room = regal;
    } else if (frames > 10) {
      // The frames up to here give the second jump time to be carried out; the eleventh ends the
      // visit.
      fm->close = 1;
    }
  };
  EXPECT_EQ(lc_EnterOeffentlich(amt), 1);
  EXPECT_EQ(cleared_jumps, 1);
  EXPECT_TRUE(entered_room); // another target than the main area is entered
  EXPECT_EQ(lc_LocationIds[0], 0);
  EXPECT_EQ(lc_CurOeffentlich, nullptr);
}

TEST_F(Screens, JailRedirect) {
  me->handlung_byte = 1;
  // No prison has been built yet, so the search fails with a message and requests no jump.
  lc_PlayerInJail();
  ASSERT_EQ(host_MessageBoxCount(), 1);
  EXPECT_STREQ(host_MessageBoxText(0), "lc_PlayerInJail(): Could not find a jail...");
  EXPECT_TRUE(jumps.empty());

  gm_GebaeudeInst* kerker = Building(kKerker, stranger);
  gm_ObjektInst* zelle = Room(kerker, kZelle);
  lc_PlayerInJail();
  ASSERT_EQ(jumps.size(), 1u);
  EXPECT_EQ(jumps[0].geb, kerker);
  // The jump names the cell by its object id, not by its prototype.
  EXPECT_EQ(jumps[0].room, int32_t(zelle->id));
  // Already in the cell: no jump.
  lc_CurrentRaum = zelle;
  lc_PlayerInJail();
  EXPECT_EQ(jumps.size(), 1u);
}

int g_smoke = 0;
void smoke(gm_GebaeudeInst*) { ++g_smoke; }

// The state advances only when the daylight changes. Started by day it stays 0 through three
// daytime steps, then goes to 1 at night, 2 by day and 3 at the next night, where it remains even
// when day returns.
TEST_F(Screens, DawnDuskStartedInDaytimeWaitsForNight) {
  gm_GebaeudeInst* a = Building(kWerk, me->slot);
  gm_GebaeudeInst* b = Building(kTaverne, stranger);
  a->script_id = 40;
  g_smoke = 0;
  gm_Hook.sv_UpdateChimneySmoke = smoke;
  lc_ResetDawnDusk();
  for (int i = 0; i < 3; ++i) lc_DawnDuskStep(1);
  EXPECT_EQ(lc_DawnDuskState(), 0);
  EXPECT_EQ(int32_t(a->script_id), 40);
  EXPECT_EQ(g_smoke, 0);
  lc_DawnDuskStep(0);
  EXPECT_EQ(lc_DawnDuskState(), 1);
  // Nightfall drops the building's script id, so 40 becomes -1; the daytime steps before it left
  // the 40 alone.
  EXPECT_EQ(int32_t(a->script_id), -1);
  lc_DawnDuskStep(1);
  EXPECT_EQ(lc_DawnDuskState(), 2);
  EXPECT_EQ(g_smoke, 2); // both buildings without a smoke script
  // A new script id shows that the second nightfall clears ids as the first one did, here from 9
  // to -1.
  b->script_id = 9;
  lc_DawnDuskStep(0);
  EXPECT_EQ(lc_DawnDuskState(), 3);
  EXPECT_EQ(int32_t(b->script_id), -1);
  lc_DawnDuskStep(1);
  EXPECT_EQ(lc_DawnDuskState(), 3);
  // Still 2 from the first morning: once state 3 is reached, another day updates no smoke.
  EXPECT_EQ(g_smoke, 2);
  // The daylight table by season.
  EXPECT_EQ(lc_IsDaytime(1, 7), 1);
  EXPECT_EQ(lc_IsDaytime(0, 7), 0);
  EXPECT_EQ(lc_IsDaytime(3, 19), 0);
  EXPECT_EQ(lc_IsDaytime(1, 20), 1);
}

int32_t g_contact_allowed = 1, g_off = 1;
// Only the study group follows the case's setting; the other groups stay allowed, so an empty list
// can come only from the study's own check.
int32_t contact_gate(int32_t group) { return group == LC_STUDY_CONTACT_GROUP ? g_contact_allowed : 1; }
int32_t tutorial_off() { return g_off; }

// The gate decides whether there are any spots at all, and the tutorial state how many: two while
// it runs, five once it is off, none when the group is not allowed.
TEST_F(Screens, StudySpotsFollowTheTutorial) {
  gm_GebaeudeInst* haus = Building(kHaus, me->slot);
  gm_ObjektInst* stube = Room(haus, 19);
  gm_Hook.FTIsContactAllowed = contact_gate;
  gm_Hook.FTIsOff = tutorial_off;
  struct Case {
    int32_t allowed, off;
    std::vector<std::string> spots;
  } cases[] = {
      {1, 0, {"contact_VERHANDELN", "contact_HANDWERKSKUNST"}},
      {0, 0, {}},
      {1, 1,
       {"contact_VERHANDELN", "contact_HANDWERKSKUNST", "contact_BEWEISBUCH", "contact_SPIONAGE",
        "contact_MEISTERPRUEFUNG"}},
  };
  for (const Case& c : cases) {
    *fm = FakeMaster{};
    g_contact_allowed = c.allowed;
    g_off = c.off;
    contacts.clear();
    int frames = 0;
    std::vector<std::string> one_frame;
    fm->script = [&](sv_ScreenId) {
      if (++frames == 1) {
        // Drops what was recorded before the first frame, so the copy taken in the second holds
        // the spots of one frame and not a running total.
        contacts.clear();
      } else {
        one_frame = contacts; // what the first frame registered
        fm->close = 1;
      }
    };
    lc_ScreenArbeitszimmer(haus, stube);
    // Vectors are compared, so the order in which the spots are registered counts as well.
    EXPECT_EQ(one_frame, c.spots);
  }
}

TEST_F(Screens, ClosingADialogRestoresTheBaseView) {
  // The test needs a main camera, so universe 5 gets a default one and is made current before any
  // view is set.
  ASSERT_TRUE(d3_CreateDefaultCamera(&d3_Universes[5]));
  ASSERT_TRUE(d3_Hook.d3_SetUniverse(5, false));
  ASSERT_NE(d3_MainCamera, nullptr);
  const d3_Vec3 pos = {10, 20, 30}, angles = {0.5f, 1.0f, 0};
  d3_SetObjectPos(d3_MainCamera, &pos);
  d3_SetObjectAngles(d3_MainCamera, &angles);
  // Must come before the camera is moved, since this is the view that closing the dialog brings
  // back.
  lc_RememberBaseView();
  const d3_Vec3 moved = {-4, 0, 9}, turned = {0, 2, 0};
  d3_SetObjectPos(d3_MainCamera, &moved);
  d3_SetObjectAngles(d3_MainCamera, &turned);
  lc_DialogClosed();
  EXPECT_EQ(restores, 1);
  // The checked values differ between the two views (x 10 against -4, z 30 against 9, angle 1
  // against 2), so a camera left where it was moved to would fail.
  EXPECT_FLOAT_EQ(d3_MainCamera->pos.x, 10);
  EXPECT_FLOAT_EQ(d3_MainCamera->pos.z, 30);
  EXPECT_FLOAT_EQ(d3_MainCamera->angles.y, 1.0f);
}

} // namespace

namespace {

int g_wappen = 0;
void choose_wappen() { ++g_wappen; }

// The question needs three things at once: a network game, another character of a kind that
// counts, and the same farbe as the player's. Each row expecting 0 breaks just one of them; 1346
// against 1345, for example, is no clash.
TEST_F(Screens, ANetworkGameAsksForAnotherCoatOfArmsWhenOneIsTaken) {
  gm_Character* other = gm_CharacterAt(stranger);
  gm_Hook.ob_ChooseWappen = choose_wappen;
  struct Case {
    uint16_t mode;
    uint8_t kind;
    int32_t farbe;
    int asks;
  } cases[] = {
      {MAIN_MODE_NETWORK, 5, 1345, 1},
      {MAIN_MODE_NETWORK, 7, 1345, 1},
      {MAIN_MODE_NETWORK, 1, 1345, 0}, // a citizen does not count
      {MAIN_MODE_NETWORK, 5, 1346, 0},
      {MAIN_MODE_NEW, 5, 1345, 0}, // a single-player game never asks
  };
  for (const Case& c : cases) {
    *fm = FakeMaster{};
    g_wappen = 0;
    main_GameMode = c.mode;
    me->farbe = 1345;
    other->kind = c.kind;
    other->farbe = c.farbe;
    lc_GameScreen();
    // The count covers the whole run of the game screen, so a question repeated in a later frame
    // would fail too.
    EXPECT_EQ(g_wappen, c.asks) << int(c.kind) << " " << c.farbe;
  }
}

} // namespace

namespace {

TEST_F(Screens, JailRedirectToTheThievesWhoHoldThePlayer) {
  gm_IdCounter += 40; // the action names the player by slot, the den by id: keep them apart
  // The player is created anew after the counter was raised, because the one from SetUp got his id
  // before that.
  me = gm_CharacterAt(gm_CreateCharacter(6, -1, -1, 25, nullptr, 0, 0, 0));
  ASSERT_NE(me, nullptr);
  ASSERT_NE(int32_t(me->id), int32_t(me->slot));
  gm_CurrentPlayer = me;
  me->handlung_byte = 1;
  he_Table[1] = {};
  he_Table[1].type = LC_HE_HELD_BY_THIEVES;
  he_Table[1].serial = 5;
  // The captivity belongs to the organizer; the one held is its first data word.
  he_Table[1].character_id = gm_Characters[stranger].id;
  he_Table[1].character_slot = stranger;
  he_SetData32(&he_Table[1], 0, me->id);
  // The record was written straight into the table, so the table has to be rebuilt before the jail
  // search reads it.
  he_RebuildTable();
  gm_GebaeudeInst* kerker = Building(kKerker, stranger);
  Room(kerker, kZelle);
  lc_PlayerInJail();
  ASSERT_EQ(host_MessageBoxCount(), 1); // the prison does not count while thieves hold him
  EXPECT_STREQ(host_MessageBoxText(0), "lc_PlayerInJail(): Could not find ob_DIEBESVOBRA_GEFAENGNIS...");
  EXPECT_TRUE(jumps.empty());

  gm_GebaeudeInst* other = Building(kDiebe, stranger);
  Room(other, kDiebesZelle);
  // A decoy: this den has a cell too and is created first, but it names id + 1. A search that took
  // the first den it found would jump here and fail the check on the building.
  gm_SetInt32(other->klassen_daten, 0, me->id + 1);
  gm_GebaeudeInst* diebe = Building(kDiebe, stranger);
  gm_ObjektInst* zelle = Room(diebe, kDiebesZelle);
  gm_SetInt32(diebe->klassen_daten, 0, me->id);
  lc_PlayerInJail();
  ASSERT_EQ(jumps.size(), 1u);
  EXPECT_EQ(jumps[0].geb, diebe);
  EXPECT_EQ(jumps[0].room, int32_t(zelle->id));
  // Takes the hand-written action out again before TearDown frees the rest.
  he_ResetTable();
}

gm_GebaeudeInst* g_chosen = nullptr;
bool g_busy = false;
// The town map is asked for with mode 1 and an empty filter (the show-all byte clear).
ob_KartenWahl chooser(int32_t mode, const ob_TargetFilter* filter, const io_TextRef& text, ob_KartenFn callback) {
  // A null filter does not count as empty; the caller has to pass a real one with these fields
  // clear.
  const bool empty = filter && !filter->show_all && !filter->character_bits && !filter->class_mask &&
                     !filter->owner_mode && !filter->map_frame;
  ob_KartenWahl pick;
  // The chosen building is handed out only for exactly these arguments. A call with others gets
  // the default pick, so the cases do not depend on the chooser alone but also on how it is
  // called.
  if (mode == 1 && empty && text.id == -1 && !text.s && !callback) pick.building = g_chosen;
  return pick;
}
bool busy() { return g_busy; }
int g_flights = 0;
void fly(gm_GebaeudeInst*) { ++g_flights; }

// What the map choice does depends on where the player is. From a public building it becomes a
// jump, to the main area for a trading post and to -1 otherwise. From a private one the jump names
// the entrance room. Outdoors a trading post needs the entry right, and the other building is
// flown to.
TEST_F(Screens, MapKeyJumpRules) {
  gm_GebaeudeInst* kontor_mine = Building(kKontor, me->slot);
  gm_GebaeudeInst* kontor_other = Building(kKontor, stranger);
  gm_GebaeudeInst* werk = Building(kWerk, stranger);
  // The private case takes its expected room, prototype 84, from here; no room object is created
  // for it.
  werk->eingang = kWerkstatt;
  gm_GebaeudeInst* amt = Building(kAmt, stranger);
  gm_Hook.ob_ChooseGebaeudeOnMap = chooser;
  gm_Hook.sv_ObjectsBusy = busy;
  gm_Hook.sv_FlyToGebaeude = fly;
  enum Where { OUTDOORS, PUBLIC, PRIVATE };
  struct Case {
    const char* what;
    Where where;
    gm_GebaeudeInst* chosen;
    bool key, busy;
    int jumps;
    int32_t room;
    int flights;
  } cases[] = {
      {"no key", OUTDOORS, werk, false, false, 0, 0, 0},
      {"nothing chosen", OUTDOORS, nullptr, true, false, 0, 0, 0},
      {"the object handling busy", OUTDOORS, werk, true, true, 0, 0, 0},
      {"in a public building: a trading post's main area", PUBLIC, kontor_other, true, false, 1, LC_MAIN_AREA, 0},
      {"in a public building: another building", PUBLIC, werk, true, false, 1, -1, 0},
      {"outdoors: a trading post with the entry right", OUTDOORS, kontor_mine, true, false, 1, LC_MAIN_AREA, 0},
      {"outdoors: a trading post without it", OUTDOORS, kontor_other, true, false, 0, 0, 0},
      {"in a private building: its current room", PRIVATE, werk, true, false, 1, kWerkstatt, 0},
      {"outdoors: a flight", OUTDOORS, werk, true, false, 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    jumps.clear();
    g_flights = 0;
    g_chosen = c.chosen;
    g_busy = c.busy;
    inp_KeyDown[LC_KEY_MAP] = c.key ? 1 : 0;
    // At most one of the two pointers is set per case, and both being null is what makes a case
    // count as outdoors.
    lc_CurOeffentlich = c.where == PUBLIC ? amt : nullptr;
    lc_CurGebaeude = c.where == PRIVATE ? werk : nullptr;
    lc_OpenStadtkarte();
    ASSERT_EQ(int(jumps.size()), c.jumps);
    // The jump is looked at only where one is expected; in the other cases the list is empty.
    if (c.jumps) {
      EXPECT_EQ(jumps[0].geb, c.chosen);
      EXPECT_EQ(jumps[0].room, c.room);
    }
    EXPECT_EQ(g_flights, c.flights);
  }
  inp_KeyDown[LC_KEY_MAP] = 0;
  lc_CurOeffentlich = lc_CurGebaeude = nullptr;
}

} // namespace

namespace {

int g_deflates = 0;
// Stands for the slot the public scene loader returns: -1 for no slot of its own, a positive
// number for one.
int32_t g_public_slot = -1;
void count_deflate() { ++g_deflates; }
int32_t load_public(gm_GebaeudeInst*) { return g_public_slot; }

std::vector<std::string> g_sounds;

// Entering a building loads its workers' comments for the visit; leaving unloads them.
TEST_F(Screens, WorkerCommentsLoadForTheVisit) {
  gm_GebaeudeInst* werk = Building(kWerk, me->slot);
  Room(werk, kTischlerei);
  gm_GebaeudeInst* amt = Building(kAmt, me->slot);
  Room(amt, kHalle);
  lc_SceneOp.init_LoadGebaeudeScene = load_public;
  g_public_slot = 4;
  gm_Hook.snd_LoadWorkerComments = [](int32_t id) -> tp_sb_bank* {
    g_sounds.push_back("load " + std::to_string(id));
    // No sound bank comes back, and the visit is expected to run and to unload all the same.
    return nullptr;
  };
  gm_Hook.snd_UnloadWorkerComments = [] { g_sounds.push_back("unload"); };
  fm->script = [](sv_ScreenId top) {
    if (is_room(top) || top == kPublicDefault) {
      g_sounds.push_back("inside");
      // A room has two screens to close, its own and the visit, while the public screen is a
      // single one.
      fm->close = is_room(top) ? 2 : 1;
    }
  };
  EXPECT_EQ(lc_EnterGebaeude(werk, kTischlerei), 1);
  // The exact sequence is checked: the comments are loaded with the building's id before the first
  // frame inside and unloaded after the last.
  EXPECT_EQ(g_sounds, (std::vector<std::string>{"load " + std::to_string(werk->id), "inside", "unload"}));
  g_sounds.clear();
  *fm = FakeMaster{};
  // The fresh fake has lost the earlier script, so the public visit gets its own.
  fm->script = [](sv_ScreenId top) {
    if (top == kPublicDefault) {
      g_sounds.push_back("inside");
      fm->close = 1;
    }
  };
  EXPECT_EQ(lc_EnterOeffentlich(amt), 1);
  EXPECT_EQ(g_sounds, (std::vector<std::string>{"load " + std::to_string(amt->id), "inside", "unload"}));
  // The list is global and would otherwise carry its entries into a later use.
  g_sounds.clear();
}

// The same public building is visited twice. With slot -1 the scene has no universe of its own and
// leaving must not deflate anything; with slot 4 leaving deflates exactly once.
TEST_F(Screens, OnlyAScenesOwnSlotIsDeflatedOnLeaving) {
  gm_GebaeudeInst* amt = Building(kAmt, me->slot);
  Room(amt, kHalle);
  lc_SceneOp.init_DeflateScene = count_deflate;
  lc_SceneOp.init_LoadGebaeudeScene = load_public;
  for (int32_t slot : {-1, 4}) {
    *fm = FakeMaster{};
    g_deflates = 0;
    g_public_slot = slot;
    fm->script = [](sv_ScreenId top) {
      if (top == kPublicDefault) fm->close = 1;
    };
    EXPECT_EQ(lc_EnterOeffentlich(amt), 1);
    EXPECT_EQ(g_deflates, slot > 0 ? 1 : 0) << slot;
    // Holds for both slots, so returning to universe 0 does not depend on a scene having been
    // loaded.
    EXPECT_EQ(d3_CurrentUniverse, 0);
  }
}

} // namespace
