// Every form, text and numbered graphic of the event bar and the news is in the built demo
// data set.
#include <string>
#include <utility>
#include <vector>

#include "actions/handlers/he_hilfe.h"
#include "actions/handlers/he_kredit.h"
#include "actions/handlers/he_personal.h"
#include "actions/handlers/he_prod.h"
#include "actions/handlers/he_sammeln.h"
#include "actions/he_event.h"
#include "actions/he_message.h"
#include "actions/he_start.h"
#include "actions/he_types.h"
#include "display/d2_archive.h"
#include "gamestate/gm_dynastie.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_zustand.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "tests/units/d2.v1/d2_fixture.h"
#include "units/d2.v1/d2_form.h"

namespace {

// Each test runs on the display fixture reopened over VOBRA_GAMEDATA_BASE. The tests paste file
// names directly behind that macro, so it has to be a string literal that already ends in its
// separator.
struct DemoData : D2Test {
  void SetUp() override {
    D2Test::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so the failure has to
    // be asked for here before the data set is opened.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(reopen_on(VOBRA_GAMEDATA_BASE));
  }
  void TearDown() override {
    // GoogleTest runs TearDown after a fatal failure too, so this also drops forms and texts that
    // a test left open when an ASSERT ended it early. The file system goes after them and the base
    // fixture last.
    d2_ResetForms();
    txt_Reset();
    vfs_exit(0);
    D2Test::TearDown();
  }
};

TEST_F(DemoData, HoldsTheMessageTexts) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  // A braced list in a range-for needs one element type, which is why the constants of another
  // type are cast to int32_t.
  for (int32_t id : {HE_MSG_CAPTION_PLAIN, int32_t(GM_TXT_WEITERE), GM_TXT_VERKAUFT, HE_TXT_WIRTSHAUS_SCHLECHT,
                     HE_TXT_WIRTSHAUS_GUT, HE_MSG_CAPTION_JUMP, HE_MSG_CAPTION_AT_TARGET, HE_MSG_CAPTION_BIG,
                     int32_t(GM_TXT_ERBE_BERICHT), int32_t(GM_TXT_ERBE_GEBAEUDE), int32_t(GM_TXT_ERBE_GELD),
                     int32_t(GM_TXT_TOD_STADT), int32_t(GM_TXT_TOD_VERWANDT), int32_t(GM_TXT_NACHLASS),
                     int32_t(GM_TXT_NACHLASS_LISTE), GM_TXT_EINSTURZ, GM_TXT_EINSTURZ_EIGEN}) {
    // A null entry must end the test, since the next line reads its first character. An empty text
    // is only an EXPECT, so one run can report several of them. The id is used as an index without
    // a range check, so a wrong number in a list reads outside the table.
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
}

// The notices of the storage places a computer master builds for his owner.
TEST_F(DemoData, HoldsTheMastersStorageNotices) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  for (int32_t id : {6089, 6090}) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
}

TEST_F(DemoData, HoldsTheProductionAndTransportTexts) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {HE_TXT_ROHSTOFFMANGEL, HE_TXT_LAGER_VOLL, HE_TXT_KEIN_PLATZ, HE_TXT_VORKOMMEN_LEER,
                              HE_TXT_GEFUNDEN, HE_TXT_TRANSPORT, HE_TXT_ANKUNFT_STADT, HE_TXT_ABFAHRT_STADT,
                              HE_TXT_ANKUNFT_OEFFENTLICH, HE_TXT_ANKUNFT_GEBAEUDE, HE_TXT_ANKUNFT_MARKT,
                              HE_TXT_ANKUNFT, HE_TXT_UEBERFALLEN, HE_TXT_ZERBROCHEN};
  // The names of the goods the handlers print: the products, inputs, carts and the stone.
  for (int32_t goods : {308, 309, 310, 341, 342, 343, 344, 345, 346, 455, 458, 461, 468, 612})
    ids.push_back(HE_TXT_WARENNAME + 2 * goods);
  // Goods names lie two ids apart from HE_TXT_WARENNAME on, so goods 308 adds the base plus 616.
  // The odd offsets between them are not looked at.
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
}

// The staff's and the errands' texts, and the names of the goods the herbalist's workers bring.
TEST_F(DemoData, HoldsTheStaffAndErrandTexts) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {HE_TXT_HIRE_NO_WAGE, HE_TXT_HIRE_MASTER_NO_WAGE, HE_TXT_HIRED, HE_TXT_NOTICE,
                              HE_TXT_MASTER_HIRED, HE_TXT_THEFT, HE_TXT_HERBS_TITLE, HE_TXT_HERBS,
                              HE_TXT_HERBS_AMOUNT, HE_TXT_HERBS_FULL, HE_TXT_ANIMALS_TITLE, HE_TXT_ANIMALS,
                              HE_TXT_ANIMALS_AMOUNT, HE_TXT_TRAINED};
  // Goods 449 and 452 become the base plus 898 and plus 904.
  for (int32_t goods : {449, 452}) ids.push_back(HE_TXT_WARENNAME + 2 * goods);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
}

TEST_F(DemoData, HoldsTheBarAndEveryMessageFormWithItsButtons) {
  int32_t bar = d2_LoadForm(0, 0, HE_BAR_FORM);
  EXPECT_GT(bar, 0);
  d2_CloseForm(bar);
  // The form name is asked of he_MessageForm, so the test follows that mapping instead of keeping
  // its own list of names. Only the flag values listed are tried; 0x08 and 0x10, for instance, are
  // not.
  for (uint8_t flags : {0x00, 0x01, 0x02, 0x03, 0x04, 0x20, 0x40}) {
    const char* name = he_MessageForm(flags, nullptr);
    SCOPED_TRACE(name);
    int32_t form = d2_LoadForm(0, 0, name);
    ASSERT_GT(form, 0);
    EXPECT_GE(d2_GetForm(form)->window_count, 2); // the frame and the text
    // A bit set, not a count: 1 for the confirm button and 2 for the close button. Two confirm
    // buttons still give 1, so only a form with both kinds reaches 3.
    int found = 0;
    // The object table is shared by the loaded forms, so an entry counts only if it is in use and
    // points to this form. The loader returns a number, and d2_GetForm turns it into the pointer
    // to compare with.
    for (int32_t i = 0; i < D2_MAX_OBJS; ++i) {
      const d2_Obj& o = d2_Objs[i];
      if (o.in_use && o.form == d2_GetForm(form) && o.button && (o.id == HE_CLICK_CONFIRM || o.id == HE_CLICK_CLOSE))
        found |= o.id == HE_CLICK_CONFIRM ? 1 : 2;
    }
    // As an EXPECT this lets the loop go on to close the form and try the remaining flags.
    EXPECT_EQ(found, 3);
    d2_CloseForm(form);
  }
}

// The money lender's texts and the 26 hints.
TEST_F(DemoData, HoldsTheCreditAndHintTexts) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {HE_TXT_KREDIT_NEU,  HE_TXT_KREDIT_BEGLICHEN, HE_TXT_KREDIT_OHNE_SCHULDNER,
                              HE_TXT_KREDIT_ZINS, HE_TXT_KREDIT_ENDE,      HE_TXT_KREDIT_ENDE_KNAPP,
                              HE_TXT_GELDBOTE};
  // The bound is exclusive: the last hint read is HE_TXT_HINT_FIRST + HE_HINT_ORDER - 1.
  for (int32_t i = 0; i < HE_HINT_ORDER; ++i) ids.push_back(HE_TXT_HINT_FIRST + i);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
}

TEST_F(DemoData, HoldsTheMessagePictures) {
  for (int32_t entry : {1412, 1413, 1415, 1416, 1418, 1419, 1423, 1426}) {
    SCOPED_TRACE(entry);
    // The entry number indexes d2_FileObjs on the next line, so an archive that is too short has
    // to end the test here.
    ASSERT_LT(entry, d2_FileObjCount);
    EXPECT_TRUE(d2_IsGfxKind(d2_FileObjs[entry].kind));
    // The right kind in the table is not enough; the picture must also be obtainable by its
    // number.
    EXPECT_NE(d2_GetGfx(entry), nullptr);
  }
}


TEST_F(DemoData, HoldsTheFamilyAndExaminationTextsAndForms) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  // The loops below add computed ids to these single ones. Some ids come up twice, which only
  // means that they are read twice.
  std::vector<int32_t> ids = {4476, 4531, 4566, 4827, 4868, 4869, 5800, 5801, 5803, 5804, 6188, 6449};
  // Two tables with one entry per number from 1 to 75: ids 295 to 369 and ids 371 to 445. Id 370
  // belongs to neither.
  for (int32_t beruf = 1; beruf <= 75; ++beruf) {
    ids.push_back(294 + beruf);
    ids.push_back(370 + beruf);
  }
  // Ids 4477 to 4482, directly behind the 4476 listed above.
  for (int32_t grade = 1; grade <= 6; ++grade) ids.push_back(4476 + grade);
  // Integer division maps r = 0 to 6 onto 0, 0, 1, 1, 2, 2, 3, while g moves on by only three ids.
  // So r = 6 reaches the first text of the next g: g = 0 covers 4479 to 4482 and g = 1 starts at
  // 4482. The last id is 4479 + 39 + 3 = 4521.
  for (int32_t g = 0; g <= 13; ++g)
    for (int32_t r = 0; r <= 6; ++r) ids.push_back(4479 + 3 * g + r / 2);
  // Three runs of 13 texts: 4519 to 4531, 4533 to 4545 and 4546 to 4558. Id 4532 lies between the
  // first two and is not checked.
  for (int32_t g = 1; g <= 13; ++g) {
    ids.push_back(4518 + g);
    ids.push_back(4532 + g);
    ids.push_back(4545 + g);
  }
  // Ids 4828 to 4857. The next two loops continue with 4858 to 4867 and 4870 to 4874, and the
  // single ids 4827, 4868 and 4869 close the gaps, so 4827 to 4874 is checked without a hole.
  for (int32_t i = 0; i < 30; ++i) ids.push_back(4828 + i);
  for (int32_t i = 1; i <= 5; ++i) ids.push_back(4857 + i);
  for (int32_t t = 0; t < 5; ++t) {
    ids.push_back(4863 + t);
    ids.push_back(4870 + t);
  }
  for (int32_t id = 6379; id <= 6392; ++id) ids.push_back(id);
  // Both ends count, so there are 25 texts, 6417 to 6441.
  for (int32_t gift = 0; gift <= 24; ++gift) ids.push_back(6417 + gift);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  // The window count is a minimum here, and each listed button has to occur at least once. Further
  // windows or buttons do not fail the test.
  struct Form {
    const char* name;
    int windows;
    std::vector<int32_t> buttons;
  };
  const Form forms[] = {{"SPECIAL\\TALENT_STUFE", 3, {HE_CLICK_CONFIRM}},
                        {"Berufe\\Messagebox_Meisterpruefung", 2, {HE_CLICK_CONFIRM, HE_CLICK_CLOSE}},
                        {"Berufe\\Meisterpruefung_BESTANDEN", 1, {HE_CLICK_CONFIRM, HE_CLICK_CLOSE}}};
  for (const Form& f : forms) {
    SCOPED_TRACE(f.name);
    int32_t form = d2_LoadForm(0, 0, f.name);
    ASSERT_GT(form, 0);
    EXPECT_GE(d2_GetForm(form)->window_count, f.windows);
    for (int32_t button : f.buttons) {
      // The count starts anew for each wanted button, so a failure names the missing id.
      int found = 0;
      for (int32_t i = 0; i < D2_MAX_OBJS; ++i)
        if (d2_Objs[i].in_use && d2_Objs[i].form == d2_GetForm(form) && d2_Objs[i].button && d2_Objs[i].id == button)
          ++found;
      EXPECT_GE(found, 1) << button;
    }
    d2_CloseForm(form);
  }
}

} // namespace

namespace {

// The town model's and the disasters' texts, the statistics windows' forms and the house
// fire's flame script.
TEST_F(DemoData, HoldsTheTownStatisticsTheIllnessesTheReportAndTheFire) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  // Both ends of a pair are included: 28, 13 and 36 ids, 77 in all.
  for (auto [first, last] : {std::pair{2095, 2122}, std::pair{4665, 4677}, std::pair{6146, 6181}})
    for (int32_t id = first; id <= last; ++id) {
      ASSERT_NE(txt_Texts[id], nullptr) << id;
      EXPECT_NE(txt_Texts[id][0], 0) << id;
    }
  txt_CloseAll();
  // The window counts are exact here, unlike the minimum used for the message forms. std::pair
  // deduces const char* from either literal, so both entries have the same type although the names
  // differ in length.
  for (auto [name, windows] : {std::pair{"misc\\statistics", 4}, std::pair{"misc\\statistics_taxes", 1}}) {
    SCOPED_TRACE(name);
    const int32_t form = d2_LoadForm(0, 0, name);
    ASSERT_GT(form, 0);
    EXPECT_EQ(d2_GetForm(form)->window_count, windows);
    d2_CloseForm(form);
  }
  // Opening the script is the whole check; its contents are not read.
  tp_vfs_file* script = vfs_Tfopen("scripts\\specialEvents\\hausbrand.esc", "rb", vfs_Root);
  ASSERT_NE(script, nullptr);
  vfs_fclose(script);
}

TEST_F(DemoData, HoldsTheTownLifesTextsFormsAndTheBardsScript) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  // A single text is written as a pair with equal ends, so that the same inclusive loop handles it
  // once. Id 4652 is left out between 4650 to 4651 and 4653 to 4655.
  for (auto [first, last] : {std::pair{471, 524}, std::pair{3617, 3617}, std::pair{4650, 4651}, std::pair{4653, 4655},
                             std::pair{6075, 6077}, std::pair{6660, 6660}, std::pair{4810, 4814}, std::pair{272, 285}})
    for (int32_t id = first; id <= last; ++id) {
      ASSERT_NE(txt_Texts[id], nullptr) << id;
      EXPECT_NE(txt_Texts[id][0], 0) << id;
    }
  txt_CloseAll();
  for (const char* name : {"SPECIAL\\TITEL", "SPECIAL\\TITEL_ANDERE"}) {
    SCOPED_TRACE(name);
    const int32_t form = d2_LoadForm(0, 0, name);
    ASSERT_GT(form, 0);
    EXPECT_EQ(d2_GetForm(form)->window_count, 3); // the frame, the text and the seal line
    d2_CloseForm(form);
  }
  tp_vfs_file* script = vfs_Tfopen("scripts\\SpecialEvents\\barde\\barde_create.esc", "rb", vfs_Root);
  ASSERT_NE(script, nullptr);
  vfs_fclose(script);
}

} // namespace

namespace {

// A person's life and death: the lover's, illness, healing and sale texts, the reaper's model
// and animation and the people's fall.
TEST_F(DemoData, HoldsTheLoverIllnessHealingAndDeathTextsTheReaperAndTheFall) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {177, 178, 4687, 5113, 5671};
  // Ids 4677 to 4686, which the listed 4687 continues by one.
  for (int32_t kind = 0; kind <= 9; ++kind) ids.push_back(4677 + kind);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  for (const char* file : {"objects\\sensenmann.bgf", "animations\\sonstiges\\sensenmann.baf",
                           "animations\\character\\MANN\\bewegung\\zu_boden_sinken_MANN.baf",
                           "animations\\character\\FRAU\\bewegung\\zu_boden_sinken_FRAU.baf"}) {
    // An EXPECT, so a missing file does not hide the state of those after it. That is why the
    // close needs its own null check.
    tp_vfs_file* f = vfs_Tfopen(file, "rb", vfs_Root);
    EXPECT_NE(f, nullptr) << file;
    if (f) vfs_fclose(f);
  }
}

} // namespace

namespace {

// The courting and evidence dialogs' texts (with the law names their rows show), their six
// forms with the windows they fill, and the penalty point's icon.
TEST_F(DemoData, HoldsTheCourtingAndEvidenceDialogsTextsFormsAndIcon) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {4946, 4948, 4949, 4952, 4955, 4956, 4957, 6371, 6372, 6373, 6375, 6393, 6394,
                              6480, 6482, 6485, 6486, 6487, 6488, 6489, 6490};
  // Ids 6402 to 6416, both ends included.
  for (int32_t r = 0; r <= 14; ++r) ids.push_back(6402 + r);
  // The law names lie five ids apart, from 4145 for law 0 to 4270 for law 25. The four ids between
  // two names are not checked.
  for (int32_t law = 0; law < 26; ++law) ids.push_back(4145 + 5 * law);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  const std::pair<const char*, int> forms[] = {
      {"privillegien\\werbung1", 3},        {"privillegien\\werbung2", 2},
      {"privillegien\\Beweise_Sichten", 4}, {"privillegien\\Beweise_Details", 5},
      {"privillegien\\erpressung", 4},      {"privillegien\\erpressung2", 2}};
  // The counts have to match exactly, so a window added to or taken from one of these forms must
  // be entered in the table too.
  for (auto [name, windows] : forms) {
    SCOPED_TRACE(name);
    const int32_t form = d2_LoadForm(0, 0, name);
    ASSERT_GT(form, 0);
    EXPECT_EQ(d2_GetForm(form)->window_count, windows);
    d2_CloseForm(form);
  }
  // Only the range and the loading are checked here, not the entry's kind.
  for (int32_t entry : {1227, 1747}) {
    SCOPED_TRACE(entry);
    ASSERT_LT(entry, d2_FileObjCount);
    EXPECT_NE(d2_GetGfx(entry), nullptr);
  }
}

} // namespace

// Every text the news to players compose, their variants with them.
TEST_F(DemoData, HoldsTheNewsTexts) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {4954, 6604, 6605};
  // Ids 3953 to 3982 are 30 texts. The second loop adds 24 more, since 7334 is skipped.
  for (int32_t id = 3953; id <= 3982; ++id) ids.push_back(id);
  for (int32_t id = 7312; id <= 7336; ++id)
    if (id != 7334) ids.push_back(id); // the plague victim has two variants
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
}

namespace {

TEST_F(DemoData, HoldsTheGuardsAndAgentsTexts) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {3256, 3464, 3465, 3466, 3502, 5751, 5762, 5763, 5764, 5765, 6241, 6242, 6243};
  // Ten texts, 4935 to 4944, both ends included.
  for (int32_t id = 4935; id <= 4944; ++id) ids.push_back(id);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
}

} // namespace

namespace {

// The thieves' and robbers' texts, the protection demand's form and its message picture.
TEST_F(DemoData, HoldsTheThievesAndRobbersTextsFormAndPicture) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {5584, 5633, 5634, 5635, 5639, 5778, 5779};
  for (int32_t id = 5621; id <= 5627; ++id) ids.push_back(id);
  for (int32_t id = 5785; id <= 5789; ++id) ids.push_back(id);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  // The bound is checked first because the next line indexes the table with 1420.
  ASSERT_LT(1420, d2_FileObjCount);
  EXPECT_TRUE(d2_IsGfxKind(d2_FileObjs[1420].kind));
  EXPECT_NE(d2_GetGfx(1420), nullptr);
  int32_t form = d2_LoadForm(0, 0, "Berufe\\Messagebox_SCHUTZGELD");
  ASSERT_GT(form, 0);
  // The same two bits as for the message forms: 1 for confirm, 2 for close, and 3 only with both.
  int found = 0;
  for (int32_t i = 0; i < D2_MAX_OBJS; ++i)
    if (d2_Objs[i].in_use && d2_Objs[i].form == d2_GetForm(form) && d2_Objs[i].button &&
        (d2_Objs[i].id == HE_CLICK_CONFIRM || d2_Objs[i].id == HE_CLICK_CLOSE))
      found |= d2_Objs[i].id == HE_CLICK_CONFIRM ? 1 : 2;
  EXPECT_EQ(found, 3);
  d2_CloseForm(form);
}

// The bands' texts (the guards' 3464 to 3466, 3502 and 6241 to 6243 with them) and the ransom
// demand's form with its two answers.
TEST_F(DemoData, HoldsTheBandsTextsAndTheRansomForm) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  // The ids shared with the guards' test are repeated, so this test still fails by itself when run
  // alone. 5584 of the thieves' test comes back too, through the loop from 5579 to 5585.
  std::vector<int32_t> ids = {3257, 5562, 5594, 5603, 5604, 5609, 7341, 3502};
  for (int32_t id = 5569; id <= 5571; ++id) ids.push_back(id);
  for (int32_t id = 5579; id <= 5585; ++id) ids.push_back(id);
  for (int32_t id : {3464, 3465, 3466, 6241, 6242, 6243}) ids.push_back(id);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
  // The examination's message box is loaded here again, this time with a demand for both answers
  // at once through the bit set.
  for (const char* name : {"locations\\diebesvobra\\Diebesvobra_Loesegeld_Msg", "Berufe\\Messagebox_Meisterpruefung"}) {
    SCOPED_TRACE(name);
    int32_t form = d2_LoadForm(0, 0, name);
    ASSERT_GT(form, 0);
    EXPECT_GE(d2_GetForm(form)->window_count, 2);
    int found = 0;
    for (int32_t i = 0; i < D2_MAX_OBJS; ++i)
      if (d2_Objs[i].in_use && d2_Objs[i].form == d2_GetForm(form) && d2_Objs[i].button &&
          (d2_Objs[i].id == HE_CLICK_CONFIRM || d2_Objs[i].id == HE_CLICK_CLOSE))
        found |= d2_Objs[i].id == HE_CLICK_CONFIRM ? 1 : 2;
    EXPECT_EQ(found, 3);
    d2_CloseForm(form);
  }
}

} // namespace

namespace {

// The feast's invitation, answers, cost and verdicts, and the informant's two reports.
TEST_F(DemoData, HoldsTheFeastAndInformantTexts) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  std::vector<int32_t> ids = {4995, 5304, 5305};
  for (int32_t id = 5016; id <= 5019; ++id) ids.push_back(id);
  // Ids 5026 to 5040. The six ids from 5020 to 5025, between the two loops, are not checked.
  for (int32_t id = 5026; id <= 5040; ++id) ids.push_back(id);
  for (int32_t id : ids) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  txt_CloseAll();
}

} // namespace
