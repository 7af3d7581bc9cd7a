// Direct3D 8 stand-in: the one adapter (the GL renderer) with its identifier, caps and modes,
// the format checks, a device with its cooperative-level test, reset, present and gamma ramp,
// vertex and index buffers, textures and image surfaces in the three pools, the fixed-function
// states (render states, transforms, viewport, 8 lights, material, stage 0) and the draw calls.
// Everything draws through OpenGL 3.3 core with one shader program driven by the cached
// states. Two back ends: an SDL2 window with a GL context, and EGL without a surface drawing
// into a frame-buffer object (headless: tests, VOBRA_HEADLESS=1). The test hooks at the end
// list fake adapters and modes and make the device lost.
// Only this folder includes GL, EGL or SDL headers for it; callers see the records below.
#pragma once
#include <cstddef>
#include <cstdint>

struct host_Window;
struct host_D8;
struct host_D8Device;
struct host_D8Buffer;  // vertex or index buffer
struct host_D8Texture;
struct host_D8Surface; // an image surface in system memory, or a texture's level

// Results, tested by their sign.
constexpr int32_t HOST_D8_OK = 0;
constexpr int32_t HOST_D8_E_FAIL = int32_t(0x80004005u);
constexpr int32_t HOST_D8_DEVICELOST = int32_t(0x88760868u);
constexpr int32_t HOST_D8_DEVICENOTRESET = int32_t(0x88760869u);
constexpr int32_t HOST_D8_NOTAVAILABLE = int32_t(0x8876086Au);
constexpr int32_t HOST_D8_INVALIDCALL = int32_t(0x8876086Cu);
constexpr int32_t HOST_D8_OUTOFMEMORY = int32_t(0x8007000Eu);
constexpr int32_t HOST_D8_INVALIDDATA = int32_t(0x88760B59u);

constexpr uint32_t HOST_D8_SDK_VERSION = 220;

// Format codes.
enum : uint32_t {
  HOST_D8FMT_UNKNOWN = 0,
  HOST_D8FMT_R8G8B8 = 20,
  HOST_D8FMT_A8R8G8B8 = 21,
  HOST_D8FMT_X8R8G8B8 = 22,
  HOST_D8FMT_R5G6B5 = 23,
  HOST_D8FMT_X1R5G5B5 = 24,
  HOST_D8FMT_A1R5G5B5 = 25,
  HOST_D8FMT_A4R4G4B4 = 26,
  HOST_D8FMT_R3G3B2 = 27,
  HOST_D8FMT_A8 = 28, // one channel: the colour reads 0
  HOST_D8FMT_A8R3G3B2 = 29,
  HOST_D8FMT_X4R4G4B4 = 30,
  HOST_D8FMT_A2B10G10R10 = 31,
  HOST_D8FMT_D32 = 71,
  HOST_D8FMT_D24S8 = 75,
  HOST_D8FMT_D24X8 = 77,
  HOST_D8FMT_D16 = 80,
  HOST_D8FMT_INDEX16 = 101,
  HOST_D8FMT_DXT1 = 0x31545844, // "DXT1"
  HOST_D8FMT_DXT5 = 0x35545844, // "DXT5": accepted, its texels kept uncompressed
};

// Device types, behaviour flags, usages, pools, lock flags, resource types.
enum : uint32_t { HOST_D8DEVTYPE_HAL = 1, HOST_D8DEVTYPE_REF = 2 };
enum : uint32_t {
  HOST_D8CREATE_SOFTWARE_VERTEXPROCESSING = 0x20,
  HOST_D8CREATE_HARDWARE_VERTEXPROCESSING = 0x40,
  HOST_D8CREATE_PUREDEVICE = 0x10,
};
enum : uint32_t {
  HOST_D8USAGE_RENDERTARGET = 0x01,
  HOST_D8USAGE_DEPTHSTENCIL = 0x02,
  HOST_D8USAGE_WRITEONLY = 0x08,
  HOST_D8USAGE_DYNAMIC = 0x200,
};
enum : uint32_t { HOST_D8POOL_DEFAULT = 0, HOST_D8POOL_MANAGED = 1, HOST_D8POOL_SYSTEMMEM = 2 };
enum : uint32_t { HOST_D8LOCK_READONLY = 0x10, HOST_D8LOCK_NOOVERWRITE = 0x1000, HOST_D8LOCK_DISCARD = 0x2000 };
enum : uint32_t { HOST_D8RTYPE_SURFACE = 1, HOST_D8RTYPE_TEXTURE = 3 };
constexpr uint32_t HOST_D8ENUM_NO_WHQL_LEVEL = 2;

// Caps bits the callers read.
enum : uint32_t {
  HOST_D8CAPS2_CANRENDERWINDOWED = 0x00080000,
  HOST_D8CAPS2_FULLSCREENGAMMA = 0x00020000,
  HOST_D8PRASTERCAPS_ZBUFFERLESSHSR = 0x00008000,
  HOST_D8PRASTERCAPS_WBUFFER = 0x00040000,
  HOST_D8PRASTERCAPS_ANISOTROPY = 0x00020000,
  HOST_D8VTXPCAPS_DIRECTIONALLIGHTS = 0x08,
  HOST_D8VTXPCAPS_POSITIONALLIGHTS = 0x10,
  HOST_D8PTEXTURECAPS_POW2 = 0x02,
  HOST_D8PTEXTURECAPS_SQUAREONLY = 0x20,
  HOST_D8FVFCAPS_PSIZE = 0x00100000,
};

// Vertex format bits.
enum : uint32_t {
  HOST_D8FVF_XYZ = 0x002,
  HOST_D8FVF_XYZRHW = 0x004,
  HOST_D8FVF_NORMAL = 0x010,
  HOST_D8FVF_PSIZE = 0x020,
  HOST_D8FVF_DIFFUSE = 0x040,
  HOST_D8FVF_SPECULAR = 0x080,
  HOST_D8FVF_TEX1 = 0x100,
};

// Primitive types.
enum : uint32_t {
  HOST_D8PT_POINTLIST = 1,
  HOST_D8PT_LINELIST = 2,
  HOST_D8PT_LINESTRIP = 3,
  HOST_D8PT_TRIANGLELIST = 4,
  HOST_D8PT_TRIANGLESTRIP = 5,
  HOST_D8PT_TRIANGLEFAN = 6,
};

// Render states (those the callers set; the rest are kept and ignored).
enum : uint32_t {
  HOST_D8RS_ZENABLE = 7,
  HOST_D8RS_FILLMODE = 8,
  HOST_D8RS_SHADEMODE = 9,
  HOST_D8RS_ZWRITEENABLE = 14,
  HOST_D8RS_ALPHATESTENABLE = 15,
  HOST_D8RS_SRCBLEND = 19,
  HOST_D8RS_DESTBLEND = 20,
  HOST_D8RS_CULLMODE = 22,
  HOST_D8RS_ZFUNC = 23,
  HOST_D8RS_ALPHAREF = 24,
  HOST_D8RS_ALPHAFUNC = 25,
  HOST_D8RS_DITHERENABLE = 26,
  HOST_D8RS_ALPHABLENDENABLE = 27,
  HOST_D8RS_FOGENABLE = 28,
  HOST_D8RS_SPECULARENABLE = 29,
  HOST_D8RS_FOGCOLOR = 34,
  HOST_D8RS_FOGTABLEMODE = 35,
  HOST_D8RS_FOGSTART = 36, // a float's bits
  HOST_D8RS_FOGEND = 37,
  HOST_D8RS_ZBIAS = 47,
  HOST_D8RS_RANGEFOGENABLE = 48,
  HOST_D8RS_TEXTUREFACTOR = 60,
  HOST_D8RS_LIGHTING = 137,
  HOST_D8RS_AMBIENT = 139,
  HOST_D8RS_FOGVERTEXMODE = 140,
  HOST_D8RS_COLORVERTEX = 141,
  HOST_D8RS_LOCALVIEWER = 142,
  HOST_D8RS_NORMALIZENORMALS = 143,
  HOST_D8RS_POINTSIZE = 154,
  HOST_D8RS_POINTSPRITEENABLE = 156,
  HOST_D8RS_POINTSCALEENABLE = 157,
  HOST_D8RS_POINTSCALE_A = 158,
  HOST_D8RS_POINTSCALE_B = 159,
  HOST_D8RS_POINTSCALE_C = 160,
  HOST_D8RS_COUNT = 176,
};
enum : uint32_t { HOST_D8ZB_FALSE = 0, HOST_D8ZB_TRUE = 1, HOST_D8ZB_USEW = 2 };
enum : uint32_t { HOST_D8CULL_NONE = 1, HOST_D8CULL_CW = 2, HOST_D8CULL_CCW = 3 };
enum : uint32_t { HOST_D8FOG_NONE = 0, HOST_D8FOG_EXP = 1, HOST_D8FOG_EXP2 = 2, HOST_D8FOG_LINEAR = 3 };
enum : uint32_t {
  HOST_D8CMP_NEVER = 1,
  HOST_D8CMP_LESS,
  HOST_D8CMP_EQUAL,
  HOST_D8CMP_LESSEQUAL,
  HOST_D8CMP_GREATER,
  HOST_D8CMP_NOTEQUAL,
  HOST_D8CMP_GREATEREQUAL,
  HOST_D8CMP_ALWAYS,
};
enum : uint32_t {
  HOST_D8BLEND_ZERO = 1,
  HOST_D8BLEND_ONE,
  HOST_D8BLEND_SRCCOLOR,
  HOST_D8BLEND_INVSRCCOLOR,
  HOST_D8BLEND_SRCALPHA,
  HOST_D8BLEND_INVSRCALPHA,
  HOST_D8BLEND_DESTALPHA,
  HOST_D8BLEND_INVDESTALPHA,
  HOST_D8BLEND_DESTCOLOR,
  HOST_D8BLEND_INVDESTCOLOR,
};

// Texture stage states and their values.
enum : uint32_t {
  HOST_D8TSS_COLOROP = 1,
  HOST_D8TSS_COLORARG1 = 2,
  HOST_D8TSS_COLORARG2 = 3,
  HOST_D8TSS_ALPHAOP = 4,
  HOST_D8TSS_ALPHAARG1 = 5,
  HOST_D8TSS_ALPHAARG2 = 6,
  HOST_D8TSS_TEXCOORDINDEX = 11,
  HOST_D8TSS_ADDRESSU = 13,
  HOST_D8TSS_ADDRESSV = 14,
  HOST_D8TSS_MAGFILTER = 16,
  HOST_D8TSS_MINFILTER = 17,
  HOST_D8TSS_MIPFILTER = 18,
  HOST_D8TSS_MAXANISOTROPY = 21,
  HOST_D8TSS_TEXTURETRANSFORMFLAGS = 24,
  HOST_D8TSS_COUNT = 29,
};
enum : uint32_t {
  HOST_D8TOP_DISABLE = 1,
  HOST_D8TOP_SELECTARG1 = 2,
  HOST_D8TOP_SELECTARG2 = 3,
  HOST_D8TOP_MODULATE = 4,
  HOST_D8TOP_MODULATE2X = 5,
  HOST_D8TOP_MODULATE4X = 6,
  HOST_D8TOP_ADD = 7,
};
enum : uint32_t { HOST_D8TA_DIFFUSE = 0, HOST_D8TA_CURRENT = 1, HOST_D8TA_TEXTURE = 2, HOST_D8TA_TFACTOR = 3 };
enum : uint32_t { HOST_D8TEXF_NONE = 0, HOST_D8TEXF_POINT = 1, HOST_D8TEXF_LINEAR = 2, HOST_D8TEXF_ANISOTROPIC = 3 };
constexpr uint32_t HOST_D8TSS_TCI_CAMERASPACEREFLECTIONVECTOR = 0x30000;
constexpr uint32_t HOST_D8TTFF_COUNT2 = 2;

// Transform slots.
enum : uint32_t { HOST_D8TS_VIEW = 2, HOST_D8TS_PROJECTION = 3, HOST_D8TS_TEXTURE0 = 16, HOST_D8TS_WORLD = 256 };

// Clear flags.
enum : uint32_t { HOST_D8CLEAR_TARGET = 1, HOST_D8CLEAR_ZBUFFER = 2, HOST_D8CLEAR_STENCIL = 4 };

struct host_D8Guid {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
};
static_assert(sizeof(host_D8Guid) == 16);

struct host_D8AdapterIdentifier {
  char driver[512];
  char description[512];
  uint64_t driver_version;
  uint32_t vendor_id, device_id, subsys_id, revision;
  host_D8Guid device_identifier;
  uint32_t whql_level;
};

// The fields of the device caps the callers read.
struct host_D8Caps {
  uint32_t device_type, adapter_ordinal;
  uint32_t caps, caps2, caps3;
  uint32_t dev_caps, raster_caps, texture_caps, texture_filter_caps;
  uint32_t max_texture_width, max_texture_height, max_anisotropy;
  uint32_t fvf_caps, vertex_processing_caps, max_active_lights, max_primitive_count;
  float max_point_size;
};

// 16 bytes: width, height, refresh rate, format.
struct host_D8DisplayMode {
  uint32_t width, height, refresh_rate, format;
};
static_assert(sizeof(host_D8DisplayMode) == 16);

struct host_D8PresentParams {
  uint32_t back_buffer_width, back_buffer_height, back_buffer_format, back_buffer_count;
  uint32_t multisample_type, swap_effect;
  host_Window* device_window;
  int32_t windowed;
  int32_t enable_auto_depth_stencil;
  uint32_t auto_depth_stencil_format;
  uint32_t flags, refresh_rate, presentation_interval;
};
constexpr uint32_t HOST_D8SWAPEFFECT_DISCARD = 1;

struct host_D8Viewport {
  uint32_t x, y, width, height;
  float min_z, max_z;
};

struct host_D8Colour {
  float r, g, b, a;
};
struct host_D8Vector {
  float x, y, z;
};
// Row-vector matrices, as the callers multiply (v x M).
struct host_D8Matrix {
  float m[4][4];
};

enum : uint32_t { HOST_D8LIGHT_POINT = 1, HOST_D8LIGHT_SPOT = 2, HOST_D8LIGHT_DIRECTIONAL = 3 };
struct host_D8Light {
  uint32_t type;
  host_D8Colour diffuse, specular, ambient;
  host_D8Vector position, direction;
  float range, falloff, attenuation0, attenuation1, attenuation2, theta, phi;
};
struct host_D8Material {
  host_D8Colour diffuse, ambient, specular, emissive;
  float power;
};

struct host_D8GammaRamp {
  uint16_t red[256], green[256], blue[256];
};

struct host_D8LockedRect {
  int32_t pitch;
  void* bits;
};

// --- The Direct3D object ---
// Null when no GL context can be made (the real back end needs a window at device creation;
// the adapter queries run on a context of their own).
host_D8* host_D8Create(uint32_t sdk_version);
void host_D8Release(host_D8* d3d);
uint32_t host_D8GetAdapterCount(host_D8* d3d);
int32_t host_D8GetAdapterIdentifier(host_D8* d3d, uint32_t adapter, uint32_t flags, host_D8AdapterIdentifier* out);
int32_t host_D8GetDeviceCaps(host_D8* d3d, uint32_t adapter, uint32_t type, host_D8Caps* out);
int32_t host_D8GetAdapterDisplayMode(host_D8* d3d, uint32_t adapter, host_D8DisplayMode* out);
uint32_t host_D8GetAdapterModeCount(host_D8* d3d, uint32_t adapter);
int32_t host_D8EnumAdapterModes(host_D8* d3d, uint32_t adapter, uint32_t mode, host_D8DisplayMode* out);
int32_t host_D8CheckDeviceType(host_D8* d3d, uint32_t adapter, uint32_t type, uint32_t display_format,
                               uint32_t back_format, int32_t windowed);
int32_t host_D8CheckDeviceFormat(host_D8* d3d, uint32_t adapter, uint32_t type, uint32_t adapter_format,
                                 uint32_t usage, uint32_t resource_type, uint32_t check_format);
int32_t host_D8CheckDepthStencilMatch(host_D8* d3d, uint32_t adapter, uint32_t type, uint32_t adapter_format,
                                      uint32_t target_format, uint32_t depth_format);
// On failure the back-buffer count in params may be lowered, as the real call does.
int32_t host_D8CreateDevice(host_D8* d3d, uint32_t adapter, uint32_t type, host_Window* window, uint32_t behaviour,
                            host_D8PresentParams* params, host_D8Device** out);

// --- The device ---
void host_D8DeviceRelease(host_D8Device* dev);
int32_t host_D8TestCooperativeLevel(host_D8Device* dev);
// Fails while a default-pool object lives or while the device is lost and not resettable.
int32_t host_D8Reset(host_D8Device* dev, host_D8PresentParams* params);
// The back buffer through the gamma ramp to the window (headless: to the front image).
int32_t host_D8Present(host_D8Device* dev);
void host_D8SetGammaRamp(host_D8Device* dev, uint32_t flags, const host_D8GammaRamp* ramp);
void host_D8GetGammaRamp(host_D8Device* dev, host_D8GammaRamp* out);
int32_t host_D8BeginScene(host_D8Device* dev);
int32_t host_D8EndScene(host_D8Device* dev);
// Rectangles are not used by the callers: the whole viewport is cleared.
int32_t host_D8Clear(host_D8Device* dev, uint32_t flags, uint32_t colour, float z, uint32_t stencil);

int32_t host_D8SetRenderState(host_D8Device* dev, uint32_t state, uint32_t value);
uint32_t host_D8GetRenderState(host_D8Device* dev, uint32_t state);
int32_t host_D8SetTextureStageState(host_D8Device* dev, uint32_t stage, uint32_t type, uint32_t value);
uint32_t host_D8GetTextureStageState(host_D8Device* dev, uint32_t stage, uint32_t type);
int32_t host_D8SetTransform(host_D8Device* dev, uint32_t slot, const host_D8Matrix* m);
int32_t host_D8GetTransform(host_D8Device* dev, uint32_t slot, host_D8Matrix* out);
int32_t host_D8SetViewport(host_D8Device* dev, const host_D8Viewport* vp);
int32_t host_D8GetViewport(host_D8Device* dev, host_D8Viewport* out);
int32_t host_D8SetLight(host_D8Device* dev, uint32_t index, const host_D8Light* light);
int32_t host_D8LightEnable(host_D8Device* dev, uint32_t index, int32_t on);
int32_t host_D8SetMaterial(host_D8Device* dev, const host_D8Material* material);
int32_t host_D8GetMaterial(host_D8Device* dev, host_D8Material* out);
int32_t host_D8SetTexture(host_D8Device* dev, uint32_t stage, host_D8Texture* texture);
int32_t host_D8SetVertexShader(host_D8Device* dev, uint32_t fvf);
int32_t host_D8SetStreamSource(host_D8Device* dev, uint32_t stream, host_D8Buffer* vb, uint32_t stride);
int32_t host_D8SetIndices(host_D8Device* dev, host_D8Buffer* ib, uint32_t base_vertex);
int32_t host_D8DrawPrimitive(host_D8Device* dev, uint32_t type, uint32_t start_vertex, uint32_t count);
int32_t host_D8DrawIndexedPrimitive(host_D8Device* dev, uint32_t type, uint32_t min_index, uint32_t vertices,
                                    uint32_t start_index, uint32_t count);
int32_t host_D8DrawPrimitiveUP(host_D8Device* dev, uint32_t type, uint32_t count, const void* data, uint32_t stride);

// Buffers: a vertex buffer of that format, or (fvf 0, format INDEX16) an index buffer.
int32_t host_D8CreateVertexBuffer(host_D8Device* dev, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                  host_D8Buffer** out);
int32_t host_D8CreateIndexBuffer(host_D8Device* dev, uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                 host_D8Buffer** out);
// size 0 locks from offset to the end; DISCARD gives fresh contents, NOOVERWRITE keeps them.
int32_t host_D8BufferLock(host_D8Buffer* b, uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags);
int32_t host_D8BufferUnlock(host_D8Buffer* b);
uint32_t host_D8BufferLength(const host_D8Buffer* b);
void host_D8BufferRelease(host_D8Buffer* b);

// Textures: levels 0 makes the whole chain.
int32_t host_D8CreateTexture(host_D8Device* dev, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                             uint32_t format, uint32_t pool, host_D8Texture** out);
void host_D8TextureRelease(host_D8Texture* t);
uint32_t host_D8TextureLevelCount(const host_D8Texture* t);
int32_t host_D8TextureLevelSize(const host_D8Texture* t, uint32_t level, uint32_t* width, uint32_t* height);
uint32_t host_D8TextureFormat(const host_D8Texture* t);
// Levels keep 32-bit A8R8G8B8 pixels whatever the format asked for.
int32_t host_D8TextureLock(host_D8Texture* t, uint32_t level, host_D8LockedRect* out, uint32_t flags);
int32_t host_D8TextureUnlock(host_D8Texture* t, uint32_t level);
// Image surfaces in system memory (A8R8G8B8 pixels).
int32_t host_D8CreateImageSurface(host_D8Device* dev, uint32_t width, uint32_t height, uint32_t format,
                                  host_D8Surface** out);
void host_D8SurfaceRelease(host_D8Surface* s);
int32_t host_D8SurfaceLock(host_D8Surface* s, host_D8LockedRect* out, uint32_t flags);
int32_t host_D8SurfaceUnlock(host_D8Surface* s);

// --- The utility library's pieces joined so far ---
// A texture from a picture file in memory (BMP: 8-bit paletted, 24- and 32-bit, uncompressed),
// sizes 0 for the picture's own (the default); a non-zero colour key makes those pixels
// transparent black. Every size of the header is checked against the bytes given:
// HOST_D8_INVALIDDATA for a cut or oversized picture.
int32_t host_D8CreateTextureFromFileInMemory(host_D8Device* dev, const void* data, size_t bytes, uint32_t width,
                                             uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                             uint32_t pool, uint32_t colour_key, host_D8Texture** out);
// Level 0 filtered down into the other levels.
int32_t host_D8FilterTexture(host_D8Texture* t);
// The picture decoder alone: width and height, and when out is given (width x height words)
// the A8R8G8B8 pixels top row first; HOST_D8_INVALIDDATA for what it does not take.
int32_t host_D8DecodePicture(const void* data, size_t bytes, uint32_t* width, uint32_t* height, uint32_t* out,
                             size_t out_words);

// --- The 2D layer's pieces ---
// The back buffer as a surface (mono, back buffer 0): it cannot be locked; released with
// host_D8SurfaceRelease.
int32_t host_D8GetBackBuffer(host_D8Device* dev, host_D8Surface** out);
int32_t host_D8SurfaceSize(const host_D8Surface* s, uint32_t* width, uint32_t* height, uint32_t* format);
// A rectangle of one texture's level 0 copied into another's at (dx, dy), cut to both.
int32_t host_D8CopyRects(host_D8Texture* src, uint32_t sx, uint32_t sy, uint32_t width, uint32_t height,
                         host_D8Texture* dst, uint32_t dx, uint32_t dy);
// A rectangle of A8R8G8B8 pixels (pitch in pixels) loaded into a texture's level 0 at (dx, dy),
// as the utility library's surface loading does it: the texels of the colour key become
// transparent black, and the values are brought to the texture's format (A1R5G5B5: five bits a
// channel and one of alpha; R5G6B5 and X formats opaque; DXT5 as it stands).
int32_t host_D8LoadTexturePixels(host_D8Texture* dst, uint32_t dx, uint32_t dy, const uint32_t* pixels,
                                 uint32_t pitch, uint32_t width, uint32_t height, uint32_t colour_key);

// --- The utility library's render-to-surface: draws into a texture level instead of the back
// buffer. Square or not, of one size and format, without depth (depth_stencil 0; another value
// is refused). Lives in the default pool. Between BeginScene and EndScene every draw and clear
// of the device goes into level `level` of the texture (a render target of the object's size),
// with the viewport given; EndScene brings the pixels into the texture in its format (A8: the
// colour 0; formats without alpha: opaque) and the back buffer and viewport back.
struct host_D8RenderToSurface;
int32_t host_D8CreateRenderToSurface(host_D8Device* dev, uint32_t width, uint32_t height, uint32_t format,
                                     int32_t depth_stencil, uint32_t depth_format, host_D8RenderToSurface** out);
void host_D8RenderToSurfaceRelease(host_D8RenderToSurface* rts);
int32_t host_D8RenderToSurfaceBeginScene(host_D8RenderToSurface* rts, host_D8Texture* texture, uint32_t level,
                                         const host_D8Viewport* viewport);
int32_t host_D8RenderToSurfaceEndScene(host_D8RenderToSurface* rts);

// --- Reading back (tools and tests) ---
// The back buffer (unramped) or the last presented frame (ramped), A8R8G8B8 top row first;
// out holds width x height words. 0 on failure.
int32_t host_D8ReadBackBuffer(host_D8Device* dev, uint32_t* out, size_t words);
int32_t host_D8ReadPresented(host_D8Device* dev, uint32_t* out, size_t words);
int32_t host_D8IsHeadless(const host_D8Device* dev);

// --- Test hooks ---
// Fake adapters: each with its identifier, caps, desktop mode, modes, the depth formats that
// pass both checks and the formats it renders (back buffer = display). count 0 brings back
// the real one. Devices made on a fake adapter still draw through GL.
struct host_D8FakeAdapter {
  host_D8AdapterIdentifier identifier;
  host_D8Caps caps;
  host_D8DisplayMode desktop;
  const host_D8DisplayMode* modes;
  uint32_t mode_count;
  const uint32_t* depth_formats;
  uint32_t depth_count;
  const uint32_t* render_formats;
  uint32_t render_count;
  uint32_t refused_behaviour; // device creation fails for behaviour flags that contain all of these bits (0 none)
};
void host_D8TestSetAdapters(const host_D8FakeAdapter* adapters, uint32_t count);
// The device lost (TestCooperativeLevel gives DEVICELOST), then resettable (DEVICENOTRESET).
void host_D8TestLoseDevice(host_D8Device* dev);
void host_D8TestAllowReset(host_D8Device* dev);
// Live objects of the default pool, and how many were ever created and released.
struct host_D8Counts {
  int32_t default_live, default_created, default_released, resets;
  int32_t draws; // draw calls that reached GL
  // Of the process, whatever the device: GL calls made, bytes of buffers and texels uploaded.
  int64_t gl_calls, upload_bytes;
};
host_D8Counts host_D8TestCounts(const host_D8Device* dev);
// Calls to host_D8CreateDevice since the last host_D8TestSetAdapters (the behaviour flags of the last).
uint32_t host_D8TestCreateCalls(uint32_t* last_behaviour);

// --- Lights read back (tests) ---
int32_t host_D8GetLight(host_D8Device* dev, uint32_t index, host_D8Light* out);
int32_t host_D8GetLightEnable(host_D8Device* dev, uint32_t index, int32_t* on);

// --- The utility library's mesh: 16-bit indices, one attribute a face, drawn by subset ---
struct host_D8Mesh;
enum : uint32_t {
  HOST_D8MESH_SYSTEMMEM = 0x110,
  HOST_D8MESH_MANAGED = 0x220,
  HOST_D8MESH_WRITEONLY = 0x440,
  HOST_D8MESH_DYNAMIC = 0x880, // the two dynamic bits, one per buffer
};
enum : uint32_t { HOST_D8MESHOPT_ATTRSORT = 0x02, HOST_D8MESHOPT_VERTEXCACHE = 0x04 };
// Fails above 65535 vertices (16-bit indices) or for a format without a position.
int32_t host_D8CreateMeshFVF(uint32_t faces, uint32_t vertices, uint32_t options, uint32_t fvf, host_D8Device* dev,
                             host_D8Mesh** out);
void host_D8MeshRelease(host_D8Mesh* mesh);
uint32_t host_D8MeshFaceCount(const host_D8Mesh* mesh);
uint32_t host_D8MeshVertexCount(const host_D8Mesh* mesh);
uint32_t host_D8MeshFVF(const host_D8Mesh* mesh);
uint32_t host_D8MeshOptions(const host_D8Mesh* mesh);
int32_t host_D8MeshLockVertexBuffer(host_D8Mesh* mesh, uint32_t flags, uint8_t** data);
int32_t host_D8MeshUnlockVertexBuffer(host_D8Mesh* mesh);
int32_t host_D8MeshLockIndexBuffer(host_D8Mesh* mesh, uint32_t flags, uint16_t** data);
int32_t host_D8MeshUnlockIndexBuffer(host_D8Mesh* mesh);
int32_t host_D8MeshLockAttributeBuffer(host_D8Mesh* mesh, uint32_t flags, uint32_t** data);
int32_t host_D8MeshUnlockAttributeBuffer(host_D8Mesh* mesh);
// Draws the faces whose attribute is `subset` (after an attribute sort: one draw call).
int32_t host_D8MeshDrawSubset(host_D8Mesh* mesh, uint32_t subset);
// Identical vertices merged (the epsilons are all zero: only equal bytes merge); adjacency,
// when given, receives faces x 3 words (0xFFFFFFFF: no neighbour over that edge).
int32_t host_D8WeldVertices(host_D8Mesh* mesh, uint32_t* adjacency_out);
// Faces sorted by attribute (stable); the vertex-cache reorder keeps the order.
int32_t host_D8MeshOptimizeInplace(host_D8Mesh* mesh, uint32_t flags, const uint32_t* adjacency_in);
int32_t host_D8MeshCloneFVF(host_D8Mesh* mesh, uint32_t options, uint32_t fvf, host_D8Device* dev, host_D8Mesh** out);
