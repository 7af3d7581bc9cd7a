// Portrait cards: the card through which every panel shows a person (frame, portrait, up to
// four status icons, name lines, favour slider), its two drawing forms, the icons and the
// text placements the cards and list panels share. Cards live in the panels' locals and are
// rebuilt on every refresh; they name their person by slot, so they stay valid when persons
// come and go. Nothing here sends a command.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "display/io_text.h"
#include "gamestate/gm.h"

// Graphic archive entries of the cards.
enum : int32_t {
  OB_GFX_KARTE = 1395,        // card frame
  OB_GFX_LEER = 1190,         // empty portrait (a vacant office)
  OB_GFX_GUNST = 1090,        // favour slider
  OB_GFX_KATHOLISCH = 1591,   // religion 0
  OB_GFX_EVANGELISCH = 1590,  // religion 1
  OB_GFX_ERPRESST = 1592,
  OB_GFX_GELIEBTE = 1593,
  OB_GFX_BEWEISE = 1594,
  OB_GFX_BESPITZELT = 1595,
  OB_GFX_GESUND = 1596,       // vitality 650 and more, down to 1599 below 100
  OB_GFX_RIVALE = 1600,
};
// Action types the cards and pages read.
enum : uint8_t {
  OB_HE_SPIONAGE = 24,
  OB_HE_PROZESS = 44,
  OB_HE_WERBUNG = 65,
  OB_HE_ERPRESSUNG = 69,
  OB_HE_BELEIDIGUNG = 71,
  OB_HE_GELIEBTE = 111,
};
// Title texts: 272 + title for a man, 279 + title for a woman.
constexpr int32_t OB_TXT_TITEL = 272, OB_TXT_TITEL_FRAU = 279;

struct PortraitCard {
  uint16_t person = GM_SLOT_NONE; // none: a vacant office
  int32_t frame = -1;             // the frame object, which clicks hit; -1 before drawing
  int32_t slider = -1;            // -1 without slider
  uint8_t amt = 0;                // the office the card stands for in office lists
  int32_t x = 0, y = 0;
  int32_t portrait = -1;
  int32_t icon_base = 0, icon1 = 0, icon2 = 0, icon3 = 0; // 0 no icon
  int32_t wert = 0;               // what the page says of the person (relation, role, favour)
  uint8_t pickable = 0;           // only pickable cards take clicks
  int32_t extra = 0;              // page data: an office type, a trial's serial
};

gm_Character* ob_CardPerson(const PortraitCard& card);
// The four icons of the card's person for the local player; 0 without a person, else 1.
int ob_CalcPortraitIcons(PortraitCard* card);
// A card with two name lines above its frame (with the title text when asked) and the slider
// below, into the window; 0.
int ob_DrawPortraitText(int32_t x, int32_t y, char font, PortraitCard* card, int with_title, int32_t window);
// A compact card without name lines, with the rival sign; 0.
int ob_DrawPortrait(int32_t x, int32_t y, PortraitCard* card, int32_t window);
// The favour a card's slider shows: the reference person's toward the card's person (0 for a
// computer dynasty head).
int32_t ob_CardGunst(const gm_Character* reference, const gm_Character* person);
// Every card with a person and a slider shows the reference person's favour.
void ob_UpdateGunstSlider(const gm_Character* reference, int count, PortraitCard* cards);

// Text objects of the cards and list panels (font by letter, 'A' the first): centred on x in
// a box of the width; centred in a box of the width that ends at x; left-aligned at x.
int32_t ob_AddTextMitte(const char* text, int32_t x, int32_t y, int32_t width, char font, int32_t window);
int32_t ob_AddTextRechts(const char* text, int32_t x, int32_t y, int32_t width, char font, int32_t window);
int32_t ob_AddListRow(const char* text, int32_t x, int32_t y, int32_t width, char font, int32_t window);
// A text id's text with arguments into a buffer.
void ob_TextOf(char* out, int32_t size, int32_t id, std::initializer_list<io_Arg> args);

// The size of an archive entry (0 when it has none).
void ob_GfxSize(int32_t entry, int32_t* width, int32_t* height);
// Makes a drawn object a highlighted button (a card's frame); a disabled one takes no click.
void ob_MakeButton(int32_t handle, bool enabled);
// The frame of a pickable card that was clicked this frame, or -1.
int ob_ClickedCard(const PortraitCard* cards, int count);
// A compact card of the person (by id) in a window at (x, y), its frame lit or not; a card
// drawn there before by this call is removed first. 1 when drawn, 0 without the person, the
// window or a frame graphic.
int32_t ob_PortraitCardAt(int32_t window, int32_t person_id, int32_t x, int32_t y, int32_t lit);
// Installs it as the game's portrait card hook.
void ob_InstallPortraitHooks();
