// Every room, form, script, text and speech bank the council session names is in the built
// demo data set.
#include <filesystem>
#include <string>

#include "platform/txt.h"
#include "scripts/cut_sitzung.h"
#include "tests/shell/shell_fixture.h"
#include "town/amt.h"
#include "units/d2.v1/d2_form.h"

namespace {

using CouncilData = Shell;

bool built(const std::string& path) { return std::filesystem::is_regular_file(VOBRA_GAMEDATA_BASE + path); }

TEST_F(CouncilData, HoldsTheRoomsFormsScriptsTextsAndBanks) {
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
    int32_t windows;
  } forms[] = {{"cutscenes\\sitzung_main", 1},        {"cutscenes\\sitzungen", 1},
               {"cutscenes\\sitzung_bottom", 2},      {"cutscenes\\sitzung_top_absetzen", 2},
               {"cutscenes\\sitzung_left_wahl", 1}};
  for (const Form& f : forms) {
    const int32_t form = d2_LoadForm(0, 0, f.name);
    ASSERT_GT(form, 0) << f.name;
    EXPECT_GE(d2_GetForm(form)->window_count, f.windows) << f.name;
    d2_CloseForm(form);
  }
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids;
  for (int g = 1; g <= 6; ++g) ids.insert(ids.end(), {3822 + g, 3838 + g, AMT_TXT_NAME + g});
  for (int32_t id = 3846; id <= 3879; ++id)
    if (id != 3868) ids.push_back(id);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
}

} // namespace
