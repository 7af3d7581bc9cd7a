// The sayings of clicked persons, and the books' page form, open-book model, page textures,
// page turns and samples are in the built demo data set.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/txt.h"
#include "shell/ingame/sv_books.h"
#include "shell/ingame/sv_bubbles.h"
#include "tests/shell/shell_fixture.h"
#include "units/d2.v1/d2_form.h"

namespace {

using BubbleBookData = Shell;

TEST_F(BubbleBookData, HoldsEverySayingAClickedPersonSays) {
  txt_SetLanguage("english");
  ASSERT_EQ(txt_LoadTextFiles(VOBRA_GAMEDATA_BASE "vobra_loc_text.def"), 1);
  // The town topics 1 to 4, five steps of three.
  for (int32_t id = SV_TXT_TOPIC + SV_TOPIC_STEP; id < SV_TXT_TOPIC + 5 * SV_TOPIC_STEP; ++id) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  // The actions' sayings.
  for (int32_t base : {3756, 3759, 3762, 3768, 3771, 3774, 3777, 3783, 3786, 3789, 3792, 3795, 3798})
    for (int32_t id = base; id < base + 3; ++id) {
      ASSERT_NE(txt_Texts[id], nullptr) << id;
      EXPECT_NE(txt_Texts[id][0], 0) << id;
    }
  for (int32_t id : {3765, 3780, 3801}) EXPECT_NE(txt_Texts[id], nullptr) << id;
  txt_CloseAll();
}

TEST_F(BubbleBookData, HoldsTheBooksPageModelTexturesAnimationsAndSamples) {
  const int32_t page = d2_LoadTextureForm(0, 0, "buch\\seite");
  ASSERT_GT(page, 0);
  d2_CloseForm(page);
  const std::string base = VOBRA_GAMEDATA_BASE;
  EXPECT_TRUE(std::filesystem::exists(base + "objects/ob_BUCH_OFFEN.bgf"));
  EXPECT_TRUE(std::filesystem::exists(base + "animations/buch/Buch_vorblaettern.baf"));
  EXPECT_TRUE(std::filesystem::exists(base + "animations/buch/Buch_zurueckblaettern.baf"));
  for (int32_t n = 1; n <= SV_BOOK_TEXTURE_PAIRS; ++n)
    for (const char* half : {"oben", "unten"})
      EXPECT_TRUE(std::filesystem::exists(base + "textures/Buch_Seite" + std::to_string(n) + "_" + half + "_ns_nm.bmp"))
          << n << half;
  // The three samples, by name in the system bank.
  std::ifstream bank(base + "sfx/system.sbf", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(bank)), std::istreambuf_iterator<char>());
  for (const char* sample : {SV_SND_BOOK_OPEN, SV_SND_BOOK_CLOSE, SV_SND_BOOK_TURN})
    EXPECT_NE(bytes.find(sample), std::string::npos) << sample;
}

} // namespace
