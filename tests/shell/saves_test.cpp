// The save slots over folders of headers (hostile files among them), the names a save may
// take, the load and save menus as a player clicks through them, the quick save by network
// role, the network save's guards against peers, the screen grab's sampling and the pause.
#include <cstring>
#include <filesystem>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "display/io_text.h"
#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/savegame/ls_field.h"
#include "gamestate/savegame/ls_savegame.h"
#include "platform/mem.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "scripts/cut.h"
#include "shell/game_run.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_status.h"
#include "shell/ingame/sv_sync.h"
#include "shell/menus/ls_menus.h"
#include "units/d2.v1/d2_draw.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_win.h"
#include "units/dd_vesa/dd_pixel.h"
#include "tests/shell/menu_fixture.h"
#include "tests/shell/round_fixture.h"

namespace {

// ---- the slot list ----

class SaveSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ftree_MakeTemp("save_slots");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(ftree_MakeDirs(dir + "/Saves"));
    m_init(8192);
    format = dd_Format;
    dd_SetPixelFormat(0xF800, 0x07E0, 0x001F);
    ls_Reset();
    ls_ResetSaves();
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
  }
  void TearDown() override {
    vfs_exit(0);
    ls_Reset();
    dd_Format = format;
    m_shutdown();
    ftree_Remove(dir);
  }
  // A header-only save below Saves/ (the thumbnail a pattern of the slot).
  void Header(const char* file, int slot, uint8_t flags = LS_FLAG_SAVE, int32_t version = LS_VERSION,
              const char* description = nullptr) {
    for (int i = 0; i < LS_THUMB_W * LS_THUMB_H; ++i) ls_Thumbnail[i] = uint16_t(i * 7 + slot);
    ls_Version = version;
    ls_SaveKind = uint8_t(slot);
    snprintf(ls_Description, sizeof ls_Description, "%s", description ? description : file);
    tp_vfs_file* f = vfs_Tfopen((std::string("Saves/") + file).c_str(), "wb", vfs_Root);
    ASSERT_NE(f, nullptr) << file;
    ASSERT_EQ(ls_WriteHeader(f, flags), 1);
    vfs_fclose(f);
  }
  void Rescan() { ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1); }
  std::string dir;
  dd_PixelFormat format{};
  ls_Slot slots[LS_SLOTS];
};

TEST_F(SaveSlots, TheListTakesTheFirstSixteenSavesBySlotAndSkipsTheRest) {
  Header("A_FIVE.SAV", 5, LS_FLAG_SAVE, LS_VERSION, "first of five");
  Header("B_FIVE.SAV", 5);                      // slot 5 is taken by then
  Header("AUTOSAVE.SAV", 7);                    // the name decides: slot 0
  Header("C_ONE.SAV", 1);                       // slot 1 belongs to QUICKSAVE
  Header("D_TEMPLATE.SAV", 6, LS_FLAG_TEMPLATE);
  Header("E_EIGHT.SAV", 8);
  Header("F_CUT.SAV", 2);
  Header("H_DOLLAR.SAV", 9, LS_FLAG_SAVE, LS_VERSION, "$A%s pay");
  Header("I_BIG.SAV", 200);                     // a slot past the list
  for (int i = 0; i < 5; ++i) Header((std::string(1, char('J' + i)) + "_SLOT.SAV").c_str(), 10 + i);
  Header("QUICKSAVE.SAV", 3, LS_FLAG_SAVE, 65575); // the name decides; too old for a thumbnail
  Header("Z_LATE.SAV", 15);                     // the seventeenth save file
  ASSERT_TRUE(ftree_WriteFile(dir + "/Saves/G_PLAIN.SAV", "not a save, and not compressed"));
  ASSERT_TRUE(ftree_WriteFile(dir + "/Saves/README.TXT", "no save"));
  const std::string cut = ftree_ReadFile(dir + "/Saves/F_CUT.SAV");
  ASSERT_GT(cut.size(), 40u);
  ASSERT_TRUE(ftree_WriteFile(dir + "/Saves/F_CUT.SAV", cut.substr(0, cut.size() / 3)));
  Rescan();

  EXPECT_EQ(ls_ReadSlots("Saves", slots), 10);
  struct Want {
    int slot;
    const char* name; // null: empty
    bool thumb;
  };
  const Want wants[] = {
      {0, "AUTOSAVE", true}, {1, "QUICKSAVE", false}, {2, nullptr, false}, {3, nullptr, false},
      {4, nullptr, false},   {5, "A_FIVE", true},    {6, nullptr, false}, {7, nullptr, false},
      {8, "E_EIGHT", true},   {9, "H_DOLLAR", true},  {10, "J_SLOT", true}, {11, "K_SLOT", true},
      {12, "L_SLOT", true},  {13, "M_SLOT", true},   {14, "N_SLOT", true}, {15, nullptr, false},
  };
  for (const Want& w : wants) {
    const ls_Slot& s = slots[w.slot];
    SCOPED_TRACE(w.slot);
    EXPECT_EQ(s.number, w.slot);
    ASSERT_EQ(s.has_file != 0, w.name != nullptr);
    if (!w.name) continue;
    EXPECT_STREQ(s.name, w.name);
    EXPECT_EQ(s.path, std::string("Saves/") + w.name + ".SAV");
    EXPECT_EQ(s.thumb != 0, w.thumb);
    if (w.thumb) {
      EXPECT_EQ(s.thumbnail[1], uint16_t(7 + s.header.art));
    }
  }
  EXPECT_STREQ(slots[5].description, "first of five");
  EXPECT_STREQ(slots[9].description, "$A%s pay"); // kept as typed; the list prints it literally
}

TEST_F(SaveSlots, NamesOfSavesStayOneFileInsideTheSaveFolder) {
  struct Case {
    const char* name;
    bool safe;
  };
  const Case cases[] = {
      {"VOBRA_SAVEGAME_4", true}, {"Quicksave", true},  {"My game 2", true}, {"", false},
      {"../game", false},         {"a..b", false},       {".hidden", false},  {"sub/dir", false},
      {"sub\\dir", false},        {"C:game", false},     {"star*", false},    {"tab\there", false},
      {"0123456789012345678901234567890", true},         {"01234567890123456789012345678901", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ls_SaveNameSafe(c.name), c.safe) << c.name;
    char path[64] = "unchanged";
    EXPECT_EQ(ls_SavePath(false, c.name, ".SAV", path, int32_t(sizeof path)), c.safe) << c.name;
    if (c.safe) {
      EXPECT_EQ(std::string(path), std::string("Saves\\") + c.name + ".SAV");
    }
  }
  // A folder with the prefix wins; the network saves have their own.
  char path[64];
  ASSERT_TRUE(ftree_MakeDirs(dir + "/Gamedata/Saves"));
  Rescan();
  ASSERT_TRUE(ls_SavePath(false, "AUTOSAVE", ".SAV", path, int32_t(sizeof path)));
  EXPECT_STREQ(path, "Gamedata\\Saves\\AUTOSAVE.SAV");
  ASSERT_TRUE(ls_SavePath(true, "AUTOSAVE", ".SRV", path, int32_t(sizeof path)));
  EXPECT_STREQ(path, "network\\AUTOSAVE.SRV");
  EXPECT_FALSE(ls_SavePath(true, "AUTOSAVE", ".SRV", path, 8)); // does not fit
  // A directory entry with a separator of the other system is no save of the list.
  Header("NICE.SAV", 4);
  ASSERT_TRUE(ftree_WriteFile(dir + "/Saves/..\\OUT.SAV", ftree_ReadFile(dir + "/Saves/NICE.SAV")));
  Rescan();
  EXPECT_EQ(ls_ReadSlots("Saves", slots), 1);
  EXPECT_STREQ(slots[4].name, "NICE");
}

// A standard thumbnail file is 160 x 120 bytes of red, green and blue; a missing or cut one
// leaves the thumbnail as it was, bytes past the image are not read.
TEST_F(SaveSlots, TheStandardThumbnailIsTakenOnlyWhole) {
  std::string image(LS_THUMB_BYTES, '\0');
  for (int i = 0; i < LS_THUMB_W * LS_THUMB_H; ++i) {
    image[3 * i] = char(0xF8), image[3 * i + 1] = char(i & 0xFC), image[3 * i + 2] = char(0x08);
  }
  struct Case {
    const char* what;
    size_t size; // 0: no file
    bool taken;
  };
  const Case cases[] = {
      {"missing", 0, false}, {"a few bytes", 100, false}, {"one byte short", LS_THUMB_BYTES - 1, false},
      {"whole", LS_THUMB_BYTES, true}, {"longer", LS_THUMB_BYTES + 5000, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = image + std::string(5000, 'x');
    if (c.size) {
      ASSERT_TRUE(ftree_WriteFile(dir + "/cities/standard.scr", bytes.substr(0, c.size)));
    }
    Rescan();
    for (uint16_t& p : ls_Thumbnail) p = 0x1234;
    ls_LoadStandardThumbnail(LS_STANDARD_THUMB);
    if (!c.taken) {
      EXPECT_EQ(ls_Thumbnail[0], 0x1234);
      EXPECT_EQ(ls_Thumbnail[LS_THUMB_W * LS_THUMB_H - 1], 0x1234);
      continue;
    }
    for (int i : {0, 1, 77, LS_THUMB_W * LS_THUMB_H - 1})
      EXPECT_EQ(ls_Thumbnail[i], uint16_t(dd_PackRGB(0xF8, i & 0xFC, 0x08))) << i;
  }
}

// The slot word of a network save, as the executor names its file from a peer's word.
TEST(NetworkSaveSlot, OnlyTheSixteenSlotsNameAFile) {
  struct Case {
    const char* file;
    int32_t slot;
  };
  const Case cases[] = {
      {"AUTOSAVE", 0},           {"QUICKSAVE", 1},           {"VOBRA_SAVEGAME_2", 2},  {"VOBRA_SAVEGAME_15", 15},
      {"VOBRA_SAVEGAME_16", -1}, {"VOBRA_SAVEGAME_99", -1},  {"VOBRA_SAVEGAME_-3", -1}, {"VOBRA_SAVEGAME_1", -1},
      {"VOBRA_SAVEGAME_04", -1}, {"VOBRA_SAVEGAME_", -1},    {"../AUTOSAVE", -1},     {"", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(ls_NetworkSaveSlot(c.file), c.slot) << c.file;
  EXPECT_EQ(ls_NetworkSaveSlot(nullptr), -1);
}

// Every head counts once, whatever a peer sends twice or names.
TEST(NetworkSaveAnswers, EachDynastyHeadsAnswerCountsOnce) {
  gm_ClearCharacters();
  for (int i = 0; i < 3; ++i) {
    gm_Character& c = gm_Characters[10 + i];
    c.slot = uint16_t(10 + i);
    c.id = 110 + i;
    c.active = 1;
    c.kind = uint8_t(i == 2 ? 3 : 6 + i); // two dynasty heads and a townsman
  }
  struct Case {
    std::vector<int32_t> ids;
    int32_t counted;
  };
  const Case cases[] = {
      {{110, 111}, 2}, {{110, 110}, 1}, {{110, 110, 110, 110, 110, 110, 110, 110}, 1},
      {{110, 999}, 1}, {{112}, 0},      {{-7, 111}, 1}, {{}, 0},
  };
  for (const Case& c : cases) {
    for (auto& pair : cm_NetSaveChecks) pair[0] = pair[1] = -1;
    for (size_t i = 0; i < c.ids.size(); ++i) cm_NetSaveChecks[i][0] = c.ids[i];
    EXPECT_EQ(ls_CountNetAnswers(), c.counted) << c.ids.size();
  }
  for (auto& pair : cm_NetSaveChecks) pair[0] = pair[1] = -1;
  gm_ClearCharacters();
}

// ---- the screen grab ----

TEST(SaveThumbnail, AScreen1024WideIsSampledEveryThreePointTwoPixels) {
  const int32_t w = 1024, h = 768;
  std::vector<uint16_t> screen(size_t(w) * h);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) screen[size_t(y) * w + x] = uint16_t((y << 10) ^ x);
  std::vector<uint16_t> grab(LS_GRAB_W * LS_GRAB_H, 0xFFFF);
  ls_SampleScreen(reinterpret_cast<const uint8_t*>(screen.data()), w, h, w * 2, grab.data());
  for (int32_t r = 0; r < LS_GRAB_H; ++r)
    for (int32_t c = 0; c < LS_GRAB_W; ++c) {
      const int32_t x = c * 16 / 5, y = r * 16 / 5; // 3.2, truncated
      ASSERT_EQ(grab[size_t(r) * LS_GRAB_W + c], uint16_t((y << 10) ^ x)) << c << "," << r;
    }
  // An 800-wide screen: every 2.5th pixel.
  std::vector<uint16_t> small(800 * 600);
  for (int32_t x = 0; x < 800; ++x) small[x] = uint16_t(x);
  ls_SampleScreen(reinterpret_cast<const uint8_t*>(small.data()), 800, 600, 1600, grab.data());
  EXPECT_EQ(grab[1], 2);
  EXPECT_EQ(grab[3], 7);
  EXPECT_EQ(grab[319], 797);
}

// ---- the menus over the demo data set ----

using menu_test::kBackspace;
using menu_test::kReturn;

const sv_ScreenId kLoad = sv_ScreenIdOf(ls_LoadMenu);
const sv_ScreenId kSave = sv_ScreenIdOf(ls_SaveMenu);
const sv_ScreenId kName = sv_ScreenIdOf(ls_NameInput);
const sv_ScreenId kAsk = sv_ScreenIdOf(ls_AskYesNo);
const std::string kSlot4 = std::string(VOBRA_GAMEDATA_BASE) + "Saves/VOBRA_SAVEGAME_4.SAV";

// Slot 4 scrolled to the top of the list and clicked in its entry's middle.
void ClickSlot4() {
  const ls_Slot& s = ls_MenuSlots()[4];
  const d2_Win* entry = d2_GetWin(s.window);
  const d2_Obj* holder = entry ? d2_GetObj(entry->placeholder) : nullptr;
  ASSERT_TRUE(holder && holder->owner);
  const int32_t list = holder->owner->index;
  d2_ScrollWin(0, holder->y - holder->owner->y, list);
  for (int i = 0; i < 4000 && d2_GetWin(list)->scroll_req_y != 0; ++i) d2_ScrollWinStep(list);
  host_InputSetCursorPos(host_WindowMain(), entry->x + 240, entry->y + 60);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
  menu_test::g_wait = 3;
}

ls_Header ReadHeader(const char* name) {
  ls_Header h{};
  tp_vfs_file* f = vfs_Tfopen(name, "rb", vfs_Root);
  EXPECT_NE(f, nullptr) << name;
  if (f) {
    EXPECT_EQ(ls_ReadHeader(f, &h), 1);
    vfs_fclose(f);
  }
  return h;
}

class SaveMenus : public MenuTest {
 protected:
  void SetUp() override {
    // Every test of this suite saves into the data set's slot 4: one at a time, also when
    // ctest runs them side by side.
    std::error_code ec; // a fresh build's data set has no save folder yet
    std::filesystem::create_directories(std::string(VOBRA_GAMEDATA_BASE) + "Saves", ec);
    lock = open((std::string(VOBRA_GAMEDATA_BASE) + "Saves/.save_menus.lock").c_str(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    MenuTest::SetUp();
    ls_ResetSaves();
    vfs_Remove("Saves\\VOBRA_SAVEGAME_4.SAV", vfs_Root);
    sv_MasterFlags = SV_WORD_MENU; // the main menu's word, which the menus run on
  }
  void TearDown() override {
    vfs_Remove("Saves\\VOBRA_SAVEGAME_4.SAV", vfs_Root);
    main_InGame = 0;
    main_GameMode = 0;
    MenuTest::TearDown();
    if (lock >= 0) close(lock); // the lock goes with it
  }
  int lock = -1;
  void Restart() {
    menu_test::g_steps.clear();
    menu_test::g_next = 0;
    menu_test::g_frames = 0;
  }
};

// Saved into the empty slot 4 without a question; saved there again, the overwrite answered
// no; the load menu of a running game asks first, and takes slot 4 on yes.
TEST_F(SaveMenus, ASaveIntoSlotFourIsKeptAgainstAnOverwriteAndLoadedBack) {
  ASSERT_FALSE(ftree_Exists(kSlot4));
  Probe(kSave, ClickSlot4);
  Type(kName, "kontor");
  Key(kName, kReturn);
  ls_SaveMenu(nullptr);
  ExpectAllPlayed();
  ASSERT_TRUE(ftree_Exists(kSlot4));
  ls_Header h = ReadHeader("Saves\\VOBRA_SAVEGAME_4.SAV");
  EXPECT_EQ(h.art, 4);
  EXPECT_EQ(h.flags, LS_FLAG_SAVE);
  EXPECT_STREQ(h.beschreibung, "kontor");

  Restart();
  Probe(kSave, ClickSlot4);
  Key(kName, kBackspace, 6);
  Type(kName, "neu");
  Key(kName, kReturn);
  Probe(kAsk, [] { EXPECT_EQ(ls_AskYesNo(LS_TXT_ASK_LOAD, 257), 0); }); // one box at a time
  Right(kAsk); // no
  Right(kSave);
  ls_SaveMenu(nullptr);
  ExpectAllPlayed();
  EXPECT_STREQ(ReadHeader("Saves\\VOBRA_SAVEGAME_4.SAV").beschreibung, "kontor");

  Restart();
  main_InGame = 1;
  main_LoadGameName[0] = 0;
  Probe(kLoad, ClickSlot4);
  Right(kAsk); // no: the menu stays
  Probe(kLoad, ClickSlot4);
  Key(kAsk, kReturn); // the first answer: yes
  EXPECT_EQ(ls_LoadMenu(), 1);
  ExpectAllPlayed();
  EXPECT_STREQ(main_LoadGameName, "Saves\\VOBRA_SAVEGAME_4.SAV");
  EXPECT_EQ(main_GameMode, MAIN_MODE_LOADED | MAIN_MODE_DECIDES);
  // The entry shows the description as typed, '$' and all.
  EXPECT_STREQ(ls_MenuSlots()[4].description, "kontor");
}

TEST_F(SaveMenus, ARightClickLeavesTheLoadMenuWithoutAChoice) {
  main_GameMode = 0;
  Right(kLoad);
  EXPECT_EQ(ls_LoadMenu(), 0);
  ExpectAllPlayed();
  EXPECT_EQ(main_GameMode, 0);
}

// A description with layout codes in it shows as it stands; the town of the header goes into
// the summary as text, not as codes.
TEST_F(SaveMenus, AnEntryShowsTheDescriptionAndTownAsTheyStand) {
  char town[sizeof gm_Staedte[0].name];
  memcpy(town, gm_Staedte[0].name, sizeof town);
  snprintf(gm_Staedte[0].name, sizeof gm_Staedte[0].name, "%s", "$ABurg");
  sv_CurrentStadt = 0;
  gm_ResetDate(); // round 0: the year 1400
  ls_Version = LS_VERSION;
  ls_SaveKind = 4;
  snprintf(ls_Description, sizeof ls_Description, "%s", "$A%s pay");
  tp_vfs_file* f = vfs_Tfopen("Saves\\VOBRA_SAVEGAME_4.SAV", "wb", vfs_Root);
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(ls_WriteHeader(f, LS_FLAG_SAVE), 1);
  vfs_fclose(f);
  memcpy(gm_Staedte[0].name, town, sizeof town);
  Probe(kLoad, [] {
    const ls_Slot& s = ls_MenuSlots()[4];
    const d2_Obj* text = d2_GetObj(s.text);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text->text, "$A%s pay");
    const d2_Win* w = d2_GetWin(s.window);
    ASSERT_TRUE(w && w->text);
    // The town's '$' is the layout's literal dollar, never a code.
    EXPECT_NE(std::strstr(w->text, "\x15" "ABurg, anno 1400"), nullptr) << w->text;
  });
  Right(kLoad);
  EXPECT_EQ(ls_LoadMenu(), 0);
  ExpectAllPlayed();
}

// The summary names the player's profession and title in his or her sex; a byte past the
// tables (a file's) names nothing.
TEST_F(SaveMenus, AnEntryNamesTheProfessionAndTitleInThePlayersSex) {
  struct Case {
    uint8_t sex, beruf, titel;
    int32_t profession, title; // the texts named, -1 the placeholder
  };
  static const Case cases[] = {
      {0, 46, 3, LS_TXT_PROFESSION_M + 46, LS_TXT_TITLE_M + 3},
      {1, 46, 4, LS_TXT_PROFESSION_F + 46, LS_TXT_TITLE_F + 4},
      {0, 200, 9, -1, -1},
  };
  static std::string expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.beruf));
    gm_ClearCharacters();
    gm_Character& p = gm_Characters[10];
    p.slot = 10;
    p.active = 1;
    p.kind = 6;
    p.sex = c.sex;
    p.beruf = c.beruf;
    p.titel = c.titel;
    snprintf(p.vorname, sizeof p.vorname, "%s", "konrad");
    gm_CurrentPlayer = &p;
    ls_Version = LS_VERSION;
    ls_SaveKind = 4;
    tp_vfs_file* f = vfs_Tfopen("Saves\\VOBRA_SAVEGAME_4.SAV", "wb", vfs_Root);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(ls_WriteHeader(f, LS_FLAG_SAVE), 1);
    vfs_fclose(f);
    gm_CurrentPlayer = nullptr;
    gm_ClearCharacters();
    ASSERT_TRUE(txt_Texts[LS_TXT_PROFESSION_M + 46] && txt_Texts[LS_TXT_TITLE_F + 4]);
    expected = std::string("konrad: ") + (c.profession >= 0 ? txt_Texts[c.profession] : IO_PLACEHOLDER) + ", " +
               (c.title >= 0 ? txt_Texts[c.title] : IO_PLACEHOLDER) + ", ";
    Restart();
    Probe(kLoad, [] {
      const d2_Win* w = d2_GetWin(ls_MenuSlots()[4].window);
      ASSERT_TRUE(w && w->text);
      EXPECT_NE(std::strstr(w->text, expected.c_str()), nullptr) << w->text;
    });
    Right(kLoad);
    EXPECT_EQ(ls_LoadMenu(), 0);
    ExpectAllPlayed();
  }
}

// Escape leaves the load menu as a right click does.
TEST_F(SaveMenus, EscapeLeavesTheLoadMenuWithoutAChoice) {
  main_GameMode = 0;
  Key(kLoad, menu_test::kEscape);
  EXPECT_EQ(ls_LoadMenu(), 0);
  ExpectAllPlayed();
  EXPECT_EQ(main_GameMode, 0);
  Restart();
  Key(sv_ScreenIdOf(ls_NetworkLoadMenu), menu_test::kEscape);
  char name[LS_SLOT_NAME] = "";
  EXPECT_EQ(ls_NetworkLoadMenu(name, int32_t(sizeof name)), 0);
  ExpectAllPlayed();
}

// A click on an object's middle.
void ClickObj(const d2_Obj* o) {
  ASSERT_NE(o, nullptr);
  host_InputSetCursorPos(host_WindowMain(), o->x + o->width / 2, o->y + o->height / 2);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
  menu_test::g_wait = 3;
}

// The first object of the kind on a window whose top is at y (the selector's windows).
const d2_Obj* ObjectOn(uint8_t kind, int32_t y) {
  for (int32_t h = 0; h <= d2_ObjHigh; ++h) {
    const d2_Obj* o = d2_GetObj(h);
    if (o && o->kind == kind && o->owner && o->owner->y == y && !o->hidden) return o;
  }
  return nullptr;
}

const sv_ScreenId kSelector = sv_ScreenIdOf(ls_FileSelector);

// Load mode: a click on the slot 4 file's name gives its path; save mode: a typed name and
// the accept button give the path of that name.
TEST_F(SaveMenus, TheFileSelectorGivesAClickedOrATypedFile) {
  tp_vfs_file* f = vfs_Tfopen("Saves\\VOBRA_SAVEGAME_4.SAV", "wbn", vfs_Root);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(vfs_fwrite("any bytes", 1, 9, f), 9);
  vfs_fclose(f);
  Probe(kSelector, [] {
    for (int32_t h = 0; h <= d2_ObjHigh; ++h) {
      const d2_Obj* o = d2_GetObj(h);
      if (o && o->kind == D2_OBJ_TEXT && o->text && std::strcmp(o->text, "VOBRA_SAVEGAME_4") == 0) return ClickObj(o);
    }
    ADD_FAILURE() << "no entry of slot 4";
  });
  char out[160] = "";
  EXPECT_EQ(ls_FileSelector(SV_WORD_MENU, 1, LS_TXT_LOAD_TITLE, "Saves", ".SAV", out, int32_t(sizeof out)), 1);
  ExpectAllPlayed();
  EXPECT_STREQ(out, "Saves\\VOBRA_SAVEGAME_4.SAV");

  Restart();
  Type(kSelector, "kontor");
  Probe(kSelector, [] { ClickObj(ObjectOn(D2_OBJ_TEXTBUTTON, 420)); });
  EXPECT_EQ(ls_FileSelector(SV_WORD_MENU, 0, LS_TXT_SAVE_TITLE, "Saves", ".SAV", out, int32_t(sizeof out)), 1);
  ExpectAllPlayed();
  EXPECT_STREQ(out, "Saves\\kontor.SAV");
}

// ---- quick save and network save ----

class QuickSave : public roundt::RoundGame {
 protected:
  void SetUp() override {
    RoundGame::SetUp();
    gm_ClearCharacters();
    for (int i = 0; i < 3; ++i) {
      gm_Character& c = gm_Characters[10 + i];
      c.slot = uint16_t(10 + i);
      c.id = 110 + i;
      c.active = 1;
      c.kind = uint8_t(i == 2 ? 3 : 6 + i); // two dynasty heads and a townsman
      cut_SetCharacterCutscene(&c, -1);
    }
    for (auto& pair : cm_NetSaveChecks) pair[0] = pair[1] = -1;
    cm_ClearSaveRequest();
    sv_SetStatusLine(nullptr);
  }
  void TearDown() override {
    for (int i = 0; i < 3; ++i) cut_SetCharacterCutscene(&gm_Characters[10 + i], -1);
    gm_ClearCharacters();
    cm_ClearSaveRequest();
    main_InGame = 0;
    main_GameMode = 0;
    RoundGame::TearDown();
  }
};

TEST_F(QuickSave, TheNetworkRoleDecidesWhetherTheQuickSaveIsRequested) {
  struct Case {
    const char* what;
    uint16_t mode;
    bool in_cutscene;
    const char* status; // null: none
    bool requested;
  };
  const Case cases[] = {
      {"host", MAIN_MODE_NETWORK | MAIN_MODE_HOST, false, nullptr, true},
      {"client", MAIN_MODE_NETWORK, false, txt_Texts[LS_TXT_CLIENT_SAVE], false},
      {"host, a head in a cutscene", MAIN_MODE_NETWORK | MAIN_MODE_HOST, true, txt_Texts[LS_TXT_NO_NET_SAVE], false},
      {"tutorial", MAIN_MODE_TUTORIAL | MAIN_MODE_NEW, false, nullptr, false},
  };
  ASSERT_NE(txt_Texts[LS_TXT_CLIENT_SAVE], nullptr);
  ASSERT_NE(txt_Texts[LS_TXT_NO_NET_SAVE], nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    main_GameMode = c.mode;
    main_InGame = 1;
    cut_SetCharacterCutscene(&gm_Characters[11], c.in_cutscene ? 3 : -1);
    EXPECT_EQ(ls_MayNetworkSave(), c.in_cutscene ? 0 : 1);
    cm_ClearSaveRequest();
    sv_SetStatusLine(nullptr);
    ls_QuickSave();
    for (int i = 0; i < 8 && !cm_SaveRequestPending; ++i) sv_PollCommands();
    EXPECT_STREQ(sv_StatusLine, c.status ? c.status : "");
    EXPECT_EQ(cm_SaveRequestPending != 0, c.requested);
    if (c.requested) {
      EXPECT_STREQ(cm_SaveRequestFile, "QUICKSAVE");
      EXPECT_STREQ(cm_SaveRequestName, "QUICKSAVE");
    }
  }
  main_InGame = 0;
  EXPECT_EQ(ls_MayNetworkSave(), 0); // no game screen
}

// A peer's slot 99 names no file; a save that loses its connection while it waits for the
// other machine's answer writes nothing and says so.
// The network save menu requests the save of the clicked slot with the typed description
// from every machine; it writes nothing itself.
TEST_F(QuickSave, TheNetworkSaveMenuRequestsTheClickedSlot) {
  using namespace menu_test;
  main_GameMode = MAIN_MODE_NETWORK | MAIN_MODE_HOST;
  main_InGame = 1;
  ls_ResetSaves();
  g_steps.clear();
  g_next = 0;
  g_frames = 0;
  g_timed_out = false;
  g_wait = 0;
  const sv_ScreenId menu = sv_ScreenIdOf(ls_NetworkSaveMenu);
  g_steps.push_back({menu, PROBE, 0, ClickSlot4});
  for (char c : std::string("kontor")) g_steps.push_back({kName, KEY, ScanOf(c)});
  g_steps.push_back({kName, KEY, kReturn});
  sv_SetFrameProc(Feed);
  sv_MasterFlags = SV_WORD_MENU;
  ls_NetworkSaveMenu(nullptr);
  EXPECT_EQ(g_next, g_steps.size());
  EXPECT_FALSE(g_timed_out);
  for (int i = 0; i < 8 && !cm_SaveRequestPending; ++i) sv_PollCommands();
  EXPECT_TRUE(cm_SaveRequestPending);
  EXPECT_STREQ(cm_SaveRequestFile, "VOBRA_SAVEGAME_4");
  EXPECT_STREQ(cm_SaveRequestName, "kontor");
  EXPECT_FALSE(ftree_Exists(std::string(VOBRA_GAMEDATA_BASE) + "network/VOBRA_SAVEGAME_4.SAV"));
}

TEST_F(QuickSave, ANetworkSaveWritesNothingForABadSlotOrALostConnection) {
  main_GameMode = MAIN_MODE_NETWORK | MAIN_MODE_HOST;
  main_InGame = 1;
  const std::string net = std::string(VOBRA_GAMEDATA_BASE) + "network/";
  for (const char* file : {"VOBRA_SAVEGAME_99", "VOBRA_SAVEGAME_3"}) {
    SCOPED_TRACE(file);
    ls_NetworkSave(file, "ours");
    EXPECT_FALSE(ftree_Exists(net + file + ".SAV"));
    EXPECT_FALSE(ftree_Exists(net + file + ".SRV"));
    EXPECT_STREQ(sv_StatusLine, "");
    EXPECT_NE(sv_MasterFlags & SV_MF_COMMANDS, 0);
  }
}

TEST_F(QuickSave, ASinglePlayerQuickSaveWritesSlotOneWithTheScreen) {
  static bool saved = false;
  saved = false;
  roundt::g_observer = [] {
    if (saved || !InGameScreen()) return;
    saved = true;
    ls_QuickSave();
    main_QuitGame = 1;
    sv_CloseTopScreens(sv_MasterTop);
  };
  main_RunGame(1);
  ASSERT_TRUE(saved);
  const ls_Header h = ReadHeader("Saves\\Quicksave.SAV");
  EXPECT_EQ(h.art, 1);
  EXPECT_STREQ(h.beschreibung, "Quicksave");
  EXPECT_STREQ(h.stadt, "Vobra");
  EXPECT_STREQ(sv_StatusLine, "");
}

// The program as far as its display, for the boxes and the pause.
class SaveShell : public Shell {};

// Flag 4: the box answers no by itself once 500 ticks have passed.
TEST_F(SaveShell, AYesNoBoxThatClosesByItselfAnswersNo) {
  ticks_per_frame = 100;
  sv_MasterFlags = SV_WORD_MENU;
  const uint32_t start = tb_Ticks.load();
  EXPECT_EQ(ls_AskYesNo(LS_TXT_ASK_LOAD, LS_ASK_AUTOCLOSE), 0);
  const uint32_t took = tb_Ticks.load() - start;
  EXPECT_GT(took, SV_MB_CLOSE_TICKS);
  EXPECT_LT(took, SV_MB_CLOSE_TICKS + 400);
  EXPECT_EQ(sv_MasterTop, 0); // the box left the stack
}

// ---- the pause ----

int32_t g_pause_frames = 0;
uint32_t g_pause_ticks[2] = {};
bool g_pause_shown = true;

TEST_F(SaveShell, SpaceFreezesTheTicksUntilSpace) {
  main_InGame = 1;
  g_pause_frames = 0;
  g_pause_shown = true;
  sv_SetFrameProc([] {
    tick();
    ++g_pause_frames;
    if (g_pause_frames == 2) g_pause_ticks[0] = tb_Ticks.load();
    if (g_pause_frames > 2 && g_pause_frames < 30)
      g_pause_shown = g_pause_shown && ls_PauseActive() && main_InGame == 0 && std::string(sv_StatusLine) == "Pause";
    if (g_pause_frames == 29) g_pause_ticks[1] = tb_Ticks.load();
    if (g_pause_frames == 30) {
      host_InputInject(HOST_INPUT_KEYBOARD, 57, HOST_INPUT_DOWN);
      host_InputInject(HOST_INPUT_KEYBOARD, 57, 0);
    }
    if (g_pause_frames > 200) host_WindowInjectQuit(host_WindowMain());
  });
  ls_Pause();
  EXPECT_LT(g_pause_frames, 100) << "Space did not end the pause";
  EXPECT_TRUE(g_pause_shown);
  EXPECT_EQ(g_pause_ticks[0], g_pause_ticks[1]);
  EXPECT_FALSE(ls_PauseActive());
  EXPECT_EQ(main_InGame, 1);
  EXPECT_EQ(tb_Frozen.load(), 0u);
  const uint32_t after = tb_Ticks.load();
  tick();
  EXPECT_GT(tb_Ticks.load(), after);

  // The window closed during a pause ends it as well.
  g_pause_frames = 0;
  sv_SetFrameProc([] {
    tick();
    if (++g_pause_frames == 5) host_WindowInjectQuit(host_WindowMain());
    if (g_pause_frames == 200) {
      ADD_FAILURE() << "the pause outlived the quit";
      host_InputInject(HOST_INPUT_KEYBOARD, 57, HOST_INPUT_DOWN);
      host_InputInject(HOST_INPUT_KEYBOARD, 57, 0);
    }
  });
  ls_Pause();
  EXPECT_LT(g_pause_frames, 10);
  EXPECT_EQ(tb_Frozen.load(), 0u);
  EXPECT_STREQ(sv_StatusLine, "");
  main_QuitGame = main_QuitProgram = 0;
  sv_ResetStack();
  main_InGame = 0;
}

} // namespace
