// Window objects: the table's limits, z-order changes and window bands, damage restore and
// the no-restore rectangle, looks of hidden, disabled and dimmed objects, nested clipping,
// reference counts.
#include "d2_fixture.h"

namespace {

using D2Obj = D2Test;

std::vector<d2_Obj*> zorder() {
  std::vector<d2_Obj*> z;
  for (int32_t i = 0; i < D2_MAX_OBJS && d2_ZOrder[i]; i++) z.push_back(d2_ZOrder[i]);
  return z;
}
d2_Obj* obj(int32_t h) { return d2_GetObj(h); }

TEST_F(D2Obj, The511thObjectIsMadeAndDrawnThe512thFails) {
  std::vector<int32_t> handles;
  for (int32_t i = 0; i < 510; i++) handles.push_back(d2_OpenObj(0, 0, E_SINGLE));
  int32_t last = d2_OpenObj(300, 300, E_SINGLE);
  EXPECT_EQ(last, 510);
  EXPECT_EQ(d2_OpenObj(0, 0, E_SINGLE), -1);
  EXPECT_EQ(d2_OpenObj(0, 0, d2_FileObjCount), -1);
  EXPECT_EQ(d2_OpenObj(0, 0, -1), -1);
  EXPECT_EQ(d2_FileObjs[E_SINGLE].refcount, 511);
  pass();
  EXPECT_EQ(px(310, 310), D2T_GREEN); // the walk reaches the 511th entry
  d2_DeleteObj(handles[7]);
  EXPECT_EQ(d2_OpenObj(0, 0, E_SINGLE), 7);
}

TEST_F(D2Obj, DeletionsKeepTheOrderAndObjToFrontLifts) {
  int32_t a = d2_OpenObj(0, 0, E_SINGLE), b = d2_OpenObj(0, 0, E_SINGLE), c = d2_OpenObj(0, 0, E_SINGLE),
          d = d2_OpenObj(0, 0, E_SINGLE);
  d2_DeleteObj(d);
  EXPECT_EQ(zorder(), (std::vector<d2_Obj*>{obj(a), obj(b), obj(c)}));
  EXPECT_EQ(d2_ObjHigh, c);
  d2_DeleteObj(b);
  EXPECT_EQ(zorder(), (std::vector<d2_Obj*>{obj(a), obj(c)}));
  d2_ObjToFront(a);
  EXPECT_EQ(zorder(), (std::vector<d2_Obj*>{obj(c), obj(a)}));
  d2_DeleteObj(b); // a free slot is left alone
  d2_DeleteObj(-1);
  EXPECT_EQ(zorder().size(), 2u);
}

TEST_F(D2Obj, WindowBandsAndWinToFrontKeepSubWindowsAboveTheirFrames) {
  int32_t wa = d2_OpenWin(10, 10, 300, 300, 0);
  int32_t a1 = d2_AddObj(0, 0, E_SINGLE, wa);
  int32_t wb = d2_OpenWin(400, 10, 100, 100, 0);
  int32_t a2 = d2_AddObj(0, 60, E_SINGLE, wa); // into A's band, below B
  int32_t pa = d2_Wins[wa].placeholder, pb = d2_Wins[wb].placeholder;
  EXPECT_EQ(zorder(), (std::vector<d2_Obj*>{obj(pa), obj(a1), obj(a2), obj(pb)}));

  int32_t ws = d2_AddSubWin(0, 120, 100, 100, 0, wa);
  int32_t s1 = d2_AddObj(0, 0, E_SINGLE, ws);
  int32_t ps = d2_Wins[ws].placeholder;
  d2_WinToFront(wa);
  // The cut stretch takes B's frame along; the sub-window comes forward with its object.
  EXPECT_EQ(zorder(), (std::vector<d2_Obj*>{obj(pa), obj(pb), obj(a1), obj(a2), obj(ps), obj(s1)}));
  d2_CloseWin(wa);
  EXPECT_EQ(zorder(), (std::vector<d2_Obj*>{obj(pb)}));
  EXPECT_EQ(d2_GetWin(ws), nullptr);
}

TEST_F(D2Obj, DeletedObjectShowsTheBackStoreAgain) {
  fill(d2_BackStore, pattern);
  gfx_Blit(0, 0, 800, 600, d2_BackStore, 0, 0, d2_WorkSurface);
  int32_t h = d2_OpenObj(101, 100, E_SINGLE);
  pass();
  EXPECT_EQ(px(150, 120), D2T_GREEN);
  d2_RedrawCount[0] = 0; // the frame's own damage
  d2_DeleteObj(h);
  EXPECT_EQ(px(150, 120), D2T_GREEN); // until the damage is restored
  d2_RestoreRedrawRects();
  for (int32_t x : {100, 101, 150, 200})
    for (int32_t y : {100, 149}) EXPECT_EQ(px(x, y), pattern(x, y)) << x << "," << y;
  EXPECT_EQ(d2_RedrawCount[0], 0);
}

TEST_F(D2Obj, DamageIsClippedEvenedAndDroppedInsideTheNoRestoreRect) {
  d2_NoRestoreRect = {100, 100, 300, 300};
  struct Case {
    int32_t x, y, w, h;
    bool kept;
    d2_Rect out;
  } cases[] = {
      {150, 150, 20, 20, false, {}},                 // strictly inside
      {100, 150, 20, 20, true, {100, 150, 20, 20}},  // touches the left edge
      {150, 150, 20, 150, true, {150, 150, 20, 150}}, // reaches the bottom edge
      {11, 5, 10, 4, true, {10, 5, 12, 4}},          // an odd x widens to even
      {790, 590, 40, 40, true, {790, 590, 10, 10}},   // cut to the screen
      {-20, -20, 30, 30, true, {0, 0, 30, 30}},      // moved in without shrinking
      {10, 10, 0, 5, false, {}},
  };
  for (const Case& c : cases) {
    d2_RedrawCount[0] = 0;
    d2_AddRedrawRect(c.x, c.y, c.w, c.h);
    ASSERT_EQ(d2_RedrawCount[0], c.kept ? 1 : 0) << c.x << "," << c.y;
    if (!c.kept) continue;
    const d2_Rect& r = d2_RedrawInfo[0][0];
    EXPECT_EQ(r.x, c.out.x);
    EXPECT_EQ(r.y, c.out.y);
    EXPECT_EQ(r.width, c.out.width);
    EXPECT_EQ(r.height, c.out.height);
  }
  d2_RedrawCount[0] = D2_MAX_REDRAW;
  d2_AddRedrawRect(0, 0, 10, 10); // a full list ignores the call
  EXPECT_EQ(d2_RedrawCount[0], D2_MAX_REDRAW);
  d2_RedrawCount[0] = 0;
}

TEST_F(D2Obj, HiddenDisabledAndDimmedLooks) {
  int32_t hidden = d2_OpenObj(0, 0, E_SINGLE), disabled = d2_OpenObj(200, 0, E_SINGLE),
          dimmed = d2_OpenObj(400, 0, E_SINGLE);
  d2_ShowObj(hidden, 0);
  d2_GetObj(disabled)->disabled = 1;
  d2_EnableObj(dimmed, 0);
  EXPECT_TRUE(d2_GetObj(dimmed)->disabled);
  pass();
  EXPECT_EQ(px(10, 10), 0);
  EXPECT_EQ(px(210, 10), D2T_GREEN);
  int32_t r, g, b;
  dd_UnpackRGB(px(410, 10), &r, &g, &b);
  EXPECT_EQ(r, 0);
  EXPECT_GT(g, 100);
  EXPECT_LT(g, 140); // half brightness
}

TEST_F(D2Obj, NestedLabelIsClippedToEveryEnclosingWindow) {
  int32_t outer = d2_OpenWin(100, 100, 200, 200, 0);         // x 100 ... 300
  int32_t inner = d2_AddSubWin(150, 20, 200, 100, 0, outer); // x 250 ... 450, y 120 ... 220
  int32_t h = d2_AddObj(0, 0, E_SINGLE, inner);
  d2_Obj* o = d2_GetObj(h);
  strcpy(o->label, "AAAAAAAAAAAAAAAAAAAA");
  o->label_dx = 10, o->label_dy = 60;
  pass();
  int32_t inside = 0, outside = 0;
  for (int32_t x = 250; x < 450; x++) {
    int32_t code = fontw_GlyphCode(px(x, 185));
    if (code == 'A') (x < 300 ? inside : outside)++;
  }
  EXPECT_GT(inside, 20);
  EXPECT_EQ(outside, 0);
  EXPECT_EQ(px(299, 125), D2T_GREEN);
  EXPECT_NE(px(300, 125), D2T_GREEN);
}

TEST_F(D2Obj, SubRefcountTwiceReportsOnce) {
  d2_AddRefcount(E_BUTTON + 1); // counted on the bank entry
  EXPECT_EQ(d2_FileObjs[E_BUTTON].refcount, 1);
  d2_SubRefcount(E_BUTTON + 1);
  d2_SubRefcount(E_BUTTON + 1);
  EXPECT_EQ(d2_FileObjs[E_BUTTON].refcount, 0);
  EXPECT_EQ(boxes("d2_SubRefcount: invalid refcount!"), 1);
}

TEST_F(D2Obj, SubEntryObjectsTakeTheirShapeAndDrawGfxRecordsDamage) {
  int32_t h = d2_OpenObj(0, 0, E_BUTTON + 1);
  ASSERT_GE(h, 0);
  EXPECT_EQ(d2_GetObj(h)->kind, D2_OBJ_STATES);
  EXPECT_EQ(d2_GetObj(h)->kind_value, 1);
  EXPECT_TRUE(d2_GetObj(h)->button);
  pass();
  EXPECT_EQ(px(5, 5), D2T_BLUE);
  d2_RedrawCount[0] = 0;
  d2_DrawGfx(500, 500, E_BUTTON, d2_BackStore);
  EXPECT_EQ(px(510, 510, d2_BackStore), D2T_RED);
  ASSERT_EQ(d2_RedrawCount[0], 1);
  EXPECT_EQ(d2_RedrawInfo[0][0].width, 40);
}

} // namespace

namespace {

// Entries whose kind no graphic has: they are refused when the directory is read, and no
// object is made of them, so their bytes never become a window, a field or a bank.
TEST_F(D2Obj, KindsOutsideTheGraphicsMakeNoObject) {
  std::vector<gfxw_Entry> e = d2t_Entries();
  const int32_t window_kind = int32_t(e.size());
  gfxw_Entry w;
  w.name = "WIN";
  w.kind = D2_OBJ_WINDOW;
  w.data = {1, 2, 3, 4};
  e.push_back(w);
  // Kind 0x101 over a bank whose shape offsets point far outside it.
  const int32_t wide_kind = int32_t(e.size());
  std::vector<uint8_t> bank = d2t_Bank(0, {shpw_Solid(4, 4, D2T_GREEN)});
  shpw_Put32(bank, SHP_B_OFFSETS, 0x7fff0000u);
  gfxw_Entry b;
  b.name = "WIDE";
  b.kind = 0x101;
  b.data = bank;
  e.push_back(b);
  ASSERT_EQ(reopen(e), 1);
  const int32_t window = d2_OpenWin(10, 10, 50, 50, 0);
  ASSERT_EQ(window, 0);
  for (int32_t entry : {window_kind, wide_kind, int32_t(E_DUMMY)}) {
    EXPECT_EQ(d2_Show(entry, nullptr), 0) << entry;
    EXPECT_EQ(d2_GetGfx(entry), nullptr) << entry;
    int32_t h = d2_OpenObj(0, 0, entry);
    EXPECT_EQ(h, -1) << entry;
    d2_MoveObj(20, 20, h);
    pass();
    d2_DeleteObj(h);
    EXPECT_NE(d2_GetWin(window), nullptr) << entry;
  }
  EXPECT_EQ(d2_AddObj(0, 0, wide_kind, window), -1);
}

} // namespace
