// The Direct3D 8 stand-in over OpenGL 3.3 core (see d8.h). Buffers and texture levels keep
// their bytes in CPU memory as well: a buffer has its GL buffer, written on unlock; a texture's
// changed levels go up at its next draw; draws from memory go through one streaming buffer.
// One program takes every draw; only the uniforms and GL states that changed since the
// program or the context last had them are sent, and uniform locations are looked up once. The
// back buffer is a frame-buffer object; the present pass draws it through the gamma ramp into
// the window (SDL) or into the front image (EGL without a surface).
#include "host/d3d8/d8.h"

// The define must stand before glext.h is included: without it that header declares pointer types
// alone, and counted(glCreateShader) and its like would find no function to take. With it the
// entry points past GL 1.1 are plain prototypes, bound by the linker without a loader.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <SDL.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "host/system.h"
#include "host/window.h"
#include "host/window_sdl.h"

// Holds what outlives a device. When headless, display and context are copies of the process-wide
// pair, so deleting this object frees nothing of EGL. has_device allows one device at a time:
// host_D8CreateDevice refuses while it is set and host_D8DeviceRelease clears it.
struct host_D8 {
  bool headless = true;
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  // Both strings are copies made by read_strings. With a window the context they were read from is
  // deleted before host_D8Create returns, and GL's own strings go with it.
  char renderer[256] = "";
  char version[256] = "";
  bool has_device = false;
};

// A buffer keeps its bytes (read by the index checks and read-only locks) and a GL buffer
// written on unlock.
struct host_D8Buffer {
  host_D8Device* dev; // null once the device is gone
  bool index;
  uint32_t usage, fvf, pool, format;
  // Sized once in make_buffer and not resized afterwards, so the pointer a lock hands out stays
  // good and bytes.size() is the buffer's length for the range checks of the draws.
  std::vector<uint8_t> bytes;
  bool locked;
  // What host_D8BufferLock decided, kept for the unlock. lock_flags has the discard bit taken out
  // when the buffer is not dynamic, so the unlock can act on the flags without looking at usage
  // again.
  uint32_t lock_offset, lock_size, lock_flags;
  // Zero until the first draw that reads the buffer, when sync_buffer makes the GL object with the
  // bytes as they then are. Locks before that touch CPU memory alone.
  GLuint gl;
  uint32_t max_index; // of an index buffer, while max_known
  bool max_known;
};

// The texels are 32-bit words, alpha in the top byte, whatever format says. format is answered to
// queries and steers the conversions in host_D8LoadTexturePixels and
// host_D8RenderToSurfaceEndScene, but it changes neither the size of a level nor the GL format it
// is uploaded with.
struct host_D8Texture {
  host_D8Device* dev;
  uint32_t width, height, usage, format, pool;
  std::vector<std::vector<uint32_t>> levels;
  // One entry per level: 0 free, 1 locked for writing, 2 locked read-only. An unlock marks the
  // level for upload only when it finds 1.
  std::vector<uint8_t> locked;
  GLuint gl;
  bool dirty;                       // some level waits for its upload
  bool allocated;                   // the GL levels exist
  std::vector<uint8_t> level_dirty; // per level
  // GL stores filters and wraps in the texture object, not in the context, so the cache sits here
  // and stays right when forget() throws away what the device knows about the context.
  GLint min_filter, mag_filter, wrap_s, wrap_t; // as last set, -1 unknown
};

// Lives in CPU memory alone, with neither a GL object nor a pointer to its device, so its release
// needs no current context and may come after the device's.
struct host_D8Surface {
  uint32_t width, height, format;
  std::vector<uint32_t> pixels;
  bool locked;
  bool back_buffer; // stands for the device's back buffer: no pixels of its own
};

namespace {

// Every GL call of this file goes through counted(); the benchmarks read the counts.
uint64_t g_gl_calls = 0, g_upload_bytes = 0;
// Hands the function back unchanged, so counted(glClear)(bits) adds one to the count and then
// makes the call. A GL call written without the wrapper works the same but is missing from the
// benchmark's figures.
template <class F>
F* counted(F* f) {
  ++g_gl_calls;
  return f;
}

// The identity of the one real adapter.
constexpr host_D8Guid ADAPTER_GUID = {0x564F4252, 0x4138, 0x4433, {0x80, 0x47, 0x4C, 0x20, 0x33, 0x2E, 0x33, 0x01}};

// Uniform groups, each with a generation the device counts up when it changes.
enum : uint32_t {
  // Each name indexes two arrays: gen in the device and sent in a program. A new group needs an
  // entry before G_COUNT, a bump() wherever its source state changes, and a stale() branch in
  // send_uniforms; with the bump left out, draws go on using the old value.
  G_WORLD,
  G_VIEW,
  G_PROJ,
  G_TEX,
  G_VP,
  G_MATERIAL,
  G_AMBIENT,
  G_LIGHTS,
  G_FOG,
  G_TFACTOR,
  G_ALPHA_REF,
  G_POINT_SIZE,
  G_COUNT
};
constexpr uint32_t host_D8UniformGroups = G_COUNT;

// modes, depths and renders run parallel to adapters, with the same index for the same adapter.
// While adapters is empty the real adapter answers. The two create_* and last_* values are kept
// for real adapters as well, and start again at zero whenever host_D8TestSetAdapters installs a
// list.
struct Fakes {
  std::vector<host_D8FakeAdapter> adapters;
  std::vector<std::vector<host_D8DisplayMode>> modes;
  std::vector<std::vector<uint32_t>> depths, renders;
  uint32_t create_calls = 0, last_behaviour = 0;
};
Fakes g_fake;

// Cached GL state: what this context was last told, so that only changes are sent. -1 (or an
// impossible value) where unknown.
struct GlState {
  // Members must stay plain numbers, because forget() fills the whole struct bytewise. A new
  // cached state has to be sent through a compare-and-store step like enable(), and GL code that
  // sets it directly must either update the field or call forget() afterwards.
  GLint fbo, vp[4], depth_test, depth_func, depth_mask, offset_fill, blend, src, dst, cull, cull_face, polygon;
  float offset_units, depth_near, depth_far;
  GLint program, texture;
  // attr_mask has bit i set for each enabled vertex attribute i, so 5 means position and diffuse.
  // The vertex layout belongs to the buffer it was set with, which is why vertex_buffer,
  // vertex_fvf and vertex_stride are compared together.
  GLint vertex_buffer, index_buffer, attr_mask;
  uint32_t vertex_fvf, vertex_stride;
};
// Needed after code that changes GL behind the cache, such as the present pass or the making of
// targets; otherwise the next draw would skip a state it believes is already set. Filling with
// 0xFF turns each int into -1, and the floats get a value no draw asks for.
void forget(GlState& s) {
  memset(&s, 0xFF, sizeof s);
  s.offset_units = s.depth_near = s.depth_far = -1e30f;
}

} // namespace

// One specialised program with its uniform locations, looked up once, and the generation of
// each uniform group it last received.
struct host_D8Program {
  // GL answers -1 for a uniform name the linked program doesn't use, and that is kept as it is:
  // the sending helpers test for a negative location and skip it.
  GLuint id;
  GLint world, view, proj, tex, vp, ambient, mat_diffuse, mat_ambient, mat_emissive;
  GLint light_type[8], light_diffuse[8], light_ambient[8], light_att[8], light_cone[8], light_pos[8], light_dir[8];
  GLint fog_range, fog_colour, point_size, tfactor, alpha_ref;
  // The fixed-function choices, sent when the key changes.
  GLint rhw, has_normal, has_diffuse, has_specular, lighting, colour_vertex, light_count, fog, fog_vertex, range_fog;
  GLint tex_gen, tex_transform, point_sprite, colour_op, colour_arg1, colour_arg2, alpha_op, alpha_arg1, alpha_arg2;
  GLint alpha_test, alpha_func;
  // The packed choices last sent, meaningful only while key_valid is true. A fresh program has
  // key_valid false, so even a key of zero is sent once.
  uint64_t key_sent;
  bool key_valid;
  // A fresh program holds zeros here while the stamps bump() gives out start at 1, so each group
  // is stale at its first draw and gets sent.
  uint32_t sent[host_D8UniformGroups];
};

// The GL objects a context keeps across devices: the programs, the vertex array, the
// streaming buffer and buffer names to use again. The process's one EGL context keeps one set
// for its life (Mesa frees a deleted buffer or program only with its context, which stays);
// a window's context has its own, gone with it.
struct host_D8GlObjects {
  std::unordered_map<uint64_t, host_D8Program*> programs;
  std::vector<GLuint> spare_buffers;
  GLuint vao = 0;
  GLuint ring = 0; // the streaming buffer of draws from memory
  // Bytes of storage the streaming buffer has now. It grows in stream_vertices and is not shrunk,
  // so a kept context carries it over to the next device.
  size_t ring_size = 0;
};

// The setters mostly just store here and bump a uniform group; GL hears of the change at the next
// draw, when apply() compares this state with the program's stamps and the cache in gl. That lets
// callers set states in whatever order they like between draws, and a state set twice costs one GL
// call at most.
struct host_D8Device {
  host_D8* d3d;
  host_Window* window;
  SDL_GLContext sdl_context;
  host_D8PresentParams params;
  int32_t lost; // 0 ok, 1 lost, 2 may be reset
  host_D8Counts counts;
  uint32_t rs[HOST_D8RS_COUNT];
  uint32_t tss[8][HOST_D8TSS_COUNT];
  host_D8Matrix world, view, proj, tex0;
  host_D8Viewport viewport;
  host_D8Light lights[8];
  bool light_on[8];
  host_D8Material material;
  // Borrowed pointers, as are stream and indices below: binding takes no reference. Releasing a
  // texture or buffer clears the slots that name it, which keeps a later draw from following a
  // dead pointer.
  host_D8Texture* textures[8];
  uint32_t fvf;
  host_D8Buffer* stream;
  uint32_t stride;
  host_D8Buffer* indices;
  uint32_t base_vertex;
  host_D8GammaRamp ramp;
  bool in_scene;
  // GL objects
  GLuint back_fbo, back_colour, back_depth, front_fbo, front_colour;
  GLuint present_program, vao, ramp_tex, white_tex;
  uint32_t width, height;
  // Non-null only while a render-to-surface scene runs. Draws and clears choose the frame buffer
  // by it, and also the height they turn the viewport over with.
  host_D8RenderToSurface* target; // drawing into a texture level instead of the back buffer
  host_D8GlObjects* objects;
  uint32_t gen[host_D8UniformGroups];
  GlState gl;
  // A byte offset into objects->ring. The buffer belongs to the context but this position belongs
  // to the device, so make_gl has to set it anew when it meets a buffer left by an earlier device.
  size_t ring_at; // where the next draw from memory writes
  std::unordered_set<host_D8Buffer*> buffers;
};

// Drawing goes into a colour image of its own rather than into the texture. The end of the scene
// reads that image back into the texture's CPU level, so the CPU copy remains the one source that
// uploads, locks and copies work from.
struct host_D8RenderToSurface {
  host_D8Device* dev;
  uint32_t width, height, format;
  GLuint fbo, colour;
  host_D8Texture* texture; // while a scene runs
  uint32_t level;
  // The device's viewport from before the scene, put back when the scene ends or when the object
  // is released in the middle of one.
  host_D8Viewport saved;
};

namespace {

// A uniform group changed: every program receives it again at its next draw.
// Generations count for the process: a program kept from an earlier device never takes
// another device's values for its own.
uint32_t g_generation = 0;
// Made once and never destroyed, as the context it belongs to.
host_D8GlObjects* const g_egl_objects = new host_D8GlObjects;

// Gives the group a stamp no program has seen. Programs aren't told; each compares its own
// sent[group] at its next draw and takes the new value then.
void bump(host_D8Device* dev, uint32_t group) { dev->gen[group] = ++g_generation; }
void bump_all(host_D8Device* dev) {
  for (uint32_t g = 0; g < G_COUNT; g++) bump(dev, g);
}

host_D8Matrix identity() {
  host_D8Matrix m = {};
  for (int i = 0; i < 4; i++) m.m[i][i] = 1.0f;
  return m;
}

// Some render states carry a float in their 32-bit word: fog start and end, point size. Copying
// the bytes keeps the pattern, so 1.0f becomes 0x3F800000 and bits_float gives 1.0f back, without
// the undefined behaviour of reading through a cast pointer.
uint32_t float_bits(float f) {
  uint32_t u;
  memcpy(&u, &f, 4);
  return u;
}
float bits_float(uint32_t u) {
  float f;
  memcpy(&f, &u, 4);
  return f;
}

// ---- shaders ----
// One program for every state: the fixed-function choices are uniforms, sent when they change.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec4 a_pos;
layout(location = 1) in vec3 a_normal;
layout(location = 2) in vec4 a_diffuse;
layout(location = 3) in vec4 a_specular;
layout(location = 4) in vec2 a_uv;
uniform mat4 u_world, u_view, u_proj, u_tex;
uniform int u_rhw, u_has_normal, u_has_diffuse, u_has_specular;
uniform vec4 u_vp;
uniform int u_lighting, u_colour_vertex;
uniform vec4 u_ambient, u_mat_diffuse, u_mat_ambient, u_mat_emissive;
uniform int u_light_count;
uniform int u_light_type[8];
uniform vec4 u_light_diffuse[8], u_light_ambient[8], u_light_att[8], u_light_cone[8];
uniform vec3 u_light_pos[8], u_light_dir[8];
uniform int u_fog_vertex, u_range_fog;
uniform vec2 u_fog_range;
uniform int u_tex_gen, u_tex_transform;
uniform float u_point_size;
out vec4 v_diffuse;
out float v_fog;
out vec2 v_uv;
void main() {
  vec4 diffuse = u_has_diffuse != 0 ? a_diffuse.bgra : vec4(1.0);
  vec4 specular = u_has_specular != 0 ? a_specular.bgra : vec4(0.0, 0.0, 0.0, 1.0);
  v_fog = 1.0;
  v_uv = a_uv;
  gl_PointSize = u_point_size;
  if (u_rhw != 0) {
    float w = a_pos.w > 0.0 ? 1.0 / a_pos.w : 1.0;
    vec2 ndc = vec2((a_pos.x + 0.5 - u_vp.x) / u_vp.z * 2.0 - 1.0, 1.0 - (a_pos.y + 0.5 - u_vp.y) / u_vp.w * 2.0);
    gl_Position = vec4(ndc * w, (a_pos.z * 2.0 - 1.0) * w, w);
    v_diffuse = diffuse;
    v_fog = specular.a;
    return;
  }
  vec4 wp = u_world * vec4(a_pos.xyz, 1.0);
  vec4 ep = u_view * wp;
  vec4 cp = u_proj * ep;
  gl_Position = vec4(cp.x, cp.y, cp.z * 2.0 - cp.w, cp.w);
  vec3 wn = u_has_normal != 0 ? normalize(mat3(u_world) * a_normal) : vec3(0.0, 0.0, 1.0);
  if (u_lighting != 0) {
    vec4 md = (u_colour_vertex != 0 && u_has_diffuse != 0) ? diffuse : u_mat_diffuse;
    vec3 c = u_mat_emissive.rgb + u_ambient.rgb * u_mat_ambient.rgb;
    for (int i = 0; i < u_light_count; i++) {
      vec3 l;
      float att = 1.0;
      if (u_light_type[i] == 3) {
        l = -normalize(u_light_dir[i]);
      } else {
        vec3 d = u_light_pos[i] - wp.xyz;
        float dist = length(d);
        if (dist > u_light_att[i].w) continue;
        l = dist > 0.0 ? d / dist : vec3(0.0, 0.0, 1.0);
        float q = u_light_att[i].x + u_light_att[i].y * dist + u_light_att[i].z * dist * dist;
        att = q > 0.0 ? 1.0 / q : 1.0;
        if (u_light_type[i] == 2) {
          float rho = dot(-l, normalize(u_light_dir[i]));
          att *= clamp((rho - u_light_cone[i].y) / max(u_light_cone[i].x - u_light_cone[i].y, 1e-4), 0.0, 1.0);
        }
      }
      float nl = u_has_normal != 0 ? max(dot(wn, l), 0.0) : 0.0;
      c += att * (u_light_ambient[i].rgb * u_mat_ambient.rgb + nl * u_light_diffuse[i].rgb * md.rgb);
    }
    v_diffuse = clamp(vec4(c, md.a), 0.0, 1.0);
  } else {
    v_diffuse = diffuse;
  }
  if (u_fog_vertex != 0) {
    float d = u_range_fog != 0 ? length(ep.xyz) : ep.z;
    float span = u_fog_range.y - u_fog_range.x;
    v_fog = span > 0.0 ? clamp((u_fog_range.y - d) / span, 0.0, 1.0) : 1.0;
  } else if (u_has_specular != 0) {
    v_fog = specular.a;
  }
  if (u_tex_gen != 0) {
    vec3 en = normalize(mat3(u_view) * wn);
    vec3 r = reflect(normalize(ep.xyz), en);
    v_uv = (u_tex * vec4(r, 1.0)).xy;
  } else if (u_tex_transform != 0) {
    v_uv = (u_tex * vec4(a_uv, 1.0, 0.0)).xy;
  }
})";

// In arg() the low four bits pick the source, 16 takes the complement and 32 spreads alpha over
// the channels: 2 | 16 gives one minus the texel. The complement is taken before alpha is spread.
// A colour operation of 1 switches the stage off, alpha included, and the diffuse colour passes
// through. Fog is mixed in after the alpha test and leaves alpha alone, so it can't change which
// pixels are dropped.
const char* kFragment = R"(#version 330 core
in vec4 v_diffuse;
in float v_fog;
in vec2 v_uv;
uniform sampler2D u_texture;
uniform int u_colour_op, u_colour_arg1, u_colour_arg2, u_alpha_op, u_alpha_arg1, u_alpha_arg2;
uniform vec4 u_tfactor;
uniform int u_alpha_test, u_alpha_func;
uniform float u_alpha_ref;
uniform int u_fog, u_point_sprite;
uniform vec3 u_fog_colour;
out vec4 result;
vec4 arg(int a, vec4 t, vec4 d) {
  vec4 v = d;
  int s = a & 15;
  if (s == 2) v = t;
  else if (s == 3) v = u_tfactor;
  if ((a & 16) != 0) v = vec4(1.0) - v;
  if ((a & 32) != 0) v = vec4(v.a);
  return v;
}
vec4 combine(int op, vec4 a1, vec4 a2) {
  if (op == 2) return a1;
  if (op == 3) return a2;
  if (op == 5) return clamp(a1 * a2 * 2.0, 0.0, 1.0);
  if (op == 6) return clamp(a1 * a2 * 4.0, 0.0, 1.0);
  if (op == 7) return clamp(a1 + a2, 0.0, 1.0);
  return a1 * a2;
}
bool pass(float a) {
  if (u_alpha_func == 1) return false;
  if (u_alpha_func == 2) return a < u_alpha_ref;
  if (u_alpha_func == 3) return a == u_alpha_ref;
  if (u_alpha_func == 4) return a <= u_alpha_ref;
  if (u_alpha_func == 5) return a > u_alpha_ref;
  if (u_alpha_func == 6) return a != u_alpha_ref;
  if (u_alpha_func == 7) return a >= u_alpha_ref;
  return true;
}
void main() {
  vec4 t = texture(u_texture, u_point_sprite != 0 ? gl_PointCoord : v_uv);
  vec4 c = v_diffuse;
  if (u_colour_op != 1) {
    c.rgb = combine(u_colour_op, arg(u_colour_arg1, t, v_diffuse), arg(u_colour_arg2, t, v_diffuse)).rgb;
    if (u_alpha_op != 1) c.a = combine(u_alpha_op, arg(u_alpha_arg1, t, v_diffuse), arg(u_alpha_arg2, t, v_diffuse)).a;
  }
  // Alpha as the 8-bit value the reference is compared with.
  if (u_alpha_test != 0 && !pass(floor(c.a * 255.0 + 0.5))) discard;
  if (u_fog != 0) c.rgb = mix(u_fog_colour, c.rgb, clamp(v_fog, 0.0, 1.0));
  result = c;
})";

// The present pass: the back buffer through the three 256-entry channel ramps.
const char* kPresentVertex = R"(#version 330 core
out vec2 v_uv;
void main() {
  vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
  v_uv = p;
  gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
})";
// Each channel is turned back into its 8-bit value and used as a texel index: 0.5 gives
// floor(127.5 + 0.5) = 128, so texel 128 of the ramp is read. texelFetch does no filtering, which
// keeps neighbouring ramp entries from mixing.
const char* kPresentFragment = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D u_image;
uniform sampler2D u_ramp;
out vec4 result;
void main() {
  vec4 c = texture(u_image, v_uv);
  ivec3 i = ivec3(floor(clamp(c.rgb, 0.0, 1.0) * 255.0 + 0.5));
  result = vec4(texelFetch(u_ramp, ivec2(i.r, 0), 0).r, texelFetch(u_ramp, ivec2(i.g, 0), 0).g,
                texelFetch(u_ramp, ivec2(i.b, 0), 0).b, 1.0);
})";

// Returns 0 after printing GL's log when the text doesn't compile, and program() then gives up
// without linking. The context must be current.
GLuint shader(GLenum kind, const char* text) {
  GLuint s = counted(glCreateShader)(kind);
  counted(glShaderSource)(s, 1, &text, nullptr);
  counted(glCompileShader)(s);
  GLint ok = 0;
  counted(glGetShaderiv)(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[2048] = "";
    counted(glGetShaderInfoLog)(s, sizeof log, nullptr, log);
    fprintf(stderr, "host_d8: shader: %s\n", log);
    counted(glDeleteShader)(s);
    return 0;
  }
  return s;
}

// The two shaders can be deleted straight after the link: GL keeps an attached shader until the
// program holding it goes, so deleting the program later frees them too. Zero means failure to the
// callers.
GLuint program(const char* vs_text, const char* fs_text) {
  const GLuint vs = shader(GL_VERTEX_SHADER, vs_text), fs = shader(GL_FRAGMENT_SHADER, fs_text);
  if (!vs || !fs) return 0;
  GLuint p = counted(glCreateProgram)();
  counted(glAttachShader)(p, vs);
  counted(glAttachShader)(p, fs);
  counted(glLinkProgram)(p);
  counted(glDeleteShader)(vs);
  counted(glDeleteShader)(fs);
  GLint ok = 0;
  counted(glGetProgramiv)(p, GL_LINK_STATUS, &ok);
  if (!ok) {
    counted(glDeleteProgram)(p);
    return 0;
  }
  return p;
}

GLint loc(GLuint p, const char* name) { return counted(glGetUniformLocation)(p, name); }

// ---- contexts ----
// The process keeps its one EGL display and context once made: Mesa's compiler keeps state
// of its own that a terminate would leave behind unreachable.
EGLDisplay g_display = EGL_NO_DISPLAY;
// Set only once a context has really been made, so after a failed attempt the next Direct3D object
// tries the whole sequence again.
EGLContext g_context = EGL_NO_CONTEXT;

// The first call builds the display and the context; later calls copy the kept pair into d and
// make it current. The surfaceless platform needs no display server, and with no surface at all
// the drawing goes into frame-buffer objects, which is why headless devices have a front image of
// their own.
bool egl_open(host_D8* d) {
  if (g_context != EGL_NO_CONTEXT) {
    d->display = g_display, d->context = g_context;
    return eglMakeCurrent(d->display, EGL_NO_SURFACE, EGL_NO_SURFACE, d->context) == EGL_TRUE;
  }
  // An extension function, so it is asked for at run time; without it there is no headless
  // rendering and host_D8Create returns null.
  auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_display) return false;
  d->display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (d->display == EGL_NO_DISPLAY || !eglInitialize(d->display, nullptr, nullptr)) return false;
  if (!eglBindAPI(EGL_OPENGL_API)) return false;
  // No surface, so no configuration either (EGL_KHR_no_config_context).
  const EGLint attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
                          EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  d->context = eglCreateContext(d->display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, attrs);
  if (d->context == EGL_NO_CONTEXT) return false;
  g_display = d->display, g_context = d->context;
  return eglMakeCurrent(d->display, EGL_NO_SURFACE, EGL_NO_SURFACE, d->context) == EGL_TRUE;
}

// SDL reads these when a window is created for OpenGL and when a context is created, so the call
// has to come before both.
void sdl_attributes() {
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

// Needs a current context. GL returns null for its strings on an error, and the fallbacks keep the
// adapter description and the version parsing from meeting a null pointer.
void read_strings(host_D8* d) {
  const char* r = reinterpret_cast<const char*>(counted(glGetString)(GL_RENDERER));
  const char* v = reinterpret_cast<const char*>(counted(glGetString)(GL_VERSION));
  snprintf(d->renderer, sizeof d->renderer, "%s", r ? r : "OpenGL");
  snprintf(d->version, sizeof d->version, "%s", v ? v : "3.3");
}

// ---- adapters ----
constexpr host_D8DisplayMode HEADLESS_MODES[] = {
    {800, 600, 60, HOST_D8FMT_R5G6B5},  {800, 600, 60, HOST_D8FMT_X8R8G8B8},  {1024, 768, 60, HOST_D8FMT_R5G6B5},
    {1024, 768, 60, HOST_D8FMT_X8R8G8B8}, {1152, 864, 60, HOST_D8FMT_R5G6B5}, {1152, 864, 60, HOST_D8FMT_X8R8G8B8},
};

// The back buffer is RGBA8 in GL whichever of the two is chosen; the format is only something the
// caller is told and hands back.
bool real_format(uint32_t f) { return f == HOST_D8FMT_R5G6B5 || f == HOST_D8FMT_X8R8G8B8; }
bool real_depth(uint32_t f) { return f == HOST_D8FMT_D24X8 || f == HOST_D8FMT_D16; }

// Builds the list afresh at each call. host_D8GetAdapterModeCount and host_D8EnumAdapterModes both
// rely on it giving the same order, as a mode is named by its position alone. The list stays empty
// when video can't be started.
std::vector<host_D8DisplayMode> real_modes(const host_D8* d) {
  std::vector<host_D8DisplayMode> out;
  if (d->headless) return std::vector<host_D8DisplayMode>(std::begin(HEADLESS_MODES), std::end(HEADLESS_MODES));
  // SDL counts the starts of a subsystem, so this start and the quit at the end balance and leave
  // a video system the program already runs untouched.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return out;
  // A size is entered once, with the refresh rate it was first seen with, and yields two modes
  // side by side. When the display lists 1024x768 at 75 and then at 60, the result has 1024x768 at
  // 75 in both formats and the second one is dropped.
  const auto add = [&out](uint32_t w, uint32_t h, uint32_t refresh) {
    for (const host_D8DisplayMode& m : out)
      if (m.width == w && m.height == h) return;
    // The GL back buffer renders either format at every size.
    out.push_back({w, h, refresh, HOST_D8FMT_R5G6B5});
    out.push_back({w, h, refresh, HOST_D8FMT_X8R8G8B8});
  };
  const int n = SDL_GetNumDisplayModes(0);
  for (int i = 0; i < n; i++) {
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(0, i, &m) != 0 || m.w <= 0 || m.h <= 0) continue;
    add(uint32_t(m.w), uint32_t(m.h), uint32_t(m.refresh_rate));
  }
  // A desktop of one mode (a virtual X server) still takes a window of every headless size
  // that fits on it.
  SDL_DisplayMode desktop;
  if (SDL_GetDesktopDisplayMode(0, &desktop) == 0)
    for (const host_D8DisplayMode& m : HEADLESS_MODES)
      if (m.format == HOST_D8FMT_X8R8G8B8 && int(m.width) <= desktop.w && int(m.height) <= desktop.h)
        add(m.width, m.height, uint32_t(desktop.refresh_rate));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return out;
}

// Several of these figures repeat limits enforced elsewhere and must change with them: 4096 in
// host_D8CreateTexture, eight lights in the device's and the shader's arrays, and 0xFFFFF in
// primitive(). A higher figure here alone would invite calls that are then refused.
host_D8Caps real_caps() {
  host_D8Caps c = {};
  c.device_type = HOST_D8DEVTYPE_HAL;
  c.caps2 = HOST_D8CAPS2_CANRENDERWINDOWED | HOST_D8CAPS2_FULLSCREENGAMMA;
  c.raster_caps = HOST_D8PRASTERCAPS_ANISOTROPY;
  c.texture_caps = 0;
  c.max_texture_width = c.max_texture_height = 4096;
  c.max_anisotropy = 8;
  c.fvf_caps = HOST_D8FVFCAPS_PSIZE | 8;
  c.vertex_processing_caps = HOST_D8VTXPCAPS_DIRECTIONALLIGHTS | HOST_D8VTXPCAPS_POSITIONALLIGHTS;
  c.max_active_lights = 8;
  c.max_primitive_count = 0xFFFFF;
  c.max_point_size = 64.0f;
  return c;
}

// Test adapters replace the real one entirely as soon as one is installed; the queries branch on
// this.
bool fake() { return !g_fake.adapters.empty(); }

// ---- device defaults ----
void default_states(host_D8Device* dev) {
  // Zero is the right start for the states not named below, among them blending, alpha test and
  // fog, which begin switched off.
  memset(dev->rs, 0, sizeof dev->rs);
  // The depth test starts on only when the caller asked for a depth buffer. apply() looks at the
  // same parameter again, so turning the state on later has no effect on a device made without
  // one.
  dev->rs[HOST_D8RS_ZENABLE] = dev->params.enable_auto_depth_stencil ? HOST_D8ZB_TRUE : HOST_D8ZB_FALSE;
  dev->rs[HOST_D8RS_FILLMODE] = 3;
  dev->rs[HOST_D8RS_SHADEMODE] = 2;
  dev->rs[HOST_D8RS_ZWRITEENABLE] = 1;
  dev->rs[HOST_D8RS_SRCBLEND] = HOST_D8BLEND_ONE;
  dev->rs[HOST_D8RS_DESTBLEND] = HOST_D8BLEND_ZERO;
  dev->rs[HOST_D8RS_CULLMODE] = HOST_D8CULL_CCW;
  dev->rs[HOST_D8RS_ZFUNC] = HOST_D8CMP_LESSEQUAL;
  dev->rs[HOST_D8RS_ALPHAFUNC] = HOST_D8CMP_ALWAYS;
  dev->rs[HOST_D8RS_FOGSTART] = float_bits(0.0f);
  dev->rs[HOST_D8RS_FOGEND] = float_bits(1.0f);
  dev->rs[HOST_D8RS_TEXTUREFACTOR] = 0xFFFFFFFF;
  dev->rs[HOST_D8RS_LIGHTING] = 1;
  dev->rs[HOST_D8RS_COLORVERTEX] = 1;
  dev->rs[HOST_D8RS_LOCALVIEWER] = 1;
  dev->rs[HOST_D8RS_POINTSIZE] = float_bits(1.0f);
  dev->rs[HOST_D8RS_POINTSCALE_A] = float_bits(1.0f);
  for (uint32_t s = 0; s < 8; s++) {
    uint32_t* t = dev->tss[s];
    memset(t, 0, sizeof dev->tss[s]);
    // Only stage 0 starts active: texture times current colour, with alpha taken from the texture
    // alone.
    t[HOST_D8TSS_COLOROP] = s == 0 ? HOST_D8TOP_MODULATE : HOST_D8TOP_DISABLE;
    t[HOST_D8TSS_COLORARG1] = HOST_D8TA_TEXTURE;
    t[HOST_D8TSS_COLORARG2] = HOST_D8TA_CURRENT;
    t[HOST_D8TSS_ALPHAOP] = s == 0 ? HOST_D8TOP_SELECTARG1 : HOST_D8TOP_DISABLE;
    t[HOST_D8TSS_ALPHAARG1] = HOST_D8TA_TEXTURE;
    t[HOST_D8TSS_ALPHAARG2] = HOST_D8TA_CURRENT;
    t[HOST_D8TSS_TEXCOORDINDEX] = s;
    t[HOST_D8TSS_ADDRESSU] = t[HOST_D8TSS_ADDRESSV] = 1;
    t[HOST_D8TSS_MAGFILTER] = t[HOST_D8TSS_MINFILTER] = HOST_D8TEXF_POINT;
    t[HOST_D8TSS_MIPFILTER] = HOST_D8TEXF_NONE;
    t[HOST_D8TSS_MAXANISOTROPY] = 1;
  }
  dev->world = dev->view = dev->proj = dev->tex0 = identity();
  // The viewport covers the whole back buffer and is taken from params, so params must be stored
  // before this function runs; host_D8CreateDevice and host_D8Reset both do so.
  dev->viewport = {0, 0, dev->params.back_buffer_width, dev->params.back_buffer_height, 0.0f, 1.0f};
  // Programs outlive a reset, and a headless one even the device, so they still hold earlier
  // matrices and colours. New stamps make them take the defaults.
  bump_all(dev);
  memset(dev->lights, 0, sizeof dev->lights);
  for (auto& l : dev->lights) {
    l.type = HOST_D8LIGHT_DIRECTIONAL;
    l.diffuse = {1, 1, 1, 0};
    l.direction = {0, 0, 1};
  }
  memset(dev->light_on, 0, sizeof dev->light_on);
  memset(&dev->material, 0, sizeof dev->material);
  // The bindings are dropped rather than released, since the device doesn't own them. After a
  // reset the caller has to bind its textures and buffers again.
  memset(dev->textures, 0, sizeof dev->textures);
  dev->fvf = 0;
  dev->stream = nullptr;
  dev->stride = 0;
  dev->indices = nullptr;
  dev->base_vertex = 0;
}

// 257 spreads 0..255 over the full 16 bits: 1 becomes 0x0101 and 255 becomes 65535. The high byte
// is therefore i itself, which is what is_identity looks for.
void identity_ramp(host_D8GammaRamp* r) {
  for (int i = 0; i < 256; i++) r->red[i] = r->green[i] = r->blue[i] = uint16_t(i * 257);
}

// Whether the ramp leaves every 8-bit value as it is.
bool is_identity(const host_D8GammaRamp& r) {
  // Compares the high bytes only, because the image shown has 8 bits a channel; a ramp that
  // differs just in its low bytes still counts as identity and takes the cheaper copy in
  // host_D8Present.
  for (int i = 0; i < 256; i++)
    if ((r.red[i] >> 8) != i || (r.green[i] >> 8) != i || (r.blue[i] >> 8) != i) return false;
  return true;
}

// The device's context made current unless it is already.
void make_current(host_D8Device* dev) {
  // Asks which context is current before switching, as this runs ahead of each draw and clear and
  // the switch is costly. Functions here that touch GL outside a draw have to call it too, because
  // another device's context may be current.
  if (dev->d3d->headless) {
    if (eglGetCurrentContext() != dev->d3d->context)
      eglMakeCurrent(dev->d3d->display, EGL_NO_SURFACE, EGL_NO_SURFACE, dev->d3d->context);
  } else if (SDL_GL_GetCurrentContext() != dev->sdl_context) {
    SDL_GL_MakeCurrent(host_WindowSdl(dev->window), dev->sdl_context);
  }
}

// GL ignores the name 0 when deleting, so this works on a device with a window, which has no front
// image, and on one whose targets were only partly made. Setting the names to 0 makes a second
// call harmless.
void free_targets(host_D8Device* dev) {
  GLuint fbos[] = {dev->back_fbo, dev->front_fbo};
  counted(glDeleteFramebuffers)(2, fbos);
  GLuint texs[] = {dev->back_colour, dev->front_colour};
  counted(glDeleteTextures)(2, texs);
  counted(glDeleteRenderbuffers)(1, &dev->back_depth);
  dev->back_fbo = dev->front_fbo = dev->back_colour = dev->front_colour = dev->back_depth = 0;
}

// Leaves the new frame buffer and texture bound: the callers check completeness, and make_targets
// attaches the depth buffer, on that binding. Neither goes through the device's cache, so the
// cache has to be corrected afterwards. There is one level and nearest filtering, without which
// the default mipmap filter would leave the image incomplete for sampling.
GLuint colour_target(GLuint* fbo, uint32_t w, uint32_t h) {
  GLuint t = 0;
  counted(glGenTextures)(1, &t);
  counted(glBindTexture)(GL_TEXTURE_2D, t);
  counted(glTexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(w), GLsizei(h), 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  counted(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  counted(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  counted(glGenFramebuffers)(1, fbo);
  counted(glBindFramebuffer)(GL_FRAMEBUFFER, *fbo);
  counted(glFramebufferTexture2D)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t, 0);
  return t;
}

bool make_targets(host_D8Device* dev) {
  const uint32_t w = dev->params.back_buffer_width, h = dev->params.back_buffer_height;
  // Refused before GL is asked for anything, so a zero or huge size can't reach glTexImage2D.
  // host_D8Reset turns the false into a not-available result.
  if (w == 0 || h == 0 || w > 8192 || h > 8192) return false;
  dev->width = w, dev->height = h;
  if (dev->d3d->headless) {
    dev->front_colour = colour_target(&dev->front_fbo, w, h);
    // Tests the front image just made, while it is still bound. The back buffer comes second on
    // purpose: it must be the bound one for the depth attachment and the clear that follow.
    if (counted(glCheckFramebufferStatus)(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  }
  dev->back_colour = colour_target(&dev->back_fbo, w, h);
  counted(glGenRenderbuffers)(1, &dev->back_depth);
  counted(glBindRenderbuffer)(GL_RENDERBUFFER, dev->back_depth);
  counted(glRenderbufferStorage)(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, GLsizei(w), GLsizei(h));
  counted(glFramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, dev->back_depth);
  if (counted(glCheckFramebufferStatus)(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  counted(glViewport)(0, 0, GLsizei(w), GLsizei(h));
  counted(glClearColor)(0, 0, 0, 1);
  counted(glClearDepth)(1.0);
  // A clear obeys the depth mask, and a reset may come while the last draw has left depth writes
  // off; without this line the depth buffer could keep undefined contents.
  counted(glDepthMask)(GL_TRUE);
  counted(glClear)(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  return true;
}

// The ramp becomes a texture 256 wide and one high, with 16 bits a channel. It is sent whole at
// each change, which is rare, and costs 256 * 4 * 2 = 2048 bytes.
void upload_ramp(host_D8Device* dev) {
  uint16_t rgba[256 * 4];
  for (int i = 0; i < 256; i++) {
    rgba[i * 4] = dev->ramp.red[i];
    rgba[i * 4 + 1] = dev->ramp.green[i];
    rgba[i * 4 + 2] = dev->ramp.blue[i];
    rgba[i * 4 + 3] = 65535;
  }
  counted(glBindTexture)(GL_TEXTURE_2D, dev->ramp_tex);
  counted(glTexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA16, 256, 1, 0, GL_RGBA, GL_UNSIGNED_SHORT, rgba);
  g_upload_bytes += sizeof rgba;
  // The binding above replaced the texture of the draws, so the cache must not claim to know it.
  dev->gl.texture = -1;
}

bool make_gl(host_D8Device* dev) {
  // The order matters: the program first, then the objects the context keeps, then the targets. On
  // a failure the fields not reached are still zero and host_D8DeviceRelease copes with that.
  dev->present_program = program(kPresentVertex, kPresentFragment);
  if (!dev->present_program) return false;
  counted(glUseProgram)(dev->present_program);
  counted(glUniform1i)(loc(dev->present_program, "u_image"), 0);
  counted(glUniform1i)(loc(dev->present_program, "u_ramp"), 1);
  // A headless device joins the process's set and finds the vertex array, program and streaming
  // buffer of earlier devices there. A device with a window gets a set of its own, deleted with
  // its context.
  dev->objects = dev->d3d->headless ? g_egl_objects : new host_D8GlObjects;
  if (!dev->objects->vao) counted(glGenVertexArrays)(1, &dev->objects->vao);
  dev->ring_at = dev->objects->ring_size; // the first draw from memory takes a fresh store
  counted(glBindVertexArray)(dev->objects->vao);
  // What a draw reads for the colours its format leaves out.
  counted(glVertexAttrib4f)(2, 1, 1, 1, 1);
  counted(glVertexAttrib4f)(3, 0, 0, 0, 1);
  counted(glGenTextures)(1, &dev->ramp_tex);
  counted(glBindTexture)(GL_TEXTURE_2D, dev->ramp_tex);
  counted(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  counted(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  upload_ramp(dev);
  const uint32_t white = 0xFFFFFFFF;
  counted(glGenTextures)(1, &dev->white_tex);
  counted(glBindTexture)(GL_TEXTURE_2D, dev->white_tex);
  counted(glTexImage2D)(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_BYTE, &white);
  counted(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  counted(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  // Lets the vertex shader's gl_PointSize decide the size of points; core GL otherwise uses one
  // fixed size from the context.
  counted(glEnable)(GL_PROGRAM_POINT_SIZE);
  const bool made = make_targets(dev);
  // Whether or not the targets were made, the steps above have changed bindings the cache doesn't
  // know of.
  forget(dev->gl);
  return made;
}

// Only the default pool is counted. default_live is what makes host_D8Reset refuse, so each
// creation counted here needs exactly one count_release with the same pool.
void count_create(host_D8Device* dev, uint32_t pool) {
  if (pool != HOST_D8POOL_DEFAULT) return;
  dev->counts.default_live++;
  dev->counts.default_created++;
}
// The device pointer is null for a buffer that outlived its device; its counts went with the
// device, so nothing is left to adjust.
void count_release(host_D8Device* dev, uint32_t pool) {
  if (!dev || pool != HOST_D8POOL_DEFAULT) return;
  dev->counts.default_live--;
  dev->counts.default_released++;
}

// ---- drawing ----
GLenum blend_factor(uint32_t b) {
  switch (b) {
  case HOST_D8BLEND_ZERO: return GL_ZERO;
  case HOST_D8BLEND_SRCCOLOR: return GL_SRC_COLOR;
  case HOST_D8BLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
  case HOST_D8BLEND_SRCALPHA: return GL_SRC_ALPHA;
  case HOST_D8BLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
  case HOST_D8BLEND_DESTALPHA: return GL_DST_ALPHA;
  case HOST_D8BLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
  case HOST_D8BLEND_DESTCOLOR: return GL_DST_COLOR;
  case HOST_D8BLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
  // Also the answer for factors the switch doesn't name, so a blend state is always a valid GL
  // factor.
  default: return GL_ONE;
  }
}

// The comparison value is the index itself: 4 gives GL_LEQUAL. Zero and values above 8 let each
// fragment pass.
GLenum compare(uint32_t c) {
  static const GLenum table[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return c <= 8 ? table[c] : GL_ALWAYS;
}


// The key's fields, low bits first: {width, value}.
struct KeyField {
  uint32_t bits, value;
};
// Fields are laid end to end from bit 0, each cut to its width first so that a value too large
// can't spill into its neighbour. For {1, 1} and {4, 8} the key is 1 | 8 << 1 = 17. Widths must
// stay below 32 for the mask's shift and add up to at most 64.
uint64_t pack_key(std::initializer_list<KeyField> fields) {
  uint64_t key = 0;
  uint32_t at = 0;
  for (const KeyField& f : fields) {
    key |= uint64_t(f.value & ((1u << f.bits) - 1)) << at;
    at += f.bits;
  }
  return key;
}

// The fixed-function choices of a draw, each zero where it makes no difference.
struct ProgramKey {
  // apply() leaves a field at zero when another choice makes it irrelevant, such as lighting for
  // pre-transformed vertices. Draws that would look alike then pack to the same key, and send_key
  // has nothing to send between them.
  bool rhw, normal, diffuse, specular, lighting, colour_vertex;
  uint32_t lights;
  bool fog_vertex, range_fog, tex_gen, tex_transform, textured, point_sprite, alpha_test;
  uint32_t alpha_func;
  bool fog;
  uint32_t colour_op, colour_arg1, colour_arg2, alpha_op, alpha_arg1, alpha_arg2;

  // The widths add up to 56 bits. They follow from the ranges apply() allows: up to 8 lights in 4
  // bits, operations of at most 7 in 5, arguments masked to 6 bits, and the alpha function held to
  // 15. A new field must be added here as well, or a change of it alone would never be sent.
  uint64_t pack() const {
    return pack_key({{1, rhw}, {1, normal}, {1, diffuse}, {1, specular}, {1, lighting}, {1, colour_vertex},
                     {4, lights}, {1, fog_vertex}, {1, range_fog}, {1, tex_gen}, {1, tex_transform}, {1, textured},
                     {1, point_sprite}, {1, alpha_test}, {4, alpha_func}, {1, fog}, {5, colour_op}, {6, colour_arg1},
                     {6, colour_arg2}, {5, alpha_op}, {6, alpha_arg1}, {6, alpha_arg2}});
  }
};

// The cached value is -1 when unknown, which equals neither 0 nor 1, so the first call after
// forget() always reaches GL.
void enable(GLenum cap, GLint* cached, bool on) {
  if (*cached == GLint(on)) return;
  if (on)
    counted(glEnable)(cap);
  else
    counted(glDisable)(cap);
  *cached = on;
}

constexpr size_t PROGRAM_CACHE = 8; // programs kept before the cache starts again

// Compiles and links, finds the locations and leaves the new program in use, since the sampler can
// only be set on the current one. The caller has to note that in the cache.
host_D8Program* make_program(const ProgramKey& key) {
  (void)key;
  const GLuint id = program(kVertex, kFragment);
  if (!id) return nullptr;
  // Zero-initialised by the braces, which send_key and send_uniforms depend on: nothing counts as
  // sent yet.
  auto* p = new host_D8Program{};
  p->id = id;
  p->world = loc(id, "u_world"), p->view = loc(id, "u_view"), p->proj = loc(id, "u_proj"), p->tex = loc(id, "u_tex");
  p->vp = loc(id, "u_vp"), p->ambient = loc(id, "u_ambient");
  p->mat_diffuse = loc(id, "u_mat_diffuse"), p->mat_ambient = loc(id, "u_mat_ambient");
  p->mat_emissive = loc(id, "u_mat_emissive");
  for (int i = 0; i < 8; i++) {
    char name[48];
    // Array elements are asked for one by one under names such as "u_light_pos[3]", so
    // send_uniforms can write a single light without assuming that neighbouring elements have
    // neighbouring locations.
    const auto at = [&](const char* field) {
      snprintf(name, sizeof name, "%s[%d]", field, i);
      return loc(id, name);
    };
    p->light_type[i] = at("u_light_type"), p->light_diffuse[i] = at("u_light_diffuse");
    p->light_ambient[i] = at("u_light_ambient"), p->light_att[i] = at("u_light_att");
    p->light_cone[i] = at("u_light_cone"), p->light_pos[i] = at("u_light_pos"), p->light_dir[i] = at("u_light_dir");
  }
  p->fog_range = loc(id, "u_fog_range"), p->fog_colour = loc(id, "u_fog_colour");
  p->point_size = loc(id, "u_point_size"), p->tfactor = loc(id, "u_tfactor"), p->alpha_ref = loc(id, "u_alpha_ref");
  p->rhw = loc(id, "u_rhw"), p->has_normal = loc(id, "u_has_normal"), p->has_diffuse = loc(id, "u_has_diffuse");
  p->has_specular = loc(id, "u_has_specular"), p->lighting = loc(id, "u_lighting");
  p->colour_vertex = loc(id, "u_colour_vertex"), p->light_count = loc(id, "u_light_count"), p->fog = loc(id, "u_fog");
  p->fog_vertex = loc(id, "u_fog_vertex"), p->range_fog = loc(id, "u_range_fog"), p->tex_gen = loc(id, "u_tex_gen");
  p->tex_transform = loc(id, "u_tex_transform"), p->point_sprite = loc(id, "u_point_sprite");
  p->colour_op = loc(id, "u_colour_op"), p->colour_arg1 = loc(id, "u_colour_arg1"), p->colour_arg2 = loc(id, "u_colour_arg2");
  p->alpha_op = loc(id, "u_alpha_op"), p->alpha_arg1 = loc(id, "u_alpha_arg1"), p->alpha_arg2 = loc(id, "u_alpha_arg2");
  p->alpha_test = loc(id, "u_alpha_test"), p->alpha_func = loc(id, "u_alpha_func");
  counted(glUseProgram)(id);
  // The sampler stays on texture unit 0 for the program's life; draws bind their texture there,
  // and the present pass goes back to unit 0 when it is done.
  const GLint sampler = loc(id, "u_texture");
  if (sampler >= 0) counted(glUniform1i)(sampler, 0);
  return p;
}

// with_gl false: the context goes, and its programs with it.
void free_programs(host_D8Device* dev, bool with_gl) {
  // The CPU side of each program is deleted in both cases, only the GL call depends on with_gl.
  // Pointers taken from program_for before this are dead afterwards.
  for (auto& [key, p] : dev->objects->programs) {
    if (with_gl) counted(glDeleteProgram)(p->id);
    delete p;
  }
  dev->objects->programs.clear();
  // GL may give a later program the same name, so the cache must not go on matching the old one.
  dev->gl.program = -1;
}

host_D8Program* program_for(host_D8Device* dev, const ProgramKey& key) {
  // The map holds a single entry, compiled at the first draw and found again by later ones. The
  // differences between draws travel as uniforms through send_key instead.
  const uint64_t k = 0; // one program serves every key
  auto& programs = dev->objects->programs;
  auto it = programs.find(k);
  if (it != programs.end()) return it->second;
  if (programs.size() >= PROGRAM_CACHE) free_programs(dev, true);
  host_D8Program* p = make_program(key);
  if (!p) return nullptr;
  dev->gl.program = GLint(p->id); // make_program left it in use
  programs.emplace(k, p);
  return p;
}


// Sets the read and the draw binding together. read_target changes the read binding alone, behind
// the cache; draws and clears use only the draw side, so the cached value still holds for them.
void bind_framebuffer(host_D8Device* dev, GLuint fbo) {
  if (dev->gl.fbo == GLint(fbo)) return;
  counted(glBindFramebuffer)(GL_FRAMEBUFFER, fbo);
  dev->gl.fbo = GLint(fbo);
}

// Assumes texture unit 0 is active, which holds outside the present pass. Uploads and filter
// settings act on the bound texture, so they have to follow this call.
void bind_texture(host_D8Device* dev, GLuint t) {
  if (dev->gl.texture == GLint(t)) return;
  counted(glBindTexture)(GL_TEXTURE_2D, t);
  dev->gl.texture = GLint(t);
}

// Shared by draws and clears: a clear of the depth buffer turns writes on through here, and the
// next draw then sees from the cache that it may have to turn them off again.
void set_depth_mask(host_D8Device* dev, bool on) {
  if (dev->gl.depth_mask == GLint(on)) return;
  counted(glDepthMask)(on ? GL_TRUE : GL_FALSE);
  dev->gl.depth_mask = on;
}

// Unpacks 0xAARRGGBB into GL's red, green, blue, alpha order, each channel over 255: 0xFF8000FF is
// sent as 0.502, 0, 1, 1.
void colour4(GLint at, uint32_t c) {
  if (at >= 0)
    counted(glUniform4f)(at, float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
                         float(c >> 24) / 255.0f);
}
void colour4(GLint at, const host_D8Colour& c) {
  if (at >= 0) counted(glUniform4f)(at, c.r, c.g, c.b, c.a);
}
// Sent without transposing. GL reads the sixteen floats column by column, so the row m[3] becomes
// the fourth column, and the shader's matrix * vector gives what vector * matrix gives in
// Direct3D's row layout.
void matrix(GLint at, const host_D8Matrix& m) {
  if (at >= 0) counted(glUniformMatrix4fv)(at, 1, GL_FALSE, &m.m[0][0]);
}

void send_int(GLint at, int value) {
  if (at >= 0) counted(glUniform1i)(at, value);
}

// The fixed-function choices of a draw, when they differ from the program's last.
void send_key(host_D8Program* p, const ProgramKey& k) {
  // Writes to the program in use, so apply() calls this only after glUseProgram. One differing
  // field sends the whole set again; draws with equal keys send nothing.
  const uint64_t packed = k.pack();
  if (p->key_valid && p->key_sent == packed) return;
  p->key_sent = packed, p->key_valid = true;
  send_int(p->rhw, k.rhw), send_int(p->has_normal, k.normal), send_int(p->has_diffuse, k.diffuse);
  send_int(p->has_specular, k.specular), send_int(p->lighting, k.lighting), send_int(p->colour_vertex, k.colour_vertex);
  send_int(p->light_count, int(k.lights)), send_int(p->fog, k.fog), send_int(p->fog_vertex, k.fog_vertex);
  send_int(p->range_fog, k.range_fog), send_int(p->tex_gen, k.tex_gen), send_int(p->tex_transform, k.tex_transform);
  send_int(p->point_sprite, k.point_sprite), send_int(p->colour_op, int(k.colour_op));
  send_int(p->colour_arg1, int(k.colour_arg1)), send_int(p->colour_arg2, int(k.colour_arg2));
  send_int(p->alpha_op, int(k.alpha_op)), send_int(p->alpha_arg1, int(k.alpha_arg1)), send_int(p->alpha_arg2, int(k.alpha_arg2));
  send_int(p->alpha_test, k.alpha_test), send_int(p->alpha_func, int(k.alpha_func));
}

// The uniform groups this program has not seen since they last changed.
void send_uniforms(host_D8Device* dev, host_D8Program* p) {
  const uint32_t* rs = dev->rs;
  // Answers and records in one step: after it returns true the group counts as sent, so the branch
  // behind it must send the whole group. A group whose uniform has no location is ticked off too
  // and isn't asked about again until its next change.
  const auto stale = [&](uint32_t g) {
    if (p->sent[g] == dev->gen[g]) return false;
    p->sent[g] = dev->gen[g];
    return true;
  };
  if (stale(G_WORLD)) matrix(p->world, dev->world);
  if (stale(G_VIEW)) matrix(p->view, dev->view);
  if (stale(G_PROJ)) matrix(p->proj, dev->proj);
  if (stale(G_TEX)) matrix(p->tex, dev->tex0);
  if (stale(G_VP) && p->vp >= 0) {
    const host_D8Viewport& vp = dev->viewport;
    // Read for pre-transformed vertices, whose positions are in pixels. The shader adds half a
    // pixel, as Direct3D 8 has pixel centres at whole numbers and GL at halves: in a viewport 800
    // wide at 0, x = 0 becomes 0.5 / 800 * 2 - 1, the centre of the first column.
    counted(glUniform4f)(p->vp, float(vp.x), float(vp.y), float(vp.width), float(vp.height));
  }
  if (stale(G_AMBIENT)) colour4(p->ambient, rs[HOST_D8RS_AMBIENT]);
  if (stale(G_MATERIAL)) {
    colour4(p->mat_diffuse, dev->material.diffuse);
    colour4(p->mat_ambient, dev->material.ambient);
    colour4(p->mat_emissive, dev->material.emissive);
  }
  if (stale(G_LIGHTS)) {
    // Enabled lights are packed to the front: with lights 1 and 5 on, they go into slots 0 and 1.
    // The shader loops over u_light_count slots, which apply() counts from the same light_on
    // array, so the two always agree on how many slots are filled.
    int n = 0;
    for (int i = 0; i < 8; i++) {
      if (!dev->light_on[i]) continue;
      const host_D8Light& l = dev->lights[i];
      if (p->light_type[n] >= 0) counted(glUniform1i)(p->light_type[n], int(l.type));
      colour4(p->light_diffuse[n], l.diffuse);
      colour4(p->light_ambient[n], l.ambient);
      // The fourth value is the distance beyond which the shader skips the light. A range of zero
      // or less stands for no limit and is sent as 1e30.
      if (p->light_att[n] >= 0)
        counted(glUniform4f)(p->light_att[n], l.attenuation0, l.attenuation1, l.attenuation2, l.range > 0 ? l.range : 1e30f);
      // Half angles as cosines, since the shader compares them with a dot product. With theta 60
      // and phi 90 degrees these are 0.866 and 0.707; a direction whose cosine is 0.8 then gets
      // (0.8 - 0.707) / (0.866 - 0.707), about 0.58 of the light.
      if (p->light_cone[n] >= 0)
        counted(glUniform4f)(p->light_cone[n], std::cos(l.theta * 0.5f), std::cos(l.phi * 0.5f), 0, 0);
      if (p->light_pos[n] >= 0) counted(glUniform3f)(p->light_pos[n], l.position.x, l.position.y, l.position.z);
      if (p->light_dir[n] >= 0) counted(glUniform3f)(p->light_dir[n], l.direction.x, l.direction.y, l.direction.z);
      n++;
    }
  }
  if (stale(G_FOG)) {
    if (p->fog_range >= 0)
      counted(glUniform2f)(p->fog_range, bits_float(rs[HOST_D8RS_FOGSTART]), bits_float(rs[HOST_D8RS_FOGEND]));
    const uint32_t fc = rs[HOST_D8RS_FOGCOLOR];
    if (p->fog_colour >= 0)
      counted(glUniform3f)(p->fog_colour, float((fc >> 16) & 0xFF) / 255.0f, float((fc >> 8) & 0xFF) / 255.0f,
                           float(fc & 0xFF) / 255.0f);
  }
  if (stale(G_TFACTOR)) colour4(p->tfactor, rs[HOST_D8RS_TEXTUREFACTOR]);
  // Sent as 0 to 255, not as a fraction, because the shader rounds alpha to its 8-bit value before
  // comparing. Equality tests work that way.
  if (stale(G_ALPHA_REF) && p->alpha_ref >= 0) counted(glUniform1f)(p->alpha_ref, float(rs[HOST_D8RS_ALPHAREF] & 0xFF));
  if (stale(G_POINT_SIZE) && p->point_size >= 0) counted(glUniform1f)(p->point_size, bits_float(rs[HOST_D8RS_POINTSIZE]));
}

void upload_texture(host_D8Texture* t) {
  if (!t->gl) counted(glGenTextures)(1, &t->gl);
  // Binds before looking at dirty: the draw and the filter settings after it need the texture
  // bound even when there is nothing to upload.
  bind_texture(t->dev, t->gl);
  if (!t->dirty) return;
  for (size_t l = 0; l < t->levels.size(); l++) {
    // On the first upload each level goes up, whatever its mark, because GL needs storage for the
    // whole chain. Later only marked levels are replaced, inside the storage they have.
    if (t->allocated && !t->level_dirty[l]) continue;
    // Levels halve and stop at one texel: level 3 of a 16x4 texture is 2x1, since 4 >> 3 would be
    // 0. The CPU levels are sized by the same rule, so the upload reads exactly what they hold.
    const GLsizei w = GLsizei(std::max(1u, t->width >> l)), h = GLsizei(std::max(1u, t->height >> l));
    if (t->allocated)
      counted(glTexSubImage2D)(GL_TEXTURE_2D, GLint(l), 0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, t->levels[l].data());
    else
      counted(glTexImage2D)(GL_TEXTURE_2D, GLint(l), GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, t->levels[l].data());
    g_upload_bytes += uint64_t(w) * uint64_t(h) * 4;
    t->level_dirty[l] = 0;
  }
  // GL expects a mipmap chain down to 1x1 unless told where it ends. For a texture made with fewer
  // levels, a mipmap filter would otherwise find it incomplete.
  if (!t->allocated) counted(glTexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, GLint(t->levels.size() - 1));
  t->allocated = true;
  t->dirty = false;
}

// Both marks are needed: upload_texture returns early when dirty is false and doesn't look at the
// single levels then.
void mark_level(host_D8Texture* t, size_t level) {
  t->level_dirty[level] = 1;
  t->dirty = true;
}
void mark_all(host_D8Texture* t) {
  std::fill(t->level_dirty.begin(), t->level_dirty.end(), uint8_t(1));
  t->dirty = true;
}

// Acts on the bound texture, so cached must belong to that one. It starts at -1, which is no GL
// filter or wrap value, and thus the first draw sets all four.
void sampler(GLenum name, GLint* cached, GLint value) {
  if (*cached == value) return;
  counted(glTexParameteri)(GL_TEXTURE_2D, name, value);
  *cached = value;
}

// Brings GL in line with the device state for one draw. The choices are gathered into a key, the
// program and its uniforms follow, then the frame buffer, viewport, depth, blend, cull and fill
// states, and the texture last. Only texture stage 0 is read. Nothing here binds vertices; the
// draw calls do that afterwards.
void apply(host_D8Device* dev, bool rhw, bool has_tex_coords, bool points) {
  const uint32_t* rs = dev->rs;
  const uint32_t* t = dev->tss[0];
  GlState& gl = dev->gl;
  host_D8Texture* tex = dev->textures[0];
  const bool sprites = points && rs[HOST_D8RS_POINTSPRITEENABLE] != 0;
  const bool tex_gen = (t[HOST_D8TSS_TEXCOORDINDEX] & 0xFFFF0000u) == HOST_D8TSS_TCI_CAMERASPACEREFLECTIONVECTOR;
  // A bound texture counts only when something supplies coordinates: the vertex format, point
  // sprites, or a generated set named in the high half of the index state. Without a source the
  // draw is treated as untextured.
  const bool textured = tex && (has_tex_coords || sprites || (t[HOST_D8TSS_TEXCOORDINDEX] & 0xFFFF0000u));

  ProgramKey k = {};
  k.rhw = rhw;
  k.normal = !rhw && (dev->fvf & HOST_D8FVF_NORMAL);
  k.diffuse = dev->fvf & HOST_D8FVF_DIFFUSE;
  k.specular = dev->fvf & HOST_D8FVF_SPECULAR;
  k.lighting = !rhw && rs[HOST_D8RS_LIGHTING];
  if (k.lighting) {
    // Counts only under lighting and with a diffuse colour in the vertex; otherwise the material's
    // colour is used and the field stays zero.
    k.colour_vertex = rs[HOST_D8RS_COLORVERTEX] != 0 && k.diffuse;
    // Counts the enabled lights only when lighting is on; send_uniforms fills the slots in the
    // same order the shader will walk them.
    for (bool on : dev->light_on) k.lights += on;
  }
  k.fog = rs[HOST_D8RS_FOGENABLE] != 0;
  // Fog by distance is worked out in the vertex shader only when a vertex fog mode is set.
  // Pre-transformed vertices have no eye-space depth, so for them the fog factor is the alpha of
  // the specular colour.
  k.fog_vertex = k.fog && !rhw && rs[HOST_D8RS_FOGVERTEXMODE] != HOST_D8FOG_NONE;
  k.range_fog = k.fog_vertex && rs[HOST_D8RS_RANGEFOGENABLE];
  k.tex_gen = !rhw && tex_gen;
  k.tex_transform = !rhw && !tex_gen && t[HOST_D8TSS_TEXTURETRANSFORMFLAGS];
  k.textured = textured;
  k.point_sprite = textured && sprites;
  k.alpha_test = rs[HOST_D8RS_ALPHATESTENABLE] != 0;
  k.alpha_func = k.alpha_test ? std::min<uint32_t>(rs[HOST_D8RS_ALPHAFUNC], 15) : 0;
  // Operations past the ones the shader knows multiply, as the shader's default does.
  const auto op = [](uint32_t o) { return o > 7 ? 4u : o; };
  k.colour_op = op(t[HOST_D8TSS_COLOROP]);
  // With the colour operation disabled the shader skips the alpha operation too, so the remaining
  // fields stay zero and the draw shares its key with others like it.
  if (k.colour_op != HOST_D8TOP_DISABLE) {
    k.colour_arg1 = t[HOST_D8TSS_COLORARG1] & 63, k.colour_arg2 = t[HOST_D8TSS_COLORARG2] & 63;
    k.alpha_op = op(t[HOST_D8TSS_ALPHAOP]);
    if (k.alpha_op != HOST_D8TOP_DISABLE) k.alpha_arg1 = t[HOST_D8TSS_ALPHAARG1] & 63, k.alpha_arg2 = t[HOST_D8TSS_ALPHAARG2] & 63;
  }
  host_D8Program* p = program_for(dev, k);
  if (!p) return;
  if (gl.program != GLint(p->id)) {
    counted(glUseProgram)(p->id);
    gl.program = GLint(p->id);
  }
  // Both senders write to the current program, so they have to come after the switch above.
  send_key(p, k);
  send_uniforms(dev, p);

  const host_D8RenderToSurface* target = dev->target;
  bind_framebuffer(dev, target ? target->fbo : dev->back_fbo);
  const host_D8Viewport& vp = dev->viewport;
  const GLint target_height = GLint(target ? target->height : dev->height);
  // Direct3D measures from the top edge and GL from the bottom. In a target 600 high, a viewport
  // at y 100 with height 200 starts at 600 - 300 = 300. The height has to be the current target's,
  // not always the back buffer's.
  const GLint box[4] = {GLint(vp.x), target_height - GLint(vp.y + vp.height), GLint(vp.width), GLint(vp.height)};
  if (memcmp(box, gl.vp, sizeof box) != 0) {
    counted(glViewport)(box[0], box[1], box[2], box[3]);
    memcpy(gl.vp, box, sizeof box);
  }
  if (gl.depth_near != vp.min_z || gl.depth_far != vp.max_z) {
    // The shader stretches depth from 0..1 to GL's -1..1, and this range brings it back, so the
    // depth buffer holds Direct3D's values between min_z and max_z.
    counted(glDepthRange)(vp.min_z, vp.max_z);
    gl.depth_near = vp.min_z, gl.depth_far = vp.max_z;
  }
  // A render-to-surface target has no depth.
  const bool depth = rs[HOST_D8RS_ZENABLE] && dev->params.enable_auto_depth_stencil && !target;
  enable(GL_DEPTH_TEST, &gl.depth_test, depth);
  if (depth && gl.depth_func != GLint(compare(rs[HOST_D8RS_ZFUNC]))) {
    gl.depth_func = GLint(compare(rs[HOST_D8RS_ZFUNC]));
    counted(glDepthFunc)(GLenum(gl.depth_func));
  }
  // GL writes depth only while the depth test is enabled, so for a draw without one this setting
  // has no effect.
  set_depth_mask(dev, rs[HOST_D8RS_ZWRITEENABLE] != 0);
  enable(GL_POLYGON_OFFSET_FILL, &gl.offset_fill, rs[HOST_D8RS_ZBIAS] != 0);
  if (rs[HOST_D8RS_ZBIAS] && gl.offset_units != -float(rs[HOST_D8RS_ZBIAS])) {
    // A higher bias must bring a surface nearer to win over one in the same plane, and nearer is
    // smaller in depth, hence the minus: a bias of 3 is sent as -3 units.
    gl.offset_units = -float(rs[HOST_D8RS_ZBIAS]);
    counted(glPolygonOffset)(0.0f, gl.offset_units);
  }
  const bool blend = rs[HOST_D8RS_ALPHABLENDENABLE] != 0;
  enable(GL_BLEND, &gl.blend, blend);
  if (blend) {
    const GLint src = GLint(blend_factor(rs[HOST_D8RS_SRCBLEND])), dst = GLint(blend_factor(rs[HOST_D8RS_DESTBLEND]));
    // The factors are compared as a pair because one GL call sets both. While blending is off they
    // aren't looked at, and the cached pair stays valid for the next blended draw.
    if (src != gl.src || dst != gl.dst) {
      counted(glBlendFunc)(GLenum(src), GLenum(dst));
      gl.src = src, gl.dst = dst;
    }
  }
  // The cull modes name the winding seen on the screen, as GL's window sees it too (the front
  // face stays GL's counter-clockwise default).
  const uint32_t cull = rs[HOST_D8RS_CULLMODE];
  const bool culls = cull == HOST_D8CULL_CCW || cull == HOST_D8CULL_CW;
  enable(GL_CULL_FACE, &gl.cull, culls);
  const GLint face = cull == HOST_D8CULL_CCW ? GL_FRONT : GL_BACK;
  if (culls && gl.cull_face != face) {
    counted(glCullFace)(GLenum(face));
    gl.cull_face = face;
  }
  const GLint fill = rs[HOST_D8RS_FILLMODE] == 2 ? GL_LINE : rs[HOST_D8RS_FILLMODE] == 1 ? GL_POINT : GL_FILL;
  if (gl.polygon != fill) {
    counted(glPolygonMode)(GL_FRONT_AND_BACK, GLenum(fill));
    gl.polygon = fill;
  }
  if (!textured) {
    // A stage without a texture reads white, so that untextured draws keep their colours.
    bind_texture(dev, dev->white_tex);
    return;
  }
  upload_texture(tex);
  const bool mips = tex->levels.size() > 1 && t[HOST_D8TSS_MIPFILTER] != HOST_D8TEXF_NONE;
  const bool lin_min = t[HOST_D8TSS_MINFILTER] >= HOST_D8TEXF_LINEAR;
  const bool lin_mip = t[HOST_D8TSS_MIPFILTER] == HOST_D8TEXF_LINEAR;
  // Without mipmaps the filter must be one of the two plain ones. A mipmap filter is chosen only
  // when there is more than one level and the state asks for it.
  GLint min = lin_min ? GL_LINEAR : GL_NEAREST;
  if (mips) min = lin_min ? (lin_mip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                          : (lin_mip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  const auto wrap = [](uint32_t a) { return GLint(a == 3 ? GL_CLAMP_TO_EDGE : a == 2 ? GL_MIRRORED_REPEAT : GL_REPEAT); };
  sampler(GL_TEXTURE_MIN_FILTER, &tex->min_filter, min);
  sampler(GL_TEXTURE_MAG_FILTER, &tex->mag_filter, t[HOST_D8TSS_MAGFILTER] >= HOST_D8TEXF_LINEAR ? GL_LINEAR : GL_NEAREST);
  sampler(GL_TEXTURE_WRAP_S, &tex->wrap_s, wrap(t[HOST_D8TSS_ADDRESSU]));
  sampler(GL_TEXTURE_WRAP_T, &tex->wrap_t, wrap(t[HOST_D8TSS_ADDRESSV]));
}

// The bytes a vertex of this format takes, used as the least stride a draw may have. A format with
// an untransformed position, a normal and one texture coordinate pair needs 12 + 12 + 8 = 32. The
// sum has to match the offsets bind_vertices walks through.
uint32_t fvf_size(uint32_t fvf) {
  uint32_t n = (fvf & HOST_D8FVF_XYZRHW) ? 16 : (fvf & HOST_D8FVF_XYZ) ? 12 : 0;
  if (fvf & HOST_D8FVF_NORMAL) n += 12;
  if (fvf & HOST_D8FVF_PSIZE) n += 4;
  if (fvf & HOST_D8FVF_DIFFUSE) n += 4;
  if (fvf & HOST_D8FVF_SPECULAR) n += 4;
  // Counts each coordinate set as two floats.
  n += ((fvf >> 8) & 0xF) * 8;
  return n;
}

// The vertex layout read from the start of a GL buffer; sent again only when the buffer, the
// format or the stride changes.
void bind_vertices(host_D8Device* dev, GLuint buffer, uint32_t fvf, uint32_t stride) {
  GlState& gl = dev->gl;
  if (gl.vertex_buffer == GLint(buffer) && gl.vertex_fvf == fvf && gl.vertex_stride == stride) return;
  counted(glBindBuffer)(GL_ARRAY_BUFFER, buffer);
  const bool rhw = fvf & HOST_D8FVF_XYZRHW;
  const GLsizei s = GLsizei(stride);
  GLint mask = 1;
  // Fields follow each other in a fixed order, and off moves past each one present. For position,
  // normal, diffuse and one texture coordinate the normal is at 12, the colour at 24 and the
  // coordinates at 28.
  uintptr_t off = rhw ? 16 : 12;
  counted(glVertexAttribPointer)(0, rhw ? 4 : 3, GL_FLOAT, GL_FALSE, s, nullptr);
  if (fvf & HOST_D8FVF_NORMAL) {
    counted(glVertexAttribPointer)(1, 3, GL_FLOAT, GL_FALSE, s, reinterpret_cast<void*>(off));
    off += 12, mask |= 2;
  }
  // The size in the vertex takes up space but is not handed to the shader; points use the size
  // from the render state.
  if (fvf & HOST_D8FVF_PSIZE) off += 4;
  if (fvf & HOST_D8FVF_DIFFUSE) {
    // The four bytes arrive scaled to 0..1 and in memory order, which for 0xAARRGGBB is blue,
    // green, red, alpha; the shader puts them in order with .bgra.
    counted(glVertexAttribPointer)(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, s, reinterpret_cast<void*>(off));
    off += 4, mask |= 4;
  }
  if (fvf & HOST_D8FVF_SPECULAR) {
    counted(glVertexAttribPointer)(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, s, reinterpret_cast<void*>(off));
    off += 4, mask |= 8;
  }
  // The shader has one coordinate input, fed from the first set. Further sets only lengthen the
  // vertex.
  if ((fvf >> 8) & 0xF) {
    counted(glVertexAttribPointer)(4, 2, GL_FLOAT, GL_FALSE, s, reinterpret_cast<void*>(off));
    mask |= 16;
  }
  // Only attributes whose state differs are switched. Going from position and texture coordinates
  // (17) to position and diffuse (5) enables 2 and disables 4. An attribute left out must be
  // disabled, or GL would read past the fields of this format.
  for (GLuint i = 0; i < 5; i++) {
    const GLint bit = GLint(1u << i);
    if (gl.attr_mask >= 0 && (gl.attr_mask & bit) == (mask & bit)) continue;
    if (mask & bit)
      counted(glEnableVertexAttribArray)(i);
    else
      counted(glDisableVertexAttribArray)(i);
  }
  gl.attr_mask = mask;
  gl.vertex_buffer = GLint(buffer), gl.vertex_fvf = fvf, gl.vertex_stride = stride;
}

// Translates a primitive count into a GL mode and a vertex count: 10 triangles are 30 vertices as
// a list and 12 as a strip or fan. The outputs are meaningful only when it returns true.
bool primitive(uint32_t type, uint32_t count, GLenum* mode, uint32_t* vertices) {
  switch (type) {
  case HOST_D8PT_POINTLIST: *mode = GL_POINTS, *vertices = count; break;
  case HOST_D8PT_LINELIST: *mode = GL_LINES, *vertices = count * 2; break;
  case HOST_D8PT_LINESTRIP: *mode = GL_LINE_STRIP, *vertices = count + 1; break;
  case HOST_D8PT_TRIANGLELIST: *mode = GL_TRIANGLES, *vertices = count * 3; break;
  case HOST_D8PT_TRIANGLESTRIP: *mode = GL_TRIANGLE_STRIP, *vertices = count + 2; break;
  case HOST_D8PT_TRIANGLEFAN: *mode = GL_TRIANGLE_FAN, *vertices = count + 2; break;
  default: return false;
  }
  // The upper limit keeps count * 3 at most 3145725, so none of the products above overflows 32
  // bits.
  return count > 0 && count <= 0xFFFFF;
}

// The buffer's GL object made current with its bytes (a buffer of a device that is gone has none).
bool sync_buffer(host_D8Buffer* b) {
  if (!b->dev) return false;
  // Runs before the buffer is bound for drawing, because until then it may have no name. Once the
  // object exists nothing is sent here; unlocks write to it directly.
  if (!b->gl) {
    std::vector<GLuint>& spare = b->dev->objects->spare_buffers;
    if (spare.empty()) {
      counted(glGenBuffers)(1, &b->gl);
    } else {
      b->gl = spare.back();
      spare.pop_back();
    }
    // Binds to the copy-write target, which no draw reads from. The vertex and index bindings that
    // the cache describes are left as they are.
    counted(glBindBuffer)(GL_COPY_WRITE_BUFFER, b->gl);
    counted(glBufferData)(GL_COPY_WRITE_BUFFER, GLsizeiptr(b->bytes.size()), b->bytes.data(),
                          (b->usage & HOST_D8USAGE_DYNAMIC) ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    g_upload_bytes += b->bytes.size();
  }
  return true;
}

// The buffer's GL object given back: its store emptied and its name kept for the next buffer.
void release_gl_buffer(host_D8Buffer* b) {
  // Needs the device's context current, as well as b->dev and the device's objects still in place.
  // host_D8DeviceRelease therefore calls it before it clears b->dev and before it deletes the
  // objects.
  if (!b->gl) return;
  host_D8Device* dev = b->dev;
  counted(glBindBuffer)(GL_COPY_WRITE_BUFFER, b->gl);
  counted(glBufferData)(GL_COPY_WRITE_BUFFER, 0, nullptr, GL_STATIC_DRAW);
  dev->objects->spare_buffers.push_back(b->gl);
  // The draws' cache may not take the name for the buffer it was.
  if (dev->gl.vertex_buffer == GLint(b->gl)) dev->gl.vertex_buffer = -1;
  if (dev->gl.index_buffer == GLint(b->gl)) dev->gl.index_buffer = -1;
  b->gl = 0;
}

// The largest index of the whole buffer, found again after each write.
uint32_t max_index(host_D8Buffer* ib) {
  // Walks the buffer once after a write and then answers from the field; an unlock that may have
  // written clears max_known. An odd last byte is not part of an index and is left out.
  if (ib->max_known) return ib->max_index;
  const uint16_t* i = reinterpret_cast<const uint16_t*>(ib->bytes.data());
  uint32_t m = 0;
  for (size_t k = 0, n = ib->bytes.size() / 2; k < n; k++) m = std::max<uint32_t>(m, i[k]);
  ib->max_index = m, ib->max_known = true;
  return m;
}

// The checks every draw makes; false leaves the call refused.
bool drawable(host_D8Device* dev, uint32_t type, uint32_t count, uint32_t stride, GLenum* mode, uint32_t* n) {
  // Needs the vertex format to be set already, as the stride is measured against it. mode and n
  // are filled as a side effect, and callers use them only after a true result.
  return primitive(type, count, mode, n) && stride >= fvf_size(dev->fvf) && stride && (dev->fvf & 0x6);
}

void begin_draw(host_D8Device* dev, uint32_t type) {
  // Called after the checks have passed, so refused draws are not counted and send no state.
  // Making the context current comes first, as apply() talks to GL.
  make_current(dev);
  dev->counts.draws++;
  apply(dev, dev->fvf & HOST_D8FVF_XYZRHW, (dev->fvf >> 8) & 0xF, type == HOST_D8PT_POINTLIST);
}

// Vertices from memory into the streaming buffer: written after what the last draws read, the
// buffer orphaned when full, so that GL never waits for a draw still in flight. The offset of
// the first vertex, in vertices, or -1.
int64_t stream_vertices(host_D8Device* dev, const void* data, size_t bytes, uint32_t stride) {
  // Rounds up to a whole number of vertices, since the draw names its start by vertex and not by
  // byte. With the last write ending at 100 and a stride of 32 the data goes to 128, and the
  // result is vertex 4.
  size_t at = (dev->ring_at + stride - 1) / stride * stride;
  host_D8GlObjects& o = *dev->objects;
  if (!o.ring) counted(glGenBuffers)(1, &o.ring);
  counted(glBindBuffer)(GL_ARRAY_BUFFER, o.ring);
  // The binding just made isn't the one in the cache. Marking it unknown also makes bind_vertices
  // describe the layout again, this time against the streaming buffer.
  dev->gl.vertex_buffer = -1;
  // Doubling starts at 1 MiB, so 3000000 bytes lead to 4 MiB. Even when the size is enough,
  // glBufferData is called to get a fresh store: draws in flight keep the old one, and writing can
  // start at 0 again.
  if (at + bytes > o.ring_size) {
    while (o.ring_size < bytes) o.ring_size = std::max<size_t>(o.ring_size * 2, 1u << 20);
    counted(glBufferData)(GL_ARRAY_BUFFER, GLsizeiptr(o.ring_size), nullptr, GL_STREAM_DRAW);
    at = 0;
  }
  // Unsynchronised mapping is allowed because the range from at onwards has not been given to a
  // draw since the store was made; ring_at only moves forward within one store.
  void* out = counted(glMapBufferRange)(GL_ARRAY_BUFFER, GLintptr(at), GLsizeiptr(bytes),
                                        GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
  if (!out) return -1;
  memcpy(out, data, bytes);
  counted(glUnmapBuffer)(GL_ARRAY_BUFFER);
  g_upload_bytes += bytes;
  dev->ring_at = at + bytes;
  return int64_t(at / stride);
}

// Rows of an RGBA8 target, bottom row first, as A8R8G8B8 top row first.
int32_t read_target(host_D8Device* dev, GLuint fbo, uint32_t* out, size_t words) {
  // Returns 0 for a missing device, output or frame buffer and for too few words, before anything
  // is read; the caller's array is untouched then.
  if (!dev || !out || words < size_t(dev->width) * dev->height || !fbo) return 0;
  make_current(dev);
  counted(glBindFramebuffer)(GL_READ_FRAMEBUFFER, fbo);
  std::vector<uint32_t> rows(size_t(dev->width) * dev->height);
  counted(glPixelStorei)(GL_PACK_ALIGNMENT, 4);
  // This format and type pair gives whole words as 0xAARRGGBB, the layout the texture levels use
  // too.
  counted(glReadPixels)(0, 0, GLsizei(dev->width), GLsizei(dev->height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
  counted(glBindFramebuffer)(GL_READ_FRAMEBUFFER, 0);
  // GL's first row is the bottom one, so row y of the result comes from row height - 1 - y.
  for (uint32_t y = 0; y < dev->height; y++)
    memcpy(out + size_t(y) * dev->width, rows.data() + size_t(dev->height - 1 - y) * dev->width, dev->width * 4u);
  return counted(glGetError)() == GL_NO_ERROR ? 1 : 0;
}

void box_down(const std::vector<uint32_t>& src, uint32_t sw, uint32_t sh, std::vector<uint32_t>& dst, uint32_t dw,
              uint32_t dh) {
  // Averages each channel by itself over the source block and drops the fraction: 10 and 13 give
  // 11. Shrinking 5 columns to 2 uses columns 0 and 1, then 2 to 4, so no column is lost.
  // Enlarging 2 to 4 repeats columns, as each block is at least one pixel.
  dst.assign(size_t(dw) * dh, 0);
  for (uint32_t y = 0; y < dh; y++)
    for (uint32_t x = 0; x < dw; x++) {
      // The source block that maps onto this pixel, at least one pixel.
      const uint32_t x0 = x * sw / dw, x1 = std::max(x0 + 1, (x + 1) * sw / dw);
      const uint32_t y0 = y * sh / dh, y1 = std::max(y0 + 1, (y + 1) * sh / dh);
      uint32_t sum[4] = {}, n = 0;
      for (uint32_t sy = y0; sy < y1 && sy < sh; sy++)
        for (uint32_t sx = x0; sx < x1 && sx < sw; sx++, n++) {
          const uint32_t c = src[size_t(sy) * sw + sx];
          for (int k = 0; k < 4; k++) sum[k] += (c >> (k * 8)) & 0xFF;
        }
      uint32_t c = 0;
      for (int k = 0; k < 4; k++) c |= (n ? sum[k] / n : 0) << (k * 8);
      dst[size_t(y) * dw + x] = c;
    }
}

void fill_mips(host_D8Texture* t) {
  // Goes from large to small because each level is made from the one before it. Level 0 isn't
  // touched, so it must hold its final texels first.
  for (size_t l = 1; l < t->levels.size(); l++) {
    const uint32_t sw = std::max(1u, t->width >> (l - 1)), sh = std::max(1u, t->height >> (l - 1));
    box_down(t->levels[l - 1], sw, sh, t->levels[l], std::max(1u, t->width >> l), std::max(1u, t->height >> l));
  }
  mark_all(t);
}

} // namespace

// ---- the Direct3D object ----
host_D8* host_D8Create(uint32_t sdk_version) {
  // Null tells the caller there is no Direct3D 8, whether the version is wrong, no context can be
  // made or no window is possible.
  if (sdk_version != HOST_D8_SDK_VERSION) return nullptr;
  host_D8* d = new host_D8;
  d->headless = host_IsHeadless();
  if (d->headless) {
    if (!egl_open(d)) {
      host_D8Release(d);
      return nullptr;
    }
    read_strings(d);
    return d;
  }
  // The strings of the renderer, from a context on a hidden window of its own.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    delete d;
    return nullptr;
  }
  sdl_attributes();
  // The window is never shown; it exists because SDL makes a GL context only for a window. Failure
  // to get a context here means no device could be made either, so the object is refused.
  SDL_Window* w = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
  SDL_GLContext c = w ? SDL_GL_CreateContext(w) : nullptr;
  if (c) {
    read_strings(d);
    SDL_GL_DeleteContext(c);
  }
  if (w) SDL_DestroyWindow(w);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (!c) {
    delete d;
    return nullptr;
  }
  return d;
}

void host_D8Release(host_D8* d) {
  // The EGL context stays for the next Direct3D object of the process.
  delete d;
}

uint32_t host_D8GetAdapterCount(host_D8* d) {
  if (!d) return 0;
  return fake() ? uint32_t(g_fake.adapters.size()) : 1;
}

int32_t host_D8GetAdapterIdentifier(host_D8* d, uint32_t adapter, uint32_t, host_D8AdapterIdentifier* out) {
  if (!d || !out || adapter >= host_D8GetAdapterCount(d)) return HOST_D8_INVALIDCALL;
  if (fake()) {
    *out = g_fake.adapters[adapter].identifier;
    return HOST_D8_OK;
  }
  memset(out, 0, sizeof *out);
  snprintf(out->driver, sizeof out->driver, "%s", d->version);
  snprintf(out->description, sizeof out->description, "%s", d->renderer);
  // The version's leading numbers as the driver version (major.minor.0.0).
  unsigned major = 0, minor = 0;
  // A version string beginning "4.6" gives major 4 and minor 6, so driver_version is 4 << 48 | 6
  // << 32. Both stay 0 when the string doesn't start with numbers.
  sscanf(d->version, "%u.%u", &major, &minor);
  out->driver_version = uint64_t(major & 0xFFFF) << 48 | uint64_t(minor & 0xFFFF) << 32;
  out->device_identifier = ADAPTER_GUID;
  return HOST_D8_OK;
}

int32_t host_D8GetDeviceCaps(host_D8* d, uint32_t adapter, uint32_t type, host_D8Caps* out) {
  if (!d || !out || adapter >= host_D8GetAdapterCount(d) || type != HOST_D8DEVTYPE_HAL) return HOST_D8_INVALIDCALL;
  *out = fake() ? g_fake.adapters[adapter].caps : real_caps();
  // Set after the copy, so that a test adapter's caps carry the position it was asked for under.
  out->adapter_ordinal = adapter;
  return HOST_D8_OK;
}

int32_t host_D8GetAdapterDisplayMode(host_D8* d, uint32_t adapter, host_D8DisplayMode* out) {
  if (!d || !out || adapter >= host_D8GetAdapterCount(d)) return HOST_D8_INVALIDCALL;
  if (fake()) {
    *out = g_fake.adapters[adapter].desktop;
    return HOST_D8_OK;
  }
  *out = {1024, 768, 60, HOST_D8FMT_X8R8G8B8};
  if (!d->headless && SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) {
    SDL_DisplayMode m;
    // A failed query leaves the 1024x768 answer from above in place, so the call succeeds even
    // with no display.
    if (SDL_GetDesktopDisplayMode(0, &m) == 0) *out = {uint32_t(m.w), uint32_t(m.h), uint32_t(m.refresh_rate), HOST_D8FMT_X8R8G8B8};
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  return HOST_D8_OK;
}

uint32_t host_D8GetAdapterModeCount(host_D8* d, uint32_t adapter) {
  if (!d || adapter >= host_D8GetAdapterCount(d)) return 0;
  return fake() ? g_fake.adapters[adapter].mode_count : uint32_t(real_modes(d).size());
}

int32_t host_D8EnumAdapterModes(host_D8* d, uint32_t adapter, uint32_t mode, host_D8DisplayMode* out) {
  if (!d || !out || adapter >= host_D8GetAdapterCount(d)) return HOST_D8_INVALIDCALL;
  if (fake()) {
    if (mode >= g_fake.adapters[adapter].mode_count) return HOST_D8_INVALIDCALL;
    *out = g_fake.modes[adapter][mode];
    return HOST_D8_OK;
  }
  const std::vector<host_D8DisplayMode> modes = real_modes(d);
  if (mode >= modes.size()) return HOST_D8_INVALIDCALL;
  *out = modes[mode];
  return HOST_D8_OK;
}

int32_t host_D8CheckDeviceType(host_D8* d, uint32_t adapter, uint32_t type, uint32_t display_format,
                               uint32_t back_format, int32_t) {
  if (!d || adapter >= host_D8GetAdapterCount(d) || type != HOST_D8DEVTYPE_HAL) return HOST_D8_INVALIDCALL;
  // No conversion between the back buffer and the display is offered, so two different formats are
  // refused before either is looked up.
  if (display_format != back_format) return HOST_D8_NOTAVAILABLE;
  if (!fake()) return real_format(back_format) ? HOST_D8_OK : HOST_D8_NOTAVAILABLE;
  for (uint32_t f : g_fake.renders[adapter])
    if (f == back_format) return HOST_D8_OK;
  return HOST_D8_NOTAVAILABLE;
}

int32_t host_D8CheckDeviceFormat(host_D8* d, uint32_t adapter, uint32_t type, uint32_t, uint32_t usage, uint32_t,
                                 uint32_t check_format) {
  if (!d || adapter >= host_D8GetAdapterCount(d) || type != HOST_D8DEVTYPE_HAL) return HOST_D8_INVALIDCALL;
  if (usage & HOST_D8USAGE_RENDERTARGET) {
    // Textures drawn into: the 8-bit alpha and the 32-bit formats, and what the adapter displays.
    if (check_format == HOST_D8FMT_A8 || check_format == HOST_D8FMT_A8R8G8B8) return HOST_D8_OK;
    if (!fake()) return real_format(check_format) ? HOST_D8_OK : HOST_D8_NOTAVAILABLE;
    for (uint32_t f : g_fake.renders[adapter])
      if (f == check_format) return HOST_D8_OK;
    return HOST_D8_NOTAVAILABLE;
  }
  // Plain textures are accepted in any format, as their texels are kept and uploaded as 32-bit
  // words regardless.
  if (!(usage & HOST_D8USAGE_DEPTHSTENCIL)) return HOST_D8_OK;
  if (!fake()) return real_depth(check_format) ? HOST_D8_OK : HOST_D8_NOTAVAILABLE;
  for (uint32_t f : g_fake.depths[adapter])
    if (f == check_format) return HOST_D8_OK;
  return HOST_D8_NOTAVAILABLE;
}

int32_t host_D8CheckDepthStencilMatch(host_D8* d, uint32_t adapter, uint32_t type, uint32_t adapter_format, uint32_t,
                                      uint32_t depth_format) {
  return host_D8CheckDeviceFormat(d, adapter, type, adapter_format, HOST_D8USAGE_DEPTHSTENCIL, HOST_D8RTYPE_SURFACE,
                                  depth_format);
}

int32_t host_D8CreateDevice(host_D8* d, uint32_t adapter, uint32_t type, host_Window* window, uint32_t behaviour,
                            host_D8PresentParams* params, host_D8Device** out) {
  // Counted before the checks, so tests see refused calls too.
  g_fake.create_calls++;
  g_fake.last_behaviour = behaviour;
  if (!d || !params || !out || adapter >= host_D8GetAdapterCount(d) || type != HOST_D8DEVTYPE_HAL || d->has_device)
    return HOST_D8_INVALIDCALL;
  *out = nullptr;
  if (params->back_buffer_count > 3) params->back_buffer_count = 3;
  // A test adapter refuses when the behaviour contains all the bits it lists: with 0x42 listed,
  // 0x40 is accepted and 0xC2 refused. That lets a test drive a caller through its fallbacks.
  if (fake() && g_fake.adapters[adapter].refused_behaviour &&
      (behaviour & g_fake.adapters[adapter].refused_behaviour) == g_fake.adapters[adapter].refused_behaviour) {
    // As the real call does after a failure, one back buffer less.
    if (params->back_buffer_count > 1) params->back_buffer_count--;
    return HOST_D8_NOTAVAILABLE;
  }
  host_D8Device* dev = new host_D8Device{};
  dev->d3d = d;
  dev->window = window;
  dev->params = *params;
  if (!d->headless) {
    SDL_Window* w = host_WindowSdl(window);
    if (!w) {
      delete dev;
      return HOST_D8_INVALIDCALL;
    }
    sdl_attributes();
    dev->sdl_context = SDL_GL_CreateContext(w);
    if (!dev->sdl_context) {
      delete dev;
      return HOST_D8_NOTAVAILABLE;
    }
  }
  make_current(dev);
  identity_ramp(&dev->ramp);
  default_states(dev);
  if (!make_gl(dev)) {
    // The release below clears has_device again, so after a failure another attempt is possible.
    // It also frees whatever make_gl had got as far as making.
    d->has_device = true;
    host_D8DeviceRelease(dev);
    return HOST_D8_NOTAVAILABLE;
  }
  d->has_device = true;
  *out = dev;
  return HOST_D8_OK;
}

void host_D8DeviceRelease(host_D8Device* dev) {
  if (!dev) return;
  // Objects are deleted in the current context, so the device's own one must be current first. The
  // SDL context itself goes last, after the final GL call.
  make_current(dev);
  free_targets(dev);
  // Buffers the caller still holds keep their bytes and lose their GL objects.
  for (host_D8Buffer* b : dev->buffers) {
    release_gl_buffer(b);
    b->dev = nullptr;
  }
  dev->buffers.clear();
  if (dev->objects && dev->objects != g_egl_objects) {
    // With a window, the context's end takes the GL programs along, so only their CPU records are
    // deleted. A headless device leaves the shared set alone for the next one.
    free_programs(dev, false);
    delete dev->objects;
  }
  dev->objects = nullptr;
  if (dev->present_program) counted(glDeleteProgram)(dev->present_program);
  if (dev->white_tex) counted(glDeleteTextures)(1, &dev->white_tex);
  counted(glDeleteTextures)(1, &dev->ramp_tex);
  if (dev->sdl_context) SDL_GL_DeleteContext(dev->sdl_context);
  dev->d3d->has_device = false;
  delete dev;
}

int32_t host_D8TestCooperativeLevel(host_D8Device* dev) {
  if (!dev) return HOST_D8_INVALIDCALL;
  return dev->lost == 1 ? HOST_D8_DEVICELOST : dev->lost == 2 ? HOST_D8_DEVICENOTRESET : HOST_D8_OK;
}

int32_t host_D8Reset(host_D8Device* dev, host_D8PresentParams* params) {
  if (!dev || !params) return HOST_D8_INVALIDCALL;
  // The way back is 1 (lost), then 2 (may be reset), then 0 through this call. A reset is also
  // allowed at 0, to change the size of the back buffer.
  if (dev->lost == 1) return HOST_D8_DEVICELOST;
  // Every object of the default pool must be gone first.
  if (dev->counts.default_live > 0) return HOST_D8_INVALIDCALL;
  make_current(dev);
  // The old targets go before params is replaced, and default_states and make_targets then read
  // the new size. Programs, ramp and streaming buffer stay.
  free_targets(dev);
  dev->params = *params;
  default_states(dev);
  const bool made = make_targets(dev);
  // Deleting and making targets changed bindings, and the new objects may even carry the old
  // names, so the cache must start afresh.
  forget(dev->gl);
  if (!made) return HOST_D8_NOTAVAILABLE;
  dev->lost = 0;
  dev->counts.resets++;
  return HOST_D8_OK;
}

int32_t host_D8Present(host_D8Device* dev) {
  if (!dev) return HOST_D8_INVALIDCALL;
  if (dev->lost) return HOST_D8_DEVICELOST;
  make_current(dev);
  int32_t w = int32_t(dev->width), h = int32_t(dev->height);
  GLuint target = dev->front_fbo;
  if (!dev->d3d->headless) {
    target = 0;
    // The drawable's size in pixels may differ from the back buffer's; both ways of presenting
    // stretch the image to it.
    SDL_GL_GetDrawableSize(host_WindowSdl(dev->window), &w, &h);
  }
  if (is_identity(dev->ramp)) {
    // Nothing to map: the back buffer copied as it is.
    counted(glBindFramebuffer)(GL_READ_FRAMEBUFFER, dev->back_fbo);
    counted(glBindFramebuffer)(GL_DRAW_FRAMEBUFFER, target);
    counted(glBlitFramebuffer)(0, 0, GLint(dev->width), GLint(dev->height), 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    if (!dev->d3d->headless) SDL_GL_SwapWindow(host_WindowSdl(dev->window));
    // The two bindings above went past the cache. This way out needs its own call, as it returns
    // before the one at the end.
    forget(dev->gl);
    return HOST_D8_OK;
  }
  counted(glBindFramebuffer)(GL_FRAMEBUFFER, target);
  counted(glViewport)(0, 0, w, h);
  counted(glDepthRange)(0.0, 1.0);
  // The full-screen triangle must not be affected by what the last draw left on, such as culling
  // or blending. The states are set directly, without the cache.
  counted(glDisable)(GL_DEPTH_TEST);
  counted(glDisable)(GL_BLEND);
  counted(glDisable)(GL_CULL_FACE);
  counted(glDisable)(GL_POLYGON_OFFSET_FILL);
  counted(glPolygonMode)(GL_FRONT_AND_BACK, GL_FILL);
  counted(glUseProgram)(dev->present_program);
  counted(glActiveTexture)(GL_TEXTURE0);
  counted(glBindTexture)(GL_TEXTURE_2D, dev->back_colour);
  counted(glActiveTexture)(GL_TEXTURE1);
  counted(glBindTexture)(GL_TEXTURE_2D, dev->ramp_tex);
  counted(glBindVertexArray)(dev->objects->vao);
  // The vertex shader builds its three corners from gl_VertexID alone, so no attribute may still
  // point into a buffer.
  for (GLuint i = 0; i < 5; i++) counted(glDisableVertexAttribArray)(i);
  counted(glDrawArrays)(GL_TRIANGLES, 0, 3);
  counted(glActiveTexture)(GL_TEXTURE0);
  if (!dev->d3d->headless) SDL_GL_SwapWindow(host_WindowSdl(dev->window));
  // The pass above changed what the draws' cache knows.
  forget(dev->gl);
  return HOST_D8_OK;
}

void host_D8SetGammaRamp(host_D8Device* dev, uint32_t, const host_D8GammaRamp* ramp) {
  if (!dev || !ramp) return;
  dev->ramp = *ramp;
  make_current(dev);
  // Seen from the next present on; the image already shown isn't drawn again.
  upload_ramp(dev);
}

void host_D8GetGammaRamp(host_D8Device* dev, host_D8GammaRamp* out) {
  if (dev && out) *out = dev->ramp;
}

int32_t host_D8BeginScene(host_D8Device* dev) {
  // Scenes don't nest. The same flag is set by a render-to-surface scene, so the two kinds exclude
  // each other.
  if (!dev || dev->in_scene) return HOST_D8_INVALIDCALL;
  dev->in_scene = true;
  return HOST_D8_OK;
}

int32_t host_D8EndScene(host_D8Device* dev) {
  if (!dev || !dev->in_scene) return HOST_D8_INVALIDCALL;
  dev->in_scene = false;
  return HOST_D8_OK;
}

int32_t host_D8Clear(host_D8Device* dev, uint32_t flags, uint32_t colour, float z, uint32_t stencil) {
  if (!dev) return HOST_D8_INVALIDCALL;
  // A lost device accepts clears and draws and does nothing, so a caller learns of the loss from
  // the present or the cooperative level.
  if (dev->lost) return HOST_D8_OK;
  make_current(dev);
  const host_D8RenderToSurface* target = dev->target;
  bind_framebuffer(dev, target ? target->fbo : dev->back_fbo);
  const host_D8Viewport& vp = dev->viewport;
  // A GL clear ignores the viewport and would fill the whole target; the scissor box confines it.
  // It is turned off again below, as the draws don't expect one.
  counted(glEnable)(GL_SCISSOR_TEST);
  const GLint target_height = GLint(target ? target->height : dev->height);
  counted(glScissor)(GLint(vp.x), target_height - GLint(vp.y + vp.height), GLsizei(vp.width), GLsizei(vp.height));
  GLbitfield bits = 0;
  if (flags & HOST_D8CLEAR_TARGET) {
    counted(glClearColor)(float((colour >> 16) & 0xFF) / 255.0f, float((colour >> 8) & 0xFF) / 255.0f, float(colour & 0xFF) / 255.0f,
                 float(colour >> 24) / 255.0f);
    counted(glColorMask)(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    bits |= GL_COLOR_BUFFER_BIT;
  }
  if (flags & HOST_D8CLEAR_ZBUFFER) {
    counted(glClearDepth)(z);
    // With depth writes off GL would skip the depth clear. Going through the cache lets the next
    // draw restore its own setting.
    set_depth_mask(dev, true);
    bits |= GL_DEPTH_BUFFER_BIT;
  }
  if (flags & HOST_D8CLEAR_STENCIL) {
    counted(glClearStencil)(GLint(stencil));
    bits |= GL_STENCIL_BUFFER_BIT;
  }
  counted(glClear)(bits);
  counted(glDisable)(GL_SCISSOR_TEST);
  return HOST_D8_OK;
}

int32_t host_D8SetRenderState(host_D8Device* dev, uint32_t state, uint32_t value) {
  if (!dev || state >= HOST_D8RS_COUNT) return HOST_D8_INVALIDCALL;
  // An unchanged value gets no new stamp, so a caller that sets its states again each frame causes
  // no uniform traffic.
  if (dev->rs[state] == value) return HOST_D8_OK;
  dev->rs[state] = value;
  // Only states that reach the shader as uniform values need a stamp. The others are read from rs
  // by apply() at each draw.
  switch (state) {
  case HOST_D8RS_AMBIENT: bump(dev, G_AMBIENT); break;
  case HOST_D8RS_FOGSTART:
  case HOST_D8RS_FOGEND:
  case HOST_D8RS_FOGCOLOR: bump(dev, G_FOG); break;
  case HOST_D8RS_TEXTUREFACTOR: bump(dev, G_TFACTOR); break;
  case HOST_D8RS_ALPHAREF: bump(dev, G_ALPHA_REF); break;
  case HOST_D8RS_POINTSIZE: bump(dev, G_POINT_SIZE); break;
  default: break;
  }
  return HOST_D8_OK;
}

uint32_t host_D8GetRenderState(host_D8Device* dev, uint32_t state) {
  return dev && state < HOST_D8RS_COUNT ? dev->rs[state] : 0;
}

int32_t host_D8SetTextureStageState(host_D8Device* dev, uint32_t stage, uint32_t type, uint32_t value) {
  if (!dev || stage >= 8 || type >= HOST_D8TSS_COUNT) return HOST_D8_INVALIDCALL;
  // No stamp is needed: apply() reads stage 0 at each draw and compares the result through the key
  // and the texture's cached filters.
  dev->tss[stage][type] = value;
  return HOST_D8_OK;
}

uint32_t host_D8GetTextureStageState(host_D8Device* dev, uint32_t stage, uint32_t type) {
  return dev && stage < 8 && type < HOST_D8TSS_COUNT ? dev->tss[stage][type] : 0;
}

static uint32_t transform_group(uint32_t slot) {
  // Falls back to the world group, which is right only because host_D8SetTransform has already
  // turned away slots that transform_slot doesn't know. A new slot has to be added to both
  // functions.
  return slot == HOST_D8TS_VIEW ? G_VIEW : slot == HOST_D8TS_PROJECTION ? G_PROJ : slot == HOST_D8TS_TEXTURE0 ? G_TEX : G_WORLD;
}

static host_D8Matrix* transform_slot(host_D8Device* dev, uint32_t slot) {
  switch (slot) {
  case HOST_D8TS_VIEW: return &dev->view;
  case HOST_D8TS_PROJECTION: return &dev->proj;
  case HOST_D8TS_TEXTURE0: return &dev->tex0;
  case HOST_D8TS_WORLD: return &dev->world;
  default: return nullptr;
  }
}

int32_t host_D8SetTransform(host_D8Device* dev, uint32_t slot, const host_D8Matrix* m) {
  host_D8Matrix* t = dev && m ? transform_slot(dev, slot) : nullptr;
  if (!t) return HOST_D8_INVALIDCALL;
  // Compares bytes, so 0.0 and -0.0 count as different; that costs one extra upload and no more.
  if (memcmp(t, m, sizeof *m) == 0) return HOST_D8_OK;
  *t = *m;
  bump(dev, transform_group(slot));
  return HOST_D8_OK;
}

int32_t host_D8GetTransform(host_D8Device* dev, uint32_t slot, host_D8Matrix* out) {
  host_D8Matrix* t = dev && out ? transform_slot(dev, slot) : nullptr;
  if (!t) return HOST_D8_INVALIDCALL;
  *out = *t;
  return HOST_D8_OK;
}

int32_t host_D8SetViewport(host_D8Device* dev, const host_D8Viewport* vp) {
  // The sums are made in 64 bits, so an x near the 32-bit limit can't wrap round and pass. An
  // empty viewport is refused, which also keeps the shader from dividing by zero.
  if (!dev || !vp || vp->width == 0 || vp->height == 0 || uint64_t(vp->x) + vp->width > dev->width ||
      uint64_t(vp->y) + vp->height > dev->height)
    return HOST_D8_INVALIDCALL;
  dev->viewport = *vp;
  bump(dev, G_VP);
  return HOST_D8_OK;
}

int32_t host_D8GetViewport(host_D8Device* dev, host_D8Viewport* out) {
  if (!dev || !out) return HOST_D8_INVALIDCALL;
  *out = dev->viewport;
  return HOST_D8_OK;
}

int32_t host_D8SetLight(host_D8Device* dev, uint32_t index, const host_D8Light* light) {
  if (!dev || !light || index >= 8) return HOST_D8_INVALIDCALL;
  dev->lights[index] = *light;
  // A light that is off isn't among the uniforms. Its new values go up when host_D8LightEnable
  // turns it on, as that makes a stamp of its own.
  if (dev->light_on[index]) bump(dev, G_LIGHTS);
  return HOST_D8_OK;
}

int32_t host_D8GetLight(host_D8Device* dev, uint32_t index, host_D8Light* out) {
  if (!dev || !out || index >= 8) return HOST_D8_INVALIDCALL;
  *out = dev->lights[index];
  return HOST_D8_OK;
}

int32_t host_D8GetLightEnable(host_D8Device* dev, uint32_t index, int32_t* on) {
  if (!dev || !on || index >= 8) return HOST_D8_INVALIDCALL;
  *on = dev->light_on[index] ? 1 : 0;
  return HOST_D8_OK;
}

int32_t host_D8LightEnable(host_D8Device* dev, uint32_t index, int32_t on) {
  if (!dev || index >= 8) return HOST_D8_INVALIDCALL;
  if (dev->light_on[index] == (on != 0)) return HOST_D8_OK;
  dev->light_on[index] = on != 0;
  bump(dev, G_LIGHTS);
  return HOST_D8_OK;
}

int32_t host_D8SetMaterial(host_D8Device* dev, const host_D8Material* material) {
  if (!dev || !material) return HOST_D8_INVALIDCALL;
  dev->material = *material;
  bump(dev, G_MATERIAL);
  return HOST_D8_OK;
}

int32_t host_D8GetMaterial(host_D8Device* dev, host_D8Material* out) {
  if (!dev || !out) return HOST_D8_INVALIDCALL;
  *out = dev->material;
  return HOST_D8_OK;
}

int32_t host_D8SetTexture(host_D8Device* dev, uint32_t stage, host_D8Texture* texture) {
  if (!dev || stage >= 8) return HOST_D8_INVALIDCALL;
  // Null unbinds. The upload waits until a draw uses the texture, so binding costs no GL call.
  dev->textures[stage] = texture;
  return HOST_D8_OK;
}

int32_t host_D8SetVertexShader(host_D8Device* dev, uint32_t fvf) {
  if (!dev) return HOST_D8_INVALIDCALL;
  dev->fvf = fvf;
  return HOST_D8_OK;
}

int32_t host_D8SetStreamSource(host_D8Device* dev, uint32_t stream, host_D8Buffer* vb, uint32_t stride) {
  if (!dev || stream != 0 || (vb && vb->index)) return HOST_D8_INVALIDCALL;
  dev->stream = vb;
  dev->stride = stride;
  return HOST_D8_OK;
}

int32_t host_D8SetIndices(host_D8Device* dev, host_D8Buffer* ib, uint32_t base_vertex) {
  if (!dev || (ib && !ib->index)) return HOST_D8_INVALIDCALL;
  dev->indices = ib;
  dev->base_vertex = base_vertex;
  return HOST_D8_OK;
}

int32_t host_D8DrawPrimitive(host_D8Device* dev, uint32_t type, uint32_t start_vertex, uint32_t count) {
  if (!dev || !dev->stream || !dev->stride || dev->stream->locked) return HOST_D8_INVALIDCALL;
  GLenum mode;
  uint32_t n;
  if (!drawable(dev, type, count, dev->stride, &mode, &n)) return HOST_D8_INVALIDCALL;
  const size_t vertices = dev->stream->bytes.size() / dev->stride;
  // Checked in 64 bits against whole vertices only: 100 bytes at a stride of 32 hold 3, so a start
  // of 1 with 3 vertices is refused.
  if (uint64_t(start_vertex) + n > vertices) return HOST_D8_INVALIDCALL;
  // Comes after the checks, so wrong arguments are reported even while the device is lost.
  if (dev->lost) return HOST_D8_OK;
  begin_draw(dev, type);
  if (!sync_buffer(dev->stream)) return HOST_D8_INVALIDCALL;
  bind_vertices(dev, dev->stream->gl, dev->fvf, dev->stride);
  counted(glDrawArrays)(mode, GLint(start_vertex), GLsizei(n));
  return HOST_D8_OK;
}

int32_t host_D8DrawIndexedPrimitive(host_D8Device* dev, uint32_t type, uint32_t min_index, uint32_t vertices,
                                    uint32_t start_index, uint32_t count) {
  if (!dev || !dev->stream || !dev->indices || !dev->stride || dev->stream->locked || dev->indices->locked)
    return HOST_D8_INVALIDCALL;
  GLenum mode;
  uint32_t n;
  if (!drawable(dev, type, count, dev->stride, &mode, &n)) return HOST_D8_INVALIDCALL;
  host_D8Buffer* ib = dev->indices;
  const size_t at = size_t(dev->base_vertex) * dev->stride, index_count = ib->bytes.size() / 2;
  // Makes sure the base lies within the buffer, so the subtraction below can't go under zero, and
  // that the range read from the index buffer exists.
  if (at > dev->stream->bytes.size() || uint64_t(start_index) + n > index_count) return HOST_D8_INVALIDCALL;
  // Every index must name a vertex of the buffer: the whole buffer's largest one settles most draws.
  const size_t available = (dev->stream->bytes.size() - at) / dev->stride;
  // Example: 100 vertices from the base and a largest index of 80 need no further look. A largest
  // index of 150 may belong to another part of the buffer, so only the n indices of this draw are
  // then checked one by one.
  if (max_index(ib) >= available) {
    const uint16_t* i = reinterpret_cast<const uint16_t*>(ib->bytes.data()) + start_index;
    for (uint32_t k = 0; k < n; k++)
      if (i[k] >= available) return HOST_D8_INVALIDCALL;
  }
  if (dev->lost) return HOST_D8_OK;
  begin_draw(dev, type);
  if (!sync_buffer(dev->stream) || !sync_buffer(ib)) return HOST_D8_INVALIDCALL;
  bind_vertices(dev, dev->stream->gl, dev->fvf, dev->stride);
  if (dev->gl.index_buffer != GLint(ib->gl)) {
    counted(glBindBuffer)(GL_ELEMENT_ARRAY_BUFFER, ib->gl);
    dev->gl.index_buffer = GLint(ib->gl);
  }
  // The range the call names, within the vertices there are.
  uint32_t last = uint32_t(available - 1);
  // With 100 vertices, min_index 10 and vertices 20 the range is 10 to 29. A range that is empty
  // or reaches past the end is replaced by an end at the last vertex.
  if (vertices > 0 && uint64_t(min_index) + vertices - 1 < available) last = min_index + vertices - 1;
  const uint32_t first = std::min(min_index, last);
  counted(glDrawRangeElementsBaseVertex)(mode, first, last, GLsizei(n), GL_UNSIGNED_SHORT,
                                         reinterpret_cast<void*>(uintptr_t(start_index) * 2), GLint(dev->base_vertex));
  return HOST_D8_OK;
}

int32_t host_D8DrawPrimitiveUP(host_D8Device* dev, uint32_t type, uint32_t count, const void* data, uint32_t stride) {
  GLenum mode;
  uint32_t n;
  // Refused arguments leave stream 0 bound; only a call that gets past this line unbinds it.
  if (!dev || !data || !primitive(type, count, &mode, &n)) return HOST_D8_INVALIDCALL;
  // Drawing from memory unbinds stream 0, as the real call does.
  dev->stream = nullptr;
  if (!drawable(dev, type, count, stride, &mode, &n)) return HOST_D8_INVALIDCALL;
  if (dev->lost) return HOST_D8_OK;
  begin_draw(dev, type);
  // Exactly n * stride bytes are read from the caller's memory, and they are copied, so the memory
  // is free again once the call returns.
  const int64_t first = stream_vertices(dev, data, size_t(n) * stride, stride);
  if (first < 0) return HOST_D8_INVALIDCALL;
  bind_vertices(dev, dev->objects->ring, dev->fvf, stride);
  counted(glDrawArrays)(mode, GLint(first), GLsizei(n));
  return HOST_D8_OK;
}

// ---- buffers ----
static int32_t make_buffer(host_D8Device* dev, bool index, uint32_t length, uint32_t usage, uint32_t fvf,
                           uint32_t format, uint32_t pool, host_D8Buffer** out) {
  if (!out) return HOST_D8_INVALIDCALL;
  *out = nullptr;
  // The limit is 64 MiB, which also keeps the length within the 32-bit sizes of the lock calls.
  if (!dev || length == 0 || length > (64u << 20) || pool > HOST_D8POOL_SYSTEMMEM) return HOST_D8_INVALIDCALL;
  if (dev->lost && pool == HOST_D8POOL_DEFAULT) return HOST_D8_DEVICELOST;
  host_D8Buffer* b = new host_D8Buffer{};
  b->dev = dev, b->index = index, b->usage = usage, b->fvf = fvf, b->pool = pool, b->format = format;
  b->bytes.assign(length, 0);
  // The set lets host_D8DeviceRelease find the buffers still held and cut their link to the
  // device; host_D8BufferRelease takes them out again.
  dev->buffers.insert(b);
  count_create(dev, pool);
  *out = b;
  return HOST_D8_OK;
}

int32_t host_D8CreateVertexBuffer(host_D8Device* dev, uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                  host_D8Buffer** out) {
  return make_buffer(dev, false, length, usage, fvf, 0, pool, out);
}

int32_t host_D8CreateIndexBuffer(host_D8Device* dev, uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                 host_D8Buffer** out) {
  if (format != HOST_D8FMT_INDEX16) return HOST_D8_INVALIDCALL;
  return make_buffer(dev, true, length, usage, 0, format, pool, out);
}

int32_t host_D8BufferLock(host_D8Buffer* b, uint32_t offset, uint32_t size, uint8_t** data, uint32_t flags) {
  if (!b || !data || b->locked || offset > b->bytes.size()) return HOST_D8_INVALIDCALL;
  // A size of zero means the rest of the buffer from offset on. The check before has made sure
  // offset is no larger than the length.
  if (size == 0) size = uint32_t(b->bytes.size()) - offset;
  if (uint64_t(offset) + size > b->bytes.size()) return HOST_D8_INVALIDCALL;
  // Fresh contents after a discard: the caller may not rely on the old ones.
  const bool discard = (flags & HOST_D8LOCK_DISCARD) && (b->usage & HOST_D8USAGE_DYNAMIC);
  if (discard) memset(b->bytes.data(), 0, b->bytes.size());
  b->locked = true;
  b->lock_offset = offset, b->lock_size = size, b->lock_flags = discard ? flags : flags & ~HOST_D8LOCK_DISCARD;
  *data = b->bytes.data() + offset;
  return HOST_D8_OK;
}

// The locked bytes go to the GL buffer: after a discard into a fresh store (the old one stays
// with the draws that read it), without waiting for those draws when the caller promised not to
// overwrite what they read, and as an ordinary write otherwise.
int32_t host_D8BufferUnlock(host_D8Buffer* b) {
  if (!b || !b->locked) return HOST_D8_INVALIDCALL;
  b->locked = false;
  if (b->lock_flags & HOST_D8LOCK_READONLY) return HOST_D8_OK;
  // The caller may have written other indices, so the next indexed draw has to look for the
  // largest again.
  b->max_known = false;
  // With no GL object there is nothing to bring up to date. This also covers a buffer whose device
  // is gone.
  if (!b->dev || !b->gl) return HOST_D8_OK; // made with its bytes at the first draw
  make_current(b->dev);
  counted(glBindBuffer)(GL_COPY_WRITE_BUFFER, b->gl);
  const uint8_t* bytes = b->bytes.data() + b->lock_offset;
  if (b->lock_flags & HOST_D8LOCK_DISCARD) {
    counted(glBufferData)(GL_COPY_WRITE_BUFFER, GLsizeiptr(b->bytes.size()), nullptr, GL_DYNAMIC_DRAW);
    counted(glBufferSubData)(GL_COPY_WRITE_BUFFER, GLintptr(b->lock_offset), GLsizeiptr(b->lock_size), bytes);
  } else if ((b->lock_flags & HOST_D8LOCK_NOOVERWRITE) && b->lock_size) {
    void* out = counted(glMapBufferRange)(GL_COPY_WRITE_BUFFER, GLintptr(b->lock_offset), GLsizeiptr(b->lock_size),
                                          GL_MAP_WRITE_BIT | GL_MAP_UNSYNCHRONIZED_BIT | GL_MAP_INVALIDATE_RANGE_BIT);
    if (out) {
      memcpy(out, bytes, b->lock_size);
      counted(glUnmapBuffer)(GL_COPY_WRITE_BUFFER);
    }
  } else if (b->lock_size) {
    counted(glBufferSubData)(GL_COPY_WRITE_BUFFER, GLintptr(b->lock_offset), GLsizeiptr(b->lock_size), bytes);
  }
  g_upload_bytes += b->lock_size;
  return HOST_D8_OK;
}

uint32_t host_D8BufferLength(const host_D8Buffer* b) { return b ? uint32_t(b->bytes.size()) : 0; }

void host_D8BufferRelease(host_D8Buffer* b) {
  if (!b) return;
  if (host_D8Device* dev = b->dev) {
    // The slots are cleared while the device is still known, and before the delete, so a later
    // draw finds no stream and is refused.
    if (dev->stream == b) dev->stream = nullptr;
    if (dev->indices == b) dev->indices = nullptr;
    dev->buffers.erase(b);
    if (b->gl) {
      // A device with a window may not have its context current, and the GL name has to go back to
      // the set of the context it came from.
      make_current(dev);
      release_gl_buffer(b);
    }
  }
  count_release(b->dev, b->pool);
  delete b;
}

// ---- textures and surfaces ----
int32_t host_D8CreateTexture(host_D8Device* dev, uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                             uint32_t format, uint32_t pool, host_D8Texture** out) {
  if (!out) return HOST_D8_INVALIDCALL;
  *out = nullptr;
  if (!dev || width == 0 || height == 0 || width > 4096 || height > 4096 || pool > HOST_D8POOL_SYSTEMMEM)
    return HOST_D8_INVALIDCALL;
  // Drawing targets belong to the default pool, so they are counted and must be released before a
  // reset.
  if ((usage & HOST_D8USAGE_RENDERTARGET) && pool != HOST_D8POOL_DEFAULT) return HOST_D8_INVALIDCALL;
  if (dev->lost && pool == HOST_D8POOL_DEFAULT) return HOST_D8_DEVICELOST;
  // Finds the length of the full chain: for 256x64, 256 >> 8 is 1 and 256 >> 9 is 0, so it stops
  // at 9 levels, from 256x64 down to 1x1. A request for 0 or for more than that gets the full
  // chain.
  uint32_t full = 1;
  while ((width >> full) || (height >> full)) full++;
  if (levels == 0 || levels > full) levels = full;
  host_D8Texture* t = new host_D8Texture{};
  t->dev = dev, t->width = width, t->height = height, t->usage = usage, t->format = format, t->pool = pool;
  t->levels.resize(levels);
  t->locked.assign(levels, 0);
  for (uint32_t l = 0; l < levels; l++)
    t->levels[l].assign(size_t(std::max(1u, width >> l)) * std::max(1u, height >> l), 0);
  // Marked from the start, so that even a texture that was never locked goes up, filled with
  // zeros, at its first draw.
  t->level_dirty.assign(levels, 1);
  t->dirty = true;
  t->min_filter = t->mag_filter = t->wrap_s = t->wrap_t = -1;
  count_create(dev, pool);
  *out = t;
  return HOST_D8_OK;
}

void host_D8TextureRelease(host_D8Texture* t) {
  if (!t) return;
  if (t->dev) {
    for (auto& s : t->dev->textures)
      if (s == t) s = nullptr;
    if (t->gl) {
      make_current(t->dev);
      counted(glDeleteTextures)(1, &t->gl);
      // GL may give the deleted name to the next texture, which the cache would then take for
      // already bound.
      if (t->dev->gl.texture == GLint(t->gl)) t->dev->gl.texture = -1;
    }
  }
  count_release(t->dev, t->pool);
  delete t;
}

uint32_t host_D8TextureLevelCount(const host_D8Texture* t) { return t ? uint32_t(t->levels.size()) : 0; }

int32_t host_D8TextureLevelSize(const host_D8Texture* t, uint32_t level, uint32_t* width, uint32_t* height) {
  if (!t || level >= t->levels.size()) return HOST_D8_INVALIDCALL;
  if (width) *width = std::max(1u, t->width >> level);
  if (height) *height = std::max(1u, t->height >> level);
  return HOST_D8_OK;
}

uint32_t host_D8TextureFormat(const host_D8Texture* t) { return t ? t->format : 0; }

int32_t host_D8TextureLock(host_D8Texture* t, uint32_t level, host_D8LockedRect* out, uint32_t flags) {
  if (!t || !out || level >= t->levels.size() || t->locked[level]) return HOST_D8_INVALIDCALL;
  // 2: a read-only lock, whose unlock leaves the texels as uploaded.
  t->locked[level] = (flags & HOST_D8LOCK_READONLY) ? 2 : 1;
  // Four bytes a texel whatever the texture's format is, without padding. bits points straight
  // into the level, and what is written there counts once the level is unlocked.
  out->pitch = int32_t(std::max(1u, t->width >> level) * 4);
  out->bits = t->levels[level].data();
  return HOST_D8_OK;
}

int32_t host_D8TextureUnlock(host_D8Texture* t, uint32_t level) {
  if (!t || level >= t->levels.size() || !t->locked[level]) return HOST_D8_INVALIDCALL;
  if (t->locked[level] == 1) mark_level(t, level);
  t->locked[level] = 0;
  return HOST_D8_OK;
}

int32_t host_D8CreateImageSurface(host_D8Device* dev, uint32_t width, uint32_t height, uint32_t format,
                                  host_D8Surface** out) {
  if (!out) return HOST_D8_INVALIDCALL;
  *out = nullptr;
  if (!dev || width == 0 || height == 0 || width > 8192 || height > 8192) return HOST_D8_INVALIDCALL;
  *out = new host_D8Surface{width, height, format, std::vector<uint32_t>(size_t(width) * height), false, false};
  return HOST_D8_OK;
}

void host_D8SurfaceRelease(host_D8Surface* s) { delete s; }

int32_t host_D8SurfaceLock(host_D8Surface* s, host_D8LockedRect* out, uint32_t) {
  // A surface that stands for the back buffer has no pixels to hand out.
  if (!s || !out || s->locked || s->back_buffer) return HOST_D8_INVALIDCALL;
  s->locked = true;
  out->pitch = int32_t(s->width * 4);
  out->bits = s->pixels.data();
  return HOST_D8_OK;
}

int32_t host_D8SurfaceUnlock(host_D8Surface* s) {
  if (!s || !s->locked) return HOST_D8_INVALIDCALL;
  s->locked = false;
  return HOST_D8_OK;
}

int32_t host_D8CreateTextureFromFileInMemory(host_D8Device* dev, const void* data, size_t bytes, uint32_t width,
                                             uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                                             uint32_t pool, uint32_t colour_key, host_D8Texture** out) {
  if (!out) return HOST_D8_INVALIDCALL;
  *out = nullptr;
  uint32_t pw = 0, ph = 0;
  // The first call, without an output, only finds the size; the second fills the pixels. A
  // negative result of either is passed on, with out left null.
  int32_t r = host_D8DecodePicture(data, bytes, &pw, &ph, nullptr, 0);
  if (r < 0) return r;
  std::vector<uint32_t> pixels(size_t(pw) * ph);
  r = host_D8DecodePicture(data, bytes, &pw, &ph, pixels.data(), pixels.size());
  if (r < 0) return r;
  // Zero means no key. The key is compared with the full 32 bits, alpha included, and a match
  // becomes transparent black. This comes before scaling, since averaging would blur the key
  // colour into values that no longer match.
  if (colour_key)
    for (uint32_t& c : pixels)
      if (c == colour_key) c = 0;
  if (width == 0) width = pw;
  if (height == 0) height = ph;
  host_D8Texture* t = nullptr;
  r = host_D8CreateTexture(dev, width, height, levels, usage, format, pool, &t);
  if (r < 0) return r;
  if (width == pw && height == ph)
    t->levels[0] = std::move(pixels);
  else
    box_down(pixels, pw, ph, t->levels[0], width, height);
  // Builds the smaller levels from the first and marks the whole chain for upload, the first level
  // included.
  fill_mips(t);
  *out = t;
  return HOST_D8_OK;
}

int32_t host_D8FilterTexture(host_D8Texture* t) {
  if (!t) return HOST_D8_INVALIDCALL;
  fill_mips(t);
  return HOST_D8_OK;
}

int32_t host_D8GetBackBuffer(host_D8Device* dev, host_D8Surface** out) {
  if (!out) return HOST_D8_INVALIDCALL;
  *out = nullptr;
  if (!dev) return HOST_D8_INVALIDCALL;
  *out = new host_D8Surface{dev->width, dev->height, dev->params.back_buffer_format, {}, false, true};
  return HOST_D8_OK;
}

int32_t host_D8SurfaceSize(const host_D8Surface* s, uint32_t* width, uint32_t* height, uint32_t* format) {
  if (!s) return HOST_D8_INVALIDCALL;
  if (width) *width = s->width;
  if (height) *height = s->height;
  if (format) *format = s->format;
  return HOST_D8_OK;
}

int32_t host_D8CopyRects(host_D8Texture* src, uint32_t sx, uint32_t sy, uint32_t width, uint32_t height,
                         host_D8Texture* dst, uint32_t dx, uint32_t dy) {
  if (!src || !dst || src->levels.empty() || dst->levels.empty() || src == dst) return HOST_D8_INVALIDCALL;
  if (sx >= src->width || sy >= src->height || dx >= dst->width || dy >= dst->height) return HOST_D8_INVALIDCALL;
  // Cut to what both textures have: 100 columns from 200 in a source 256 wide leave 56. The check
  // above keeps the subtractions from going below zero.
  width = std::min(std::min(width, src->width - sx), dst->width - dx);
  height = std::min(std::min(height, src->height - sy), dst->height - dy);
  for (uint32_t r = 0; r < height; r++)
    memcpy(dst->levels[0].data() + size_t(dy + r) * dst->width + dx, src->levels[0].data() + size_t(sy + r) * src->width + sx,
           size_t(width) * 4);
  // Only level 0 is copied; smaller levels keep their texels until the caller filters the texture.
  mark_level(dst, 0);
  return HOST_D8_OK;
}

int32_t host_D8LoadTexturePixels(host_D8Texture* dst, uint32_t dx, uint32_t dy, const uint32_t* pixels,
                                 uint32_t pitch, uint32_t width, uint32_t height, uint32_t colour_key) {
  // pitch counts pixels, not bytes, as the rows are reached by indexing a 32-bit array.
  if (!dst || !pixels || dst->levels.empty() || pitch < width) return HOST_D8_INVALIDCALL;
  if (dx >= dst->width || dy >= dst->height) return HOST_D8_INVALIDCALL;
  width = std::min(width, dst->width - dx);
  height = std::min(height, dst->height - dy);
  const uint32_t f = dst->format;
  // Brings a channel to what 5 bits can hold and spreads it over 8 by repeating the top bits: 200
  // becomes 200 | 6 = 206, and 255 stays 255.
  const auto five = [](uint32_t c) { return ((c >> 3) << 3) | (c >> 5); };
  for (uint32_t r = 0; r < height; r++)
    for (uint32_t c = 0; c < width; c++) {
      uint32_t p = pixels[size_t(r) * pitch + c];
      // Tested on the caller's pixel, before any rounding to the format. In a format without alpha
      // the cleared pixel then turns into opaque black.
      if (colour_key && p == colour_key) p = 0;
      if (f == HOST_D8FMT_A1R5G5B5) {
        const uint32_t a = (p >> 24) >= 128 ? 0xFF000000u : 0u;
        p = a | five((p >> 16) & 0xFF) << 16 | five((p >> 8) & 0xFF) << 8 | five(p & 0xFF);
      } else if (f == HOST_D8FMT_R5G6B5 || f == HOST_D8FMT_X8R8G8B8 || f == HOST_D8FMT_X1R5G5B5) {
        p |= 0xFF000000u;
      }
      dst->levels[0][size_t(dy + r) * dst->width + dx + c] = p;
    }
  mark_level(dst, 0);
  return HOST_D8_OK;
}

int32_t host_D8CreateRenderToSurface(host_D8Device* dev, uint32_t width, uint32_t height, uint32_t format,
                                     int32_t depth_stencil, uint32_t, host_D8RenderToSurface** out) {
  if (!out) return HOST_D8_INVALIDCALL;
  *out = nullptr;
  // A depth buffer isn't offered here, so asking for one fails rather than giving drawing without
  // a depth test.
  if (!dev || width == 0 || height == 0 || width > 4096 || height > 4096 || depth_stencil) return HOST_D8_INVALIDCALL;
  if (dev->lost) return HOST_D8_DEVICELOST;
  make_current(dev);
  auto* r = new host_D8RenderToSurface{};
  r->dev = dev, r->width = width, r->height = height, r->format = format;
  r->colour = colour_target(&r->fbo, width, height);
  const bool complete = counted(glCheckFramebufferStatus)(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  counted(glBindFramebuffer)(GL_FRAMEBUFFER, dev->back_fbo);
  // colour_target bound its own frame buffer and texture past the cache. The back buffer is bound
  // again and noted, and the texture is marked unknown.
  dev->gl.fbo = GLint(dev->back_fbo), dev->gl.texture = -1;
  if (!complete) {
    counted(glDeleteFramebuffers)(1, &r->fbo);
    counted(glDeleteTextures)(1, &r->colour);
    delete r;
    return HOST_D8_NOTAVAILABLE;
  }
  // Counted as a default-pool object, so a reset is refused while one is alive and no scene can be
  // left pointing at it.
  count_create(dev, HOST_D8POOL_DEFAULT);
  *out = r;
  return HOST_D8_OK;
}

void host_D8RenderToSurfaceRelease(host_D8RenderToSurface* r) {
  if (!r) return;
  host_D8Device* dev = r->dev;
  if (dev) {
    // Released in the middle of a scene: drawing goes back to the back buffer with the viewport it
    // had before.
    if (dev->target == r) dev->target = nullptr, dev->viewport = r->saved, bump(dev, G_VP);
    make_current(dev);
    counted(glDeleteFramebuffers)(1, &r->fbo);
    if (dev->gl.fbo == GLint(r->fbo)) dev->gl.fbo = -1;
    dev->gl.texture = -1;
    counted(glDeleteTextures)(1, &r->colour);
  }
  count_release(dev, HOST_D8POOL_DEFAULT);
  delete r;
}

int32_t host_D8RenderToSurfaceBeginScene(host_D8RenderToSurface* r, host_D8Texture* t, uint32_t level,
                                         const host_D8Viewport* vp) {
  // Accepts one scene at a time, a texture of the same device made as a target, and a level that
  // exists. The size test below is exact, because the scene's image is copied to the level pixel
  // for pixel.
  if (!r || !t || !vp || r->texture || !r->dev || r->dev->target || r->dev->in_scene || t->dev != r->dev ||
      !(t->usage & HOST_D8USAGE_RENDERTARGET) || level >= t->levels.size())
    return HOST_D8_INVALIDCALL;
  if (std::max(1u, t->width >> level) != r->width || std::max(1u, t->height >> level) != r->height ||
      uint64_t(vp->x) + vp->width > r->width || uint64_t(vp->y) + vp->height > r->height)
    return HOST_D8_INVALIDCALL;
  if (r->dev->lost) return HOST_D8_DEVICELOST;
  r->texture = t, r->level = level;
  r->saved = r->dev->viewport;
  r->dev->viewport = *vp;
  // Pre-transformed vertices are placed by the viewport uniform, so it must follow the change of
  // viewport here and again at the end.
  bump(r->dev, G_VP);
  r->dev->target = r;
  r->dev->in_scene = true;
  return HOST_D8_OK;
}

int32_t host_D8RenderToSurfaceEndScene(host_D8RenderToSurface* r) {
  if (!r || !r->texture || !r->dev || r->dev->target != r) return HOST_D8_INVALIDCALL;
  host_D8Device* dev = r->dev;
  host_D8Texture* t = r->texture;
  make_current(dev);
  std::vector<uint32_t> rows(size_t(r->width) * r->height);
  counted(glBindFramebuffer)(GL_READ_FRAMEBUFFER, r->fbo);
  counted(glPixelStorei)(GL_PACK_ALIGNMENT, 4);
  counted(glReadPixels)(0, 0, GLsizei(r->width), GLsizei(r->height), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
  counted(glBindFramebuffer)(GL_READ_FRAMEBUFFER, 0);
  std::vector<uint32_t>& level = t->levels[r->level];
  const bool alpha_only = t->format == HOST_D8FMT_A8;
  const bool opaque = t->format == HOST_D8FMT_R5G6B5 || t->format == HOST_D8FMT_X8R8G8B8 ||
                      t->format == HOST_D8FMT_X1R5G5B5 || t->format == HOST_D8FMT_R8G8B8 ||
                      t->format == HOST_D8FMT_R3G3B2 || t->format == HOST_D8FMT_X4R4G4B4;
  for (uint32_t y = 0; y < r->height; y++)
    for (uint32_t x = 0; x < r->width; x++) {
      // Turns the rows over, as GL delivers the bottom one first.
      uint32_t c = rows[size_t(r->height - 1 - y) * r->width + x];
      // The image drawn is always RGBA8, so the texel is fitted to the format here: an alpha
      // texture keeps nothing but alpha, and one without alpha becomes opaque.
      if (alpha_only) c &= 0xFF000000u;
      if (opaque) c |= 0xFF000000u;
      level[size_t(y) * r->width + x] = c;
    }
  // The level goes back to GL at the texture's next draw, the same way as after a lock.
  mark_level(t, r->level);
  dev->target = nullptr;
  dev->viewport = r->saved;
  bump(dev, G_VP);
  dev->in_scene = false;
  r->texture = nullptr;
  return HOST_D8_OK;
}

int32_t host_D8ReadBackBuffer(host_D8Device* dev, uint32_t* out, size_t words) {
  return dev ? read_target(dev, dev->back_fbo, out, words) : 0;
}

int32_t host_D8ReadPresented(host_D8Device* dev, uint32_t* out, size_t words) {
  if (!dev) return 0;
  // The window's own buffer is gone after the swap: the ramp applied on the CPU instead.
  if (!dev->d3d->headless) {
    if (!read_target(dev, dev->back_fbo, out, words)) return 0;
    for (size_t i = 0; i < size_t(dev->width) * dev->height; i++) {
      const uint32_t c = out[i];
      // Takes the high byte of each 16-bit ramp entry, so with the identity ramp a pixel keeps its
      // colour and only its alpha becomes 255.
      out[i] = 0xFF000000u | uint32_t(dev->ramp.red[(c >> 16) & 0xFF] >> 8) << 16 |
               uint32_t(dev->ramp.green[(c >> 8) & 0xFF] >> 8) << 8 | uint32_t(dev->ramp.blue[c & 0xFF] >> 8);
    }
    return 1;
  }
  return read_target(dev, dev->front_fbo, out, words);
}

int32_t host_D8IsHeadless(const host_D8Device* dev) { return dev && dev->d3d->headless ? 1 : 0; }

void host_D8TestSetAdapters(const host_D8FakeAdapter* adapters, uint32_t count) {
  // Also sets the call counters to zero. A null list or a count of 0 leaves no adapters, which
  // brings the real one back.
  g_fake = Fakes{};
  for (uint32_t i = 0; adapters && i < count; i++) {
    const host_D8FakeAdapter& a = adapters[i];
    g_fake.adapters.push_back(a);
    // The arrays are copied, and modes and formats are looked up in the copies.
    g_fake.modes.emplace_back(a.modes, a.modes + a.mode_count);
    g_fake.depths.emplace_back(a.depth_formats, a.depth_formats + a.depth_count);
    g_fake.renders.emplace_back(a.render_formats, a.render_formats + a.render_count);
  }
}

void host_D8TestLoseDevice(host_D8Device* dev) {
  if (dev) dev->lost = 1;
}
void host_D8TestAllowReset(host_D8Device* dev) {
  // Has an effect only on a lost device, so a test can't put a working one into the may-be-reset
  // state.
  if (dev && dev->lost) dev->lost = 2;
}

host_D8Counts host_D8TestCounts(const host_D8Device* dev) {
  host_D8Counts c = dev ? dev->counts : host_D8Counts{};
  // These two are totals of the process, not of this device, so a benchmark has to take the
  // difference of two readings.
  c.gl_calls = int64_t(g_gl_calls);
  c.upload_bytes = int64_t(g_upload_bytes);
  return c;
}

uint32_t host_D8TestCreateCalls(uint32_t* last_behaviour) {
  if (last_behaviour) *last_behaviour = g_fake.last_behaviour;
  return g_fake.create_calls;
}
