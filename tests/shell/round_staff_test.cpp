// A day of the demo town played through the round loop: by noon the staff's day has sent
// every hired worker to work, and by the day's end at 23:00 every one with a home has been
// sent home (or to the town's tavern, which takes guests). The figures' moves end at once until their handlers come, so
// the marks of the day are what is looked at.
#include <set>
#include <string>
#include <vector>

#include "actions/he_persons.h"
#include "engine3d/d3.h"
#include "engine3d/d3_hooks.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_objekt.h"
#include "shell/ingame/sv_pick.h"
#include "shell/master.h"
#include "shell/settings.h"
#include "tests/shell/round_fixture.h"

namespace {

using roundt::RoundGame;

struct Day {
  bool noon = false, night = false;
  int workers = 0, homes = 0;
  // The town's tavern as seen at noon: its id, its guest room's id, and what it holds.
  int32_t tavern = -1, guest_room = -1, chosen = -1, chosen_room = -1;
  bool owned = false, door = false, corner = false, table = false;
  std::vector<std::string> not_sent, not_home;
  std::set<int32_t> morning;
};
Day* g_day = nullptr;

bool hired(const gm_Character& p) {
  if (p.slot == GM_SLOT_NONE || !p.active || !(p.beruf || p.job) || !gm_GetCharFigur(&p)) return false;
  const gm_GebaeudeInst* work = gm_GetArbeitsplatz(&p);
  const uint8_t k = work ? gm_GebKlasse(work) : 0;
  return work && k != 4 && k != 16 && k != 19;
}

// A worker whose figure already stands at his place of work is not sent there.
bool at_work(const gm_Character& p) {
  int32_t building = -1, room = -1, scene = -1, at_building = -1, at_room = -1;
  if (!he_GetWorkPlace(&p, &building, &room)) return false;
  d3_Hook.ch_GetLocation(gm_GetCharFigur(&p), &scene, &at_building, &at_room);
  return at_building == building && at_room == room;
}

TEST_F(RoundGame, TheStaffIsSentToWorkByNoonAndHomeByTheDaysEnd) {
  Day d;
  g_day = &d;
  roundt::g_observer = [] {
    Day& s = *g_day;
    if (!InGameScreen()) return;
    // The staff of the morning: who is hired before the working day begins (a master may hire
    // later in the day; the routine places only those it finds at the start hour).
    if (gm_CurrentDate.hour < 6)
      for (gm_Character& p : gm_Characters)
        if (hired(p)) s.morning.insert(int32_t(p.id));
    if (gm_CurrentDate.hour >= 12 && gm_CurrentDate.hour < 20 && !s.noon) {
      s.noon = true;
      bool housed = false;
      for (gm_Character& p : gm_Characters) {
        if (!hired(p)) continue;
        ++s.workers;
        if (s.morning.count(int32_t(p.id)) && !(p.flags & GM_FLAG_SENT_TO_WORK) && !at_work(p))
          s.not_sent.push_back(std::to_string(p.id));
        housed = housed || gm_GetWohnsitz(&p);
      }
      // The town's tavern takes guests: an owner, a house with its door, a guest room with the
      // dark corner and the regulars' table; the player's evening out would pick it.
      for (int i = 0; i < GM_MAX_GEBAEUDE && s.tavern == -1; ++i) {
        gm_GebaeudeInst& g = lpGebaeudeINST[i];
        if (!g.prototype || gm_GebKlasse(&g) != 22) continue;
        s.tavern = g.id;
        s.owned = gm_CharacterAt(g.besitzer) != nullptr;
        d3_Object* house = gm_GetGeb3DObjekt(&g);
        s.door = house && d3_FindObject(house, 0xffffffffu, "dummy_TUER", nullptr);
        if (gm_ObjektInst* room = gm_FindInListe(gm_FirstObjekt(&g), 288)) {
          s.guest_room = room->id;
          s.corner = gm_FindInListe(gm_Children(room), 300) != nullptr;
          s.table = gm_FindInListe(gm_Children(room), 301) != nullptr;
        }
        gm_GebaeudeInst* list[1] = {&g};
        if (gm_CurrentPlayer) he_StaffChoose(gm_CurrentPlayer, 1, list, &s.chosen, &s.chosen_room);
      }
      // The new game's workers may all be lodged nowhere: one of them moves in with the player.
      for (gm_Character& p : gm_Characters)
        if (!housed && hired(p) && gm_CurrentPlayer && gm_GetWohnsitz(gm_CurrentPlayer)) {
          gm_SetWohnsitz(&p, gm_GetWohnsitz(gm_CurrentPlayer));
          housed = true;
        }
    }
    if (gm_CurrentDate.hour == 23) { // the last look of the day counts
      s.night = true;
      s.homes = 0;
      s.not_home.clear();
      for (const gm_Character& p : gm_Characters) {
        if (!hired(p) || !gm_GetWohnsitz(&p)) continue;
        ++s.homes;
        if (!(p.flags & GM_FLAG_SENT_HOME)) s.not_home.push_back(std::to_string(p.id));
      }
    }
    main_Runde = MAIN_MAX_ROUNDS - 1; // one day
  };
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Augsburg");
  main_NewPlayer.beruf = gm_GetBerufId(3, 1); // a carpentry with a hired worker
  sv_ResetPick(); // a game before may have left contacts into its freed scenes
  main_RunGame(0);
  g_day = nullptr;
  sv_ResetPick();
  ASSERT_TRUE(d.noon);
  ASSERT_TRUE(d.night);
  EXPECT_GE(d.workers, 2); // the player's and a master's
  EXPECT_GE(d.homes, 1);
  EXPECT_EQ(d.not_sent, std::vector<std::string>{});
  EXPECT_EQ(d.not_home, std::vector<std::string>{});
  ASSERT_NE(d.tavern, -1) << "the demo town has a tavern";
  EXPECT_TRUE(d.owned);
  EXPECT_TRUE(d.door);
  ASSERT_NE(d.guest_room, -1);
  EXPECT_TRUE(d.corner);
  EXPECT_TRUE(d.table);
  EXPECT_EQ(d.chosen, d.tavern);
  EXPECT_EQ(d.chosen_room, d.guest_room);
}

// The world reads the settings and whether the town view is open through the shell's entries.
TEST_F(RoundGame, TheWorldReadsTheGameSettingsAndTheMainView) {
  const ls_SettingsRecord saved = ls_Settings;
  ls_Settings.nachtwaechter = 1, ls_Settings.hints = 0, ls_Settings.help_events = 3;
  EXPECT_EQ(gm_Hook.ls_GameSetting(GM_SETTING_NACHTWAECHTER), 1);
  EXPECT_EQ(gm_Hook.ls_GameSetting(GM_SETTING_HINTS), 0);
  EXPECT_EQ(gm_Hook.ls_GameSetting(GM_SETTING_HELP_EVENTS), 3);
  EXPECT_EQ(gm_Hook.ls_GameSetting(99), 0);
  ls_Settings = saved;
  EXPECT_FALSE(gm_Hook.sv_MainViewOpen()); // no game screen
  struct Seen {
    bool town = false, inside = false;
  } seen;
  static Seen* g_seen = nullptr;
  g_seen = &seen;
  roundt::g_observer = [] {
    if (!InGameScreen()) return;
    if (!sv_CurrentGebaeude) g_seen->town = g_seen->town || gm_Hook.sv_MainViewOpen();
    gm_GebaeudeInst* keep = sv_CurrentGebaeude;
    sv_CurrentGebaeude = lpGebaeudeINST; // as if a building were entered
    g_seen->inside = g_seen->inside || gm_Hook.sv_MainViewOpen();
    sv_CurrentGebaeude = keep;
    main_Runde = MAIN_MAX_ROUNDS - 1;
  };
  main_RunGame(0);
  g_seen = nullptr;
  EXPECT_TRUE(seen.town);
  EXPECT_FALSE(seen.inside);
}

} // namespace
