// Graphics archive: lazy loading, names, screen-width variants, sub-entries, conversion on
// load, dropping under the budget, and malformed directories and entries.
#include "display/d2_archive.h"

#include <string>

#include "display/shp_draw.h"
#include "display_fixture.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/font_writer.h"
#include "tests/fixtures/gfx_writer.h"
#include "tests/fixtures/shp_writer.h"

namespace {

// Each test writes an archive image to a temporary gfx directory, opens it through
// d2_ReadGfxDirectory and checks what the loader keeps in d2_FileObjs, d2_GfxMemory and
// d2_SubIndex. The images come from standard(), or from a hand-made entry list where damage is
// wanted. Each shape is filled with one colour, so first_pixel() can tell from a single drawn
// pixel which bank and shape were returned. The screen mode, tick counter, budget and font entry
// are globals that the tests set directly to steer variant choice and dropping. The fixture closes
// the archive after each test.
std::vector<uint8_t> bank16(std::vector<uint32_t> colours, int32_t w = 4, int32_t h = 4) {
  shpw_Bank b;
  for (uint32_t c : colours) b.shapes.push_back(shpw_Solid(w, h, c));
  return shpw_Build(b);
}

// These are positions in the directory that standard() builds, so this list and the order of calls
// there must change together. A multi bank takes one entry for each shape: the three shapes of
// MULTI fill 2, 3 and 4, which puts VAR at 5 and SINGLE_AGAIN at 12.
enum : int32_t { DUMMY, SINGLE, MULTI, MULTI_1, MULTI_2, VAR, VAR_1024, VAR_1152, FONT, ANIM, B24, B8, SINGLE_AGAIN };

struct Archive : DisplayTest {
  std::string dir;
  void SetUp() override {
    DisplayTest::SetUp();
    dir = ftree_MakeTemp("d2gfx.");
    ASSERT_FALSE(dir.empty());
    ASSERT_TRUE(ftree_MakeDirs(dir + "/gfx"));
  }
  // The archive must be closed before the base tear-down, which expects no memory block to be left
  // and then shuts the memory layer down.
  void TearDown() override {
    d2_CloseGfx();
    ftree_Remove(dir);
    DisplayTest::TearDown();
  }
  // A failed ASSERT here returns only from write(), not from the test that called it, so the tests
  // assert the result of open() separately.
  void write(const std::vector<uint8_t>& image) { ASSERT_TRUE(gfxw_WriteFile((dir + "/gfx/vobra.gfx").c_str(), image)); }
  int32_t open() { return d2_ReadGfxDirectory((dir + "/").c_str()); }

  static std::vector<gfxw_Entry> standard() {
    std::vector<gfxw_Entry> e(1); // the dummy entry 0
    gfxw_AddBank(e, "SINGLE", D2_KIND_SINGLE, bank16({0x1111}));
    gfxw_AddBank(e, "MULTI", D2_KIND_MULTI, bank16({0x0101, 0x0202, 0x0303}));
    // The two variants must follow directly: screen modes 1 and 2 resolve to the first and second
    // entry after the flagged one.
    gfxw_AddBank(e, "VAR", D2_KIND_SINGLE, bank16({0x0800}), D2_GFX_VARIANTS);
    gfxw_AddBank(e, "VAR_1024", D2_KIND_SINGLE, bank16({0x1024}));
    gfxw_AddBank(e, "VAR_1152", D2_KIND_SINGLE, bank16({0x1152}));
    gfxw_AddBank(e, "FONT", D2_KIND_FONT, fontw_Build());
    shpw_Bank a;
    a.type = 1;
    a.shapes = {shpw_Solid(2, 2, 1), shpw_Solid(2, 2, 2)};
    a.frames = {{0, 1}, {1, 1}};
    gfxw_AddBank(e, "ANIM", D2_KIND_ANIM, shpw_Build(a));
    shpw_Bank b24;
    b24.format = 2;
    b24.shapes = {shpw_Solid(10, 10, 0xff0000, 2)};
    gfxw_AddBank(e, "B24", D2_KIND_SINGLE, shpw_Build(b24));
    shpw_Bank b8;
    b8.format = 0;
    b8.palette.assign(1024, 0);
    b8.shapes = {shpw_Solid(3, 3, 1, 0)};
    gfxw_AddBank(e, "B8", D2_KIND_SINGLE, shpw_Build(b8));
    // The repeated name has a different colour from the first, so a lookup that returned the later
    // entry would show 0x2222 instead of 0x1111.
    gfxw_AddBank(e, "SINGLE", D2_KIND_SINGLE, bank16({0x2222}));
    return e;
  }
  // The shape is drawn at the origin of a canvas cleared to 0, and the clip rectangle cuts off
  // what a larger shape, such as the 10 x 10 one of B24, has beyond 4 x 4.
  static uint16_t first_pixel(const void* bank, int32_t shape) {
    Canvas c(4, 4);
    shp_ShowShapeFromBank(0, 0, &c.s, static_cast<const shp_Bank*>(bank), uint8_t(shape));
    return c.at(0, 0);
  }
};

TEST_F(Archive, LoadsLazilyAndFindsTheFirstName) {
  write(gfxw_Build(standard()));
  ASSERT_EQ(open(), 1);
  EXPECT_EQ(open(), 0); // already open
  EXPECT_STREQ(d2_GfxDir, (dir + "/gfx\\").c_str());
  EXPECT_EQ(d2_FileObjCount, SINGLE_AGAIN + 1);
  for (int32_t i = 0; i < d2_FileObjCount; ++i) EXPECT_EQ(d2_FileObjs[i].data, nullptr);
  EXPECT_EQ(d2_FindGfx("SINGLE"), SINGLE);
  EXPECT_EQ(d2_FindGfx("single"), -1);
  EXPECT_EQ(d2_FindGfx(""), -1);
  EXPECT_EQ(d2_FindGfx("B8"), B8);
  void* b = d2_GetGfx(SINGLE);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(first_pixel(b, 0), 0x1111);
  EXPECT_EQ(d2_GfxMemory, d2_FileObjs[SINGLE].size);
  EXPECT_EQ(d2_FileObjs[MULTI].data, nullptr);
  EXPECT_EQ(d2_GetGfx(DUMMY), nullptr);
  EXPECT_EQ(d2_GetGfx(-1), nullptr);
  EXPECT_EQ(d2_GetGfx(SINGLE_AGAIN + 1), nullptr);
}

TEST_F(Archive, VariantsAndSubEntries) {
  write(gfxw_Build(standard()));
  ASSERT_EQ(open(), 1);
  struct Case {
    int32_t mode, resolved;
    uint16_t colour;
  };
  // The resolved entry is VAR + mode: mode 2 gives 5 + 2 = 7, VAR_1152. The colour check proves
  // that the data belongs to that entry too.
  for (const Case c : {Case{0, VAR, 0x0800}, Case{1, VAR_1024, 0x1024}, Case{2, VAR_1152, 0x1152}}) {
    d2_ScreenMode = c.mode;
    void* data = nullptr;
    int32_t resolved = -1;
    EXPECT_EQ(d2_GetGfxEx(VAR, &data, &resolved), 1);
    EXPECT_EQ(resolved, c.resolved);
    EXPECT_EQ(first_pixel(data, d2_SubIndex), c.colour);
  }
  d2_ScreenMode = 0;
  // A sub-entry returns its bank's data and leaves the shape number in d2_SubIndex, so that must
  // be read before the next lookup. For MULTI_2 it is 4 - 2 = 2, and the pixel is 0x0101 * 3 =
  // 0x0303.
  for (int32_t sub = MULTI; sub <= MULTI_2; ++sub) {
    void* data = d2_GetGfx(sub);
    EXPECT_EQ(d2_SubIndex, sub - MULTI);
    EXPECT_EQ(data, d2_FileObjs[MULTI].data); // the bank entry holds the data
    EXPECT_EQ(first_pixel(data, d2_SubIndex), 0x0101 * (sub - MULTI + 1));
  }
  EXPECT_EQ(d2_FileObjs[MULTI_1].data, nullptr);
  EXPECT_EQ(d2_FileObjs[MULTI].width, 4);
}

TEST_F(Archive, BankFormatsOnLoad) {
  write(gfxw_Build(standard()));
  ASSERT_EQ(open(), 1);
  auto* b24 = static_cast<shp_Bank*>(d2_GetGfx(B24));
  ASSERT_NE(b24, nullptr);
  EXPECT_EQ(shp_BankFormat(b24), SHP_FORMAT_16);
  // Conversion shrinks each pixel from three bytes to two: the 10 x 10 shape goes from 300 bytes
  // to 200, hence the difference of 100.
  EXPECT_EQ(int64_t(shp_BankSize(b24)), int64_t(d2_FileObjs[B24].size) - 100);
  EXPECT_EQ(d2_GfxMemory, d2_FileObjs[B24].size); // the directory size counts
  EXPECT_EQ(first_pixel(b24, 0), rgb(255, 0, 0));
  auto* b8 = static_cast<shp_Bank*>(d2_GetGfx(B8));
  ASSERT_NE(b8, nullptr);
  EXPECT_EQ(shp_BankFormat(b8), SHP_FORMAT_8); // stays 8-bit
  auto* font = static_cast<shp_Bank*>(d2_GetGfx(FONT));
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(fontw_GlyphCode(first_pixel(font, 'A')), 'A');
  EXPECT_GE(shp_AddAnimSlot(0, 0, static_cast<shp_Bank*>(d2_GetGfx(ANIM)), 0), 0);
}

TEST_F(Archive, DropsTheLeastRecentlyUsed) {
  std::vector<gfxw_Entry> e = standard();
  e[VAR_1152].flags = D2_GFX_PRELOAD;
  write(gfxw_Build(e));
  ASSERT_EQ(open(), 1);
  const int32_t size = d2_FileObjs[SINGLE].size; // every 4×4 one-shape bank is this size
  // The tick is set before the lookup because d2_GetGfx stamps the entry with it, and those stamps
  // decide the order of dropping.
  auto use = [](int32_t entry, uint32_t tick) {
    tb_Ticks.store(tick);
    return d2_GetGfx(entry) != nullptr;
  };
  ASSERT_TRUE(use(VAR_1152, 1)); // preloaded: never dropped
  ASSERT_TRUE(use(VAR_1024, 2));
  ASSERT_TRUE(use(SINGLE, 3));
  ASSERT_TRUE(use(VAR, 4));
  ASSERT_TRUE(use(SINGLE_AGAIN, 5));
  d2_FileObjs[SINGLE].refcount = 1; // held by an object
  ASSERT_TRUE(use(VAR, 9));          // stamped in the current tick
  EXPECT_EQ(d2_GfxMemory, 5 * int64_t(size));
  // Room for B8 takes one drop: the oldest that may go is VAR_1024, not SINGLE_AGAIN.
  d2_GfxBudget = 5 * int64_t(size) + d2_FileObjs[B8].size - 1;
  // The five banks and B8 together exceed the budget by one byte, so dropping one bank is enough.
  // VAR_1152 is kept by its flag, SINGLE by its refcount and VAR by its stamp of 9. That leaves
  // the stamps 2 and 5, and 2 goes.
  ASSERT_TRUE(use(B8, 9));
  EXPECT_EQ(d2_FileObjs[VAR_1024].data, nullptr);
  EXPECT_NE(d2_FileObjs[SINGLE_AGAIN].data, nullptr);
  EXPECT_NE(d2_FileObjs[VAR_1152].data, nullptr);
  EXPECT_NE(d2_FileObjs[SINGLE].data, nullptr);
  EXPECT_NE(d2_FileObjs[VAR].data, nullptr);
  d2_GfxBudget = 0;
  // Nothing left to drop: the load goes over the budget.
  EXPECT_TRUE(use(ANIM, 9));
  EXPECT_EQ(d2_FileObjs[SINGLE_AGAIN].data, nullptr);
  EXPECT_NE(d2_FileObjs[B8].data, nullptr);
  EXPECT_GT(d2_GfxMemory, d2_GfxBudget);
  // The current font stays even when old and unreferenced.
  ASSERT_TRUE(use(FONT, 10));
  d2_FontEntry = FONT;
  d2_GfxBudget = 0;
  // Moving past tick 10 ends the protection of the current tick, so only d2_FontEntry still keeps
  // FONT.
  tb_Ticks.store(20);
  while (d2_DropOneGfx()) {
  }
  EXPECT_NE(d2_FileObjs[FONT].data, nullptr);
  EXPECT_NE(d2_FileObjs[SINGLE].data, nullptr);
  EXPECT_NE(d2_FileObjs[VAR_1152].data, nullptr);
  EXPECT_EQ(d2_FileObjs[B8].data, nullptr);
}

TEST_F(Archive, OldestGoesFirst) {
  write(gfxw_Build(standard()));
  ASSERT_EQ(open(), 1);
  // The order differs from that of the directory, so dropping by position instead of by stamp
  // would fail here.
  const int32_t order[] = {SINGLE_AGAIN, VAR, SINGLE, VAR_1024};
  for (uint32_t i = 0; i < 4; ++i) {
    tb_Ticks.store(10 + i);
    ASSERT_NE(d2_GetGfx(order[i]), nullptr);
  }
  tb_Ticks.store(50);
  for (int32_t expected : order) {
    ASSERT_EQ(d2_DropOneGfx(), 1);
    EXPECT_EQ(d2_FileObjs[expected].data, nullptr) << expected;
  }
  EXPECT_EQ(d2_DropOneGfx(), 0);
  EXPECT_EQ(d2_GfxMemory, 0);
}

TEST_F(Archive, MalformedDirectoriesFail) {
  struct Case {
    const char* what;
    int64_t count;
    bool message;
  };
  const Case cases[] = {
      {"negative count", -5, false},
      {"more than 2048", 2049, true},
      {"directory longer than the file", 2000, false},
      {"short directory", -2, false},
  };
  for (const Case& c : cases) {
    host_ClearMessageBoxes();
    // The count of -2 is only a marker: that image is built with -1 and then cut to 4 + 84 * 3 =
    // 256 bytes.
    std::vector<uint8_t> img = gfxw_Build(standard(), c.count == -2 ? -1 : c.count);
    if (c.count == -2) img.resize(4 + 84 * 3);
    write(img);
    EXPECT_EQ(open(), 0) << c.what;
    EXPECT_EQ(box_shown("d2_Open:Too many Objects in GFX-File..."), c.message) << c.what;
    // Reading a directory also returns 0 while an archive is open, so without this close a wrongly
    // accepted case would hide the result of the next one.
    d2_CloseGfx();
  }
  EXPECT_EQ(d2_ReadGfxDirectory("/nonexistent/"), 0);
}

TEST_F(Archive, MalformedEntriesStayUnloadable) {
  std::vector<gfxw_Entry> e(1);
  gfxw_AddBank(e, "GOOD", D2_KIND_MULTI, bank16({1, 2}));         // 1, sub 2
  gfxw_Entry sub;
  sub.kind = D2_KIND_MULTI, sub.sub = true;
  sub.bank = 4; // 3: its bank comes after it
  e.push_back(sub);
  gfxw_AddBank(e, "LATER", D2_KIND_SINGLE, bank16({3})); // 4
  sub.bank = 99; // 5: outside the directory
  e.push_back(sub);
  sub.bank = 5; // 6: a sub-entry is no bank
  e.push_back(sub);
  gfxw_AddBank(e, "BADBANK", D2_KIND_SINGLE, bank16({4})); // 7
  e.back().data[0] = 'X';
  gfxw_AddBank(e, "PASTEND", D2_KIND_SINGLE, bank16({5})); // 8
  e.back().size = 1000000;
  gfxw_AddBank(e, "0123456789012345678901234567890123456789012345678", D2_KIND_SINGLE, bank16({6})); // 9
  e.back().raw_name = true;
  gfxw_AddBank(e, "LATEVAR", D2_KIND_SINGLE, bank16({7}), D2_GFX_VARIANTS); // 10: needs 11 and 12
  gfxw_AddBank(e, "LAST", D2_KIND_SINGLE, bank16({8}));                    // 11
  gfxw_AddBank(e, "WINDOW", 64, bank16({9}));                              // 12: no graphic's kind
  gfxw_AddBank(e, "WIDE", 0x101, bank16({10}));                            // 13: kind 1 in its low byte
  gfxw_AddBank(e, "NONE", 0, bank16({11}));                                // 14
  write(gfxw_Build(e));
  ASSERT_EQ(open(), 1);
  EXPECT_NE(d2_GetGfx(2), nullptr);
  for (int32_t bad : {3, 5, 6, 7, 8, 12, 13, 14}) {
    EXPECT_EQ(d2_GetGfx(bad), nullptr) << bad;
    EXPECT_EQ(d2_Show(bad, nullptr), 0) << bad;
  }
  // Mode 2 sends entry 10 to 10 + 2 = 12, whose kind is refused, so the lookup fails although
  // entry 10 has a good bank of its own.
  d2_ScreenMode = 2;
  EXPECT_EQ(d2_GetGfx(10), nullptr);
  EXPECT_EQ(strlen(d2_FileObjs[9].name), 47u);
  EXPECT_NE(d2_GetGfx(9), nullptr);
  // Loading sub-entry 2 brought in bank 1. The failed loads must add nothing to the total.
  EXPECT_EQ(d2_GfxMemory, d2_FileObjs[1].size + d2_FileObjs[9].size);
}

TEST_F(Archive, ShowFromAnotherFileAndShortReads) {
  write(gfxw_Build(standard()));
  ASSERT_EQ(open(), 1);
  std::string other = dir + "/other.gfx";
  ASSERT_TRUE(gfxw_WriteFile(other.c_str(), std::vector<uint8_t>(10, 0)));
  EXPECT_EQ(d2_Show(SINGLE, other.c_str()), 0); // too short: nothing kept
  EXPECT_EQ(d2_FileObjs[SINGLE].data, nullptr);
  EXPECT_EQ(d2_GfxMemory, 0);
  EXPECT_EQ(d2_Show(SINGLE, nullptr), 1);
  // The second call finds the bank loaded, so its size must not be counted twice.
  EXPECT_EQ(d2_Show(SINGLE, nullptr), 1);
  EXPECT_EQ(d2_GfxMemory, d2_FileObjs[SINGLE].size);
}

} // namespace
