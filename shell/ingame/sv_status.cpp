// The status line: a copy of the text and its tick, drawn with the second font into a fixed
// box near the bottom of the screen.
#include "shell/ingame/sv_status.h"

#include <cstdio>
#include <cstring>

#include "display/d2_archive.h"
#include "display/io_text.h"
#include "engine3d/d3.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_types.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "gamestate/gm.h"
#include "locations/init_bind.h"
#include "locations/lc_location.h"
#include "platform/inp.h"
#include "shell/ingame/sv_camera.h"
#include "shell/ingame/sv_pick.h"
#include "shell/ingame/sv_quickjump.h"
#include "shell/ingame/sv_view.h"
#include "shell/master.h"
#include "shell/settings.h"
#include "units/d2.v1/d2_cursor.h"
#include "units/d2.v1/d2_input.h"
#include "units/d3_tools/d3t.h"
#include "platform/tb.h"
#include "scripts/hst.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_win.h"

char sv_StatusLine[SV_STATUS_LINE_SIZE];
int32_t sv_GeldVorschau = 0;
uint32_t sv_StatusLineTick = 0;

namespace {

constexpr int32_t MASTER_BIT_15 = 0x8000;

} // namespace

void sv_SetStatusLine(const char* text) {
  size_t n = text ? strnlen(text, SV_STATUS_LINE_SIZE - 1) : 0;
  if (n) memcpy(sv_StatusLine, text, n);
  sv_StatusLine[n] = 0;
  sv_StatusLineTick = tb_Ticks.load();
}

void sv_StatusLineBox(int32_t word, int32_t* x, int32_t* y) {
  float scale = float(d2_ScreenWidth) / 800.0f;
  *x = d2_ScreenWidth / 2 - SV_STATUS_BOX_WIDTH / 2;
  *y = int32_t(float((word & MASTER_BIT_15) ? SV_STATUS_BOX_Y_HIGH : SV_STATUS_BOX_Y) * scale);
}

void sv_DrawStatusLine(int32_t word) {
  if (!sv_StatusLine[0]) return;
  if (d2_WorkSurface) {
    int32_t x, y;
    sv_StatusLineBox(word, &x, &y);
    int32_t font = d2_FontEntry;
    if (d2_GfxFont >= 0) d2_SetFont(d2_GfxFont + (SV_STATUS_FONT - 'A'));
    d2_DrawText(x, y, SV_STATUS_BOX_WIDTH, SV_STATUS_BOX_HEIGHT, d2_WorkSurface, sv_StatusLine, SV_STATUS_TEXT_FLAGS);
    if (font >= 0) d2_SetFont(font);
    d2_AddRedrawRect(x, y, SV_STATUS_BOX_WIDTH, SV_STATUS_BOX_HEIGHT);
  }
  // The tick difference stays right across the counter's wrap.
  if (tb_Ticks.load() - sv_StatusLineTick >= SV_STATUS_LINE_TICKS) sv_StatusLine[0] = 0;
}

void sv_ResetStatusLine() {
  memset(sv_StatusLine, 0, sizeof sv_StatusLine);
  sv_StatusLineTick = 0;
}

namespace {

// Draws one text box with the label font and makes it a redraw rectangle.
void label_box(int32_t x, int32_t y, const char* text, uint32_t flags) {
  if (!d2_WorkSurface || !text || !text[0]) return;
  const int32_t font = d2_FontEntry;
  if (d2_GfxFont >= 0) d2_SetFont(d2_GfxFont + (SV_LABEL_FONT - 'A'));
  d2_DrawText(x, y, SV_LABEL_WIDTH, SV_LABEL_HEIGHT, d2_WorkSurface, text, flags);
  if (font >= 0) d2_SetFont(font);
  d2_AddRedrawRect(x, y, SV_LABEL_WIDTH, SV_LABEL_HEIGHT);
}

// A shown object on the screen: its label box centred over its screen rectangle's top.
bool label_place(d3_Object* obj, int32_t* x, int32_t* y) {
  int32_t r[4];
  if (!obj || obj->type == D3_TYPE_HIDDEN || !d3_GetObjectScreenRect(obj, r)) return false;
  if (r[2] < 0 || r[3] < 0 || r[0] >= d2_ScreenWidth || r[1] >= d2_ScreenHeight) return false;
  *x = (r[0] + r[2]) / 2 - SV_LABEL_WIDTH / 2;
  *y = r[1];
  return true;
}

void text_of(char* out, int32_t size, int32_t id) {
  out[0] = 0;
  io_TextBuffer(out, size, io_TextRef(id));
}

// A gate's label: its room's name (the hall's: the room shown, else the building) and the
// verb of going in.
int32_t gate_label(d3_Object* obj, void*) {
  if (!std::memchr(obj->name, 0, sizeof obj->name) || !std::strstr(obj->name, "gate")) return 1;
  const char* tail = std::strlen(obj->name) > size_t(SV_GATE_ROOM_AT) ? obj->name + SV_GATE_ROOM_AT : "";
  const gm_ObjektInst* room = sv_GateRoom(tail);
  int32_t x, y;
  if (!room || !label_place(obj, &x, &y)) return 1;
  const bool hall = room->prototype == SV_JUMP_HALL;
  char name[SV_CONTACT_TEXT], verb[SV_CONTACT_TEXT], label[2 * SV_CONTACT_TEXT];
  if (!hall)
    text_of(name, sizeof name, SV_TXT_OBJEKT_NAME + 2 * int32_t(room->prototype));
  else if (lc_CurRaum)
    text_of(name, sizeof name, SV_TXT_OBJEKT_NAME + 2 * int32_t(lc_CurRaum->prototype));
  else if (const gm_GebaeudeInst* geb = lc_OpenBuilding())
    text_of(name, sizeof name, SV_TXT_GEBAEUDE_NAME + 14 * int32_t(geb->prototype));
  else
    name[0] = 0;
  text_of(verb, sizeof verb, hall ? SV_TXT_ENTER_HALL : SV_TXT_ENTER);
  std::snprintf(label, sizeof label, "%s %s", name, verb);
  label_box(x, y, label, SV_LABEL_FLAGS);
  return 1;
}

} // namespace

void sv_DrawTooltip() {
  if (!(sv_MasterFlags & SV_MF_OVERLAYS) || !ls_Settings.show_cursor_txt || !d2_ToolTip[0]) return;
  // Any pointer mode of its own (a special cursor, a flight, a drag) keeps the text away.
  if (d2_CursorShape >= 1 && d2_CursorShape <= SV_TOOLTIP_SPECIAL_CURSORS) return;
  if (d3t_CameraFlightRunning || sv_DragBoxActive() || sv_MouseCaptured()) return;
  label_box(inp_Frame.x + SV_TOOLTIP_DX, inp_Frame.y + SV_TOOLTIP_DY, d2_ToolTip, SV_TOOLTIP_FLAGS);
}

void sv_DrawContactLabels() {
  if (!(sv_MasterFlags & SV_MF_OVERLAYS)) return;
  for (sv_Contact& c : sv_StatusText) {
    if (!c.object) break;
    int32_t x, y;
    if (label_place(c.object, &x, &y)) label_box(x, y, c.text, SV_LABEL_FLAGS);
  }
  if (lc_OpenBuilding()) d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_ALL, gate_label, nullptr);
}

namespace {

// Every object of the list and below it (a bounded walk, eight levels deep): its name over its scene object.
constexpr int32_t kLabelDepth = 8;
void room_labels(gm_ObjektInst* first, int32_t* budget, int32_t depth) {
  if (depth > kLabelDepth) return;
  for (gm_ObjektInst* o = first; o && (*budget)-- > 0; o = gm_Next(o)) {
    int32_t x, y;
    if (label_place(init_GetObjekt3D(o), &x, &y)) {
      char name[SV_CONTACT_TEXT];
      text_of(name, sizeof name, SV_TXT_OBJEKT_NAME + 2 * int32_t(o->prototype));
      label_box(x, y, name, SV_LABEL_FLAGS);
    }
    room_labels(gm_Children(o), budget, depth + 1);
  }
}

} // namespace

void sv_DrawRoomLabels() {
  if (!(sv_MasterFlags & SV_MF_OVERLAYS)) return;
  int32_t budget = GM_MAX_OBJEKTE;
  if (lc_CurRaum)
    room_labels(gm_Children(lc_CurRaum), &budget, 0);
  else if (lc_CurOeffentlich)
    room_labels(gm_FirstObjekt(lc_CurOeffentlich), &budget, 0);
}

void sv_ClearHistoryTable() { std::memset(hst_Texts, 0, sizeof hst_Texts); }
