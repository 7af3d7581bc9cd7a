// The text engine's reads of the game model. The world sits above the 2D layer, so the
// text engine reaches it through this table only, which the world fills with its install
// call (gm_InstallIoHooks). The rules of every hook table stand in gamestate/gm_hooks.h:
// entries named as the operation they reach, defaults that answer none, one install call
// per owner, run from shell_InstallHooks.
#pragma once
#include <cstddef>
#include <cstdint>

struct gm_GebaeudeInst;
struct gm_Date;
struct gfx_Surface;
struct gfx_LevelDesc;
struct shp_Bank;
struct host_DD;
struct d3_ts_Texture;

constexpr int32_t IO_RECORD_NAME = 16; // a person's name fields
constexpr int32_t IO_STADT_NAME = 32;  // a town's and a building's name field

// What the text engine shows of a person.
struct io_PersonFacts {
  uint8_t sex;
  uint8_t grade; // the profession's grade, 1 to 6; 0 none
  uint8_t titel;
  uint8_t amt;
  uint8_t job;
  char vorname[IO_RECORD_NAME];  // may lack the terminator
  char nachname[IO_RECORD_NAME]; // may lack the terminator
};

enum io_PersonKind : int32_t { IO_NOBODY = 0, IO_PERSON = 1, IO_TOWN_PERSON = 2 };

struct io_Hooks {
  // world: the money amount in the town's currency as text
  void (*eval_Geld2Text)(int32_t amount, int town, char* out, size_t size);
  // world: the current town index, 0 to 3
  int32_t (*io_CurrentStadt)();
  // world: a town's name field (may lack the terminator) and money prototype; false for none
  bool (*io_GetStadt)(int32_t town, char name[IO_STADT_NAME], int16_t* waehrung);
  // world: the person of a slot
  io_PersonKind (*io_GetPerson)(int32_t slot, io_PersonFacts* out);
  // world: a building's prototype index and own name field (may lack the terminator)
  void (*io_GetGebaeude)(const gm_GebaeudeInst* geb, int8_t* prototype, char name[IO_STADT_NAME]);
  // world: the display season (0 to 3) and year of a date; null: the first day of `round`
  void (*io_GetSeasonYear)(const gm_Date* date, int32_t round, int32_t* season, int32_t* year);
  // The 2D layer's bodies that game-d3d8 replaces: surfaces, the layer's start, end and frame,
  // the full-screen picture, the screen clear, the conversion of a loaded shape bank and the
  // free of a loaded entry, the shape drawing calls and the animated shapes. The public names
  // are plain functions of d2 that forward to these entries; each defaults to the DirectDraw
  // body of the same name with the suffix Dd. game-d3d8's install call puts its bodies in.
  gfx_Surface* (*gfx_CreateSurface)(const gfx_Surface* tmpl, uint32_t flags);
  int32_t (*gfx_FreeSurface)(gfx_Surface* surface);
  int32_t (*gfx_LockSurface)(gfx_Surface* surface);
  int32_t (*gfx_UnlockSurface)(gfx_Surface* surface);
  int32_t (*gfx_GetLevelDesc)(const gfx_Surface* surface, gfx_LevelDesc* out);
  int32_t (*gfx_BlitEx)(int32_t sx, int32_t sy, int32_t width, int32_t height, gfx_Surface* src, int32_t dx, int32_t dy,
                        gfx_Surface* dst, uint32_t mode);
  // A rectangle of a surface into an engine texture (a texture form's page on its model).
  int32_t (*gfx_BlitToEngineTexture)(int32_t sx, int32_t sy, int32_t width, int32_t height, gfx_Surface* src,
                                     int32_t dx, int32_t dy, d3_ts_Texture* dst);
  int32_t (*gfx_ClearSurface)(gfx_Surface* surface);
  int32_t (*gfx_GetPixelRGB)(int32_t x, int32_t y, const gfx_Surface* surface, int32_t out[3]);
  int32_t (*gfx_PutPixelRGB)(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue, gfx_Surface* surface);
  void (*gfx_SetClip)(int32_t x, int32_t y, int32_t width, int32_t height, gfx_Surface* surface);
  int32_t (*d2_Open)(host_DD* display, int32_t width, int32_t height, const char* base_dir);
  void (*d2_Close)();
  void (*d2_DrawAll)();
  void (*d2_Redraw)();
  void (*d2_ShowPicture)(int32_t entry);
  void (*d2_HidePicture)(int32_t entry);
  void (*d2_ClearScreen)();
  // A checked shape bank just read for an archive entry: the data the entry keeps (null: it
  // failed, and the block is freed); the free of a loaded entry's data.
  uint8_t* (*d2_ConvertGfx)(int32_t entry, uint8_t* data);
  void (*d2_FreeGfxData)(int32_t entry);
  int32_t (*shp_ShowShapeFromBank)(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
  int32_t (*shp_ShowShapeShadow)(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
  int32_t (*shp_ShowShapeBright)(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
  int32_t (*shp_ShowShapeSolid)(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
  int32_t (*shp_ShowShapeGrey)(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
  int32_t (*shp_ShowShapeScaled)(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n,
                                 int8_t scale, int32_t bright);
  void (*shp_DarkenRect)(int32_t x, int32_t y, int32_t width, int32_t height, gfx_Surface* target);
  int32_t (*shp_AddAnimSlot)(int32_t x, int32_t y, const shp_Bank* bank, uint32_t flags);
  void (*shp_UpdateAnimSlots)();
  void (*shp_DrawAnimSlot)(int32_t slot, gfx_Surface* surface);
  void (*shp_FreeAnimSlot)(int32_t slot);
};

extern io_Hooks io_Hook;

// Every entry back to its default.
void io_ResetHooks();

// The DirectDraw bodies, the entries' defaults.
gfx_Surface* gfx_CreateSurfaceDd(const gfx_Surface* tmpl, uint32_t flags);
int32_t gfx_FreeSurfaceDd(gfx_Surface* surface);
int32_t gfx_LockSurfaceDd(gfx_Surface* surface);
int32_t gfx_UnlockSurfaceDd(gfx_Surface* surface);
int32_t gfx_GetLevelDescDd(const gfx_Surface* surface, gfx_LevelDesc* out);
int32_t gfx_BlitExDd(int32_t sx, int32_t sy, int32_t width, int32_t height, gfx_Surface* src, int32_t dx, int32_t dy,
                     gfx_Surface* dst, uint32_t mode);
int32_t gfx_BlitToEngineTextureDd(int32_t sx, int32_t sy, int32_t width, int32_t height, gfx_Surface* src, int32_t dx,
                                  int32_t dy, d3_ts_Texture* dst);
int32_t gfx_ClearSurfaceDd(gfx_Surface* surface);
int32_t gfx_GetPixelRGBDd(int32_t x, int32_t y, const gfx_Surface* surface, int32_t out[3]);
int32_t gfx_PutPixelRGBDd(int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue, gfx_Surface* surface);
void gfx_SetClipDd(int32_t x, int32_t y, int32_t width, int32_t height, gfx_Surface* surface);
int32_t d2_OpenDd(host_DD* display, int32_t width, int32_t height, const char* base_dir);
void d2_CloseDd();
void d2_DrawAllDd();
void d2_RedrawDd();
void d2_ShowPictureDd(int32_t entry);
void d2_HidePictureDd(int32_t entry);
void d2_ClearScreenDd();
uint8_t* d2_ConvertGfxDd(int32_t entry, uint8_t* data);
void d2_FreeGfxDataDd(int32_t entry);
int32_t shp_ShowShapeFromBankDd(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
int32_t shp_ShowShapeShadowDd(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
int32_t shp_ShowShapeBrightDd(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
int32_t shp_ShowShapeSolidDd(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
int32_t shp_ShowShapeGreyDd(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n);
int32_t shp_ShowShapeScaledDd(int32_t x, int32_t y, gfx_Surface* target, const shp_Bank* bank, uint8_t n, int8_t scale,
                              int32_t bright);
void shp_DarkenRectDd(int32_t x, int32_t y, int32_t width, int32_t height, gfx_Surface* target);
int32_t shp_AddAnimSlotDd(int32_t x, int32_t y, const shp_Bank* bank, uint32_t flags);
void shp_UpdateAnimSlotsDd();
void shp_DrawAnimSlotDd(int32_t slot, gfx_Surface* surface);
void shp_FreeAnimSlotDd(int32_t slot);
