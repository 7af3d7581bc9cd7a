// The status line: a copy of the text and its tick, drawn with the second font into a fixed
// box near the bottom of the screen.
#include "shell/ingame/sv_status.h"

#include <cstring>

#include "display/d2_archive.h"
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

void sv_DrawTooltip() {}
void sv_DrawContactLabels() {}
void sv_DrawRoomLabels() {}
void sv_ClearHistoryTable() { std::memset(hst_Texts, 0, sizeof hst_Texts); }
