// Direct3D 3 stand-in: the Direct3D object of a DirectDraw object, its device list (the
// driver's, host_DDEnumDevices), z and texture formats, devices on a surface, viewports,
// render and texture stage states, textures over DirectDraw surfaces, and the primitives the
// device layer draws: pre-transformed, pre-lit vertices as triangle lists, fans, line lists and
// indexed triangle lists. No transform, lighting or clipping of geometry happens here.
// Two back ends: the rasteriser draws into the DirectDraw stand-in's surfaces (so it runs
// headless as well as in the SDL window); the recorder draws nothing and keeps every call with
// its arguments and vertices, and offers the formats the test hooks set. Calls can be
// recorded with the rasteriser as well.
#pragma once
#include <cstdint>
#include <vector>

#include "host/ddraw.h"

struct host_D3D;
struct host_D3DDev;
struct host_D3DViewport;
struct host_D3DTexture;

// The one vertex format: screen x, y, depth, 1/w, diffuse ARGB, specular ARGB (alpha: fog
// factor), texture u, v.
struct host_D3DTLVertex {
  float sx, sy, sz, rhw;
  uint32_t color, specular;
  float tu, tv;
};
static_assert(sizeof(host_D3DTLVertex) == 32);
constexpr uint32_t HOST_D3DFVF_TLVERTEX = 0x1C4;

enum host_D3DRenderState : uint32_t {
  HOST_D3DRS_ZENABLE,
  HOST_D3DRS_ZFUNC,
  HOST_D3DRS_ZWRITEENABLE,
  HOST_D3DRS_ZBIAS,
  HOST_D3DRS_CULLMODE,
  HOST_D3DRS_FILLMODE,
  HOST_D3DRS_ALPHABLENDENABLE,
  HOST_D3DRS_SRCBLEND,
  HOST_D3DRS_DESTBLEND,
  HOST_D3DRS_ALPHATESTENABLE,
  HOST_D3DRS_ALPHAREF,
  HOST_D3DRS_ALPHAFUNC,
  HOST_D3DRS_COLORKEYENABLE,
  HOST_D3DRS_FOGENABLE,
  HOST_D3DRS_FOGCOLOR,
  HOST_D3DRS_FOGTABLEMODE,
  HOST_D3DRS_TEXTUREPERSPECTIVE,
  HOST_D3DRS_DITHERENABLE,
  HOST_D3DRS_SUBPIXEL,
  HOST_D3DRS_ANTIALIAS,
  HOST_D3DRS_STIPPLEDALPHA,
  HOST_D3DRS_COUNT,
};
enum host_D3DStageState : uint32_t {
  HOST_D3DTSS_COLOROP,
  HOST_D3DTSS_COLORARG1,
  HOST_D3DTSS_COLORARG2,
  HOST_D3DTSS_ALPHAOP,
  HOST_D3DTSS_ALPHAARG1,
  HOST_D3DTSS_ALPHAARG2,
  HOST_D3DTSS_MINFILTER,
  HOST_D3DTSS_MAGFILTER,
  HOST_D3DTSS_MIPFILTER,
  HOST_D3DTSS_COUNT,
};
enum : uint32_t { HOST_D3DLIGHTSTATE_FOGMODE = 0 };
enum : uint32_t { HOST_D3DTRANSFORM_WORLD = 1, HOST_D3DTRANSFORM_VIEW = 2, HOST_D3DTRANSFORM_PROJECTION = 3 };

// State values.
enum : uint32_t { HOST_D3DZB_FALSE = 0, HOST_D3DZB_TRUE = 1, HOST_D3DZB_USEW = 2 };
enum : uint32_t {
  HOST_D3DCMP_NEVER = 1,
  HOST_D3DCMP_LESS = 2,
  HOST_D3DCMP_EQUAL = 3,
  HOST_D3DCMP_LESSEQUAL = 4,
  HOST_D3DCMP_GREATER = 5,
  HOST_D3DCMP_NOTEQUAL = 6,
  HOST_D3DCMP_GREATEREQUAL = 7,
  HOST_D3DCMP_ALWAYS = 8,
};
enum : uint32_t { HOST_D3DFILL_POINT = 1, HOST_D3DFILL_WIREFRAME = 2, HOST_D3DFILL_SOLID = 3 };
// Culling by screen winding (y down): CW drops clockwise triangles, CCW counter-clockwise ones.
enum : uint32_t { HOST_D3DCULL_NONE = 1, HOST_D3DCULL_CW = 2, HOST_D3DCULL_CCW = 3 };
enum : uint32_t { HOST_D3DFOG_NONE = 0, HOST_D3DFOG_LINEAR = 3 };
enum : uint32_t {
  HOST_D3DTOP_DISABLE = 1,
  HOST_D3DTOP_SELECTARG1 = 2,
  HOST_D3DTOP_SELECTARG2 = 3,
  HOST_D3DTOP_MODULATE = 4,
};
enum : uint32_t { HOST_D3DTA_DIFFUSE = 0, HOST_D3DTA_CURRENT = 1, HOST_D3DTA_TEXTURE = 2 };
enum : uint32_t { HOST_D3DTFG_POINT = 1, HOST_D3DTFG_LINEAR = 2 };
enum : uint32_t { HOST_D3DTFP_NONE = 1, HOST_D3DTFP_POINT = 2, HOST_D3DTFP_LINEAR = 3 };
enum : uint32_t { HOST_D3DCLEAR_TARGET = 1, HOST_D3DCLEAR_ZBUFFER = 2 };
enum : uint32_t { HOST_D3DPT_LINELIST = 2, HOST_D3DPT_TRIANGLELIST = 4, HOST_D3DPT_TRIANGLEFAN = 6 };
enum : uint32_t {
  HOST_D3DDP_DONOTUPDATEEXTENTS = 0x01,
  HOST_D3DDP_DONOTCLIP = 0x04,
  HOST_D3DDP_DONOTLIGHT = 0x08,
};

// SetViewport2's description, 44 bytes.
struct host_D3DViewportDesc {
  uint32_t size;
  int32_t x, y, width, height;
  float clip_x, clip_y, clip_width, clip_height;
  float min_z, max_z;
};
static_assert(sizeof(host_D3DViewportDesc) == 44);

struct host_D3DMatrix {
  float m[4][4];
};

struct host_D3DRect {
  int32_t x1, y1, x2, y2; // x2, y2 exclusive
};

// The Direct3D object of a DirectDraw object; the DirectDraw object stays alive meanwhile.
uint32_t host_D3DCreate(host_DD* dd, host_D3D** out);
uint32_t host_D3DRelease(host_D3D* d3d);
uint32_t host_D3DEnumDevices(host_D3D* d3d, host_D3DDeviceProc proc, void* context);
// Return 1 to go on.
using host_D3DFormatProc = int32_t (*)(const host_DDPixelFormat* format, void* context);
uint32_t host_D3DEnumZBufferFormats(host_D3D* d3d, const host_Guid* device, host_D3DFormatProc proc, void* context);
uint32_t host_D3DEvictManagedTextures(host_D3D* d3d);
// The device draws into target, a 16-bit surface, with the z-buffer attached to it if any.
uint32_t host_D3DCreateDevice(host_D3D* d3d, const host_Guid* device, host_DDSurface* target, host_D3DDev** out);
uint32_t host_D3DCreateViewport(host_D3D* d3d, host_D3DViewport** out);

uint32_t host_D3DDevRelease(host_D3DDev* dev);
uint32_t host_D3DDevEnumTextureFormats(host_D3DDev* dev, host_D3DFormatProc proc, void* context);
uint32_t host_D3DDevAddViewport(host_D3DDev* dev, host_D3DViewport* vp);
uint32_t host_D3DDevDeleteViewport(host_D3DDev* dev, host_D3DViewport* vp);
uint32_t host_D3DDevSetCurrentViewport(host_D3DDev* dev, host_D3DViewport* vp);
uint32_t host_D3DDevBeginScene(host_D3DDev* dev);
uint32_t host_D3DDevEndScene(host_D3DDev* dev);
uint32_t host_D3DDevSetRenderState(host_D3DDev* dev, uint32_t state, uint32_t value);
uint32_t host_D3DDevGetRenderState(host_D3DDev* dev, uint32_t state, uint32_t* value);
uint32_t host_D3DDevSetTextureStageState(host_D3DDev* dev, uint32_t stage, uint32_t state, uint32_t value);
uint32_t host_D3DDevSetLightState(host_D3DDev* dev, uint32_t state, uint32_t value);
uint32_t host_D3DDevSetTransform(host_D3DDev* dev, uint32_t which, const host_D3DMatrix* m);
uint32_t host_D3DDevSetTexture(host_D3DDev* dev, uint32_t stage, host_D3DTexture* texture);
uint32_t host_D3DDevDrawPrimitive(host_D3DDev* dev, uint32_t type, uint32_t fvf, const void* vertices, uint32_t count,
                                  uint32_t flags);
uint32_t host_D3DDevDrawIndexedPrimitive(host_D3DDev* dev, uint32_t type, uint32_t fvf, const void* vertices,
                                         uint32_t vertex_count, const uint16_t* indices, uint32_t index_count,
                                         uint32_t flags);

uint32_t host_D3DViewportRelease(host_D3DViewport* vp);
uint32_t host_D3DViewportSetViewport2(host_D3DViewport* vp, const host_D3DViewportDesc* desc);
// Fills the rectangles (cut to the viewport) with the colour and/or the depth.
uint32_t host_D3DViewportClear2(host_D3DViewport* vp, uint32_t count, const host_D3DRect* rects, uint32_t flags,
                                uint32_t colour, float z, uint32_t stencil);

// The texture interface of a texture surface (HOST_DDSCAPS_TEXTURE); holds a reference to it.
uint32_t host_D3DTextureFromSurface(host_DDSurface* surface, host_D3DTexture** out);
uint32_t host_D3DTextureRelease(host_D3DTexture* texture);
int32_t host_D3DLiveTextures();

// ---- back ends and test hooks ----
enum host_D3DBackend : uint8_t { HOST_D3D_RASTER = 0, HOST_D3D_RECORDER = 1 };
void host_D3DSetBackend(host_D3DBackend backend);
host_D3DBackend host_D3DGetBackend();

enum host_D3DOp : uint8_t {
  HOST_D3D_OP_CREATE,
  HOST_D3D_OP_CREATEDEVICE,
  HOST_D3D_OP_CREATEVIEWPORT,
  HOST_D3D_OP_ADDVIEWPORT,
  HOST_D3D_OP_SETCURRENTVIEWPORT,
  HOST_D3D_OP_SETVIEWPORT2,
  HOST_D3D_OP_CLEAR2,
  HOST_D3D_OP_DELETEVIEWPORT,
  HOST_D3D_OP_BEGINSCENE,
  HOST_D3D_OP_ENDSCENE,
  HOST_D3D_OP_RENDERSTATE,
  HOST_D3D_OP_STAGESTATE,
  HOST_D3D_OP_LIGHTSTATE,
  HOST_D3D_OP_TRANSFORM,
  HOST_D3D_OP_SETTEXTURE,
  HOST_D3D_OP_DRAW,
  HOST_D3D_OP_DRAWINDEXED,
  HOST_D3D_OP_EVICT,
  HOST_D3D_OP_RELEASEDEVICE,
  HOST_D3D_OP_COUNT,
};

// One recorded call: a, b, c, d are its arguments as far as they are numbers (state and
// value; stage, state and value; primitive type, count, flags); the vertices drawn follow.
struct host_D3DCall {
  host_D3DOp op;
  uint32_t a, b, c, d;
  float f[6]; // a viewport's x, y, width, height; a clear's depth; a matrix's (3,3), (3,4), (4,4)
  const host_D3DTexture* texture;
  std::vector<host_D3DTLVertex> vertices;
  std::vector<uint16_t> indices;
};

// host_D3DReset: the rasteriser back end, no recording, the default formats, no failures,
// row bands by the processors.
void host_D3DReset();
void host_D3DRecord(bool on); // the recorder records always
const std::vector<host_D3DCall>& host_D3DCalls();
void host_D3DClearCalls();
// The formats the recorder offers (the rasteriser's own: ARGB 4444, P8, RGB 565, XRGB 8888;
// z 16, 24, 32).
void host_D3DSetTextureFormats(const host_DDPixelFormat* formats, int32_t count);
void host_D3DSetZFormats(const host_DDPixelFormat* formats, int32_t count);
// The next count calls of op fail with code (count < 0: every call).
void host_D3DFailNext(host_D3DOp op, uint32_t code, int32_t count);
// Row bands of the rasteriser: a primitive call that reaches enough pixels is drawn by this
// many threads, each owning a range of rows (the pixels are the same for every count); 0 one
// per processor (at most 8), 1 the calling thread alone.
void host_D3DSetRowBands(int32_t bands);
