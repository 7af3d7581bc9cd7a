// The benchmark's OpenGL peer of the rasteriser (see d3d_glpeer.h).
#include "host/d3d_glpeer.h"

// Draws batches of already projected triangles with OpenGL 3.3 into an off-screen framebuffer and
// converts each finished frame to 16-bit pixels in main memory. host_GLPeerOpen makes the context
// current and leaves the framebuffer, program, vertex array and buffer bound; the texture and
// frame calls rely on that state, so they must follow it on the same thread. host_GLPeerTexture
// hands out the ids that the batches of host_GLPeerFrame name. All state sits in the single Peer
// p, so there is one peer at a time, and host_GLPeerClose frees it and resets p.
#define GL_GLEXT_PROTOTYPES 1
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <GL/glext.h>

#include <vector>

namespace {

// GL names start at 0, which GL's delete calls silently ignore, so host_GLPeerClose can follow an
// open that stopped before making them all.
struct Peer {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext context = EGL_NO_CONTEXT;
  GLuint fbo = 0, colour = 0, depth = 0, program = 0, vao = 0, vbo = 0;
  // A texture's id is its index here, so entries are only appended and stay until
  // host_GLPeerClose.
  std::vector<GLuint> textures;
  int32_t width = 0, height = 0;
  GLint u_screen = -1, u_fog = -1;
  std::vector<uint8_t> rgba;
};
Peer p;

// Undoes the perspective divide (w = 1 / rhw), so that u and v are perspective-correct.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec4 pos;
layout(location = 1) in vec4 diffuse;
layout(location = 2) in vec4 specular;
layout(location = 3) in vec2 uv;
uniform vec2 screen;
out vec4 colour;
out float fog;
out vec2 tex;
void main() {
  float w = 1.0 / pos.w;
  vec2 ndc = vec2(pos.x / screen.x * 2.0 - 1.0, 1.0 - pos.y / screen.y * 2.0);
  gl_Position = vec4(ndc * w, (pos.z * 2.0 - 1.0) * w, w);
  colour = diffuse.bgra;
  fog = specular.a;
  tex = uv;
})";
// Fog 1 keeps the textured colour and fog 0 gives the pure fog colour. Alpha is not fogged, so
// blending sees texture alpha times diffuse alpha. The sampler keeps its initial value, texture
// unit 0, where the batches' textures are bound.
const char* kFragment = R"(#version 330 core
in vec4 colour;
in float fog;
in vec2 tex;
uniform sampler2D image;
uniform vec3 fog_colour;
out vec4 result;
void main() {
  vec4 c = texture(image, tex) * colour;
  result = vec4(mix(fog_colour, c.rgb, fog), c.a);
})";

// Returns 0 if compilation fails; GL never uses 0 as a shader name, so the caller can test for it.
GLuint shader(GLenum kind, const char* text) {
  GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &text, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  return ok ? s : 0;
}

} // namespace

bool host_GLPeerOpen(int32_t width, int32_t height) {
  // An extension function, so its address is looked up at run time; without it the open fails.
  auto get_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  if (!get_display) return false;
  p.display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (p.display == EGL_NO_DISPLAY || !eglInitialize(p.display, nullptr, nullptr)) return false;
  if (!eglBindAPI(EGL_OPENGL_API)) return false;
  // No surface, so no configuration either (EGL_KHR_no_config_context).
  const EGLint ctx_attrs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                              EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  p.context = eglCreateContext(p.display, EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT, ctx_attrs);
  if (p.context == EGL_NO_CONTEXT || !eglMakeCurrent(p.display, EGL_NO_SURFACE, EGL_NO_SURFACE, p.context)) return false;
  p.width = width, p.height = height;
  glGenFramebuffers(1, &p.fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, p.fbo);
  glGenRenderbuffers(1, &p.colour);
  glBindRenderbuffer(GL_RENDERBUFFER, p.colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, p.colour);
  glGenRenderbuffers(1, &p.depth);
  glBindRenderbuffer(GL_RENDERBUFFER, p.depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, p.depth);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
  const GLuint vs = shader(GL_VERTEX_SHADER, kVertex), fs = shader(GL_FRAGMENT_SHADER, kFragment);
  if (!vs || !fs) return false;
  p.program = glCreateProgram();
  glAttachShader(p.program, vs);
  glAttachShader(p.program, fs);
  glLinkProgram(p.program);
  GLint ok = 0;
  glGetProgramiv(p.program, GL_LINK_STATUS, &ok);
  if (!ok) return false;
  glUseProgram(p.program);
  p.u_screen = glGetUniformLocation(p.program, "screen");
  p.u_fog = glGetUniformLocation(p.program, "fog_colour");
  // With 640 × 480, a vertex at x 320, y 120 lands at 0, 0.5 in the shader: y is flipped because
  // screen rows count downwards.
  glUniform2f(p.u_screen, float(width), float(height));
  glGenVertexArrays(1, &p.vao);
  glBindVertexArray(p.vao);
  glGenBuffers(1, &p.vbo);
  // glVertexAttribPointer records the buffer bound at that moment, so the buffer must be bound
  // before the pointers are set.
  glBindBuffer(GL_ARRAY_BUFFER, p.vbo);
  const GLsizei stride = sizeof(host_D3DTLVertex);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(0));
  // The colour's bytes arrive as B, G, R, A and are scaled from 0..255 to 0..1; the shader's .bgra
  // puts red first. These offsets must match the layout of host_D3DTLVertex.
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(16));
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(20));
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(24));
  for (GLuint i = 0; i < 4; i++) glEnableVertexAttribArray(i);
  glViewport(0, 0, width, height);
  glDepthFunc(GL_LEQUAL);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  p.rgba.resize(size_t(width) * size_t(height) * 4);
  return glGetError() == GL_NO_ERROR;
}

int32_t host_GLPeerTexture(int32_t size, const uint32_t* argb) {
  if (p.context == EGL_NO_CONTEXT || size <= 0 || !argb) return -1;
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  // This format and type pair reads each texel as a 32-bit word with alpha in the top byte and
  // blue in the lowest.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
  // GL's default minifying filter expects mipmaps; with one level the texture would be incomplete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  p.textures.push_back(t);
  return int32_t(p.textures.size() - 1);
}

void host_GLPeerFrame(const host_D3DTLVertex* vertices, const host_GLPeerBatch* batches, int32_t count,
                      uint32_t fog_colour, uint16_t* out) {
  if (p.context == EGL_NO_CONTEXT || !vertices || !batches || count <= 0 || !out) return;
  uint32_t total = 0;
  // The upload must reach the furthest vertex in use: batches of 6 from 0 and 3 from 6 give 9.
  for (int32_t i = 0; i < count; i++) total = batches[i].first + batches[i].count > total ? batches[i].first + batches[i].count : total;
  glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(total * sizeof(host_D3DTLVertex)), vertices, GL_STREAM_DRAW);
  const float fr = float((fog_colour >> 16) & 0xFF) / 255.0f, fg = float((fog_colour >> 8) & 0xFF) / 255.0f,
              fb = float(fog_colour & 0xFF) / 255.0f;
  glUniform3f(p.u_fog, fr, fg, fb);
  glClearColor(fr, fg, fb, 1.0f);
  glClearDepth(1.0);
  // The last frame may have ended on a blended batch with depth writes off, and glClear obeys that
  // mask.
  glDepthMask(GL_TRUE);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  for (int32_t i = 0; i < count; i++) {
    const host_GLPeerBatch& b = batches[i];
    // A batch with an unknown texture id is skipped and the rest are still drawn.
    if (b.texture < 0 || size_t(b.texture) >= p.textures.size()) continue;
    glBindTexture(GL_TEXTURE_2D, p.textures[size_t(b.texture)]);
    if (b.blend) {
      glEnable(GL_BLEND);
      glDepthMask(GL_FALSE);
    } else {
      glDisable(GL_BLEND);
      glDepthMask(GL_TRUE);
    }
    glDrawArrays(GL_TRIANGLES, GLint(b.first), GLsizei(b.count));
  }
  // Reading back waits until the drawing is finished, so its cost is part of the frame.
  glReadPixels(0, 0, p.width, p.height, GL_RGBA, GL_UNSIGNED_BYTE, p.rgba.data());
  // GL's rows run bottom-up.
  for (int32_t y = 0; y < p.height; y++) {
    const uint8_t* src = p.rgba.data() + size_t(p.height - 1 - y) * size_t(p.width) * 4;
    uint16_t* dst = out + size_t(y) * size_t(p.width);
    // Keeps the top 5, 6 and 5 bits: 255, 128, 0 becomes 0xFC00.
    for (int32_t x = 0; x < p.width; x++, src += 4)
      dst[x] = uint16_t((src[0] >> 3) << 11 | (src[1] >> 2) << 5 | (src[2] >> 3));
  }
}

void host_GLPeerClose() {
  if (p.display == EGL_NO_DISPLAY) return;
  if (p.context != EGL_NO_CONTEXT) {
    // GL objects are deleted while the context is still current; only then is it released and
    // destroyed.
    if (!p.textures.empty()) glDeleteTextures(GLsizei(p.textures.size()), p.textures.data());
    glDeleteBuffers(1, &p.vbo);
    glDeleteVertexArrays(1, &p.vao);
    glDeleteProgram(p.program);
    glDeleteRenderbuffers(1, &p.colour);
    glDeleteRenderbuffers(1, &p.depth);
    glDeleteFramebuffers(1, &p.fbo);
    eglMakeCurrent(p.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroyContext(p.display, p.context);
  }
  eglTerminate(p.display);
  // Resetting p makes a second close return at once and lets the peer be opened again.
  p = Peer{};
}
