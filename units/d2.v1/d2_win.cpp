// Windows and the layer's start and end. The window table is static; the object table,
// z-order and damage lists are allocated here at the start and freed at the end.
#include "units/d2.v1/d2_win.h"

#include <algorithm>
#include <cstring>

#include "display/d2_archive.h"
#include "display/io_hooks.h"
#include "display/shp.h"
#include "engine3d/d3_frame.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_calls.h"
#include "units/d2.v1/d2_calls.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/gfx.h"
#include "units/dd_vesa/dd_vesa.h"

// Manages a fixed pool of windows, each tied to a placeholder object that stands for it in the
// object table and the z-order. Opening the layer must come first, since windows and objects live
// in tables that exist only while it is open. Screens then open windows and add objects or text to
// them. Each added object is recorded in the window's list, inherits the placeholder's form and is
// put just above the window's other objects in the z-order. Closing deletes the placeholder, while
// d2_FreeWin tears down the contents and empties the slot.
d2_Win d2_Wins[D2_MAX_WINS];
// The most recently opened window, or -1 for none; freeing that window resets it to -1 rather than
// to an earlier one.
int32_t d2_CurrentWin = -1;
d2_Form* d2_CurrentForm;
float d2_ScreenScale;
int32_t d2_ScreenCentreX, d2_ScreenCentreY;
host_DD* d2_Display;
d3_ts_Texture* d2_Transparency;
int32_t d2_GfxWinIcons = -1, d2_GfxSliderInput = -1, d2_GfxFont = -1, d2_GfxButtonPulldown = -1,
        d2_GfxWinBorder = -1, d2_GfxWinBorderPerga = -1, d2_GfxMisc = -1, d2_GfxMouseCursor = -1,
        d2_GfxExtraSymbols = -1;

namespace {

// True from the moment the tables are allocated until the end of d2_CloseDd. It blocks a second
// start, and windows cannot be opened while it is false.
bool g_open = false;

void* alloc(uint32_t size, const char* tag) { return m_alloc_debug(size, tag); }

// Clears the caller's pointer as well, so releasing the same field twice, or one that was never
// allocated, does nothing.
template <typename T>
void release(T*& p) {
  if (p) m_free_debug(p);
  p = nullptr;
}

// Zero is a usable handle and graphic number, so "none" has to be written as -1 after the slot is
// wiped. The index must also be put back, because the wipe clears it.
void clear_slot(int32_t i) {
  d2_Wins[i] = {};
  d2_Wins[i].index = i;
  d2_Wins[i].placeholder = -1;
  d2_Wins[i].page_label = -1;
  d2_Wins[i].scroll_arrows[0] = d2_Wins[i].scroll_arrows[1] = -1;
  d2_Wins[i].default_button = -1;
  d2_Wins[i].background = -1;
}

// The surface is cleared at once so that no leftover pixels show; null means it could not be
// created.
gfx_Surface* window_surface(int32_t width, int32_t height) {
  gfx_Surface t = {};
  t.width = width;
  t.height = height;
  gfx_Surface* s = gfx_CreateSurface(&t, GFX_SCREEN_FORMAT);
  if (s) gfx_ClearSurface(s);
  return s;
}

// Accepts a window with only some of its surfaces, which is what a failed d2_OpenWin hands over.
void free_surfaces(d2_Win* w) {
  if (w->surface) gfx_FreeSurface(w->surface);
  if (w->second_surface) gfx_FreeSurface(w->second_surface);
  if (w->background_surface) gfx_FreeSurface(w->background_surface);
  w->surface = w->second_surface = w->background_surface = nullptr;
}

// The content's bottom edge, in window coordinates, only grows here; d2_ScrollWin uses it as the
// limit for scrolling down.
void grow_content(d2_Win* w, int32_t bottom) {
  if (bottom > w->content_bottom) w->content_bottom = bottom;
}

// The window's objects list is full: the message, and true.
bool list_full(const d2_Win* w) {
  if (w->object_count < D2_WIN_OBJS) return false;
  err_Message("Too many objects on window!");
  return true;
}

// Drops the handle silently when the list is full, so callers test list_full before they create an
// object; otherwise it would exist without being listed.
void append(d2_Win* w, int32_t handle) {
  if (w->object_count < D2_WIN_OBJS) w->objects[w->object_count++] = handle;
}

// The form is stored on the placeholder, not in the window, so new contents read it from there.
d2_Form* placeholder_form(const d2_Win* w) {
  const d2_Obj* p = d2_GetObj(w->placeholder);
  return p ? p->form : nullptr;
}
int32_t placeholder_hidden(const d2_Win* w) {
  const d2_Obj* p = d2_GetObj(w->placeholder);
  return p ? p->hidden : 0;
}

void clip_to_window(d2_Obj* o, const d2_Win* w) {
  o->clip_x0 = w->x, o->clip_y0 = w->y;
  o->clip_x1 = int16_t(w->x + w->width), o->clip_y1 = int16_t(w->y + w->height);
}
void clip_to_screen(d2_Obj* o) {
  o->clip_x0 = 0, o->clip_y0 = 0;
  o->clip_x1 = int16_t(d2_ScreenWidth), o->clip_y1 = int16_t(d2_ScreenHeight);
}

// Falls back to graphic 0 when no font graphic has been found.
int32_t standard_font() { return d2_GfxFont >= 0 ? d2_GfxFont : 0; }

// A text object ('C' or 'F') with its own copy of at most 256 characters.
int32_t new_text(int32_t x, int32_t y, const char* text, uint8_t kind, int32_t font) {
  int32_t h = d2_AllocObj();
  if (h < 0) return -1;
  d2_Obj* o = &d2_Objs[h];
  o->text = static_cast<char*>(alloc(D2_TEXT_CHARS + 1, "d2:ShowTxt"));
  if (!o->text) {
    d2_DeleteObj(h);
    return -1;
  }
  if (text) strncpy(o->text, text, D2_TEXT_CHARS);
  o->kind = kind;
  o->font = int16_t(font);
  o->x = int16_t(x);
  o->y = int16_t(y);
  // The width leaves 96 pixels beyond the measured text: a text 40 pixels wide gives an object 136
  // wide.
  o->width = int16_t(d2_GetTextWidth(o->text, font) + 96);
  o->height = int16_t(d2_LineHeight);
  o->draw_state = 2;
  return h;
}

} // namespace

// Gives null for -1, for an index past the table and for a free slot, so callers can pass an
// unchecked window number. A slot that has been reused is accepted as the new window.
d2_Win* d2_GetWin(int32_t window) {
  if (window < 0 || window >= D2_MAX_WINS || !d2_Wins[window].in_use) return nullptr;
  return &d2_Wins[window];
}

int32_t d2_IsOpen() { return g_open ? 1 : 0; }

// Returns 1 on success. On a later failure it closes everything already made and returns 0, so the
// caller has nothing to undo.
int32_t d2_OpenLayer(host_DD* display, int32_t width, int32_t height, const char* base_dir) {
  // A second start would overwrite the live tables.
  if (g_open || d2_FileObjs) return 0;
  d2_ZOrder = static_cast<d2_Obj**>(alloc(sizeof(d2_Obj*) * D2_MAX_OBJS, "d2:zorder"));
  d2_Objs = static_cast<d2_Obj*>(alloc(sizeof(d2_Obj) * D2_MAX_OBJS, "d2:obj"));
  static const char* const tags[D2_REDRAW_LISTS] = {"d2:d2_RedrawInfo0", "d2:d2_RedrawInfo1", "d2:d2_RedrawInfo2"};
  for (int32_t i = 0; i < D2_REDRAW_LISTS; i++) {
    d2_RedrawInfo[i] = static_cast<d2_Rect*>(alloc(sizeof(d2_Rect) * D2_MAX_REDRAW, tags[i]));
    d2_RedrawCount[i] = 0;
  }
  d2_RedrawVirtual = static_cast<d2_VirtualRect*>(alloc(sizeof(d2_VirtualRect) * D2_MAX_REDRAW, "d2:RedrawInfoVirtual"));
  d2_RedrawVirtualCount = 0;
  g_open = true; // from here on d2_Close undoes whatever is there
  d2_ResetFocus();
  // All the allocations are tested together here, after g_open is set, because d2_CloseDd returns
  // at once while g_open is false and would free nothing.
  bool tables = d2_ZOrder && d2_Objs && d2_RedrawVirtual;
  for (d2_Rect* r : d2_RedrawInfo) tables = tables && r;
  if (!tables) {
    d2_Close();
    return 0;
  }
  for (int32_t i = 0; i < D2_MAX_WINS; i++) clear_slot(i);
  // Each object carries its own handle; d2_PlaceInBand relies on it to recognise a window's
  // placeholder in the z-order.
  for (int32_t i = 0; i < D2_MAX_OBJS; i++) d2_Objs[i].index = i;
  d2_ObjHigh = -1;
  d2_NoRestoreRect = {};
  d2_ResetFades();
  d2_CurrentWin = -1;
  d2_CurrentForm = nullptr;

  if (!d2_ReadGfxDirectory(base_dir ? base_dir : "")) {
    d2_Close();
    return 0;
  }
  shp_InitPixelMasks(0, SHP_FORMAT_16);
  // Only entries that are marked for preloading and have a size are shown once here; empty
  // directory entries are passed over.
  for (int32_t i = 0; i < d2_FileObjCount; i++)
    if ((d2_FileObjs[i].flags & D2_GFX_PRELOAD) && d2_FileObjs[i].size != 0) d2_Show(i, nullptr);

  // The factor is 1/800, so a width of 800 gives a scale of 1.0 and 1024 gives 1.28.
  d2_ScreenScale = float(width) * 0.00125f;
  // A width other than these three leaves the mode number as it was.
  if (width == 800) d2_ScreenMode = 0;
  if (width == 1024) d2_ScreenMode = 1;
  if (width == 1152) d2_ScreenMode = 2;
  d2_ScreenWidth = width;
  d2_ScreenHeight = height;
  d2_Display = display;
  shp_SetClipWindow(0, 0, width, height);
  d2_ScreenCentreX = dd_ScreenWidth / 2;
  d2_ScreenCentreY = dd_ScreenHeight / 2;
  return 1;
}

// Opens the layer first and then the surfaces it draws with. If a needed surface is missing, the
// whole layer is closed again.
int32_t d2_OpenDd(host_DD* display, int32_t width, int32_t height, const char* base_dir) {
  if (!d2_OpenLayer(display, width, height, base_dir)) return 0;
  gfx_Surface t = {};
  t.width = dd_ScreenWidth;
  t.height = dd_ScreenHeight;
  d2_BackStore = gfx_CreateSurface(&t, GFX_SCREEN_FORMAT);
  gfx_Surface scratch = {};
  scratch.width = scratch.height = 256;
  d2_Scratch = gfx_CreateSurface(&scratch, GFX_SCREEN_FORMAT);
  // The work surface is the frame the mode presents: the back buffer, or in the software and
  // bitmap modes the memory frame that the present copies (drawing into the back buffer there
  // would be overwritten by that copy).
  dd_DrawFrame frame;
  // Set to null beforehand so that a display without a draw frame ends in the failure branch
  // below.
  d2_WorkSurface = nullptr;
  if (dd_GetDrawFrame(&frame)) {
    // Wraps the frame's existing pixels instead of allocating new ones, keeping the screen size
    // from t and taking pitch and depth from the frame.
    gfx_Surface w = t;
    w.dds = frame.surface;
    w.pixels = frame.pixels;
    w.pitch = frame.pitch;
    w.bpp = uint8_t(frame.bits);
    d2_WorkSurface = gfx_CreateSurface(&w, GFX_WRAP);
  }
  // The second surface exists where the display has a front buffer (not in mode 0).
  t.dds = dd_FrontBuffer;
  d2_SecondSurface = dd_FrontBuffer ? gfx_CreateSurface(&t, GFX_WRAP) : nullptr;
  // The second surface counts as missing only when there is a front buffer to wrap.
  if (!d2_BackStore || !d2_Scratch || !d2_WorkSurface || (dd_FrontBuffer && !d2_SecondSurface)) {
    d2_Close();
    return 0;
  }
  gfx_ClearSurface(d2_BackStore);
  gfx_ClearSurface(d2_WorkSurface);
  d2_OpenNamedGfx();
  return 1;
}

// A graphic that is not found does not stop the start: d2_OpenWin leaves out the icons when their
// number is negative, and a missing transparency texture only gives a message.
void d2_OpenNamedGfx() {
  d2_GfxFont = d2_FindGfx("_FONT");
  if (d2_GfxFont >= 0) d2_SetFont(d2_GfxFont);
  d2_Transparency = d3_LoadTexture2D("BLACK", 1);
  if (!d2_Transparency) err_Message("d2_Open: Could not init transparency...");

  d2_GfxWinIcons = d2_FindGfx("_WIN_ICONS");
  d2_GfxSliderInput = d2_FindGfx("_SLIDER_INPUT");
  d2_GfxButtonPulldown = d2_FindGfx("_BUTTON_PULLDOWN");
  d2_GfxWinBorder = d2_FindGfx("_WIN_BORDER");
  d2_GfxWinBorderPerga = d2_FindGfx("_WIN_BORDER_PERGA");
  d2_GfxMisc = d2_FindGfx("_MISC");
  d2_GfxMouseCursor = d2_FindGfx("_MOUSE_CURSOR");
  d2_GfxExtraSymbols = d2_FindGfx("_EXTRA_SYMBOLS");
}

void d2_CloseDd() {
  if (!g_open) return;
  // Mouse limits opened by a drag must not outlive the layer.
  d2_DropInputFocus();
  d2_ResetFocus();
  d2_RemoveFades();
  // After a failed start one of these tables may be null, and then there are no objects to delete.
  if (d2_Objs && d2_ZOrder) {
    // Windows go first, through their placeholders, while the object table and graphics still
    // exist. The second loop then takes the objects that belong to no window.
    for (int32_t i = 0; i < D2_MAX_WINS; i++)
      if (d2_Wins[i].in_use) d2_DeleteObj(d2_Wins[i].placeholder);
    for (int32_t i = 0; i < D2_OBJ_LIMIT; i++) d2_DeleteObj(i);
  }
  d2_ResetForms(); // no form outlives the layer: the next open starts with none
  d2_CloseGfx();
  for (gfx_Surface** s : {&d2_BackStore, &d2_WorkSurface, &d2_SecondSurface, &d2_Scratch}) {
    if (*s) gfx_FreeSurface(*s);
    *s = nullptr;
  }
  shp_ReleasePixelTables();
  d3_ReleaseTexture2D(d2_Transparency);
  d2_Transparency = nullptr;
  release(d2_ZOrder);
  release(d2_Objs);
  for (int32_t i = 0; i < D2_REDRAW_LISTS; i++) {
    release(d2_RedrawInfo[i]);
    d2_RedrawCount[i] = 0;
  }
  release(d2_RedrawVirtual);
  d2_RedrawVirtualCount = 0;
  for (int32_t i = 0; i < D2_MAX_WINS; i++) clear_slot(i);
  d2_ObjHigh = -1;
  d2_NoRestoreRect = {};
  d2_CurrentWin = -1;
  d2_CurrentForm = nullptr;
  d2_Display = nullptr;
  d2_ScreenWidth = d2_ScreenHeight = 0;
  d2_GfxWinIcons = d2_GfxSliderInput = d2_GfxFont = d2_GfxButtonPulldown = d2_GfxWinBorder = -1;
  d2_GfxWinBorderPerga = d2_GfxMisc = d2_GfxMouseCursor = d2_GfxExtraSymbols = -1;
  d2_DrawPasses = 0;
  d2_ResetFont();
  // Cleared last, once every table and number is back in its starting state, so that d2_OpenLayer
  // can run again.
  g_open = false;
}

// Takes the first free slot and returns its index, or -1 when the layer is closed, the table is
// full or an allocation fails. The new window becomes the current one.
int32_t d2_OpenWin(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
  if (!g_open) return -1;
  int32_t i = 0;
  while (i < D2_MAX_WINS && d2_Wins[i].in_use) i++;
  if (i == D2_MAX_WINS) return -1;
  clear_slot(i);
  d2_Win* w = &d2_Wins[i];
  w->x = int16_t(x), w->y = int16_t(y), w->width = int16_t(width), w->height = int16_t(height);
  w->flags = flags;
  for (int16_t& m : w->margins) m = 4;
  w->scroll_step = 4;
  w->refresh_count = 1;
  if (flags & D2_WF_BORDER) w->border = d2_GfxWinBorder;
  if (flags & D2_WF_BELOW) {
    // The content starts just below the visible area. With a height of 200, scroll_y is -200, so
    // an object added at y 10 lands 210 pixels below the window's top; scrolling down 200 brings
    // it to its place.
    w->content_bottom = height;
    w->scroll_y = w->applied_scroll_y = -height;
  }
  w->alpha = (flags & D2_WF_TRANSLUCENT) ? 0.65f : 0.0f;
  // Once one surface fails, ok skips the later ones, the objects list and the placeholder, so the
  // single test of h below catches every failure.
  bool ok = true;
  if (flags & D2_WF_SURFACE) ok = ok && (w->surface = window_surface(width, height)) != nullptr;
  if ((flags & D2_WF_SURFACE) && (flags & D2_WF_TRANSLUCENT))
    ok = ok && (w->second_surface = window_surface(width, height)) != nullptr;
  if (flags & D2_WF_BACKGROUND) ok = ok && (w->background_surface = window_surface(width, height)) != nullptr;
  w->objects = ok ? static_cast<int32_t*>(alloc(sizeof(int32_t) * D2_WIN_OBJS, "d2:win_obj")) : nullptr;
  int32_t h = w->objects ? d2_AllocObj() : -1;
  if (h < 0) {
    // A window that cannot be made leaves nothing behind.
    free_surfaces(w);
    release(w->objects);
    clear_slot(i);
    return -1;
  }
  d2_Obj* p = &d2_Objs[h];
  p->kind = D2_OBJ_WINDOW;
  p->x = w->x, p->y = w->y, p->width = w->width, p->height = w->height;
  p->id = D2_WIN_ID_BASE + i;
  p->kind_value = i;
  clip_to_window(p, w);
  p->draw_state = 2;
  // Lets code that holds only the placeholder object reach its window.
  p->data = w;
  // The slot must be in use and the placeholder known before the icons are added: d2_AddObj looks
  // the window up with d2_GetWin and places objects in the z-order relative to the placeholder.
  w->in_use = 1;
  w->placeholder = h;
  w->font = int16_t(standard_font());
  if ((flags & D2_WF_CLOSE_ICON) && d2_GfxWinIcons >= 0) d2_AddObj(3, 3, d2_GfxWinIcons, i);
  if ((flags & D2_WF_TWO_ICONS) && d2_GfxWinIcons >= 0) {
    d2_AddObj(width - 12, 3, d2_GfxWinIcons + 1, i);
    d2_AddObj(width - 12, height - 10, d2_GfxWinIcons + 2, i);
  }
  // Counted as made: without the icons' graphic (or with a failed one) fewer stay in place.
  w->icon_objects = w->object_count;
  if (flags & D2_WF_TEXT) {
    w->text = static_cast<char*>(alloc(D2_WIN_TEXT_SIZE, "d2_t:w->txt"));
    // Without its text buffer the window still opens, only with the text flag removed.
    if (!w->text) w->flags &= ~uint32_t(D2_WF_TEXT);
  }
  d2_CurrentWin = i;
  return i;
}

int32_t d2_AddSubWin(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags, int32_t parent) {
  d2_Win* pw = d2_GetWin(parent);
  if (!pw || list_full(pw)) return -1;
  // Position is given in the parent's content and turned into a screen position. For a parent at y
  // 100 scrolled by 40, a y of 60 opens the window at 120.
  int32_t i = d2_OpenWin(pw->x + x - pw->scroll_x, pw->y + y - pw->scroll_y, width, height, flags);
  if (i < 0) return -1;
  d2_Win* w = &d2_Wins[i];
  d2_Obj* p = d2_GetObj(w->placeholder);
  // The parent lists the sub-window's placeholder like any other object, so freeing the parent
  // deletes the sub-window too.
  append(pw, w->placeholder);
  p->owner = pw;
  p->form = placeholder_form(pw);
  p->clip_x0 = int16_t(pw->x + x), p->clip_y0 = int16_t(pw->y + y);
  p->clip_x1 = int16_t(pw->x + x + width), p->clip_y1 = int16_t(pw->y + y + height);
  grow_content(pw, y + height);
  return i;
}

// Deletes only the placeholder and leaves the contents to d2_FreeWin. Returns 0 if the window is
// not open.
int32_t d2_CloseWin(int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return 0;
  d2_DeleteObj(w->placeholder);
  return 1;
}

void d2_FreeWin(int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return;
  w->in_use = 0; // a second close through the placeholder finds nothing
  // Works from the end and expects d2_DeleteObj to shorten the list. Each round removes at least
  // one entry, by that call or by hand, so the guard's limit is enough for a full list.
  for (int32_t guard = 0; w->object_count > 0 && guard < D2_WIN_OBJS + 1; guard++) {
    int32_t n = w->object_count;
    d2_DeleteObj(w->objects[n - 1]);
    if (w->object_count == n) w->object_count--; // a stale handle
  }
  release(w->objects);
  // The screen behind the window comes back only when it was captured.
  if (w->surface && w->captured && d2_BackStore)
    gfx_Blit(0, 0, w->width, w->height, w->surface, w->x, w->y, d2_BackStore);
  free_surfaces(w);
  d3_ReleaseTexture2D(w->background_texture);
  release(w->text);
  if (d2_CurrentWin == window) d2_CurrentWin = -1;
  clear_slot(window);
}

int32_t d2_ClearWin(int32_t window, int32_t with_subwins) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return 0;
  for (int32_t i = w->object_count - 1; i >= 0; i--) {
    // One deletion may remove several entries, so an index from before it can now lie past the
    // end.
    if (i >= w->object_count) continue;
    int32_t h = w->objects[i];
    // Forget the handles of the arrows and page label before their objects go, or they could later
    // name an unrelated object in the same slot.
    if (h == w->scroll_arrows[0]) w->scroll_arrows[0] = -1;
    if (h == w->scroll_arrows[1]) w->scroll_arrows[1] = -1;
    if (h == w->page_label) w->page_label = -1;
    const d2_Obj* o = d2_GetObj(h);
    if (o && o->kind == D2_OBJ_WINDOW && !with_subwins) continue;
    d2_DeleteObj(h);
  }
  if (w->text) w->text[0] = 0;
  w->text_len = 0;
  io_ClearWinText(window);
  w->content_bottom = 0;
  w->scroll_y = 0;
  w->scroll_req_y = 0;
  w->applied_scroll_y = -1;
  return 1;
}

void d2_ScrollWin(int32_t dx, int32_t dy, int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return;
  // Includes the scrolling already requested but not yet applied, so that several calls before the
  // next update respect the content's bottom together. With 500 rows of content, height 200 and s
  // at 280, a request of 48 down is cut to 20.
  int32_t s = w->scroll_y + w->scroll_req_y;
  if (s > 0 && dy < 0)
    w->scroll_req_y = std::max(dy, -s);
  else if (s + w->height < w->content_bottom && dy > 0)
    w->scroll_req_y += std::min(dy, w->content_bottom - (s + w->height));
  w->scroll_req_x += dx;
}

void d2_ResizeWin(int32_t width, int32_t height, int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return;
  // The window never becomes too short for its objects. With the window at y 100 and an object
  // ending at 350, a requested height of 200 becomes 258, which leaves 8 pixels below the object.
  for (int32_t i = 0; i < w->object_count; i++) {
    const d2_Obj* o = d2_GetObj(w->objects[i]);
    if (o && o->y + o->height > w->y + height) height = o->y + o->height - w->y + 8;
  }
  if (w->surface) gfx_FreeSurface(w->surface);
  if (w->second_surface) gfx_FreeSurface(w->second_surface);
  w->surface = w->second_surface = nullptr;
  // The captured screen belonged to the old size, so it must not be copied back when the window is
  // freed.
  w->captured = 0;
  if (w->background_surface) {
    // The old background is copied into a surface of the new size, at least one pixel each way. If
    // that surface cannot be made, the window goes on without a background.
    gfx_Surface* n = window_surface(std::max(width, 1), std::max(height, 1));
    if (n) gfx_Blit(0, 0, w->width, w->height, w->background_surface, 0, 0, n);
    gfx_FreeSurface(w->background_surface);
    w->background_surface = n;
  }
  // The old area is marked before the size changes, so that the strip uncovered by shrinking is
  // redrawn.
  d2_AddRedrawRect(w->x, w->y, w->width, w->height);
  int32_t new_w = width, new_h = height;
  // Entries up to border + 10 are read below, so that index must lie inside the directory.
  if ((w->flags & D2_WF_BORDER) && w->border >= 0 && w->border + 10 < d2_FileObjCount) {
    // The size is rounded down to two corners plus whole edge tiles. With corners of 8 and edges
    // of 16, a width of 100 becomes 16 + 5 * 16 = 96.
    int32_t c = d2_FileObjs[w->border].width, e = d2_FileObjs[w->border + 4].width;
    int32_t ch = d2_FileObjs[w->border].height, eh = d2_FileObjs[w->border + 10].height;
    // Tiles of no size leave the size as asked.
    if (e > 0) new_w = 2 * c + e * ((new_w - 2 * c) / e);
    if (eh > 0) new_h = 2 * ch + eh * ((new_h - 2 * ch) / eh);
  }
  d2_Obj* p = d2_GetObj(w->placeholder);
  // The old right and bottom edges tell which objects were clipped to the window; their clip edges
  // move with it, while others keep theirs.
  int32_t ox1 = w->x + w->width, oy1 = w->y + w->height;
  new_w = std::min(new_w, d2_ScreenWidth - w->x);
  new_h = std::min(new_h, d2_ScreenHeight - w->y);
  w->width = int16_t(new_w);
  w->height = int16_t(new_h);
  for (int32_t i = 0; i < w->object_count; i++) {
    d2_Obj* o = d2_GetObj(w->objects[i]);
    if (!o) continue;
    if (o->clip_x1 == ox1) o->clip_x1 = int16_t(w->x + w->width);
    if (o->clip_y1 == oy1) o->clip_y1 = int16_t(w->y + w->height);
  }
  if (p) {
    clip_to_window(p, w);
    p->width = w->width;
    p->height = w->height;
  }
}

// Moves the object directly above the topmost object the window owns, not counting sub-windows, or
// above the placeholder if it owns none. In the order P, a, S, where P is the placeholder, a is
// its object and S a sub-window, a new object goes between a and S.
int32_t d2_PlaceInBand(int32_t handle, int32_t window) {
  d2_Obj* o = d2_GetObj(handle);
  d2_Win* w = d2_GetWin(window);
  if (!o || !w) return 0;
  int32_t at = d2_ZIndex(o);
  // Taken out first so that the search below cannot find the object itself; closing the gap keeps
  // the order free of holes, as the search for the top needs.
  if (at >= 0) {
    memmove(&d2_ZOrder[at], &d2_ZOrder[at + 1], sizeof(d2_Obj*) * size_t(D2_MAX_OBJS - 1 - at));
    d2_ZOrder[D2_MAX_OBJS - 1] = nullptr;
  }
  int32_t top = -1;
  while (top + 1 < D2_MAX_OBJS && d2_ZOrder[top + 1]) top++;
  int32_t below = -1;
  for (int32_t i = top; i >= 0; i--) {
    const d2_Obj* z = d2_ZOrder[i];
    if ((z->owner == w && z->kind != D2_OBJ_WINDOW) || z->index == w->placeholder) {
      below = i;
      break;
    }
  }
  if (below < 0 || top + 1 >= D2_MAX_OBJS) {
    err_Message("Bemo, wir haben ein Problem...");
    return 0;
  }
  // Opens one gap above the match: with below 2 and top 5, entries 3 to 5 move to 4 to 6 and the
  // object goes to 3.
  memmove(&d2_ZOrder[below + 2], &d2_ZOrder[below + 1], sizeof(d2_Obj*) * size_t(top - below));
  d2_ZOrder[below + 1] = o;
  return 1;
}

namespace {

// Turns content coordinates into screen ones and returns the new handle, or -1 with nothing
// created when the window is unknown or full. A scaled object ignores the sideways scroll.
int32_t add_obj(int32_t x, int32_t y, int32_t entry, int32_t window, bool scaled, int32_t scale) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return -1;
  if (list_full(w)) return -1;
  int32_t h = d2_OpenObj(w->x + x - (scaled ? 0 : w->scroll_x), w->y + y - w->scroll_y, entry);
  if (h < 0) return -1;
  d2_Obj* o = &d2_Objs[h];
  d2_PlaceInBand(h, window);
  clip_to_screen(o);
  o->owner = w;
  o->form = placeholder_form(w);
  o->hidden = placeholder_hidden(w);
  append(w, h);
  // Scaling comes before the content's bottom is extended, so that the height is read afterwards.
  if (scaled) d2_SetObjScale(h, scale);
  grow_content(w, y + o->height);
  return h;
}

} // namespace

int32_t d2_AddObj(int32_t x, int32_t y, int32_t entry, int32_t window) {
  return add_obj(x, y, entry, window, false, 0);
}

int32_t d2_AddObjScaled(int32_t x, int32_t y, int32_t entry, int32_t window, int32_t scale) {
  return add_obj(x, y, entry, window, true, scale);
}

// Takes in an object that already has a screen position and does not move it, unlike d2_AddObj.
// Its clip is the window, and its bottom edge plus 4 pixels is converted to window coordinates for
// the content height.
int32_t d2_AttachObj(int32_t handle, int32_t window) {
  d2_Win* w = d2_GetWin(window);
  d2_Obj* o = d2_GetObj(handle);
  if (!w || !o) return 0;
  if (list_full(w)) return 0;
  d2_PlaceInBand(handle, window);
  o->owner = w;
  o->form = placeholder_form(w);
  clip_to_window(o, w);
  o->hidden = placeholder_hidden(w);
  grow_content(w, o->y + o->height - w->y + 4);
  append(w, handle);
  return 1;
}

int32_t d2_AddText(int32_t x, int32_t y, const char* text, int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w || list_full(w)) return -1;
  // A window font of 0 means the standard font.
  int32_t font = w->font ? w->font : standard_font();
  int32_t h = new_text(w->x + x, w->y + y - w->scroll_y, text, D2_OBJ_TEXT, font);
  if (h < 0) return -1;
  d2_Obj* o = &d2_Objs[h];
  o->owner = w;
  o->data = w;
  clip_to_window(o, w);
  o->form = placeholder_form(w);
  grow_content(w, y + d2_LineHeight);
  d2_PlaceInBand(h, window);
  append(w, h);
  return h;
}

// Makes a text that belongs to no window: the position is in screen coordinates and it is clipped
// to the screen.
int32_t d2_OpenText(int32_t x, int32_t y, const char* text) {
  int32_t h = new_text(x, y, text, D2_OBJ_TEXT, standard_font());
  if (h >= 0) clip_to_screen(&d2_Objs[h]);
  return h;
}

void d2_SetObjText(int32_t handle, const char* text) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o || !o->text) return;
  // Clearing one byte more than is copied keeps the terminator even for a text of full length.
  memset(o->text, 0, D2_TEXT_CHARS + 1);
  if (text) strncpy(o->text, text, D2_TEXT_CHARS);
  if (!o->text_bit8 && !o->text_bit16) o->width = int16_t(d2_GetTextWidth(o->text, o->font ? o->font : standard_font()));
}

void d2_SetButtonText(int32_t handle, const char* text) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o) return;
  memset(o->label, 0, sizeof o->label);
  if (text) strncpy(o->label, text, D2_LABEL_SIZE - 1);
  // Other kinds keep something else in data; texts and placeholders, for example, store their
  // window there, so it is read as a bank only below the window kind.
  const shp_Bank* bank = o->kind < D2_OBJ_WINDOW ? static_cast<const shp_Bank*>(o->data) : nullptr;
  if (o->kind == D2_OBJ_TEXTBUTTON) {
    const shp_Shape* left = shp_GetShape(bank, 0);
    const shp_Shape* right = shp_GetShape(bank, 1);
    // The width is both end pieces, the label and 4 spare pixels: 12 + 60 + 12 + 4 = 88.
    o->width = int16_t((left ? shp_ShapeWidth(left) : 0) + d2_GetTextWidth(o->label, standard_font()) +
                       (right ? shp_ShapeWidth(right) : 0) + 4);
    return;
  }
  int32_t gw = 0, gh = 0;
  if (!d2_GetGfxSize(handle, &gw, &gh)) gw = 24;
  // With this bit set the label does not count towards the width. Otherwise a graphic of 24 and a
  // label of 50 give 24 + 50 + 6 = 80.
  if (o->text_bit8)
    o->width = int16_t(gw);
  else
    o->width = int16_t(gw + d2_GetTextWidth(o->label, o->font ? o->font : standard_font()) + 6);
}

int32_t d2_AddTextLink(int32_t x, int32_t y, const char* text, int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w || list_full(w)) return -1;
  int32_t font = w->font ? w->font : standard_font();
  int32_t h = new_text(w->x + x, w->y + y - w->scroll_y, text, D2_OBJ_LINK, font);
  if (h < 0) return -1;
  d2_Obj* o = &d2_Objs[h];
  o->owner = w;
  o->data = w;
  clip_to_screen(o);
  o->form = placeholder_form(w);
  // Measured on the stored copy, so a text cut to the maximum length gives a span of that same
  // length.
  o->span_len = int32_t(strlen(o->text));
  grow_content(w, y + d2_LineHeight);
  d2_PlaceInBand(h, window);
  append(w, h);
  return h;
}

// Replaces the link's words both in its own copy and, if the owner has a text buffer, at its span
// there. Nothing changes when the span does not fit the buffer's text.
void d2_SetTextLinkText(int32_t handle, const char* text) {
  d2_Obj* o = d2_GetObj(handle);
  if (!o || !o->text || o->kind != D2_OBJ_LINK) return;
  if (!text) text = "";
  int32_t n = int32_t(strnlen(text, D2_TEXT_CHARS));
  d2_Win* w = o->owner;
  if (w && w->text) {
    int32_t used = int32_t(strnlen(w->text, D2_WIN_TEXT_SIZE - 1));
    int32_t start = o->span_start, len = o->span_len;
    if (start < 0 || len < 0 || start > used || start + len > used) return; // a span not in the text
    // Cut what would not fit: the buffer keeps its terminator.
    n = std::min(n, D2_WIN_TEXT_SIZE - 1 - (used - len));
    if (n < 0) return;
    // Moves the rest of the text with its terminator before the new words are written. In "see
    // here now" with start 4 and length 4, a five-letter word moves the last 5 bytes from 8 to 9,
    // and the span becomes 5.
    memmove(w->text + start + n, w->text + start + len, size_t(used - start - len + 1));
    memcpy(w->text + start, text, size_t(n));
    o->span_len = n;
  }
  memset(o->text, 0, D2_TEXT_CHARS + 1);
  memcpy(o->text, text, size_t(n));
  o->width = int16_t(d2_GetTextWidth(o->text, o->font ? o->font : standard_font()));
}

void d2_AddScrollArrows(int32_t x, int32_t y, int32_t window, int32_t scrolled, int32_t first_entry) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return;
  // Passing -1 for both places the arrows in the bottom right corner: in a 300 by 200 window the
  // first goes to 268, 168 and the second to 236, 168.
  if (x == -1 && y == -1) x = w->width - 32, y = w->height - 32;
  int32_t down = d2_AddObj(x, y, first_entry, window);
  int32_t up = d2_AddObj(x - 32, y, first_entry + 1, window);
  for (int32_t h : {down, up})
    if (d2_Obj* o = d2_GetObj(h)) {
      // The arrows sit in one window but may scroll another, so the target is stored on each; an
      // arrow that could not be made is skipped.
      o->scroll_target = scrolled;
      o->display_flags = D2_DF_HIGHLIGHT | D2_DF_MOUSE;
    }
  w->scroll_arrows[0] = down;
  w->scroll_arrows[1] = up;
  w->scroll_y = 0;
  if (d2_Win* t = d2_GetWin(scrolled)) t->scroll_amount = 48;
}

void d2_SetBackgroundTexture(const char* name, int32_t window) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return;
  // The old texture is released before the name is looked at, so a null or empty name simply
  // removes the background.
  d3_ReleaseTexture2D(w->background_texture);
  w->background_texture = nullptr;
  if (!name || !*name) return;
  w->background_texture = d3_LoadTexture2D(name, 0);
  if (!w->background_texture) err_Messagef("d2_SetBackgroundTexture(): Could not open %s.BMP name", name);
  w->alpha = 0.5f;
}

void d2_FormToFront(d2_Form* form) {
  if (!form) return;
  for (int32_t i = 0; i < D2_MAX_WINS; i++)
    if (d2_Wins[i].in_use && placeholder_form(&d2_Wins[i]) == form) d2_WinToFront(i);
}

// Start and end both go through the hook table, and so do the d2_Close calls made when a start
// fails.
int32_t d2_Open(host_DD* display, int32_t width, int32_t height, const char* base_dir) {
  return io_Hook.d2_Open(display, width, height, base_dir);
}
void d2_Close() { io_Hook.d2_Close(); }
