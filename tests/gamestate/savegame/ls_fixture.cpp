/*
 * Sets up a temporary save root for each test, works out where the sections of a save begin, and
 * describes differences between states or byte streams. Layout runs the section writers on the
 * current tables and adds up their lengths, so its offsets hold just until the state changes.
 * TearDown undoes the global state that SetUp and the test body leave behind.
 */
#include "tests/gamestate/savegame/ls_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "actions/he_types.h"
#include "engine3d/d3_universe.h"
#include "gamestate/gm.h"
#include "gamestate/gm_auftrag.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_avatar.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/savegame/ls_running.h"
#include "gamestate/savegame/ls_savegame.h"
#include "gamestate/savegame/ls_sections.h"
#include "platform/err.h"
#include "platform/vfs.h"
#include "scripts/cut.h"
#include "scripts/hst.h"
#include "town/gs.h"
#include "town/town_services.h"

namespace {

// Runs one writer into a memory file and takes the close's return value as the section's length.
// The buffer is static and shared, so each call overwrites the last one's bytes.
size_t measure(int (*save)(tp_vfs_file*)) {
  static uint8_t buffer[8u << 20]; // the command section alone is above 6 MB
  tp_vfs_file* f = vfs_MemOpen(buffer, sizeof buffer, "wn");
  EXPECT_EQ(save(f), 1);
  return size_t(vfs_fclose(f));
}

// Gives ls_WriteHeader the one-argument shape measure takes; template layouts use this length too.
int header_full(tp_vfs_file* f) { return ls_WriteHeader(f, LS_FLAG_SAVE); }

} // namespace

std::vector<size_t> ls_Layout::boundaries() const {
  // Ascending file order. A template leaves gunst at 0, which serves here as the test for a full
  // save.
  std::vector<size_t> b = {header, globals, objekte, gebaeude, dynastien, personen, staedte, scene};
  if (gunst) b.insert(b.end(), {gunst, status, avatare, handlungen, cutscenes, historie, commands, wetter, figuren});
  b.push_back(end);
  return b;
}

void SaveGame::SetUp() {
  // A writable array, because mkdtemp replaces the X's in place.
  char tmpl[] = "/tmp/ls_testXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir = tmpl;
  ASSERT_TRUE(fx_SaveOpen(dir));
}

void SaveGame::TearDown() {
  vfs_exit(0);
  he_FreeAll(); // texts and universes go while their memory stands
  d3_StartCore();
  cut_Init();
  hst_Historie = {};
  sv_DayWeather = {};
  gm_Reset();
  err_Stop();
  std::filesystem::remove_all(dir);
}

std::vector<uint8_t> SaveGame::Plain(const char* name) {
  std::vector<uint8_t> out;
  fx_SaveReadPlain(name, &out);
  return out;
}

ls_Layout SaveGame::Layout(uint8_t flags) {
  ls_Layout l{};
  // Stays set after the call.
  ls_Version = LS_VERSION;
  size_t header = measure(header_full);
  size_t sections[] = {measure(ls_SaveObjekte), measure(ls_SaveGebaeude),      measure(ls_SaveDynastien),
                       measure(ls_SaveCharacterSlots), measure(ls_SaveStaedte)};
  constexpr size_t GLOBALS = 75; // 4 + 4 + 14 + 1 + 5 x 4 + 24 + 4 + 4
  l.header = 0;
  l.globals = header;
  l.objekte = l.globals + GLOBALS;
  l.gebaeude = l.objekte + sections[0];
  l.dynastien = l.gebaeude + sections[1];
  l.personen = l.dynastien + sections[2];
  l.staedte = l.personen + sections[3];
  l.scene = l.staedte + sections[4] + measure(amt_fio_SaveAemter); // the offices, from 65605
  l.end = l.scene + measure(ls_SaveScene); // the town scene, universe 0
  if (flags & LS_FLAG_TEMPLATE) return l;
  // The laws have no field: they start at the old end, so in a full save the stretch from scene to
  // gunst holds scene and laws.
  l.gunst = l.end + measure(gs_fio_SaveGesetze); // the laws
  l.status = l.gunst + measure(ls_SaveGunst);
  l.avatare = l.status + measure(ls_SaveStadtStatus);
  l.handlungen = l.avatare + measure(gm_SaveAvatare);
  l.cutscenes = l.handlungen + measure(ls_SaveHandlungen);
  l.historie = l.cutscenes + measure(ls_SaveCutscenes);
  l.commands = l.historie + measure(ls_SaveHistorie);
  l.wetter = l.commands + measure(ls_SaveCommands);
  l.figuren = l.wetter + measure(ls_SaveWetter);
  // Then the missions, and the hotkeys of whichever body the hook table holds: none until
  // a test of the process installs the shell's.
  l.end = l.figuren + measure(ls_SaveCharacter) + MAIN_AUFTRAG_SAVE_SIZE + measure(gm_Hook.main_SaveHotkeys);
  return l;
}

std::string SaveGame::CrcDiff(const uint32_t* want) {
  // Indexed by checksum part, so the order must match gm_StateCrcParts. Differences in parts 1 and
  // 3 give "objects, persons".
  static const char* names[GM_CRC_TEILE] = {"counters", "objects", "buildings", "persons", "dynasties",
                                            "markets",  "towns",   "favour",    "prices",  "actions",
                                            "crimes",   "cutscenes", "plants"};
  uint32_t now[GM_CRC_TEILE];
  gm_StateCrcParts(now);
  std::string diff;
  for (int i = 0; i < GM_CRC_TEILE; ++i)
    if (now[i] != want[i]) diff += std::string(diff.empty() ? "" : ", ") + names[i];
  return diff;
}

uint32_t ls_TestCrc() { return gm_StateCrc(); }

std::string ls_FirstDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  size_t n = std::min(a.size(), b.size()), i = 0;
  while (i < n && a[i] == b[i]) ++i;
  // A common prefix alone is not equality: {1, 2} against {1, 2, 3} stops at i = 2 and reports
  // "first difference at 2 of 2 and 3 bytes".
  if (i == n && a.size() == b.size()) return "";
  return "first difference at " + std::to_string(i) + " of " + std::to_string(a.size()) + " and " +
         std::to_string(b.size()) + " bytes";
}
