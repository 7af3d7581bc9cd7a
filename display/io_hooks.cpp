// The text engine's hook table: until the world installs its reads, there is no game.
#include "display/io_hooks.h"

#include <cstring>

namespace {

// Leaves an empty string when there is a buffer with room for the terminator, and writes nothing
// for a null buffer or size 0.
void no_money(int32_t, int, char* out, size_t size) {
  if (out && size) out[0] = 0;
}
int32_t no_town() { return 0; }
// Clears the whole name field, so the name reads as empty although a filled field may lack its
// terminator. The money prototype becomes 0, so both outputs are set even though the answer is
// false.
bool no_stadt(int32_t, char name[IO_STADT_NAME], int16_t* waehrung) {
  memset(name, 0, IO_STADT_NAME);
  *waehrung = 0;
  return false;
}
io_PersonKind no_person(int32_t, io_PersonFacts*) { return IO_NOBODY; }
void no_geb(const gm_GebaeudeInst*, int8_t* prototype, char name[IO_STADT_NAME]) {
  *prototype = 0;
  memset(name, 0, IO_STADT_NAME);
}
void no_date(const gm_Date*, int32_t, int32_t* season, int32_t* year) {
  *season = 0;
  *year = 0;
}

// Designated initialisers have to follow the member order of io_Hooks. An entry left out here
// would be a null pointer, and a call through it would crash.
constexpr io_Hooks defaults = {
    .eval_Geld2Text = no_money,
    .io_CurrentStadt = no_town,
    .io_GetStadt = no_stadt,
    .io_GetPerson = no_person,
    .io_GetGebaeude = no_geb,
    .io_GetSeasonYear = no_date,
    .gfx_CreateSurface = gfx_CreateSurfaceDd,
    .gfx_FreeSurface = gfx_FreeSurfaceDd,
    .gfx_LockSurface = gfx_LockSurfaceDd,
    .gfx_UnlockSurface = gfx_UnlockSurfaceDd,
    .gfx_GetLevelDesc = gfx_GetLevelDescDd,
    .gfx_BlitEx = gfx_BlitExDd,
    .gfx_BlitToEngineTexture = gfx_BlitToEngineTextureDd,
    .gfx_ClearSurface = gfx_ClearSurfaceDd,
    .gfx_GetPixelRGB = gfx_GetPixelRGBDd,
    .gfx_PutPixelRGB = gfx_PutPixelRGBDd,
    .gfx_SetClip = gfx_SetClipDd,
    .d2_Open = d2_OpenDd,
    .d2_Close = d2_CloseDd,
    .d2_DrawAll = d2_DrawAllDd,
    .d2_Redraw = d2_RedrawDd,
    .d2_ShowPicture = d2_ShowPictureDd,
    .d2_HidePicture = d2_HidePictureDd,
    .d2_ClearScreen = d2_ClearScreenDd,
    .d2_ConvertGfx = d2_ConvertGfxDd,
    .d2_FreeGfxData = d2_FreeGfxDataDd,
    .shp_ShowShapeFromBank = shp_ShowShapeFromBankDd,
    .shp_ShowShapeShadow = shp_ShowShapeShadowDd,
    .shp_ShowShapeBright = shp_ShowShapeBrightDd,
    .shp_ShowShapeSolid = shp_ShowShapeSolidDd,
    .shp_ShowShapeGrey = shp_ShowShapeGreyDd,
    .shp_ShowShapeScaled = shp_ShowShapeScaledDd,
    .shp_DarkenRect = shp_DarkenRectDd,
    .shp_AddAnimSlot = shp_AddAnimSlotDd,
    .shp_UpdateAnimSlots = shp_UpdateAnimSlotsDd,
    .shp_DrawAnimSlot = shp_DrawAnimSlotDd,
    .shp_FreeAnimSlot = shp_FreeAnimSlotDd,
};

} // namespace

// The initial value is a compile-time constant, so the table can be used even by code that runs
// during static initialisation.
io_Hooks io_Hook = defaults;

// Copies the whole table, so the drawing entries go back to the DirectDraw bodies together with
// the world's reads. Every owner has to install its entries again afterwards.
void io_ResetHooks() { io_Hook = defaults; }
