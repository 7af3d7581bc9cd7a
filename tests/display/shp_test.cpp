// Shape banks: the check of malformed banks, conversion to 16 bits, appending, animated
// slots, cutting shapes and drawing them back, the light table and half mask.
#include "display/shp.h"

#include "display/shp_draw.h"
#include "display_fixture.h"
#include "tests/fixtures/shp_writer.h"

namespace {

using Shp = DisplayTest;

// A 16-bit bank of two run-coded shapes and a frame table.
shpw_Bank two_shapes() {
  shpw_Bank b;
  b.name = "two";
  shpw_Shape a = shpw_Solid(4, 3, 0x1234);
  // The clear pixel splits row 0 into two runs.
  a.pixels[1] = SHPW_CLEAR;
  b.shapes = {a, shpw_Solid(2, 2, 0x4321)};
  // A frame is a shape number and its duration.
  b.frames = {{0, 1}, {1, 1}};
  return b;
}

TEST_F(Shp, SoundBankPasses) {
  std::vector<uint8_t> img = shpw_Build(two_shapes());
  EXPECT_EQ(shp_ValidateBank(reinterpret_cast<const shp_Bank*>(img.data()), uint32_t(img.size())), 1);
  // The second sound bank differs in everything the check branches on: 24-bit, raw and without
  // frames.
  shpw_Bank raw;
  raw.format = 2;
  raw.shapes = {shpw_Solid(3, 2, 0x102030, 2)};
  raw.shapes[0].raw = true;
  img = shpw_Build(raw);
  EXPECT_EQ(shp_ValidateBank(reinterpret_cast<const shp_Bank*>(img.data()), uint32_t(img.size())), 1);
}

TEST_F(Shp, MalformedBanksAreRefused) {
  const std::vector<uint8_t> good = shpw_Build(two_shapes());
  // Positions are read from the built bank, so the rows below stay right if the writer lays it out
  // differently.
  const uint32_t s0 = shpw_ShapeAt(good, 0), s1 = shpw_ShapeAt(good, 1);
  const uint32_t row0 = shpw_Get32(good, s0 + 50); // offset of row 0 from the shape start
  const uint32_t frames = shpw_Get32(good, 62);
  // A row overwrites width bytes at offset at. blob is the size told to the check; -1 means the
  // image's real size.
  struct Case {
    const char* what;
    size_t at;
    uint32_t value;
    int width; // 1, 2 or 4 bytes
    int64_t blob = -1;
  };
  // Offsets at s0 and s1 patch a shape's record, those at s0 + row0 its first row: the number of
  // runs, then the skip in bytes and the pixel count of the first run. A skip of 1 is half a
  // 16-bit pixel, and a count of 5 exceeds the width of 4. 0x7fffffff pixels would overflow a
  // signed 32-bit byte count, so the check must not get past it by wrapping. The last two rows
  // change the told size instead.
  const Case cases[] = {
      {"magic", 0, 'X', 1},
      {"bank size beyond the blob", 48, uint32_t(good.size() + 1), 4},
      {"bank size below the header", 48, 100, 4},
      {"count above 255", 42, 256, 2},
      {"unknown format", 52, 3, 1},
      {"shape offset inside the header", 69, 2000, 4},
      {"shape offset past the bank", 73, uint32_t(good.size() - 10), 4},
      {"record past the bank", s1, 4000, 4},
      {"record below its header", s1, 49, 4},
      {"encoding differs from the bank", s0 + 12, 2, 1},
      {"negative width", s0 + 6, 0xffff, 2},
      {"row table past the record", s0 + 42, 400, 4},
      {"row offset past the record", s0 + 50, 4000, 4},
      {"runs past the record", s0 + row0, 1000, 4},
      {"skip not whole pixels", s0 + row0 + 4, 1, 4},
      {"skips and counts wider than the shape", s0 + row0 + 8, 5, 4},
      {"huge count", s0 + row0 + 8, 0x7fffffff, 4},
      {"frame table past the bank", 62, uint32_t(good.size() - 8), 4},
      {"frame count too large", 67, 50, 2},
      {"frame shape not in the bank", frames, 2, 1},
      {"blob shorter than the bank", 0, 'S', 1, int64_t(good.size() - 1)},
      {"blob shorter than a header", 0, 'S', 1, 100},
  };
  for (const Case& c : cases) {
    // Starts from the good bank again, so a refusal is due to this row's change alone.
    std::vector<uint8_t> img = good;
    if (c.width == 1) img[c.at] = uint8_t(c.value);
    if (c.width == 2) shpw_Put16(img, c.at, uint16_t(c.value));
    if (c.width == 4) shpw_Put32(img, c.at, c.value);
    // Only the told size shrinks; the vector keeps its full length.
    uint32_t blob = c.blob < 0 ? uint32_t(img.size()) : uint32_t(c.blob);
    EXPECT_EQ(shp_ValidateBank(reinterpret_cast<const shp_Bank*>(img.data()), blob), 0) << c.what;
  }
  // A raw shape whose record is smaller than its pixels.
  shpw_Bank raw;
  raw.shapes = {shpw_Solid(4, 4, 1)};
  raw.shapes[0].raw = true;
  std::vector<uint8_t> img = shpw_Build(raw);
  // The record was built for 4×4 pixels; after this change it asks for more than it stores.
  shpw_Put16(img, shpw_ShapeAt(img, 0) + 10, 5);
  EXPECT_EQ(shp_ValidateBank(reinterpret_cast<const shp_Bank*>(img.data()), uint32_t(img.size())), 0);
  EXPECT_EQ(shp_ValidateBank(nullptr, 5000), 0);
}

// A shape with n opaque pixels in a 10×10 rectangle.
shpw_Shape pixels(int n, uint8_t encoding, uint32_t value) {
  shpw_Shape s = shpw_Solid(10, 10, SHPW_CLEAR, encoding);
  // 97 and 100 have no common factor, so the indexes 0, 97, 94, 91 and so on do not repeat, and
  // exactly n pixels become opaque for n up to 100. They lie scattered, which makes many short
  // runs.
  for (int i = 0; i < n; ++i) s.pixels[size_t(i * 97 % 100)] = value;
  return s;
}

TEST_F(Shp, ConversionSizes) {
  struct Case {
    uint8_t format;
    int64_t change;
  };
  // The two shapes hold 60 + 40 = 100 opaque pixels. Going from three bytes to two saves 100
  // bytes, going from one to two adds 100; headers, skips and counts keep their size.
  for (const Case c : {Case{2, -100}, Case{0, +100}}) {
    shpw_Bank b;
    b.format = c.format;
    b.shapes = {pixels(60, c.format, 1), pixels(40, c.format, 2)};
    b.frames = {{1, 3}, {0, 4}};
    b.palette.assign(1024, 0);
    // Palette entries are four bytes, so this gives index 1 full red and index 2 full green.
    b.palette[4] = 255, b.palette[8 + 1] = 255;
    std::vector<uint8_t> img = shpw_Build(b);
    shp_Bank* old = load(img);
    // With 0 as the last argument a conversion uses up the old bank, so only the new one is freed
    // at the end.
    shp_Bank* conv = NewBank(old, SHP_FORMAT_16, 0);
    ASSERT_NE(conv, nullptr);
    EXPECT_EQ(int64_t(shp_BankSize(conv)), int64_t(img.size()) + c.change);
    EXPECT_EQ(shp_BankFormat(conv), SHP_FORMAT_16);
    EXPECT_EQ(shp_ValidateBank(conv, shp_BankSize(conv)), 1);
    // The frame table follows the shapes.
    uint32_t f = shp_Get32(conv, SHP_B_FRAMES);
    // Two frames of eight bytes each end exactly at the end of the bank.
    EXPECT_EQ(f + 16, shp_BankSize(conv));
    EXPECT_EQ(shp_Bytes(conv)[f], 1);
    // Byte 9 is the second byte of the second frame, its duration.
    EXPECT_EQ(shp_Bytes(conv)[f + 9], 4);
    m_free_debug(conv);
  }
}

TEST_F(Shp, ConvertedPixels) {
  // 24 bits: opaque black becomes (5, 5, 5), never the key colour 0; mode 1 stores halves.
  shpw_Bank b;
  b.format = 2;
  b.shapes = {shpw_Solid(2, 1, 0x000000, 2), shpw_Solid(1, 1, 0xff0000, 2, SHP_MODE_BLEND)};
  shp_Bank* conv = NewBank(load(shpw_Build(b)), SHP_FORMAT_16, 0);
  ASSERT_NE(conv, nullptr);
  Canvas c(4, 4, 0xffff);
  shp_ShowShapeFromBank(0, 0, &c.s, conv, 0);
  EXPECT_EQ(c.at(0, 0), rgb(5, 5, 5));
  EXPECT_NE(c.at(0, 0), 0);
  shp_Shape* s1 = shp_GetShape(conv, 1);
  // Follows the shape's row table to row 0; offsets count from the start of the shape. The first
  // pixel comes after 12 bytes: number of runs, skip and count. Pure red, 0xF800, must be stored
  // as 0x7800.
  EXPECT_EQ(shp_Get16(s1, shp_Get32(shp_Get32(s1, SHP_S_ROWS) + reinterpret_cast<uint8_t*>(s1), 0) + 12),
            uint16_t((rgb(255, 0, 0) >> 1) & 0x7BEF));
  m_free_debug(conv);
}

TEST_F(Shp, Raw8BitShapeBecomesEmptyAndKeepsNumbers) {
  shpw_Bank b;
  b.format = 0;
  b.palette.assign(1024, 0);
  // Four bytes per entry, and the second byte is green.
  b.palette[4 * 7 + 1] = 255; // index 7 is green
  shpw_Shape raw = shpw_Solid(3, 3, 7, 0);
  raw.raw = true;
  b.shapes = {shpw_Solid(2, 2, 7, 0), raw, shpw_Solid(1, 1, 7, 0)};
  shp_Bank* conv = NewBank(load(shpw_Build(b)), SHP_FORMAT_16, 0);
  ASSERT_NE(conv, nullptr);
  // The text is compared letter for letter, so its spelling has to stay as the converter writes
  // it.
  EXPECT_TRUE(box_shown("shp_Convert8To16: Converting of NoReadAndSkip Shapes not surported..."));
  // The shape that cannot be converted stays as an empty record of width 0. Dropping it would turn
  // shape 2 into shape 1 and break whatever refers to shapes by number.
  ASSERT_EQ(shp_BankCount(conv), 3);
  EXPECT_EQ(shp_ShapeWidth(shp_GetShape(conv, 1)), 0);
  EXPECT_EQ(shp_ShapeWidth(shp_GetShape(conv, 2)), 1);
  Canvas c(4, 4);
  shp_ShowShapeFromBank(1, 1, &c.s, conv, 2);
  EXPECT_EQ(c.at(1, 1), rgb(0, 255, 0));
  m_free_debug(conv);
}

TEST_F(Shp, NewBankLeavesOtherFormats) {
  shp_Bank* b = load(shpw_Build(two_shapes()));
  // A bank already in 16 bits comes back as the same pointer, so it must be freed only once.
  EXPECT_EQ(NewBank(b, SHP_FORMAT_16, 0), b);
  shpw_Bank b24;
  b24.format = 2;
  b24.shapes = {shpw_Solid(1, 1, 1, 2)};
  shp_Bank* k = load(shpw_Build(b24));
  shp_Bank* conv = NewBank(k, SHP_FORMAT_16, 1); // kept
  ASSERT_NE(conv, k);
  // The kept bank is unchanged and still belongs to the caller, hence the separate free below.
  EXPECT_EQ(shp_BankFormat(k), SHP_FORMAT_24);
  m_free_debug(conv);
  m_free_debug(k);
  m_free_debug(b);
}

TEST_F(Shp, AppendRefusesFullBanksAndOtherFormats) {
  std::vector<uint8_t> one = shpw_BuildShape(shpw_Solid(1, 1, 5));
  std::vector<uint8_t> other = shpw_BuildShape(shpw_Solid(1, 1, 5, 2));
  // Room for 256 shapes, so that the refusal of the last one comes from the count limit of 255 and
  // not from lack of space.
  const uint32_t cap = SHP_BANK_HEADER + 256 * uint32_t(one.size());
  // Zeroed memory counts as an empty bank; the first append gives it its header and format.
  std::vector<uint8_t> mem(cap, 0);
  auto* bank = reinterpret_cast<shp_Bank*>(mem.data());
  auto* shape = reinterpret_cast<const shp_Shape*>(one.data());
  for (int i = 0; i < 255; ++i) ASSERT_EQ(shp_AppendShape(bank, cap, shape), 1) << i;
  EXPECT_EQ(shp_AppendShape(bank, cap, shape), 0);
  EXPECT_EQ(shp_BankCount(bank), 255);
  EXPECT_EQ(shp_ValidateBank(bank, cap), 1);
  std::vector<uint8_t> mem2(cap, 0);
  auto* b2 = reinterpret_cast<shp_Bank*>(mem2.data());
  EXPECT_EQ(shp_AppendShape(b2, cap, shape), 1);
  // The first shape has fixed the bank at 16 bits, so a 24-bit one is refused.
  EXPECT_EQ(shp_AppendShape(b2, cap, reinterpret_cast<const shp_Shape*>(other.data())), 0);
  EXPECT_EQ(shp_AppendShape(b2, SHP_BANK_HEADER + 10, shape), 0); // no room
}

// An 8-bit bank made by appending carries the current palette: converted, its pixels are the
// ones the palette table gave its indices.
TEST_F(Shp, AppendingTheFirst8BitShapeTakesThePalette) {
  // Gives the indexes different colours, so a palette entry taken from a wrong place shows.
  for (int i = 0; i < 256; ++i) shp_PaletteTable[i] = rgb(i, 255 - i, (i * 7) & 255);
  std::vector<uint8_t> one = shpw_BuildShape(shpw_Solid(2, 2, 9, 0));
  const uint32_t cap = SHP_BANK_HEADER + uint32_t(one.size());
  // Allocated from the tracked heap because NewBank frees it after converting.
  shp_Bank* bank = static_cast<shp_Bank*>(m_alloc_debug(cap, "test:bank"));
  memset(bank, 0, cap);
  ASSERT_EQ(shp_AppendShape(bank, cap, reinterpret_cast<const shp_Shape*>(one.data())), 1);
  const uint8_t* e = shp_Bytes(bank) + SHP_B_PALETTE + 4 * 9;
  // Compared after packing, since the palette bytes only have to lead to the same 16-bit colour.
  EXPECT_EQ(rgb(e[0], e[1], e[2]), shp_PaletteTable[9]);
  shp_Bank* conv = NewBank(bank, SHP_FORMAT_16, 0);
  ASSERT_NE(conv, nullptr);
  Canvas c(2, 2);
  EXPECT_EQ(shp_ShowShapeFromBank(0, 0, &c.s, conv, 0), 1);
  EXPECT_EQ(c.at(1, 1), shp_PaletteTable[9]);
  m_free_debug(conv);
}

// On a 5-5-5 screen the stored 5-6-5 pixels are repacked: run-coded and raw shapes alike, a
// shape numbered twice once, a coloured pixel never into the transparent 0.
TEST_F(Shp, Repacks565BanksForAnother16BitScreen) {
  shpw_Shape raw = shpw_Solid(2, 1, 0x0020);
  raw.raw = true;
  // 0x0020 is the lowest green bit of 5-6-5, which 5-5-5 has no room for. Plain repacking would
  // give 0, the transparent value, so 1 is stored instead.
  raw.pixels = {0x0020, 0};
  shpw_Bank b;
  b.shapes = {shpw_Solid(2, 2, 0xF800), raw};
  shp_Bank* bank = load(shpw_Build(b));
  // Both numbers now point to one record, which must be converted once. Red 0xF800 becomes 0x7C00;
  // a second pass would read that as 5-6-5 again and make it 0x3E00.
  shp_Put32(bank, SHP_B_OFFSETS + 8, shp_Get32(bank, SHP_B_OFFSETS)); // shape 2 is shape 0 again
  shp_Put16(bank, SHP_B_COUNT, 3);
  ASSERT_EQ(shp_ValidateBank(bank, shp_BankSize(bank)), 1);
  EXPECT_EQ(shp_RepackBank16(bank), 0); // the screen is 5-6-5
  dd_SetPixelFormat(0x7C00, 0x03E0, 0x001F);
  EXPECT_EQ(shp_RepackBank16(bank), 1);
  Canvas c(2, 2);
  shp_ShowShapeFromBank(0, 0, &c.s, bank, 0);
  EXPECT_EQ(c.at(1, 1), 0x7C00);
  // A background that neither pixel could produce tells a drawn pixel from a skipped one.
  c.set(0, 0, 0x5555), c.set(1, 0, 0x5555);
  shp_ShowShapeFromBank(0, 0, &c.s, bank, 1);
  EXPECT_EQ(c.at(0, 0), 1);      // dark green: still drawn
  EXPECT_EQ(c.at(1, 0), 0x5555); // transparent stays transparent
  m_free_debug(bank);
}

// An animation bank of n one-pixel frames, shape i of colour i + 1.
std::vector<uint8_t> anim(int n, uint8_t duration, uint8_t play) {
  shpw_Bank b;
  b.type = 1;
  b.play_mode = play;
  for (int i = 0; i < n; ++i) {
    // Colours start at 1 because 0 would be transparent.
    b.shapes.push_back(shpw_Solid(1, 1, uint32_t(i + 1)));
    b.frames.push_back({uint8_t(i), duration});
  }
  return shpw_Build(b);
}

// Advances the clock by one tick per step, updates the slots and records the shape shown, or -1
// once the slot has given up its bank. The update moves all slots in use, not only the one
// recorded.
std::vector<int> play(int slot, int steps) {
  std::vector<int> shown;
  for (int i = 0; i < steps; ++i) {
    tb_Thirds.fetch_add(1);
    shp_UpdateAnimSlots();
    shown.push_back(shp_AnimSlots[slot].bank ? shp_AnimSlots[slot].shape : -1);
  }
  return shown;
}

TEST_F(Shp, AnimationSlots) {
  std::vector<uint8_t> loop = anim(3, 2, SHP_PLAY_LOOP), once = anim(3, 0, SHP_PLAY_ONCE),
                       stop = anim(3, 0, SHP_PLAY_STOP);
  auto* lb = reinterpret_cast<const shp_Bank*>(loop.data());
  int s = shp_AddAnimSlot(0, 0, lb, 0);
  ASSERT_EQ(s, 0);
  // A duration of 2 shows a frame for three ticks. Frame 0 is listed only twice because its first
  // tick passed before the first update.
  EXPECT_EQ(play(s, 10), (std::vector<int>{0, 0, 1, 1, 1, 2, 2, 2, 0, 0}));
  shp_FreeAnimSlot(s);

  s = shp_AddAnimSlot(0, 0, reinterpret_cast<const shp_Bank*>(once.data()), 0);
  int t = shp_AddAnimSlot(0, 0, reinterpret_cast<const shp_Bank*>(stop.data()), 0);
  ASSERT_EQ(t, 1);
  std::vector<int> a, b;
  // Written out instead of calling play, since both slots have to be read after the same update.
  for (int i = 0; i < 4; ++i) {
    tb_Thirds.fetch_add(1);
    shp_UpdateAnimSlots();
    a.push_back(shp_AnimSlots[s].bank ? shp_AnimSlots[s].shape : -1);
    b.push_back(shp_AnimSlots[t].shape);
  }
  EXPECT_EQ(a, (std::vector<int>{1, 2, -1, -1})); // both end in the same update
  EXPECT_EQ(b, (std::vector<int>{1, 2, 2, 2}));
  // Frame -1 marks a finished animation whose slot still holds its bank and goes on showing the
  // last shape.
  EXPECT_EQ(shp_AnimSlots[t].frame, -1);

  // Backwards: a loop goes on at count - 2; stop-on-last keeps the first frame.
  shp_FreeAnimSlot(t);
  std::vector<uint8_t> loop0 = anim(3, 0, SHP_PLAY_LOOP);
  s = shp_AddAnimSlot(0, 0, reinterpret_cast<const shp_Bank*>(loop0.data()), 0);
  shp_AnimSlots[s].backwards = 1;
  shp_AnimSlots[s].frame = 2;
  // After frame 0 the loop goes to 3 - 2 = 1 and skips the last frame, so frame 2 appears only as
  // the starting point.
  EXPECT_EQ(play(s, 4), (std::vector<int>{1, 0, 1, 0}));
  shp_AnimSlots[s] = {};
  s = shp_AddAnimSlot(0, 0, reinterpret_cast<const shp_Bank*>(stop.data()), 0);
  shp_AnimSlots[s].backwards = 1;
  shp_AnimSlots[s].frame = 1;
  // Running backwards, the end is frame 0: it is reached in the first step and then held.
  EXPECT_EQ(play(s, 3), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(shp_AnimSlots[s].frame, -1);
}

TEST_F(Shp, SeventeenthSlotAndBanksWithoutFrames) {
  std::vector<uint8_t> a = anim(2, 1, 0);
  for (int i = 0; i < SHP_ANIM_SLOTS; ++i) EXPECT_EQ(shp_AddAnimSlot(0, 0, reinterpret_cast<const shp_Bank*>(a.data()), 0), i);
  EXPECT_EQ(shp_AddAnimSlot(0, 0, reinterpret_cast<const shp_Bank*>(a.data()), 0), -1);
  // Empties the slots, so the refusal below is due to the missing frame table and not to a full
  // list.
  shp_Reset();
  std::vector<uint8_t> none = shpw_Build(two_shapes());
  // Clears the frame table's offset in the header.
  shpw_Put32(none, 62, 0);
  EXPECT_EQ(shp_AddAnimSlot(0, 0, reinterpret_cast<const shp_Bank*>(none.data()), 0), -1);
}

TEST_F(Shp, AnimSlotDrawsShadowThenShape) {
  std::vector<uint8_t> a = anim(1, 1, 0);
  int s = shp_AddAnimSlot(1, 1, reinterpret_cast<const shp_Bank*>(a.data()), 1);
  Canvas c(10, 10, rgb(255, 255, 255));
  shp_DrawAnimSlot(s, &c.s);
  EXPECT_EQ(c.at(1, 1), 1);
  // The shadow lies six pixels to the right and below: the shape at (1, 1) darkens (7, 7).
  EXPECT_EQ(c.at(7, 7), uint16_t((0xffff >> 1) & 0x7BEF));
}

TEST_F(Shp, CutAndDrawBackGivesTheSamePixels) {
  Canvas src(12, 7);
  for (int y = 0; y < 7; ++y)
    for (int x = 0; x < 12; ++x)
      if ((x * 3 + y * 5) % 4) src.set(x, y, uint16_t(0x0841 * (x + 1) + y));
  // Cuts the same area once run-coded and once raw; both must give the same picture.
  for (int runs : {1, 0}) {
    shp_Shape* s = shp_GrabShapeBits(1, 1, 10, 5, &src.s, 0, runs);
    ASSERT_NE(s, nullptr);
    // A raw shape is recognised by -1 in this field.
    EXPECT_EQ(int32_t(shp_Get32(s, SHP_S_RUNS)) == -1, runs == 0);
    Canvas dst(12, 7);
    EXPECT_EQ(shp_DrawShape(1, 1, &dst.s, s), 1);
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 12; ++x) {
        // Ten columns and five rows from (1, 1). Outside them the target stays 0 even where the
        // source has pixels.
        bool inside = x >= 1 && x < 11 && y >= 1 && y < 6;
        EXPECT_EQ(dst.at(x, y), inside ? src.at(x, y) : 0) << x << "," << y;
      }
    m_free_debug(s);
  }
}

TEST_F(Shp, CutBoxAndKey) {
  Canvas src(8, 8, rgb(255, 0, 255));
  src.set(3, 2, 7);
  src.set(5, 4, 9);
  // Pixels of this colour count as transparent when cutting, so only the two set above remain.
  shp_SetKeyColour(255, 0, 255);
  shp_Shape* s = shp_GrabShapeBits(0, 0, 8, 8, &src.s, SHP_MODE_SHADOW, 1);
  ASSERT_NE(s, nullptr);
  // The box runs from the first opaque column and row to just behind the last: pixels (3, 2) and
  // (5, 4) give 3, 2, 6, 5.
  EXPECT_EQ(shp_ShapeBox(s, 0), 3);
  EXPECT_EQ(shp_ShapeBox(s, 1), 2);
  EXPECT_EQ(shp_ShapeBox(s, 2), 6);
  EXPECT_EQ(shp_ShapeBox(s, 3), 5);
  EXPECT_EQ(shp_Get32(s, SHP_S_PIXELS), 2u);
  EXPECT_EQ(shp_ShapeMode(s), SHP_MODE_SHADOW);
  m_free_debug(s);
  Canvas empty(4, 4, rgb(255, 0, 255));
  s = shp_GrabShapeBits(0, 0, 4, 4, &empty.s, 0, 1);
  ASSERT_NE(s, nullptr);
  // Without an opaque pixel the box is all 0, not the untouched start values of a minimum search.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(shp_ShapeBox(s, i), 0);
  m_free_debug(s);
  // Outside the surface, and 8-bit raw, give null.
  EXPECT_EQ(shp_GrabShapeBits(4, 4, 5, 5, &src.s, 0, 1), nullptr);
  // One byte per pixel, so the pitch equals the width of 4 and 16 bytes suffice.
  std::vector<uint8_t> eight(16, 0);
  gfx_Surface e8{};
  e8.width = e8.height = 4, e8.pitch = 4, e8.bpp = 8, e8.pixels = eight.data();
  EXPECT_EQ(shp_GrabShapeBits(0, 0, 4, 4, &e8, 0, 0), nullptr);
}

TEST_F(Shp, LightTableAndHalfMask) {
  // The 16-bit mask stands twice in the word, so two pixels can be halved at once.
  EXPECT_EQ(shp_HalfMask, 0x7BEF7BEFu);
  ASSERT_NE(shp_LightTab, nullptr);
  EXPECT_EQ(shp_LightTab[0], rgb(48, 48, 48));
  // White stays white: brightening stops at a channel's maximum and does not wrap into the next
  // one.
  EXPECT_EQ(shp_LightTab[0xffff], 0xffff);
  dd_SetPixelFormat(0x7C00, 0x03E0, 0x001F);
  // The masks depend on the channel layout and have to be built again after a change of format.
  // With five bits for green the half mask is 0x3DEF.
  shp_InitPixelMasks(1, 1);
  EXPECT_EQ(shp_HalfMask, 0x3DEF3DEFu);
}

} // namespace
