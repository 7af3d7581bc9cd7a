/*
 * Shows one of three law books as an open book in the scene and opens a page for the law the
 * player clicks. The book number picks a row of a fixed table that gives the laws and texts to
 * use. The lines are written once on opening, and their object handles are then compared with the
 * clicked object in the frame loop. The law's page runs its own loop, so the book waits until it
 * closes.
 */
#include "panels/ob_gesetzbuch.h"

#include "gamestate/gm_hooks.h"
#include "panels/ob_frame.h"
#include "platform/inp.h"
#include "shell/ingame/sv_books.h"
#include "town/gs.h"
#include "town/town_services.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"

namespace {

// The law ranges join without gaps: 0 to 7, 8 to 15, 16 to 25. A row may not list more than
// kMaxGesetze laws, the size of the handle array.
constexpr ob_Gesetzbuch kBuecher[] = {
    {275, "ob_GESETZBUCH_VERFASSUNG", 4138, 4145, 0, 8, 4},
    {274, "ob_GESETZBUCH_STEUERN", 4139, 4185, 8, 8, 4},
    {273, "ob_GESETZBUCH_STRAFRECHT", 4140, 4225, 16, 10, 5},
};
constexpr int kMaxGesetze = 10;

bool clicked(int32_t handle) {
  return handle >= 0 && d2_ClickId != OB_CLICK_NONE && d2_ClickObj && d2_ClickObj->index == handle;
}

} // namespace

const ob_Gesetzbuch* ob_FindGesetzbuch(int32_t nummer) {
  for (const ob_Gesetzbuch& b : kBuecher)
    if (b.nummer == nummer) return &b;
  return nullptr;
}

io_Arg ob_GesetzWert(int32_t kind, int32_t value) {
  static constexpr int32_t kWertText[4] = {0, 4113, 4122, 4128};
  // Kind 2 with value 3 gives text 4122 + 3 = 4125.
  if (kind <= 0 || kind > 3) return io_Int(value);
  return io_Id(kWertText[kind] + value);
}

void ob_OpenGesetzbuch(int32_t nummer) {
  const ob_Gesetzbuch* buch = ob_FindGesetzbuch(nummer);
  if (!buch) return;
  sv_Buch* b = OpenBook(buch->objekt, OB_BUCH_MODELL, {OB_FORM_GESETZBUCH, OB_FORM_GESETZBUCH});
  if (!b) return;
  const int32_t links = b->pages[0], rechts = b->pages[1];
  if (d2_SetForm(links, 1) >= 0) io_Text(buch->titel);
  int32_t zeilen[kMaxGesetze];
  for (int i = 0; i < buch->gesetze; ++i) {
    // Stays -1 when the law has no text or no form, and clicked() rejects negative handles.
    zeilen[i] = -1;
    char line[GS_GESETZ_TEXT] = {};
    if (!gs_GetGesetzText(line, int32_t(sizeof line), buch->erstes_gesetz + i)) continue;
    const int32_t page = i < buch->links ? links : rechts;
    if (d2_SetForm(page, 2) < 0) continue;
    const int32_t base = io_Text(OB_GESETZ_ZEILE, {io_Str(line)});
    zeilen[i] = base >= 0 ? d2_GetFormObj(page, 2, base) : -1;
  }
  for (int k = 0; k < 2; ++k)
    if (d2_SetForm(b->pages[k], 3) >= 0) io_Text(OB_TXT_SEITE, {io_Int(k + 1)});
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_OpenGesetzbuch);
  while (ob_Frame(&p)) {
    sv_UpdateBook(b);
    for (int i = 0; i < buch->gesetze; ++i) {
      if (!clicked(zeilen[i])) continue;
      // Read again at the click, so the page shows the current value; bits 8 to 15 of word 0 are
      // the display kind.
      int32_t gesetz[TOWN_GESETZ_WORTE] = {};
      if (gs_GetGesetz(buch->erstes_gesetz + i, gesetz))
        ob_ShowGesetzInfo(buch->erster_text + OB_GESETZ_TEXTE * i,
                          ob_GesetzWert((gesetz[0] >> 8) & 0xff, gesetz[TOWN_GESETZ_WERT]));
      break;
    }
    if (inp_RightUp) ob_Close();
  }
  sv_CloseBook(b);
  gm_Hook.sv_RestoreCamera();
}

void ob_ShowGesetzInfo(int32_t t, io_Arg wert) {
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ShowGesetzInfo);
  ob_OpenForm(&p, OB_FORM_GESETZ_INFO);
  const io_Arg args[2] = {io_Id(t), wert};
  ob_Text(&p, 1, t + 1, std::span<const io_Arg>(args, 2));
  ob_Text(&p, 2, t + 2);
  while (ob_Frame(&p))
    if (inp_RightUp) ob_Close();
  ob_CloseForm(&p, false);
}

void ob_InstallGesetzbuchHooks() { gm_Hook.ob_OpenGesetzbuch = ob_OpenGesetzbuch; }
