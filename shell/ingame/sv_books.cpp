// Books lying in the scene: opening onto the book object (or an open-book model in its place),
// the page forms on the four texture pairs, the page turns with their animation guard, the
// per-frame redraw and the close that gives everything back.
#include "shell/ingame/sv_books.h"

#include <cstdio>

#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_morph.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_types.h"
#include "platform/bio.h"
#include "platform/inp.h"
#include "platform/mem.h"
#include "platform/sb.h"
#include "render3d/d3d.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d3_tools/d3t_objects.h"

namespace {

constexpr int32_t kFindHidden = 1;
constexpr uint8_t kObjectFlag5 = 0x20;

void play(const char* name) {
  if (sb_IsActive()) sb_PlaySample(nullptr, name, 1, 63, 127, 0, 0);
}

// The page's form on texture pair n (0: no textures).
void bind_pair(int32_t form, int32_t n) {
  if (n <= 0) {
    d2_ReleaseFormTextures(form);
    return;
  }
  char top[64], bottom[64];
  std::snprintf(top, sizeof top, SV_BOOK_TEXTURE_TOP, int(n));
  std::snprintf(bottom, sizeof bottom, SV_BOOK_TEXTURE_BOTTOM, int(n));
  d2_SetFormTextures(form, top, bottom);
}

// The animation's name as its track keeps it: the file name without the folder.
const char* bare(const char* path) {
  const char* name = path;
  for (const char* c = path; *c; ++c)
    if (*c == '\\' || *c == '/') name = c + 1;
  return name;
}

// The page-turn animation on one of the book's three tracks: 1 still running, 0 none left
// (a finished one is taken off).
int32_t turn_running(sv_Buch* b) {
  d3_Object* o = b->object;
  if (!o || !o->draw) return 0;
  for (const char* anim : {SV_BOOK_ANIM_FORWARD, SV_BOOK_ANIM_BACK})
    for (const d3_MorphSlot& s : o->draw->lods[0].slots) {
      if (!s.stream || bio_NameCompare(s.stream->name, bare(anim)) != 0) continue;
      const d3_AnimFlags f = {{s.flags[0], s.flags[1], s.flags[2], s.flags[3]}};
      if (f.has2(D3_AF_PLAYING) && !f.has1(D3_AF_FINISHED)) return 1;
      d3t_RemoveObjectAnim(o, bare(anim));
      break;
    }
  return 0;
}

int32_t turn(sv_Buch* b, int32_t by) {
  if (!b) return 0;
  if (by < 0 ? b->current < 2 : b->current + 2 >= b->count) return 0;
  if (turn_running(b)) return 0;
  const int32_t first = by < 0 ? b->current - 2 : b->current, last = by < 0 ? b->current + 2 : b->current + 4;
  for (int32_t i = 0; i < b->count; ++i) {
    const bool near = i >= first && i <= last;
    bind_pair(b->pages[i], near ? sv_BookTexturePair(i) : 0);
    d2_EnableForm(b->pages[i], near ? 1 : 0);
  }
  if (b->object) d3t_AttachObjectAnim(b->object, by < 0 ? SV_BOOK_ANIM_BACK : SV_BOOK_ANIM_FORWARD, SV_BOOK_ANIM_MODE);
  b->current += by;
  // A button held as the page turns asks for one more, which the running animation refuses.
  if (d2_ClickId == (by < 0 ? SV_BOOK_BUTTON_PREV : SV_BOOK_BUTTON_NEXT)) turn(b, by);
  play(SV_SND_BOOK_TURN);
  return 1;
}

void free_book(sv_Buch* b) {
  for (int32_t i = 0; i < b->count; ++i)
    if (b->pages[i] >= 0) {
      d2_ReleaseFormTextures(b->pages[i]);
      d2_CloseForm(b->pages[i]);
    }
  m_free_debug(b);
}

} // namespace

int32_t sv_BookTexturePair(int32_t page) { return page % SV_BOOK_TEXTURE_PAIRS + 1; }

sv_Buch* OpenBook(const char* object, const char* model, int32_t count, const char* const* forms) {
  // The page table holds 16: a longer book is refused, not written past its end.
  if (!object || count < 0 || count > SV_BOOK_PAGES || (count && !forms)) return nullptr;
  sv_Buch* b = static_cast<sv_Buch*>(m_alloc_debug(sizeof(sv_Buch), SV_BOOK_TAG));
  if (!b) return nullptr;
  for (int32_t& p : b->pages) p = -1;
  d3_Object* scene = d3t_FindSceneObject(object, kFindHidden);
  if (!scene) {
    m_free_debug(b);
    return nullptr;
  }
  b->object = scene;
  if (model) {
    d3_Object* open = d3_CreateObjectFromStock(scene->parent, &scene->pos, &scene->angles, model);
    if (open) {
      d3_ShowObject(scene, false);
      b->saved = scene;
      b->object = open;
    }
  }
  b->object->flags_a = uint8_t(b->object->flags_a & ~kObjectFlag5);
  d3_Hook.d3_RelightObject(b->object);
  b->arrows[0] = b->arrows[1] = -1;
  b->current = 0;
  b->count = count;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t form = forms[i] ? d2_LoadTextureForm(0, 0, forms[i]) : -1;
    if (form <= 0) { // 0: the form loaded but its surfaces did not
      b->count = i;
      if (b->saved) {
        d3_KillObject(b->object);
        d3_ShowObject(b->saved, true);
      }
      free_book(b);
      return nullptr;
    }
    b->pages[i] = form;
    bind_pair(form, i + 1);
    d2_DrawTextureForm(form);
    if (i >= 3) d2_EnableForm(form, 0);
  }
  if (d3d_UsedCard.zmode == 2) {
    d3_Hook.d3d_SetZMode(false);
    b->zmode_switched = true;
  }
  play(SV_SND_BOOK_OPEN);
  return b;
}

void sv_CloseBook(sv_Buch* b) {
  if (!b) return;
  if (b->object) d3t_RemoveObjectAnims(b->object);
  if (b->saved) {
    d3_ShowObject(b->saved, true);
    d3_KillObject(b->object);
  }
  for (int32_t& a : b->arrows)
    if (a >= 0) d2_DeleteObj(a);
  if (b->zmode_switched) d3_Hook.d3d_SetZMode(true);
  free_book(b);
  play(SV_SND_BOOK_CLOSE);
}

void sv_UpdateBook(sv_Buch* b) {
  if (!b) return;
  for (int32_t i = 0; i < b->count; ++i)
    if (i != b->current && i != b->current + 1) d2_EnableForm(b->pages[i], 0);
  if (d2_ClickObj && inp_Frame.left_released) {
    if (b->arrows[0] >= 0 && d2_GetObj(b->arrows[0]) == d2_ClickObj)
      sv_BookPrevPage(b);
    else if (b->arrows[1] >= 0 && d2_GetObj(b->arrows[1]) == d2_ClickObj)
      sv_BookNextPage(b);
  }
  const int32_t page = b->current + (b->redraw_right ? 1 : 0);
  if (page < b->count) d2_DrawTextureForm(b->pages[page]);
  b->redraw_right = !b->redraw_right;
}

int32_t sv_BookTurning(sv_Buch* b) { return b ? turn_running(b) : 0; }

int32_t sv_BookNextPage(sv_Buch* b) { return turn(b, 2); }
int32_t sv_BookPrevPage(sv_Buch* b) { return turn(b, -2); }

void sv_HandleBookButtons(sv_Buch* b) {
  if (!b) return;
  if (d2_ClickId == SV_BOOK_BUTTON_NEXT)
    sv_BookNextPage(b);
  else if (d2_ClickId == SV_BOOK_BUTTON_PREV)
    sv_BookPrevPage(b);
}
