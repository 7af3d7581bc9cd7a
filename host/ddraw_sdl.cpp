// SDL2 presenting for the DirectDraw stand-in: the screen record is uploaded to a streaming
// texture of its own pixel format (RGB565, RGB555 or XRGB8888) and drawn over the whole
// window; full screen is a desktop-sized window with the mode's logical size. Also the
// message-box chooser of the display-mode dialog.
#include "host/ddraw_sdl.h"

#include <SDL.h>

#include <cstdio>

#include "host/ddraw.h"
#include "host/system.h"
#include "host/window.h"
#include "host/window_sdl.h"

namespace {

// Shows the emulated screen in an SDL window and offers the display-mode choice as a message box.
// Opening picks a window and gives it a renderer; each present then uploads the screen record to a
// streaming texture and draws it, and closing undoes both. All of this shares one static state
// record, so there is a single output at a time, and presenting before a successful open does
// nothing. The chooser uses none of that state.
struct SdlState {
  SDL_Window* window;
  int own_window; // made here because the program has no SDL window
  int fullscreen;
  SDL_Renderer* renderer;
  SDL_Texture* texture;
  int32_t tex_width, tex_height;
  uint32_t tex_format;
};

SdlState s;

// The program window's SDL window, or one of our own.
SDL_Window* take_window(host_Window* window, int32_t width, int32_t height) {
  SDL_Window* w = window ? host_WindowSdl(window) : nullptr;
  if (w) return w;
  if (s.own_window && s.window) return s.window;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return nullptr;
  w = SDL_CreateWindow("vobra", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, 0);
  if (!w) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return nullptr;
  }
  s.own_window = 1;
  return w;
}

uint32_t sdl_format(const host_DDScreen* screen) {
  if (screen->bits == 16) return screen->format_code == 555 ? SDL_PIXELFORMAT_RGB555 : SDL_PIXELFORMAT_RGB565;
  // SDL's RGB888 is a 32-bit pixel with an unused top byte, not a packed 24-bit one.
  if (screen->bits == 32) return SDL_PIXELFORMAT_RGB888;
  return SDL_PIXELFORMAT_UNKNOWN;
}

} // namespace

int host_DDSdlOpen(host_Window* window, int fullscreen, int32_t width, int32_t height) {
  SDL_Window* w = take_window(window, width, height);
  if (!w) return 0;
  // A renderer is bound to its window, and a texture to its renderer, so a different window means
  // rebuilding both, texture first.
  if (s.window != w || !s.renderer) {
    if (s.texture) SDL_DestroyTexture(s.texture);
    if (s.renderer) SDL_DestroyRenderer(s.renderer);
    s.texture = nullptr;
    s.renderer = SDL_CreateRenderer(w, -1, 0);
    if (!s.renderer) s.renderer = SDL_CreateRenderer(w, -1, SDL_RENDERER_SOFTWARE);
    // Stored before the failure check so that host_DDSdlClose can destroy a window made here.
    s.window = w;
    if (!s.renderer) {
      host_DDSdlClose();
      return 0;
    }
  }
  s.fullscreen = fullscreen;
  if (fullscreen) {
    SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP);
    // SDL scales the mode to the desktop keeping its aspect: 640×480 on 1920×1080 is drawn
    // 1440×1080 with bars at the sides.
    SDL_RenderSetLogicalSize(s.renderer, width, height);
  } else {
    SDL_RenderSetLogicalSize(s.renderer, 0, 0);
  }
  return 1;
}

void host_DDSdlPresent(const host_DDScreen* screen) {
  if (!s.renderer || !screen || !screen->pixels) return;
  uint32_t format = sdl_format(screen);
  if (format == SDL_PIXELFORMAT_UNKNOWN) return;
  // The texture is reused until size or format changes; after a failed creation it stays null, so
  // the next present tries again.
  if (!s.texture || s.tex_width != screen->width || s.tex_height != screen->height || s.tex_format != format) {
    if (s.texture) SDL_DestroyTexture(s.texture);
    s.texture = SDL_CreateTexture(s.renderer, format, SDL_TEXTUREACCESS_STREAMING, screen->width, screen->height);
    if (!s.texture) return;
    s.tex_width = screen->width, s.tex_height = screen->height, s.tex_format = format;
  }
  // The pitch is in bytes and may exceed width times pixel size; passing it skips the row padding.
  SDL_UpdateTexture(s.texture, nullptr, screen->pixels, screen->pitch);
  SDL_RenderClear(s.renderer);
  SDL_RenderCopy(s.renderer, s.texture, nullptr, nullptr);
  SDL_RenderPresent(s.renderer);
}

void host_DDSdlClose() {
  if (s.texture) SDL_DestroyTexture(s.texture);
  if (s.renderer) SDL_DestroyRenderer(s.renderer);
  if (s.window && s.fullscreen) SDL_SetWindowFullscreen(s.window, 0);
  if (s.own_window && s.window) {
    SDL_DestroyWindow(s.window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }
  // Clearing everything makes a repeated close do nothing and host_DDSdlIsOpen return 0.
  s = {};
}

int host_DDSdlIsOpen() { return s.renderer != nullptr; }

int32_t host_DDSdlChooser(const char* title, const char* const* entries, int32_t count, int32_t selected) {
  constexpr int32_t MAX_BUTTONS = 8;
  if (!entries || count <= 0) return -1;
  // Entries past the eighth get no button and so cannot be chosen.
  if (count > MAX_BUTTONS) count = MAX_BUTTONS;
  // Entries are code page 1252; SDL shows UTF-8.
  static char texts[MAX_BUTTONS][512];
  SDL_MessageBoxButtonData buttons[MAX_BUTTONS] = {};
  for (int32_t i = 0; i < count; i++) {
    host_Cp1252ToUtf8(entries[i] ? entries[i] : "", texts[i], sizeof texts[i]);
    // The button id is the entry's index, so SDL's answer is returned without mapping.
    buttons[i].buttonid = i;
    buttons[i].text = texts[i];
    if (i == selected) buttons[i].flags = SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
  }
  char utf8_title[512];
  host_Cp1252ToUtf8(title ? title : "", utf8_title, sizeof utf8_title);
  SDL_MessageBoxData box = {};
  box.flags = SDL_MESSAGEBOX_INFORMATION;
  box.title = utf8_title;
  box.message = utf8_title;
  box.numbuttons = count;
  box.buttons = buttons;
  int chosen = -1;
  if (SDL_ShowMessageBox(&box, &chosen) != 0) return -1;
  // SDL reports -1 when the box is closed without a button, which callers read as keeping the
  // selection.
  return chosen >= 0 && chosen < count ? chosen : -1;
}
