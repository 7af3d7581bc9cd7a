// The status line at the bottom of the screen, which menus, location screens, panels,
// cutscenes and the commands set, and the frame driver's other text steps of the game screen:
// the tooltip beside the pointer, the contact and gate labels (left Ctrl), the room labels
// (left Alt) and the history texts' table. The status line is drawn here; the tooltip and the
// labels are drawn here too.
#pragma once
#include <cstdint>

constexpr int32_t SV_STATUS_LINE_SIZE = 128;     // 127 characters
constexpr uint32_t SV_STATUS_LINE_TICKS = 350;   // shown this long
constexpr int32_t SV_STATUS_BOX_WIDTH = 600;
constexpr int32_t SV_STATUS_BOX_HEIGHT = 24;
constexpr int32_t SV_STATUS_BOX_Y = 575;         // at 800 pixels wide
constexpr int32_t SV_STATUS_BOX_Y_HIGH = 505;    // with bit 15 of the frame driver's word
constexpr uint32_t SV_STATUS_TEXT_FLAGS = 40;    // centred on a backdrop
constexpr char SV_STATUS_FONT = 'B';             // the font after "_FONT"

extern char sv_StatusLine[SV_STATUS_LINE_SIZE];
extern uint32_t sv_StatusLineTick; // tb_Ticks when it was set
// The money preview (base money) that the trade panels set while a deal is being prepared;
// the money display adds it to the money it shows.
extern int32_t sv_GeldVorschau;

// Copies at most 127 characters (null: empty) and stamps the tick.
void sv_SetStatusLine(const char* text);
// The frame driver's drawing step, with the work surface locked: draws a line that is not
// empty (the box becomes a redraw rectangle) and empties it in the first frame at or after
// 350 ticks from its stamp, once drawn there.
void sv_DrawStatusLine(int32_t word);
// The box the line is drawn in for that word and screen width.
void sv_StatusLineBox(int32_t word, int32_t* x, int32_t* y);
void sv_ResetStatusLine();

// The pointer's tooltip, the contacts' and gates' labels (left Ctrl) and the room's objects'
// names (left Alt): each a box of the label font (a redraw rectangle), drawn while the frame
// word has bit 12. The tooltip only with the setting show_cursor_txt and no pointer mode of
// its own; a label over a shown object on the screen, centred on its top.
constexpr int32_t SV_LABEL_WIDTH = 160;
constexpr int32_t SV_LABEL_HEIGHT = 96;
constexpr char SV_LABEL_FONT = 'C';
constexpr uint32_t SV_LABEL_FLAGS = 40;
constexpr uint32_t SV_TOOLTIP_FLAGS = 168;
constexpr int32_t SV_TOOLTIP_DX = -54, SV_TOOLTIP_DY = 52;
constexpr int32_t SV_TOOLTIP_SPECIAL_CURSORS = 8; // kinds 1 to 8 belong to other screens
void sv_DrawTooltip();
void sv_DrawContactLabels();
void sv_DrawRoomLabels();
// Empties the table that the history texts fill (at engine start).
void sv_ClearHistoryTable();
