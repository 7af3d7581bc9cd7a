// Forms: the file is checked whole before anything is created, then the windows and their
// objects are made in file order on the window layer.
#include "units/d2.v1/d2_form.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "display/d2_archive.h"
#include "display/shp.h"
#include "display/shp_draw.h"
#include "engine3d/d3_hooks.h"
#include "platform/err.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "units/d2.v1/d2_draw.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_calls.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/gfx.h"

// Loads window layouts from disk into a fixed table of slots and then manages each set of windows
// as a unit: close, enable, show, centre, rescale. Loading parses the records into g_wins, and
// d2_LoadForm turns them into windows whose placeholder and objects point back to their slot.
// Later calls go through form_win, which uses that back pointer to tell the form's own window from
// one that has gone. Texture forms add two surfaces per slot: clean holds the textures as fetched
// and drawing is what the windows are painted on. For them the order is load, set textures, then
// draw as often as needed.
d2_Form d2_Forms[D2_MAX_FORMS];

namespace {

// One window of a form file, either version, as the loader uses it.
struct FormWin {
  d2_FormWinHead head;
  int32_t version;
  // 0 for a top-level window, otherwise a record number counted from 1, so the parent's window is
  // windows[parent - 1].
  int32_t parent;
  int32_t font;       // archive entry
  int32_t background; // archive entry, -1 none
  int16_t margins[4];
  // Indexed by the object's place in the record. Version 0 has no such field, so it stays 0 there.
  uint8_t slider_length[D2_FORM_OBJS];
  char texture[D2_FORM_NAME + 1];
  // Stays 0 for version 0, and dress_window does not apply it for that version.
  float alpha;
  char border[D2_FORM_NAME + 1];
};

// Scratch space shared by all loads: the next read_form overwrites it, so nothing may keep a
// pointer into it once d2_LoadForm returns.
FormWin g_wins[D2_FORM_WINS];

// A name field read within its 64 bytes.
void field_name(char* out, const char* field) {
  // A name that fills all 64 bytes has no terminator in the file, so out needs room for 65
  // characters.
  size_t n = strnlen(field, D2_FORM_NAME);
  memcpy(out, field, n);
  out[n] = 0;
}

// An empty name and a name that is not found both end at the fallback. The result can still be
// negative when the fallback is missing too, so callers test it.
int32_t find_or(const char* name, const char* fallback) {
  int32_t e = name[0] ? d2_FindGfx(name) : -1;
  return e >= 0 ? e : d2_FindGfx(fallback);
}

// Reads and checks every record; false refuses the whole form.
bool read_form(tp_vfs_file* f, int32_t* count, int32_t* version) {
  char header[4];
  if (vfs_fread(header, 1, 4, f) != 4) return false;
  *version = header[3] == '2' ? 2 : 0;
  // Without a header the file starts directly with the count, so the four bytes just read are read
  // again. A valid version 0 count is at most 96, so its highest byte is 0 on a little-endian
  // layout and cannot be mistaken for '2'.
  if (*version == 0 && vfs_fseek(f, 0, SEEK_SET) != 0) return false;
  int32_t n;
  if (vfs_fread(&n, 1, 4, f) != 4) return false;
  // Bounds both g_wins here and the windows array of the form, which has the same size.
  if (n < 0 || n > D2_FORM_WINS) return false;
  static uint8_t raw[D2_FORM_V2_SIZE];
  uint32_t size = *version == 2 ? D2_FORM_V2_SIZE : D2_FORM_V0_SIZE;
  for (int32_t r = 0; r < n; r++) {
    // A short record ends the load, so a truncated file creates no windows at all.
    if (vfs_fread(raw, 1, size, f) != int32_t(size)) return false;
    FormWin& w = g_wins[r];
    // Clears what an earlier load left in this entry; version 0 fills fewer fields and relies on
    // the zeros.
    w = {};
    w.version = *version;
    // Works for both versions because each record begins with the same packed head.
    memcpy(&w.head, raw, sizeof w.head);
    if (*version == 2) {
      d2_FormWin2 v;
      memcpy(&v, raw, sizeof v);
      w.parent = v.parent;
      char font[D2_FORM_NAME + 1], background[D2_FORM_NAME + 1];
      field_name(font, v.font);
      field_name(background, v.background);
      w.font = find_or(font, "_FONT");
      w.background = background[0] ? d2_FindGfx(background) : -1;
      memcpy(w.margins, v.margins, sizeof w.margins);
      memcpy(w.slider_length, v.slider_length, sizeof w.slider_length);
      field_name(w.texture, v.texture);
      w.alpha = v.alpha;
      field_name(w.border, v.border);
    } else {
      d2_FormWin0 v;
      memcpy(&v, raw, sizeof v);
      w.parent = v.parent;
      w.font = v.font ? int32_t(v.font) : d2_FindGfx("_FONT");
      // Version 0 has no separate mark for "none", so 0 and negative numbers both become -1.
      w.background = v.background > 0 ? v.background : -1;
      memcpy(w.margins, v.margins, sizeof w.margins);
    }
    // A parent must have been made before its sub-window.
    if (w.parent < 0 || w.parent > r) return false;
    // add_objects indexes the arrays of the record up to this count without a check of its own.
    if (w.head.obj_count < 0 || w.head.obj_count > D2_FORM_OBJS) return false;
  }
  *count = n;
  return true;
}

// Creates the objects of one record in file order and tags each with the form. A kind that matches
// no branch, or a text without a usable label, leaves h at -1 and makes no object.
void add_objects(const FormWin& r, int32_t window, d2_Form* form) {
  for (int32_t j = 0; j < r.head.obj_count; j++) {
    int32_t x = r.head.obj_x[j], y = r.head.obj_y[j], kind = r.head.obj_kind[j];
    uint32_t type = uint32_t(r.head.obj_type[j]);
    char name[D2_FORM_NAME + 1];
    field_name(name, r.head.obj_name[j]);
    int32_t h = -1;
    // Kinds 0 to 63 are graphics found by name; the types for toggle and button set one flag and
    // clear the other, while other types keep what d2_AddObj chose.
    if (kind >= 0 && kind < 64) {
      h = d2_AddObj(x, y, d2_FindGfx(name), window);
      if (d2_Obj* o = d2_GetObj(h)) {
        if (type == D2_FORM_TOGGLE) o->toggle = 1, o->button = 0;
        if (type == D2_FORM_BUTTON) o->toggle = 0, o->button = 1;
      }
    } else if (kind == D2_OBJ_TEXT) {
      int32_t label = name[0] ? txt_GetLabelIndex(name) : -1;
      if (label >= 0 && txt_Texts[label]) {
        h = d2_AddText(x, y, txt_Texts[label], window);
        // Keeps the label number in the object beside the text taken from it.
        if (d2_Obj* o = d2_GetObj(h)) o->id = label;
      }
    } else if (kind == D2_OBJ_INPUT) {
      // The type packs three bytes: 0x030502 passes 5, then 3, then 2 as the last value before the
      // window.
      h = d2_AddInputIcon(x, y, int32_t(type >> 8 & 0xff), int32_t(type >> 16 & 0xff), type & 0xff, window);
    } else if (kind == D2_OBJ_SLIDER) {
      h = d2_AddSlider(x, y, r.slider_length[j], 0, 100, d2_FindGfx(name), type & 0xff, window);
    }
    // d2_ShowForm finds objects by this tag, so an object without it would not follow its form.
    if (d2_Obj* o = d2_GetObj(h)) o->form = form;
  }
}

// Copies the label's text into the window's own buffer, cut to D2_WIN_TEXT_SIZE - 1 characters. An
// empty title, an unknown label or a window without a buffer gives title_id -1 and leaves the text
// alone.
void set_title(const FormWin& r, d2_Win* w) {
  char title[D2_FORM_NAME + 1];
  field_name(title, r.head.title);
  int32_t label = title[0] ? txt_GetLabelIndex(title) : -1;
  if (label >= 0 && txt_Texts[label] && w->text) {
    size_t n = strnlen(txt_Texts[label], D2_WIN_TEXT_SIZE - 1);
    memcpy(w->text, txt_Texts[label], n);
    w->text[n] = 0;
    w->text_len = int32_t(n);
    w->title_id = label;
  } else {
    w->title_id = -1;
  }
}

// Needs the windows of earlier records already stored in the form. If the parent could not be made
// the sub-window is not made either, and -1 passes on to its own children.
int32_t make_window(const FormWin& r, const d2_Form* form) {
  const d2_FormWinHead& h = r.head;
  if (r.parent == 0) return d2_OpenWin(h.x, h.y, h.width, h.height, h.flags);
  const d2_Win* p = d2_GetWin(form->windows[r.parent - 1]);
  if (!p) return -1;
  // The file gives sub-window positions in the same coordinates as the parent's, while the call
  // takes offsets: a parent at x 100 and a record at x 130 give 30.
  return d2_AddSubWin(h.x - p->x, h.y - p->y, h.width, h.height, h.flags, p->index);
}

// Applies the looks of the record after creation. Texture, alpha and border are touched for
// version 2 only, so version 0 windows keep the values they were opened with.
void dress_window(const FormWin& r, d2_Win* w) {
  if (r.version == 2) {
    // In a translucent window an alpha of 0 counts as not set and becomes 0.65; a window without
    // that flag takes 0 as it is.
    if (r.texture[0]) d2_SetBackgroundTexture(r.texture, w->index);
    if (w->flags & D2_WF_TRANSLUCENT)
      w->alpha = r.alpha != 0.0f ? r.alpha : 0.65f;
    else
      w->alpha = r.alpha;
    if (w->flags & D2_WF_BORDER) w->border = find_or(r.border, "_WIN_BORDER");
  }
  if (r.font >= 0) w->font = int16_t(r.font);
  w->background = r.background;
  memcpy(w->margins, r.margins, sizeof w->margins);
}

// Sizes below 1 are raised to 1. Returns null when the surface cannot be created; the caller owns
// the result.
gfx_Surface* screen_surface(int32_t width, int32_t height) {
  gfx_Surface t = {};
  t.width = std::max(width, 1);
  t.height = std::max(height, 1);
  gfx_Surface* s = gfx_CreateSurface(&t, GFX_SCREEN_FORMAT);
  if (s) gfx_ClearSurface(s);
  return s;
}

// Checks the range only, so the slot may be unused; d2_GetForm adds the in_use test.
d2_Form* form_at(int32_t form) {
  if (form < 1 || form >= D2_MAX_FORMS) return nullptr;
  return &d2_Forms[form];
}

// A form window still open and still the form's own.
d2_Win* form_win(const d2_Form* f, int32_t n) {
  // Window numbers are kept after a window closes and may later belong to another one. The form
  // tag on the placeholder settles it, which is why d2_LoadForm sets that tag before anything
  // calls this.
  if (n < 0 || n >= f->window_count) return nullptr;
  d2_Win* w = d2_GetWin(f->windows[n]);
  if (!w) return nullptr;
  const d2_Obj* p = d2_GetObj(w->placeholder);
  return p && p->form == f ? w : nullptr;
}

void move_win(d2_Win* w, int32_t x, int32_t y) { d2_MoveObj(x, y, w->placeholder); }

} // namespace

// Frees surfaces and clears records but deletes no windows; d2_CloseForm does that for one form.
void d2_ResetForms() {
  for (d2_Form& f : d2_Forms) {
    if (f.drawing) gfx_FreeSurface(f.drawing);
    if (f.clean) gfx_FreeSurface(f.clean);
    f = {};
  }
}

d2_Form* d2_GetForm(int32_t form) {
  d2_Form* f = form_at(form);
  return f && f->in_use ? f : nullptr;
}

int32_t d2_FormSlot(const d2_Form* form) {
  if (!form || form < d2_Forms || form >= d2_Forms + D2_MAX_FORMS) return -1;
  return int32_t(form - d2_Forms);
}

int32_t d2_LoadForm(int32_t x, int32_t y, const char* name) {
  if (!name) return -1;
  char path[D2_FORM_SLOT_NAME + 16];
  snprintf(path, sizeof path, "forms\\%s.form", name);
  tp_vfs_file* file = vfs_Tfopen(path, "rb", vfs_Root);
  if (!file) return -1; // "Konnte die Form\n %s\nnicht laden..." is never shown
  int32_t count = 0, version = 0;
  bool ok = read_form(file, &count, &version);
  vfs_fclose(file);
  if (!ok) return -1; // a damaged form is refused whole, like a missing one
  int32_t slot = -1;
  // Starts at 1 because 0 means "the current form" to d2_SetForm. The first free slot wins, and -1
  // is returned when none is left.
  for (int32_t i = 1; i < D2_MAX_FORMS && slot < 0; i++)
    if (d2_Forms[i].window_count == 0 && !d2_Forms[i].in_use) slot = i;
  if (slot < 0) return -1;
  d2_Form* f = &d2_Forms[slot];
  *f = {};
  f->index = slot;
  for (int32_t r = 0; r < count; r++) {
    const FormWin& rec = g_wins[r];
    int32_t window = make_window(rec, f);
    // Stored even when it is -1, so positions in windows keep matching the record numbers that
    // parents refer to.
    f->windows[r] = window;
    f->window_count++;
    d2_Win* w = d2_GetWin(window);
    if (!w) continue; // the window layer has said why
    if (d2_Obj* p = d2_GetObj(w->placeholder)) p->form = f;
    dress_window(rec, w);
    add_objects(rec, window, f);
    set_title(rec, w);
  }
  f->in_use = f->enabled = f->shown = 1;
  // Loading also makes this the current form, so a following d2_SetForm(0, n) refers to it.
  d2_CurrentForm = f;
  snprintf(f->name, sizeof f->name, "%s", name);
  d2_Win* first = form_win(f, 0);
  // A 0 in either coordinate keeps the position from the file. The move waits until all windows
  // exist, because make_window subtracts the parent's position as the file gave it.
  if (x != 0 && y != 0 && first) {
    move_win(first, x, y);
    // Pulls the window back to the right edge: on a screen 800 wide, a window 300 wide placed at
    // 600 moves to 500. The bottom edge is not checked.
    if (first->x + first->width > d2_ScreenWidth) move_win(first, d2_ScreenWidth - first->width, first->y);
  }
  return slot;
}

// Returns the slot, -1 when the form cannot be loaded, or 0 when a surface cannot be made.
int32_t d2_LoadTextureForm(int32_t x, int32_t y, const char* name) {
  int32_t slot = d2_LoadForm(x, y, name);
  d2_Form* f = d2_GetForm(slot);
  if (!f) return -1;
  for (int32_t n = 0; n < f->window_count; n++) {
    d2_Win* w = form_win(f, n);
    if (!w) continue;
    // The hidden flags are for the normal screen path; draw_form_object does not test them.
    // d2_ShowForm with a nonzero value clears them again.
    for (int32_t i = 0; i < w->object_count; i++)
      if (d2_Obj* o = d2_GetObj(w->objects[i])) o->hidden = 1;
    if (d2_Obj* p = d2_GetObj(w->placeholder)) p->hidden = 1;
  }
  f->texture_form = 1;
  const d2_Win* first = form_win(f, 0);
  int32_t width = first ? first->width : 1, height = first ? first->height : 1;
  f->drawing = screen_surface(width, height);
  f->clean = screen_surface(width, height);
  if (!f->drawing || !f->clean) {
    // Closing also frees whichever of the two surfaces was made.
    d2_CloseForm(slot);
    return 0;
  }
  return slot;
}

// Stacks the two textures in clean, the first at the top and the second below it, then copies the
// result to drawing. With a first size of 256 and a surface height of 384, the second supplies 128
// rows starting at y 256. If the first is not found, the second starts at 0.
void d2_CopyFormTextures(int32_t form, const char* t1, const char* t2) {
  d2_Form* f = d2_GetForm(form);
  if (!f || !f->clean || !f->drawing) return;
  snprintf(f->textures[0], sizeof f->textures[0], "%s", t1 ? t1 : "");
  snprintf(f->textures[1], sizeof f->textures[1], "%s", t2 ? t2 : "");
  int32_t s1 = 0;
  if (d3_ts_Texture* a = d3_Hook.d3_ts_FindTexture(f->textures[0])) {
    d3_Hook.d3_ts_SetAltFormat(a, 1);
    s1 = a->size;
    gfx_BlitTexture(0, 0, s1, s1, a->surf, 0, 0, f->clean);
  }
  if (d3_ts_Texture* b = d3_Hook.d3_ts_FindTexture(f->textures[1])) {
    d3_Hook.d3_ts_SetAltFormat(b, 1);
    gfx_BlitTexture(0, 0, b->size, f->clean->height - s1, b->surf, 0, s1, f->clean);
  }
  gfx_Blit(0, 0, f->clean->width, f->clean->height, f->clean, 0, 0, f->drawing);
}

// Writes the clean picture back into the engine textures, undoing what was drawn on them, and then
// forgets their names. The split height must be worked out as in d2_CopyFormTextures, or the
// halves would land in the wrong places.
void d2_ReleaseFormTextures(int32_t form) {
  d2_Form* f = d2_GetForm(form);
  if (!f || !f->clean) return;
  int32_t s1 = 0;
  if (d3_ts_Texture* a = d3_Hook.d3_ts_FindTexture(f->textures[0])) {
    s1 = a->size;
    gfx_BlitToEngineTexture(0, 0, s1, s1, f->clean, 0, 0, a);
  }
  if (d3_ts_Texture* b = d3_Hook.d3_ts_FindTexture(f->textures[1]))
    gfx_BlitToEngineTexture(0, s1, b->size, f->clean->height - s1, f->clean, 0, 0, b);
  f->textures[0][0] = f->textures[1][0] = 0;
}

int32_t d2_SetFormTextures(int32_t form, const char* t1, const char* t2) {
  d2_Form* f = d2_GetForm(form);
  if (!f || !f->texture_form) return 0;
  if (t1 && t2) {
    // The release must come first, since it needs the old names and the old clean picture that the
    // copy replaces. When either name is null nothing changes and the call still returns 1.
    d2_ReleaseFormTextures(form);
    d2_CopyFormTextures(form, t1, t2);
    d2_DrawTextureForm(form);
  }
  return 1;
}

namespace {

void draw_form_graphic(d2_Obj* o, gfx_Surface* s) {
  const shp_Bank* bank = static_cast<const shp_Bank*>(o->data);
  uint8_t n = uint8_t(o->kind == D2_OBJ_SINGLE ? 0 : o->kind_value);
  if (o->kind == D2_OBJ_SINGLE) {
    shp_ShowShapeFromBank(o->x, o->y, s, bank, 0);
    if (o->highlighted) shp_ShowShapeBright(o->x, o->y, s, bank, 0);
    return;
  }
  // For objects with this display flag the highlight is recomputed at each draw from hover and
  // state; others keep the value set elsewhere.
  if (o->display_flags & D2_DF_HIGHLIGHT) o->highlighted = d2_HoverObj == o->index || o->state;
  // Drawn before the shape so that the shape covers it, while the bright pass comes after and lies
  // on top.
  if (o->shadow) shp_ShowShapeShadow(o->x + 8, o->y + 8, s, bank, n);
  shp_ShowShapeFromBank(o->x, o->y, s, bank, n);
  if (o->highlighted) shp_ShowShapeBright(o->x, o->y, s, bank, n);
  if (!o->label[0]) return;
  const shp_Shape* shape = shp_GetShape(bank, n);
  int32_t gw = shape ? shp_ShapeWidth(shape) : 0;
  // Highlight wins over dimming. The values are the D2_TF flags: 1 shade, 2 bright, 8 centre, 16
  // right.
  uint32_t style = o->highlighted ? 2 : (o->dimmed ? 1 : 0);
  if (o->text_bit8) style |= 8;
  if (o->text_bit16) style |= 16;
  // -1 asks for automatic placement: with x 100 and a shape 20 wide the label starts at 126. Any
  // other value is used as the position itself, not added to o->x.
  int32_t lx = o->label_dx == -1 ? o->x + gw + 6 : o->label_dx;
  int32_t ly = o->label_dy == -1 ? o->y - 1 : o->label_dy;
  int32_t bw = o->label_dx == -1 ? 3 * gw + o->width : o->width;
  d2_DrawText(lx, ly, bw, o->height, s, o->label, style);
}

// Draws one object by kind and then notes its rectangle, so that the next d2_DrawTextureForm can
// wipe it from the clean picture.
void draw_form_object(d2_Obj* o, const d2_Win* w, gfx_Surface* s, d2_Form* f) {
  shp_SetClipWindow(o->clip_x0, o->clip_y0, o->clip_x1, o->clip_y1);
  switch (o->kind) {
  case D2_OBJ_SINGLE:
  case D2_OBJ_MULTI:
  case D2_OBJ_STATES:
    draw_form_graphic(o, s);
    break;
  case D2_OBJ_ANIM:
    shp_DrawAnimSlot(o->kind_value, s);
    break;
  case D2_OBJ_INPUT:
    d2_DrawInputIcon(o->kind_value, s);
    break;
  case D2_OBJ_TEXT:
    if (o->draw_state >= 1 && o->text) {
      // Text may reach beyond the object's own clip box, so the clip is widened to the whole
      // surface.
      shp_SetClipWindow(0, 0, s->width, s->height);
      int32_t font = d2_FontEntry;
      if (o->font) d2_SetFont(o->font);
      d2_DrawText(o->x, o->y, o->width, o->height, s, o->text, (o->highlighted ? 2u : o->dimmed ? 1u : 0u) | 8u);
      // The font is shared by all text output, so the earlier one is put back if there was one.
      if (o->font && font >= 0) d2_SetFont(font);
    }
    break;
  case D2_OBJ_SLIDER:
    shp_SetClipWindow(w->x, w->y, w->x + w->width, w->y + w->height);
    d2_DrawSlider(o->index, s);
    break;
  case D2_OBJ_TEXTBUTTON:
    d2_DrawTextButton(o->index, s);
    break;
  default:
    break;
  }
  // Objects in a sub-window add no rectangle; those of top-level windows do.
  if (!o->owner || !d2_GetObj(o->owner->placeholder) || !d2_GetObj(o->owner->placeholder)->owner)
    d2_AddRedrawRectVirtual(o->x, o->y, o->width, o->height, f);
}

} // namespace

// Restores damaged areas, repaints the windows and sends the result to both engine textures. The
// rectangles consumed at the start are those noted since the last draw, and painting adds new ones
// for the next.
void d2_DrawTextureForm(int32_t form) {
  d2_Form* f = d2_GetForm(form);
  if (!f || !f->texture_form || !f->drawing || !f->clean) return;
  // Damage first: restore it from the untouched copy.
  int32_t kept = 0;
  // Rectangles of other forms are moved to the front of the list and kept, as each form removes
  // only its own.
  for (int32_t i = 0; d2_RedrawVirtual && i < d2_RedrawVirtualCount; i++) {
    const d2_VirtualRect& r = d2_RedrawVirtual[i];
    if (r.form == f)
      gfx_Blit(r.x, r.y, r.width, r.height, f->clean, r.x, r.y, f->drawing);
    else
      d2_RedrawVirtual[kept++] = r;
  }
  if (d2_RedrawVirtual) d2_RedrawVirtualCount = kept;
  gfx_Surface* s = f->drawing;
  // Clip window and texture mode are global. Both are reset after the loop, so an early return in
  // between would leave later screen drawing with the wrong state.
  shp_Window saved = shp_ClipWindow;
  d2_TextureFormMode = 1;
  gfx_LockSurface(s);
  for (int32_t n = 0; n < f->window_count; n++) {
    d2_Win* w = form_win(f, n);
    if (!w) continue;
    shp_SetClipWindow(0, 0, s->width, s->height);
    d2_DrawWin(w->index, s);
    const d2_Obj* p = d2_GetObj(w->placeholder);
    if (p && !p->owner) d2_AddRedrawRectVirtual(w->x, w->y, w->width, w->height, f);
    for (int32_t i = 0; i < w->object_count; i++) {
      d2_Obj* o = d2_GetObj(w->objects[i]);
      // Window placeholders are skipped because each sub-window has its own turn in the outer
      // loop.
      if (o && o->kind != D2_OBJ_WINDOW) draw_form_object(o, w, s, f);
    }
  }
  gfx_UnlockSurface(s);
  d2_TextureFormMode = 0;
  shp_ClipWindow = saved;
  int32_t s1 = 0;
  if (d3_ts_Texture* a = d3_Hook.d3_ts_FindTexture(f->textures[0])) {
    s1 = a->size;
    gfx_BlitToEngineTexture(0, 0, s1, s1, s, 0, 0, a);
  }
  if (d3_ts_Texture* b = d3_Hook.d3_ts_FindTexture(f->textures[1]))
    gfx_BlitToEngineTexture(0, s1, b->size, s->height - s1, s, 0, 0, b);
}

void d2_CloseForm(int32_t form) {
  d2_Form* f = d2_GetForm(form);
  if (!f) return;
  // Runs backwards because a sub-window always follows its parent in the list, so children go
  // before the window that holds them. Windows already closed are skipped by form_win.
  for (int32_t n = f->window_count - 1; n >= 0; n--)
    if (d2_Win* w = form_win(f, n)) d2_DeleteObj(w->placeholder);
  if (f->drawing) gfx_FreeSurface(f->drawing);
  if (f->clean) gfx_FreeSurface(f->clean);
  *f = {};
}

int32_t d2_SetForm(int32_t form, int32_t n) {
  // 0 keeps the current form. The switch happens before n is checked, and an empty slot fails that
  // check because its window_count is 0.
  if (form != 0) d2_CurrentForm = form_at(form);
  d2_Form* f = d2_CurrentForm;
  if (!f || n < 0 || n >= f->window_count) {
    err_Message("d2_SetForm(): invalid win number");
    return 0;
  }
  d2_CurrentWin = f->windows[n];
  return 1;
}

int32_t d2_GetFormWin(int32_t form, int32_t n) {
  const d2_Form* f = d2_GetForm(form);
  if (!f || n < 0 || n >= f->window_count) return -1;
  return f->windows[n];
}

// With form -1, n is a window number rather than a position in a form. The index i counts the
// window's object list, not the file record.
int32_t d2_GetFormObj(int32_t form, int32_t n, int32_t i) {
  int32_t window = form == -1 ? n : d2_GetFormWin(form, n);
  const d2_Win* w = d2_GetWin(window);
  if (!w || i < 0 || i >= w->object_count) return -1;
  return w->objects[i];
}

void d2_EnableForm(int32_t form, int32_t enabled) {
  d2_Form* f = d2_GetForm(form);
  if (!f) return;
  for (int32_t n = 0; n < f->window_count; n++)
    if (d2_Win* w = form_win(f, n))
      for (int32_t i = 0; i < w->object_count; i++)
        if (d2_Obj* o = d2_GetObj(w->objects[i])) o->disabled = enabled ? 0 : 1;
  f->enabled = enabled ? 1 : 0;
}

// Goes through the whole object table by form tag, which also reaches the placeholders;
// d2_EnableForm walks the window lists instead.
void d2_ShowForm(int32_t form, int32_t shown) {
  d2_Form* f = d2_GetForm(form);
  if (!f || !d2_Objs) return;
  for (int32_t i = 0; i < D2_MAX_OBJS; i++)
    if (d2_Objs[i].in_use && d2_Objs[i].form == f) d2_Objs[i].hidden = shown ? 0 : 1;
  f->shown = shown ? 1 : 0;
}

// Bit 1 centres across and bit 2 down; an axis not asked for keeps its position. With the centre
// at 400, a width of 300 gives x 250.
void d2_CenterWin(int32_t window, int32_t flags) {
  d2_Win* w = d2_GetWin(window);
  if (!w) return;
  int32_t x = w->x, y = w->y;
  if (flags & 1) x = d2_ScreenCentreX - w->width / 2;
  if (flags & 2) y = d2_ScreenCentreY - w->height / 2;
  move_win(w, x, y);
}

void d2_CenterForm(int32_t form) { d2_CenterFormWins(form, 3); }

void d2_CenterFormWins(int32_t form, int32_t flags) {
  d2_Form* f = d2_GetForm(form);
  if (!f) return;
  for (int32_t n = 0; n < f->window_count; n++) {
    d2_Win* w = form_win(f, n);
    const d2_Obj* p = w ? d2_GetObj(w->placeholder) : nullptr;
    // Sub-windows, whose placeholder has an owner, are left out.
    if (p && !p->owner) d2_CenterWin(w->index, flags);
  }
}

void d2_ScaleWinPos(int32_t window, int32_t flags) {
  d2_Win* w = d2_GetWin(window);
  if (!w || d2_ScreenScale <= 0.0f) return;
  // Computed in float as the layer keeps its scale; height / 2 halves as an integer.
  float x = float(w->x), y = float(w->y);
  int32_t half = w->height / 2;
  if (flags & 1) x = float(w->x) + float(d2_ScreenCentreX) - float(d2_ScreenCentreX) / d2_ScreenScale;
  // Scales the window's middle, not its top: y 100, height 50 and scale 2 give 2 * 125 - 25 = 225.
  if (flags & 2) y = d2_ScreenScale * float(w->y + half) - float(half);
  // The limit to the right and bottom edges applies to both axes, even one whose flag is not set.
  // A window larger than the screen ends up at a negative position.
  int32_t nx = std::min(int32_t(x), d2_ScreenWidth - w->width);
  int32_t ny = std::min(int32_t(y), d2_ScreenHeight - w->height);
  move_win(w, nx, ny);
}

// Rescales the first window only.
void d2_ScaleFormPos(int32_t form, int32_t flags) {
  d2_Form* f = d2_GetForm(form);
  if (f && f->window_count > 0) d2_ScaleWinPos(f->windows[0], flags);
}
