// The law table: reading, changing through command 70 (clamped in the request, refused from
// a peer when out of range), the news of a change, and the save section with hostile files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gamestate/commands/cm_command.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/savegame/ls_field.h"
#include "platform/vfs.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"
#include "actions/he_news.h"
#include "town/gs.h"
#include "town/town_services.h"

namespace {

// Filled by the news callback in SetUp, which appends, so a test that compares the whole list
// clears it before each case. The value -2 stands for a slot that no character holds.
std::vector<int32_t> g_news; // the requester of each law news shown

// The law table, the crime table, the hooks and ls_Version are globals that outlive a test, so the
// fixture resets the tables both before and after each one. Without that, a law changed in one
// test would be the starting value of the next.
class Laws : public cmx::Model {
 protected:
  void SetUp() override {
    cmx::Model::SetUp();
    gs_ResetGesetze();
    gs_ResetStraftaten();
    g_news.clear();
    // The callback is a lambda without captures, so it can reach the test through globals alone. A
    // text other than the law news, or a wrong argument count, gets -1 and leaves no entry in
    // g_news.
    he_NewsRequests.request = [](int32_t to, int32_t text, std::span<const io_Arg> args, const char*, int32_t,
                                 int32_t, const char*) {
      // The news must be addressed to the current player. With no current player the recipient is
      // compared with -3, so news sent then to a real id fails the test.
      EXPECT_EQ(to, gm_CurrentPlayer ? gm_CurrentPlayer->id : -3);
      if (text != HE_NEWS_TXT_GESETZ || args.size() != 2) return int32_t(-1);
      EXPECT_NE(args[1].text.s, nullptr);
      // The first argument carries a character slot, not an id. It is resolved here so that the
      // cases can compare ids.
      const gm_Character* p = gm_CharacterAt(uint16_t(args[0].i));
      g_news.push_back(p ? p->id : -2);
      return int32_t(0);
    };
  }
  void TearDown() override {
    gm_ResetHooks();
    he_ResetNewsOps();
    gm_CurrentPlayer = nullptr;
    gs_ResetGesetze();
    gs_ResetStraftaten();
    ls_Version = LS_VERSION;
    cmx::Model::TearDown();
  }
};

// Builds the nine-byte payload of command 70: the requester at 0, the law at 4, the value at 5.
// The value starts at an odd offset, hence memcpy and not a cast pointer.
std::vector<uint8_t> law_record(int32_t requester, uint8_t law, int32_t value) {
  std::vector<uint8_t> r(9);
  std::memcpy(r.data(), &requester, 4);
  r[4] = law;
  std::memcpy(r.data() + 5, &value, 4);
  return r;
}

TEST_F(Laws, TableRowsReadAsNineWords) {
  struct Row {
    int law, kind, min, max, value, penalty, lifetime, test, office, variant;
  };
  // Words 0 and 7 each pack two bytes. Law 2 of kind 3 gives 2 | 3 << 8 = 770 in word 0, and
  // office 26 with variant 1 gives 26 | 1 << 8 = 282 in word 7.
  const Row rows[] = {
      {0, 1, 0, 4, 2, 0, 0, 1, 24, 1},   {2, 3, 0, 2, 0, 2, 6, 7, 26, 1},  {8, 0, 8, 18, 10, 0, 0, 0, 15, 1},
      {12, 0, 10, 25, 16, 0, 0, 0, 14, 2}, {13, 0, 10, 25, 16, 3, 10, 5, 16, 1}, {19, 2, 0, 1, 0, 2, 12, 1, 19, 2},
      {25, 2, 0, 1, 1, 5, 12, 1, 20, 2},
  };
  for (const Row& r : rows) {
    int32_t w[TOWN_GESETZ_WORTE];
    // The fill pattern exposes a word that gs_GetGesetz leaves unwritten. Word 8 in particular has
    // to be set to 0, not just skipped.
    std::memset(w, 0x55, sizeof w);
    ASSERT_EQ(gs_GetGesetz(r.law, w), 1) << r.law;
    EXPECT_EQ(w[0], r.law | r.kind << 8) << r.law;
    EXPECT_EQ(w[1], r.min);
    EXPECT_EQ(w[2], r.max);
    EXPECT_EQ(w[3], r.penalty);
    EXPECT_EQ(w[4], r.lifetime);
    EXPECT_EQ(w[5], r.test);
    EXPECT_EQ(w[TOWN_GESETZ_WERT], r.value) << r.law;
    EXPECT_EQ(w[7], r.office | r.variant << 8);
    EXPECT_EQ(w[8], 0);
  }
  // The 7 is a marker: a refused law number must return 0 and leave the caller's buffer as it was.
  int32_t w[TOWN_GESETZ_WORTE] = {7};
  for (int n : {-1, -128, 26, 128, 255})
    EXPECT_EQ(gs_GetGesetz(n, w), 0) << n;
  EXPECT_EQ(w[0], 7);
  // Office 18 holds laws 3 and 17 as variant 1: the first wins, variant 2 is none.
  gm_Character* p = Person(1);
  p->amt = 18;
  ASSERT_EQ(gs_GetGesetzOfAmt(p, 1, w), 1);
  EXPECT_EQ(w[0] & 0xff, 3);
  EXPECT_EQ(gs_GetGesetzOfAmt(p, 2, w), 0);
}

TEST_F(Laws, RequestClampsAndNewsGoesToOthersOnly) {
  gm_Character* me = Person(1, 6);
  gm_Character* other = Person(2, 7);
  gm_CurrentPlayer = me;
  struct Case {
    gm_Character* who;
    int law;
    int32_t asked, stored;
    std::vector<int32_t> news;
  };
  // Law 12 runs from 10 to 25, so 30 is stored as 25 and -5 as 10. The news appears when the
  // requester is someone other than the current player; the player's own change and one without a
  // requester stay silent.
  const Case cases[] = {
      {other, 12, 30, 25, {other->id}},
      {me, 12, -5, 10, {}},
      {nullptr, 8, 12, 12, {}},
      {other, 20, 0, 0, {other->id}},
  };
  for (const Case& c : cases) {
    g_news.clear();
    int32_t slot = gs_RequestGesetzAenderung(c.who, c.law, c.asked);
    ASSERT_EQ(Run(slot), CM_STATE_DONE) << c.law;
    EXPECT_EQ(gs_GesetzWert(c.law), c.stored) << c.law << " " << c.asked;
    EXPECT_EQ(g_news, c.news) << c.law << " " << c.asked;
  }
  EXPECT_EQ(gs_RequestGesetzAenderung(other, 26, 1), -1);
  EXPECT_EQ(gs_RequestGesetzAenderung(nullptr, -1, 1), -1);
  // A copy is marked as freed, so the live character keeps its slot. The request must refuse such
  // a person with -1, as it does a law number outside 0 to 25.
  gm_Character freed = *other;
  freed.slot = GM_SLOT_NONE;
  EXPECT_EQ(gs_RequestGesetzAenderung(&freed, 3, 1), -1);
}

TEST_F(Laws, PeerRecordsOutOfRangeFail) {
  gm_Character* p = Person(3, 3);
  struct Case {
    int32_t requester;
    uint8_t law;
    int32_t value;
    int32_t result;
  };
  // Unlike the request, the command does not clamp: 26 and 9 lie one step outside law 12's bounds
  // and are refused. Requester -1 means none and is accepted, while -2 and the unknown 424242
  // fail.
  const Case cases[] = {
      {p->id, 12, 25, 1}, {-1, 12, 11, 1},  {p->id, 26, 1, 0},  {p->id, 255, 1, 0},  {p->id, 12, 26, 0},
      {p->id, 12, 9, 0},  {-1, 2, -1, 0},   {424242, 12, 12, 0}, {-2, 12, 12, 0},    {p->id, 12, INT32_MIN, 0},
  };
  for (const Case& c : cases) {
    // Law numbers 26 and 255 have no value to compare, so law 0 is read in their place and the
    // result goes unused. The cases share one table: after the second one, law 12 stays at 11
    // through all the refusals.
    int32_t before = gs_GesetzWert(c.law < 26 ? c.law : 0);
    std::vector<uint8_t> r = law_record(c.requester, c.law, c.value);
    EXPECT_EQ(gs_ExGesetzAenderung(r.data()), c.result) << c.requester << " " << int(c.law) << " " << c.value;
    if (c.law < 26) {
      EXPECT_EQ(gs_GesetzWert(c.law), c.result ? c.value : before);
    }
  }
  EXPECT_EQ(gs_ExGesetzAenderung(nullptr), 0);
}

// The section written into memory at a version and read back from it.
std::vector<uint8_t> save_section(int32_t version) {
  std::vector<uint8_t> buf(1u << 20);
  ls_Version = version;
  tp_vfs_file* f = vfs_MemOpen(buf.data(), uint32_t(buf.size()), "wn");
  EXPECT_EQ(gs_fio_SaveGesetze(f), 1);
  // The close returns the length written, which cuts the buffer down to the section itself. The
  // size checks in the tests depend on this.
  buf.resize(size_t(vfs_fclose(f)));
  ls_Version = LS_VERSION;
  return buf;
}

// The bytes are taken by value, so adding one for an empty input leaves the caller's data alone.
int load_section(std::vector<uint8_t> bytes, int32_t version) {
  ls_Version = version;
  if (bytes.empty()) bytes.push_back(0); // an empty buffer still opens; the length says 0
  tp_vfs_file* f = vfs_MemOpen(bytes.data(), uint32_t(bytes.size()), "rn");
  int ok = gs_fio_LoadGesetze(f);
  vfs_fclose(f);
  ls_Version = LS_VERSION;
  return ok;
}

// Fills rows 1, 11, 21 and so on. The gaps let the tests tell a layout that packs the used rows
// from one that keeps row positions.
void put_crimes(int n) {
  for (int i = 0; i < n; ++i) {
    gs_Straftat& s = Straftat[10 * i + 1];
    s.st_id = 100 + i;
    s.date = {7, 9, 30, 5};
    s.opfer = 1000 + i;
    s.taeter = 2000 + i;
    s.lifetime = int16_t(3 + i);
    s.law = uint8_t(20 + i);
    s.value = 1;
    s.place = 77;
    s.status = 1;
    s.seed = 0x1234;
  }
}

TEST_F(Laws, SectionRoundTripKeepsRowsAndClearsTheRest) {
  put_crimes(3);
  // The pairs land in rows 2, 5, 8, 11 and 14 and refer to crimes 100, 101, 102, 100 and 101.
  for (int i = 0; i < 5; ++i) Beweis[3 * i + 2] = {1000 + i, 100 + i % 3};
  st_id = 103;
  std::vector<uint8_t> r = law_record(-1, 12, 22);
  ASSERT_EQ(gs_ExGesetzAenderung(r.data()), 1);
  std::vector<uint8_t> bytes = save_section(LS_VERSION);
  // 30 leading words make 120 bytes, three crimes 123 and five pairs 40: 283 bytes in all. Unused
  // rows take no space.
  EXPECT_EQ(bytes.size(), 4u * 30 + 3 * 41 + 5 * 8);

  gs_ResetGesetze();
  gs_ResetStraftaten();
  Straftat[400].status = 9; // a row the file does not hold is cleared
  Beweis[2000] = {1, 1};
  ASSERT_EQ(load_section(bytes, LS_VERSION), 1);
  EXPECT_EQ(gs_GesetzWert(12), 22);
  EXPECT_EQ(st_id, 103);
  // Loading packs the rows: the crime saved from row 21 comes back in row 2, so a row number does
  // not survive this layout but the st_id does.
  for (int i = 0; i < 3; ++i) {
    const gs_Straftat& s = Straftat[i];
    EXPECT_EQ(int32_t(s.st_id), 100 + i);
    EXPECT_EQ(int32_t(s.date.round), 7);
    EXPECT_EQ(int32_t(s.date.minute), 30);
    EXPECT_EQ(int32_t(s.opfer), 1000 + i);
    EXPECT_EQ(int32_t(s.taeter), 2000 + i);
    EXPECT_EQ(int32_t(s.lifetime), 3 + i);
    EXPECT_EQ(int32_t(s.law), 20 + i);
    EXPECT_EQ(int32_t(s.place), 77);
    EXPECT_EQ(int32_t(s.status), 1);
    EXPECT_EQ(int32_t(s.seed), 0); // not saved
  }
  for (int i = 3; i < GS_STRAFTATEN; ++i) {
    EXPECT_EQ(int32_t(Straftat[i].st_id), -1);
    EXPECT_EQ(int32_t(Straftat[i].taeter), -1);
    EXPECT_EQ(int32_t(Straftat[i].status), 0);
  }
  for (int i = 0; i < GS_BEWEISE; ++i) {
    if (i < 5) EXPECT_EQ(int32_t(Beweis[i].owner), 1000 + i);
    else EXPECT_EQ(int32_t(Beweis[i].owner), -1) << i;
  }
}

TEST_F(Laws, OldLayoutHoldsFixedRowsWithoutCounts) {
  put_crimes(3);
  Beweis[511] = {5, 6};
  Beweis[600] = {7, 8}; // beyond the old table
  std::vector<uint8_t> bytes = save_section(65600);
  // 28 words, 128 crime rows and 512 pair rows give 112 + 5248 + 4096 = 9456 bytes, whatever the
  // number of crimes. Since free rows are written too, rows 1 and 21 return to their own places.
  EXPECT_EQ(bytes.size(), 4u * 28 + 128 * 41 + 512 * 8);
  gs_ResetStraftaten();
  ASSERT_EQ(load_section(bytes, 65600), 1);
  EXPECT_EQ(int32_t(Straftat[1].st_id), 100);
  EXPECT_EQ(int32_t(Straftat[21].taeter), 2002);
  EXPECT_EQ(int32_t(Straftat[0].st_id), -1);
  EXPECT_EQ(int32_t(Beweis[511].owner), 5);
  EXPECT_EQ(int32_t(Beweis[600].owner), -1);
}

TEST_F(Laws, HostileSectionsFailWithoutOverrun) {
  put_crimes(3);
  const std::vector<uint8_t> good = save_section(LS_VERSION);
  // Returns a copy of the good section with one word replaced. Word 0 counts the laws, words 1 to
  // 26 hold their values, word 28 counts the crimes, word 29 the pairs, and the rows start at byte
  // 120.
  auto with_word = [&](size_t at, int32_t v) {
    std::vector<uint8_t> b = good;
    std::memcpy(b.data() + at, &v, 4);
    return b;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  // With four crimes claimed, the rows need 164 bytes but 163 follow the leading words, so the
  // read comes up one byte short. The cut at 170 bytes leaves one whole crime and nine bytes of
  // the second.
  const Case cases[] = {
      {"27 laws", with_word(0, 27)},
      {"a law value above its bounds", with_word(4 + 4 * 12, 99)},
      {"513 crimes", with_word(4 * 28, 513)},
      {"a negative crime count", with_word(4 * 28, -1)},
      {"2049 pairs", with_word(4 * 29, 2049)},
      {"more crimes than the file holds", with_word(4 * 28, 4)},
      {"cut in a crime row", std::vector<uint8_t>(good.begin(), good.begin() + 4 * 30 + 50)},
      {"cut in the values", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    gs_ResetGesetze();
    EXPECT_EQ(load_section(c.bytes, LS_VERSION), 0) << c.what;
    // A failed load must leave law 12 at its starting 16. This matters most for the case that puts
    // 99 in that law's word.
    EXPECT_EQ(gs_GesetzWert(12), 16) << c.what;
  }
  EXPECT_EQ(gs_fio_SaveGesetze(nullptr), 0);
  EXPECT_EQ(gs_fio_LoadGesetze(nullptr), 0);
}

} // namespace
