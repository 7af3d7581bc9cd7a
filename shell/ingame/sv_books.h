// Books lying in the scene (the personal book, the mercenaries' book, the law book): the
// callers' page forms drawn into the page textures of the book model, turned two at a time
// with a page-turn animation. Four texture pairs serve any number of pages. The contents of
// the pages are the callers'.
#pragma once
#include <cstdint>
#include <initializer_list>

struct d3_Object;

constexpr int SV_BOOK_PAGES = 16;
constexpr int32_t SV_BOOK_TEXTURE_PAIRS = 4;
constexpr const char* SV_BOOK_TAG = "q7_sv:OpenBook:b";
constexpr const char* SV_BOOK_TEXTURE_TOP = "Buch_Seite%i_oben_ns_nm";
constexpr const char* SV_BOOK_TEXTURE_BOTTOM = "Buch_Seite%i_unten_ns_nm";
constexpr const char* SV_BOOK_ANIM_FORWARD = "buch\\Buch_vorblaettern.baf";
constexpr const char* SV_BOOK_ANIM_BACK = "buch\\Buch_zurueckblaettern.baf";
constexpr int32_t SV_BOOK_ANIM_MODE = 18;
constexpr int32_t SV_BOOK_BUTTON_NEXT = 1747, SV_BOOK_BUTTON_PREV = 1748;
constexpr const char* SV_SND_BOOK_OPEN = "Aufklappen_s";
constexpr const char* SV_SND_BOOK_CLOSE = "Zuklappen_s";
constexpr const char* SV_SND_BOOK_TURN = "Umblaettern_s";

struct sv_Buch {
  d3_Object* object;       // the book shown: the scene's, or the model put in its place
  d3_Object* saved;        // the scene's own book while a model replaces it, else null
  int32_t pages[SV_BOOK_PAGES]; // texture form handles
  int32_t arrows[2];       // 2D object handles, -1 absent
  int32_t current;         // the left page of the visible double page (even)
  int32_t count;
  bool zmode_switched;     // opening left the w mode for the z mode
  bool redraw_right;       // the page redrawn in the next frame
};

// Opens the book of the scene object of that name (model: the open-book model put in its
// place, or null) with the page forms; null when the object is missing, a form does not load,
// or there are more than 16 forms.
sv_Buch* OpenBook(const char* object, const char* model, int32_t count, const char* const* forms);
inline sv_Buch* OpenBook(const char* object, const char* model, std::initializer_list<const char*> forms) {
  return OpenBook(object, model, int32_t(forms.size()), forms.begin());
}
void sv_CloseBook(sv_Buch* book);
// Once a frame while the book is open.
void sv_UpdateBook(sv_Buch* book);
// Two pages on or back: 1 when the turn starts, 0 when refused (no pages there, or the last
// turn's animation still runs).
int32_t sv_BookNextPage(sv_Buch* book);
int32_t sv_BookPrevPage(sv_Buch* book);
// 1 while a page turn's animation runs (a finished one is taken off), else 0.
int32_t sv_BookTurning(sv_Buch* book);
// Turns the pages when the 2D object clicked this frame is the forward or the back button.
void sv_HandleBookButtons(sv_Buch* book);
// The texture pair a page draws into: (i mod 4) + 1.
int32_t sv_BookTexturePair(int32_t page);
