// Mouse cursor drawing and the items carried at the pointer.
#include "units/d2.v1/d2_cursor.h"

#include <algorithm>
#include <cstdio>

#include "display/d2_archive.h"
#include "display/shp.h"
#include "display/shp_draw.h"
#include "platform/inp.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"

// Draws the pointer at the input frame's position: an animation when one is set, else a shape of
// the cursor bank over its shadow, then the carried items beside it. d2_SetMouseCursor swaps the
// animation in or out, and each drawing moves its slot to the pointer. The item functions share
// one table in which entry -1 marks a free slot, and free slots hold amount 0. The cursor bank is
// looked up at a drawing and remembered until the next reset or open.
d2_MouseItemRec d2_MouseItem[D2_MOUSE_ITEMS] = {{-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}, {-1, 0, 0}};
int32_t d2_CursorShape;
int32_t d2_CursorHidden;

namespace {

constexpr int32_t NOT_LOOKED_UP = -2;
constexpr int32_t ITEM_STEP = 26;   // between carried items
constexpr int32_t AMOUNT_BOX = 40;
constexpr int32_t DAMAGE_SIZE = 96;
constexpr int32_t SURFACE_SIDES[D2_CURSOR_SURFACES] = {64, 128, 128, 128, 256};

int32_t g_bank_entry = NOT_LOOKED_UP;
int32_t g_anim_slot = -1;
int32_t g_anim_entry = -1; // referenced while the animation plays, so the archive keeps its bank
gfx_Surface* g_surfaces[D2_CURSOR_SURFACES];

// The loaded shape bank of an entry (null for fonts, pictures and entries not loaded).
const shp_Bank* bank_of(int32_t entry, int32_t* resolved) {
  if (!d2_FileObjs || entry < 0 || entry >= d2_FileObjCount) return nullptr;
  void* data = nullptr;
  *resolved = entry;
  // d2_GetGfxEx may answer with another entry than the one asked for, so the range and kind checks
  // use *resolved. The early return above leaves *resolved unset; read it only after a non-null
  // result.
  if (!d2_GetGfxEx(entry, &data, resolved) || *resolved < 0 || *resolved >= d2_FileObjCount) return nullptr;
  int32_t kind = d2_FileObjs[*resolved].kind;
  if (kind >= 16 || kind == D2_KIND_FONT) return nullptr;
  return static_cast<const shp_Bank*>(data);
}

// The slot goes before the reference, because it plays from the bank that the reference keeps
// loaded. Both handles end at -1, so a second call does nothing.
void free_anim() {
  if (g_anim_slot >= 0) shp_FreeAnimSlot(g_anim_slot);
  if (g_anim_entry >= 0) d2_SubRefcount(g_anim_entry);
  g_anim_slot = g_anim_entry = -1;
}

void free_surfaces() {
  for (gfx_Surface*& s : g_surfaces) {
    if (s) gfx_FreeSurface(s);
    s = nullptr;
  }
}

// The slot of an entry, else the first free one, else -1.
int32_t item_slot(int32_t entry) {
  // Two passes let an existing entry win over an earlier gap: with entries -1 and 7 in front,
  // asking for 7 gives slot 1, not 0, so no kind takes two slots.
  for (int32_t i = 0; i < D2_MOUSE_ITEMS; i++)
    if (d2_MouseItem[i].entry == entry) return i;
  for (int32_t i = 0; i < D2_MOUSE_ITEMS; i++)
    if (d2_MouseItem[i].entry == -1) return i;
  return -1;
}

void draw_items(int32_t x, int32_t y, gfx_Surface* s) {
  if (d2_CountMouseItems() == 0) return;
  int32_t font = d2_FontEntry;
  if (d2_GfxFont >= 0) d2_SetFont(d2_GfxFont + 1);
  int32_t cursor_width = g_bank_entry >= 0 && g_bank_entry < d2_FileObjCount ? d2_FileObjs[g_bank_entry].width : 0;
  int32_t k = 0;
  for (const d2_MouseItemRec& item : d2_MouseItem) {
    if (item.entry == -1) continue;
    // Three items to a row: k = 4 lands in column 1, row 1, which is 26 pixels right of the first
    // column and a line height plus 26 below the first row. An item whose shape can't be drawn
    // still uses up its place.
    int32_t ix = x + cursor_width + (k % 3) * ITEM_STEP;
    int32_t iy = y + (k / 3) * (d2_LineHeight + ITEM_STEP);
    k++;
    int32_t resolved;
    const shp_Bank* b = bank_of(item.entry, &resolved);
    if (!b || !shp_ShowShapeScaled(ix, iy, s, b, uint8_t(d2_SubIndex), -2, 0)) continue;
    char text[16];
    snprintf(text, sizeof text, "%i", item.amount);
    d2_DrawText(ix - 8, iy + 24, AMOUNT_BOX, d2_LineHeight, s, text, D2_TF_CENTRE);
  }
  if (font >= 0) d2_SetFont(font);
}

} // namespace

void d2_ResetMouseCursor() {
  for (d2_MouseItemRec& item : d2_MouseItem) item = {-1, 0, 0};
  d2_CursorShape = 0;
  d2_CursorHidden = 0;
  g_bank_entry = NOT_LOOKED_UP;
  g_anim_slot = g_anim_entry = -1;
  for (gfx_Surface*& s : g_surfaces) s = nullptr;
}

int32_t d2_OpenMouseCursor() {
  // Freeing first lets the cursor be opened again without leaking the previous surfaces.
  free_surfaces();
  d2_ClearMouseItems();
  g_bank_entry = NOT_LOOKED_UP;
  d2_CursorShape = 0;
  for (int32_t i = 0; i < D2_CURSOR_SURFACES; i++) {
    gfx_Surface t = {};
    t.width = t.height = SURFACE_SIDES[i];
    g_surfaces[i] = gfx_CreateSurface(&t, GFX_SCREEN_FORMAT);
    if (!g_surfaces[i]) {
      free_surfaces();
      return 0;
    }
  }
  return 1;
}

void d2_CloseMouseCursor() {
  free_anim();
  free_surfaces();
}

void d2_SetMouseCursor(int32_t, int32_t entry) {
  // The old animation ends even if the new one can't start, so a bank that isn't loaded or a
  // refused slot leaves the cursor bank's shape showing.
  free_anim();
  if (entry == 0) {
    d2_CursorShape = 0;
    return;
  }
  int32_t resolved;
  const shp_Bank* b = bank_of(entry, &resolved);
  if (!b) return;
  g_anim_slot = shp_AddAnimSlot(inp_Frame.x, inp_Frame.y, b, 0);
  if (g_anim_slot < 0) return;
  // The entry the bank came from: on wide screens another than the one asked for.
  g_anim_entry = resolved;
  d2_AddRefcount(resolved);
}

int32_t d2_MouseCursorSlot() { return g_anim_slot; }

void d2_DrawMouseCursor(int32_t dx, int32_t dy) {
  gfx_Surface* s = d2_WorkSurface;
  if (d2_CursorHidden || !s) return;
  int32_t x = inp_Frame.x + dx, y = inp_Frame.y + dy;
  int32_t sdx = 6, sdy = 6;
  if (inp_Frame.left_held) {
    // Pressed: the cursor goes one pixel left and down, its shadow stays.
    x -= 1, y += 1;
    // With the pointer at (100, 100) the shape moves to (99, 101), while the shadow stays at 99 +
    // 7 = 106 and 101 + 5 = 106.
    sdx = 7, sdy = 5;
  }
  int32_t was_locked = s->locked;
  if (!was_locked) gfx_LockSurface(s);
  // The clip window is global, so it is saved here and put back at the end for whatever draws
  // next.
  shp_Window clip = shp_ClipWindow;
  shp_SetClipWindow(0, 0, s->width, s->height);
  if (g_bank_entry == NOT_LOOKED_UP) g_bank_entry = d2_FindGfx("_MOUSE_CURSOR");
  if (g_anim_slot >= 0 && shp_AnimSlots[g_anim_slot].bank) {
    shp_AnimSlots[g_anim_slot].x = int16_t(x);
    shp_AnimSlots[g_anim_slot].y = int16_t(y);
    shp_DrawAnimSlot(g_anim_slot, s);
  } else {
    int32_t resolved;
    const shp_Bank* b = bank_of(g_bank_entry, &resolved);
    // Clamped before narrowing: 300 becomes 255 instead of wrapping to 44.
    uint8_t n = uint8_t(std::clamp(d2_CursorShape, 0, 255));
    shp_ShowShapeShadow(x + sdx, y + sdy, s, b, n);
    shp_ShowShapeFromBank(x, y, s, b, n);
  }
  draw_items(x, y, s);
  d2_AddRedrawRect(x, y, DAMAGE_SIZE, DAMAGE_SIZE);
  shp_ClipWindow = clip;
  if (!was_locked) gfx_UnlockSurface(s);
}

void d2_AddMouseItem(int32_t entry, int32_t amount) {
  if (amount == 0 || entry == -1) return;
  int32_t i = item_slot(entry);
  if (i < 0) return;
  d2_MouseItemRec& item = d2_MouseItem[i];
  item.entry = entry;
  // Summed in 64 bits, so large amounts stop at the int32_t limits instead of overflowing. A
  // negative amount subtracts; a sum of 0 keeps the slot occupied.
  item.amount = int32_t(std::clamp<int64_t>(int64_t(item.amount) + amount, INT32_MIN, INT32_MAX));
}

void d2_SetMouseItem(int32_t entry, int32_t amount) {
  if (entry == -1) return;
  int32_t i = item_slot(entry);
  if (i < 0) return;
  // Replaces the amount instead of adding to it. 0 frees the slot; for an entry that isn't carried
  // it changes nothing.
  if (amount == 0)
    d2_MouseItem[i] = {-1, 0, 0};
  else
    d2_MouseItem[i] = {entry, amount, 0};
}

void d2_ClearMouseItems() {
  for (d2_MouseItemRec& item : d2_MouseItem) item = {-1, 0, 0};
}

int32_t d2_CountMouseItems() {
  int32_t n = 0;
  for (const d2_MouseItemRec& item : d2_MouseItem) n += item.entry != -1 ? 1 : 0;
  return n;
}
