// Every room, form, script, text, speech bank and track the council session and the trial
// name is in the built demo data set.
#include <filesystem>
#include <string>

#include "engine3d/d3_stock.h"
#include "engine3d/d3_types.h"
#include "platform/txt.h"
#include "scripts/cut_prozess.h"
#include "scripts/cut_sitzung.h"
#include "tests/shell/shell_fixture.h"
#include "town/amt.h"
#include "units/d2.v1/d2_form.h"

namespace {

using CouncilData = Shell;

// Joins the path straight onto the data root with no separator added, so paths are given relative
// to that root. A directory of the right name does not count, and a missing file gives false, so
// callers can report it and go on.
bool built(const std::string& path) { return std::filesystem::is_regular_file(VOBRA_GAMEDATA_BASE + path); }

TEST_F(CouncilData, HoldsTheRoomsFormsScriptsTextsAndBanks) {
  // Walks the council's own table, so a place added there is checked here without touching the
  // test. Its scene and flight names already carry their extensions; only the folder is put in
  // front.
  for (const cut_SitzungOrtEintrag& o : cut_SitzungOrt) {
    EXPECT_TRUE(built(std::string("scenes/") + o.szene)) << o.szene;
    EXPECT_TRUE(built(std::string("scripts/cutscenes/sitzungen/") + o.flug)) << o.flug;
  }
  for (const char* s : {"sitzungen_create.esc", "sitzungen_create_2.esc", "sitzungen_exit.esc"})
    EXPECT_TRUE(built(std::string("scripts/cutscenes/sitzungen/") + s)) << s;
  for (const char* b : {"ABSETZUNG.sbf", "AMTSWAHL.sbf"}) EXPECT_TRUE(built(std::string("sfx/sprache_english/") + b)) << b;
  EXPECT_TRUE(built("msx/Athmos/Athmo_sitzung.mp3"));
  // The forms, with the windows the session prints and draws into.
  struct Form {
    const char* name;
    // The least number of windows the form must have; more are accepted.
    int32_t windows;
  } forms[] = {{"cutscenes\\sitzung_main", 1},        {"cutscenes\\sitzungen", 1},
               {"cutscenes\\sitzung_bottom", 2},      {"cutscenes\\sitzung_top_absetzen", 2},
               {"cutscenes\\sitzung_left_wahl", 1}};
  for (const Form& f : forms) {
    // The form goes through the real loader, which proves it can be read and not just that a file
    // exists. A handle of zero or less stops the test, because the next line dereferences the
    // form.
    const int32_t form = d2_LoadForm(0, 0, f.name);
    ASSERT_GT(form, 0) << f.name;
    EXPECT_GE(d2_GetForm(form)->window_count, f.windows) << f.name;
    d2_CloseForm(form);
  }
  // The language is chosen before the text files are loaded, and the load must succeed before
  // txt_Texts is read below.
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids;
  // With g from 1 to 6 this adds 3823 to 3828, 3839 to 3844 and the six ids after AMT_TXT_NAME;
  // the base ids themselves are not checked.
  for (int g = 1; g <= 6; ++g) ids.insert(ids.end(), {3822 + g, 3838 + g, AMT_TXT_NAME + g});
  // Adds 33 ids: the 34 from 3846 to 3879 without 3868.
  for (int32_t id = 3846; id <= 3879; ++id)
    if (id != 3868) ids.push_back(id);
  for (int32_t id : ids) {
    // A null entry has to end the test here, since the next line reads the text's first character.
    // An empty text only fails its own id, and the loop goes on.
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
}

TEST_F(CouncilData, HoldsTheTrialsRoomsFormsScriptsTextsAndBanks) {
  for (const char* s : {"scenes/Gericht.ed3", "scenes/ob_GEFAENGNIS_FOLTERKAMMER.ed3", "msx/Athmos/Athmo_sitzung.mp3",
                        "msx/cd2/ArmerDelinquent.mp3", "msx/cd2/ImKerker.mp3"})
    EXPECT_TRUE(built(s)) << s;
  for (const char* s : {"prozess-create2", "prozess-richter", "prozess-beisitzer1", "prozess-beisitzer2",
                        "prozess-richter-reden", "prozess-intro", "prozess-klaeger", "prozess-angeklagter",
                        "prozess-folter-1", "prozess-folter-2", "prozess-folter-3", "folter-create", "folterexit",
                        "prozess-abstimmen-1", "prozess-abstimmen-2", "prozess-abstimmen-3", "prozess-ende",
                        "prozess-exit"})
    EXPECT_TRUE(built(std::string("scripts/cutscenes/prozess/") + s + ".esc")) << s;
  // Bank names without folder or extension, kept in a growable list because each torture tool adds
  // one of its own below.
  std::vector<std::string> banks = {"PROZESS_2_VORWURF_KOMMENTARE", "PROZESS_3_SCHULDIG", "PROZESS_3_NICHT_SCHULDIG",
                                    "PROZESS_4_FOLTER_1", "PROZESS_4_FOLTER_2", "PROZESS_5_FOLTER2_GESTEHEN",
                                    "PROZESS_5_FOLTER2_WEITER", "PROZESS_5_FOLTER2_UNSCHULDSBETEUERUNG",
                                    "PROZESS_6_FOLTERERGEBNIS", "PROZESS_6_ANKUENDIGUNG",
                                    "PROZESS_6_ABSTIMMUNG_ERGEBNISSE", "PROZESS_7_SCHULDIG", "PROZESS_7_NICHT_SCHULDIG",
                                    "PROZESS_7_STRAFEN", "PROZESS_8"};
  // Each tool brings a script, whose name in the table includes the extension, and a bank whose
  // name is the common prefix followed by the tool's name.
  for (const cut_FolterwerkzeugEintrag& w : cut_Folterwerkzeug) {
    EXPECT_TRUE(built(std::string("scripts/cutscenes/prozess/folter/") + w.skript)) << w.skript;
    banks.push_back(std::string("PROZESS_5_FOLTER2_") + w.name);
  }
  // Runs after the tool loop so that the banks added there are checked too.
  for (const std::string& b : banks) EXPECT_TRUE(built("sfx/sprache_english/" + b + ".sbf")) << b;
  for (const char* f : {"cutscenes\\prozess_main", "cutscenes\\prozess", "cutscenes\\folterwahl"}) {
    const int32_t form = d2_LoadForm(0, 0, f);
    ASSERT_GT(form, 0) << f;
    d2_CloseForm(form);
  }
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {3634, 3635, 3636, 3637, 3639, 3641, 3642, 3643, 3644, 3645, 3646, 3648, 3649,
                              4278, 4279, 4286, 4288, 4319, 4321, 4322, 4335, 4336, 4349, 4350, 4352, 4353,
                              4354, 4360, 4361, 4369, 4405, 4476};
  // Leaves out 4425 to 4428, so 18 of the 22 ids in the range are checked.
  for (int32_t id = 4419; id <= 4440; ++id)
    if (id < 4425 || id > 4428) ids.push_back(id);
  // Five blocks of six consecutive ids, such as 4323 to 4328 and 4329 to 4334. The gaps between
  // them, 4335 and 4336 for instance, are covered by the list above.
  for (int32_t r = 0; r < 6; ++r) ids.insert(ids.end(), {4323 + r, 4329 + r, 4337 + r, 4343 + r, 4363 + r});
  // The first run is consecutive, 4409 to 4418. The second steps by three, 4441, 4444 and on to
  // 4468, so the two ids after each of these are not checked.
  for (int32_t r = 0; r < 10; ++r) ids.insert(ids.end(), {4409 + r, 4441 + 3 * r});
  for (int32_t g = 0; g < 26; ++g) ids.push_back(4289 + g);
  // Tool n has one text at 2527 + 2n, so tool 1 uses 2529, and five consecutive texts starting at
  // the id in its table entry. CUT_WERKZEUGE must not exceed the table's length, as it bounds the
  // index.
  for (int n = 0; n < CUT_WERKZEUGE; ++n) {
    ids.push_back(2527 + 2 * n);
    for (int r = 0; r < 5; ++r) ids.push_back(cut_Folterwerkzeug[n].text + r);
  }
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
}

// The duel, execution, family, bankruptcy, auction, salon and test cutscenes.
TEST_F(CouncilData, HoldsTheDuelFamilyAuctionAndSalonScenesScriptsBanksAndTexts) {
  for (const char* s : {"duell", "Richtplatz", "KIRCHE_HOCHZEIT", "Geburt", "Tod", "Pleite", "Versteigerung",
                        "ob_SALON", "cutscene_bemo"})
    EXPECT_TRUE(built(std::string("scenes/") + s + ".ed3")) << s;
  for (const char* s :
       {"duell/enter_DUELL", "hinrichtung/hinrichtung-create", "hinrichtung/hinrichtung-intro",
        "hinrichtung/hinrichtung-kopf", "hinrichtung/hinrichtung-galgen", "hinrichtung/hinrichtung-shaufen",
        "hinrichtung/hinrichtung-kanone", "hinrichtung/hinrichtung-exit", "hochzeit/hochzeit-create",
        "hochzeit/hochzeit-intro", "hochzeit/hochzeit-reden1", "hochzeit/hochzeit-reden2", "hochzeit/hochzeit-reden3",
        "hochzeit/hochzeit-reden4", "hochzeit/hochzeit-exit", "geburt/enter_Geburt", "tod/enter_TOD",
        "pleite/enter_Pleite", "auktion/behavior_auktionator", "auktion/Enterfly_auktion", "auktion/Auktion_Outro"})
    EXPECT_TRUE(built(std::string("scripts/cutscenes/") + s + ".esc")) << s;
  for (const char* b : {"duell", "GEBURT", "tod", "pleite", "VERSTEIGERUNG_INTRO", "VERSTEIGERUNG_GEBOTE",
                        "VERSTEIGERUNG_KOMMENTARE"})
    EXPECT_TRUE(built(std::string("sfx/sprache_english/") + b + ".sbf")) << b;
  EXPECT_TRUE(built("sfx/duell_sfx.sbf"));
  for (const char* t : {"satisfaktion", "DerSeuchenzug", "AmKuehlenGrabe", "ArmerDelinquent", "Hochzeit", "Geburt"})
    EXPECT_TRUE(built(std::string("msx/cd2/") + t + ".mp3")) << t;
  for (const char* m : {"handwerker3_MANN", "buerger_MANN", "buerger2_MANN", "buerger3_DICKER", "wirt2_DICKER",
                        "buergerin2_FRAU"})
    EXPECT_TRUE(built(std::string("objects/character/") + m + ".bgf")) << m;
  for (const char* m : {"ob_PISTOLE", "ub_Blutlache"}) // the duellists' pistols, the pool of the fallen
    EXPECT_TRUE(built(std::string("objects/") + m + ".bgf")) << m;
  for (const char* f : {"cutscenes\\duell", "cutscenes\\hochzeit", "cutscenes\\geburt", "cutscenes\\pacht_main",
                        "cutscenes\\pacht"}) {
    const int32_t form = d2_LoadForm(0, 0, f);
    ASSERT_GT(form, 0) << f;
    d2_CloseForm(form);
  }
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {3370, 3371, 3372, 7342, 7343, 3619, 3620, 3621, 3622, 3623, 3624, 3626,
                              3627, 3628, 3629, 3631, 3632, 3633};
  // The whole range is checked, 3375 included, although the duel itself passes over that one.
  for (int32_t id = 3374; id <= 3391; ++id) ids.push_back(id); // 3375 is a goods name the duel skips
  for (int32_t id : {3392, 3393, 3401, 3403}) ids.push_back(id);
  for (int32_t first : {3394, 3404, 3413, 3421, 3429, 3436, 3446}) {
    // Each first id has its own run length: 3394 gives 3394 to 3399, 3421 gives 3421 to 3427. The
    // final 9 serves both 3436 and 3446, and a first id added to the list without a case here
    // would get 9 as well.
    const int32_t n = first == 3394 ? 6 : first == 3404 ? 8 : first == 3413 ? 8 : first == 3421 ? 7 : first == 3429 ? 6 : 9;
    for (int32_t i = 0; i < n; ++i) ids.push_back(first + i);
  }
  for (int32_t id = 3455; id <= 3463; ++id) ids.push_back(id);
  // Adds 17 ids, the 19 in the range without 5813 and 5821.
  for (int32_t id = 5807; id <= 5825; ++id)
    if (id != 5813 && id != 5821) ids.push_back(id);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
}

// The auction's easel loads with a texture set of a picture for each kind of lot, forest,
// quarry and mine, on its board; its wood stays.
TEST_F(CouncilData, TheAuctionEaselHasAPictureOfEachKindOfLot) {
  d3_StockObject* s = d3_FindOrLoadStockObject("ub_STAFELEI", "ub_STAFELEI");
  ASSERT_NE(s, nullptr);
  // Must hold before the loop below, which indexes the texture names for exactly three rows.
  ASSERT_EQ(s->tex_rows, 3) << "no texture set, or one that does not fit the model";
  // The order is part of the check: picture i must appear in texture row i.
  const char* pictures[3] = {"vobra_bild_wald.bmp", "vobra_bild_steinbruch.bmp", "vobra_bild_mine.bmp"};
  for (int32_t row = 0; row < 3; ++row) {
    int planks = 0, picture = 0;
    for (int32_t c = 0; c < s->tex_columns; ++c) {
      // The names lie row after row in one flat array; with two columns, row 2 column 1 would be
      // index 5.
      const std::string name = s->tex_names[row * s->tex_columns + c];
      planks += name == "vobra_planks.bmp";
      picture += name == pictures[row];
    }
    // Exactly one plank texture and one matching picture per row. Further textures in the row are
    // not counted, so they do not fail the test.
    EXPECT_EQ(planks, 1) << row;
    EXPECT_EQ(picture, 1) << row;
    // A name in the texture set does not prove that the bitmap is there, so the file is looked up
    // separately.
    EXPECT_TRUE(built(std::string("textures/") + pictures[row])) << pictures[row];
  }
}

} // namespace
