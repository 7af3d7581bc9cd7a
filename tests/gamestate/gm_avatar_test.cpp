/*
 * Tests the stock of 32 ready-made persons, the avatars, and the name and desire tables loaded
 * with them. Each test changes a data set in memory, writes it to a temporary file and loads it
 * through the game's own reader. Creating a person may then draw a free avatar, copy it and mark
 * it in use. That mark is shared state: it goes into the save, and clearing the persons must
 * release it.
 */
#include "gamestate/gm_avatar.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_persondata.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/vfs.h"
#include "tests/fixtures/person_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace {

class GmAvatare : public ::testing::Test {
protected:
  void SetUp() override {
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    m_init(4096);
    gm_Reset();
    gm_ClearCharacters();
    char tmpl[] = "/tmp/gm_avatarXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    data = std::make_unique<fx_PersonData>();
    fx_DefaultAvatare(data.get());
    data->male = {"Konrad", "Heinrich"};
    data->female = {"Adelheid"};
    data->family = {"Becker"};
    // Both ends are equal, so the desire drawn for group 11 is 0.5 whatever the seed.
    data->wuensche[11][0] = {0.5f, 0.5f};
    path = dir + "/persons.dat";
  }
  void TearDown() override {
    gm_Reset();
    gm_ResetPersonData();
    err_Stop();
    std::filesystem::remove_all(dir);
  }
  // Writes the data set as it stands now, so a test can alter it and call this again.
  int Load() {
    EXPECT_TRUE(fx_WritePersonData(data.get(), path.c_str()));
    return gm_LoadPersonData(path.c_str());
  }
  std::string dir, path;
  std::unique_ptr<fx_PersonData> data;
};

TEST_F(GmAvatare, DataFileIsCheckedBeforeUse) {
  ASSERT_EQ(Load(), 1);
  EXPECT_EQ(gm_VornamenMCount, 2);
  EXPECT_STREQ(gm_Familiennamen[0], "Becker");
  // The count must be exactly 32. The failed load also discards the names that the good load
  // before it had brought in.
  data->avatar_count = 31;
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(gm_AvatarCount, 0);
  EXPECT_EQ(gm_VornamenMCount, 0); // a bad file leaves everything empty
  data->avatar_count = 32;
  // One name more than the table can hold.
  data->male.assign(GM_MAX_VORNAMEN_M + 1, "X");
  EXPECT_EQ(Load(), 0);
  EXPECT_EQ(gm_LoadPersonData((dir + "/missing.dat").c_str()), 0);
}

TEST_F(GmAvatare, DrawnAvatarBecomesThePerson) {
  std::memset(data->avatare[5].modell, 'm', 24); // 24 characters + NUL fill the avatar's 25
  data->avatare[5].modell[24] = 0;
  for (int i = 0; i < GM_AVATARE; ++i) data->avatare[i].in_use = 0;
  ASSERT_EQ(Load(), 1);
  // Only avatar 5 is left free, so the draw has one possible result. The marks are set after
  // loading, on the game's table.
  for (int i = 0; i < GM_AVATARE; ++i) gm_Avatare[i].in_use = i != 5;
  uint16_t s = gm_CreateCharacter(16, -1, -1, 25, nullptr, 0, 0, 2);
  ASSERT_NE(s, GM_SLOT_NONE);
  const gm_Character& p = gm_Characters[s];
  EXPECT_EQ(+(p.kind), 3);
  // The id is four characters without a closing NUL, hence the comparison by bytes.
  EXPECT_EQ(std::memcmp(&p.avatar_id, "A005", 4), 0);
  EXPECT_STREQ(p.vorname, "Avatar5");
  EXPECT_EQ(+(p.portrait), 1462 + 5);
  EXPECT_EQ(std::strlen(p.modell), 23u); // cut to the person's 24 bytes
  EXPECT_EQ(+(p.modell[23]), 0);
  float w, c;
  // A desire is stored as raw bytes: a float at 0 and another at 4, which is a thousandth of the
  // first.
  std::memcpy(&w, p.wuensche[0], 4);
  std::memcpy(&c, p.wuensche[0] + 4, 4);
  EXPECT_FLOAT_EQ(c, w * 0.001f);
  EXPECT_EQ(+(gm_Avatare[5].in_use), 1);
  // All in use: a plain kind-3 person.
  uint16_t t = gm_CreateCharacter(16, -1, -1, 25, nullptr, 0, 0, 2);
  ASSERT_NE(t, GM_SLOT_NONE);
  EXPECT_EQ(+(gm_Characters[t].avatar_id), 0);
  EXPECT_EQ(+(gm_Characters[t].kind), 3);
}

TEST_F(GmAvatare, SectionRoundTripWithAnUnknownId) {
  ASSERT_EQ(Load(), 1);
  gm_Avatare[3].in_use = 1;
  gm_Avatare[31].in_use = 1;
  uint8_t buffer[512] = {};
  tp_vfs_file* out = vfs_MemOpen(buffer, sizeof buffer, "wn");
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(gm_SaveAvatare(out), 1);
  int32_t written = vfs_fclose(out);
  // A 4 byte count, then 5 bytes for each avatar: its id and its mark. That makes 164.
  ASSERT_EQ(written, 4 + 32 * 5);
  // The first entry names an avatar that does not exist; the last is cut off (count 31).
  std::memcpy(buffer + 4, "ZZZZ", 4);
  buffer[0] = 31;
  // With each mark set beforehand, a 0 afterwards proves that loading clears them before it
  // applies the entries. An unknown id is skipped without failing the load.
  for (gm_Avatar& a : gm_Avatare) a.in_use = 1;
  tp_vfs_file* in = vfs_MemOpen(buffer, uint32_t(written), "rn");
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(gm_LoadAvatare(in), 1);
  vfs_fclose(in);
  EXPECT_EQ(+(gm_Avatare[0].in_use), 0);
  EXPECT_EQ(+(gm_Avatare[3].in_use), 1);
  EXPECT_EQ(+(gm_Avatare[31].in_use), 0);
  // Two bytes cannot even hold the count, so this load fails.
  tp_vfs_file* shortf = vfs_MemOpen(buffer, 2, "rn");
  EXPECT_EQ(gm_LoadAvatare(shortf), 0);
  vfs_fclose(shortf);
}

TEST_F(GmAvatare, ScratchPersonsTakeNamesAndDesiresFromTheData) {
  ASSERT_EQ(Load(), 1);
  rnd_Seed(5);
  uint16_t s = gm_CreateCharacter(1, -1, -1, 30, nullptr, 3, 0, 0); // group 11, male only
  ASSERT_NE(s, GM_SLOT_NONE);
  const gm_Character& p = gm_Characters[s];
  EXPECT_EQ(+(p.sex), 0);
  EXPECT_TRUE(std::strcmp(p.vorname, "Konrad") == 0 || std::strcmp(p.vorname, "Heinrich") == 0);
  EXPECT_STREQ(p.nachname, "Becker");
  float w;
  std::memcpy(&w, p.wuensche[0], 4);
  EXPECT_FLOAT_EQ(w, 0.5f);
  std::memcpy(&w, p.wuensche[13], 4);
  EXPECT_GE(w, 16.0f);
  EXPECT_LE(w, 24.0f);
}

} // namespace

namespace {

// The game's persons cleared (a game left, a template or save about to load) leave no avatar
// in use: the next game of one seed draws the same avatars as in a fresh process.
TEST_F(GmAvatare, ClearingThePersonsFreesEveryAvatar) {
  ASSERT_EQ(Load(), 1);
  auto draw = [] {
    std::string ids;
    // Seeding inside the lambda gives both runs the same random numbers. If the six marks survived
    // the clearing, the second run would choose among 26 avatars instead of 32 and could end up
    // with other persons.
    rnd_Seed(7);
    for (int i = 0; i < 6; ++i) {
      const uint16_t s = gm_CreateCharacter(16, -1, -1, 25, nullptr, 0, 0, 2);
      EXPECT_NE(s, GM_SLOT_NONE);
      if (s != GM_SLOT_NONE) ids.append(reinterpret_cast<const char*>(&gm_Characters[s].avatar_id), 4);
    }
    return ids;
  };
  const std::string fresh = draw();
  // Six ids of four characters each; a failed creation would make the string shorter.
  ASSERT_EQ(fresh.size(), 24u);
  gm_ClearCharacters();
  for (const gm_Avatar& a : gm_Avatare) EXPECT_EQ(+a.in_use, 0);
  EXPECT_EQ(draw(), fresh);
}

} // namespace
