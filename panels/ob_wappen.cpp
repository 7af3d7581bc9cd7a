/*
 * Lets the player choose one of eight coats of arms and settles clashes with other persons. OK
 * writes the choice into the player's colour field by request, waits for it, and only then tests
 * for a clash; a free choice sends the system message and closes the panel, while a clash leaves
 * it open. The buttons form a radio group whose enabled state is renewed every frame, as others
 * may choose meanwhile.
 */
#include "panels/ob_wappen.h"

#include <cstddef>
#include <cstring>

#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_packets.h"
#include "panels/ob_frame.h"
#include "shell/ingame/sv_aids.h"
#include "shell/ingame/sv_boxes.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"

namespace {

constexpr int32_t kX = 10, kStep = 48, kY = 120;

// Arms are stored as graphic numbers, so arms 3 is compared as 1345. The player is left out by
// address and must therefore point into gm_Characters.
template <typename Test>
bool carried(int32_t arms, const gm_Character* player, Test test) {
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && &c != player && c.farbe == OB_GFX_WAPPEN + arms && test(c)) return true;
  return false;
}

} // namespace

bool ob_WappenGetragen(int32_t arms, const gm_Character* player) {
  return carried(arms, player, [](const gm_Character&) { return true; });
}

bool ob_WappenBlockiert(int32_t arms, const gm_Character* player) {
  return carried(arms, player, [](const gm_Character& c) { return c.kind != 6 && c.kind != 10; });
}

int32_t ob_WappenWaehlen(gm_Character* player, int32_t arms) {
  if (!player || arms < 0 || arms >= OB_WAPPEN) return -1;
  const int32_t slot =
      gm_SendValueField(player->id, int32_t(offsetof(gm_Character, farbe)), 4, OB_GFX_WAPPEN + arms);
  if (slot < 0) return -1;
  ob_WaitRequest(slot);
  // Tested after the wait, not before, so that a choice which reached the shared state in the
  // meantime is seen as well.
  if (ob_WappenBlockiert(arms, player)) return 0;
  uint8_t data[124] = {};
  // The message carries the player's slot in its first four bytes; the rest stays zero.
  const int32_t me = player->slot;
  std::memcpy(data, &me, 4);
  cm_RequestSysMessage(OB_SYS_WAPPEN, data);
  return 1;
}

void ob_ChooseWappen() {
  gm_Character* me = gm_CurrentPlayer;
  if (!me) return;
  ob_Panel p;
  p.self = sv_ScreenIdOf(ob_ChooseWappen);
  ob_OpenForm(&p, OB_FORM_WAPPEN);
  auto win = [&](int n) { return p.form >= 0 ? d2_GetFormWin(p.form, n) : -1; };
  if (win(0) >= 0) sv_RestoreWindowPos(win(0), 0);
  ob_Text(&p, 1, OB_TXT_WAPPEN);
  int32_t buttons[OB_WAPPEN];
  int32_t group = -1;
  for (int i = 0; i < OB_WAPPEN; ++i) {
    buttons[i] = win(2) >= 0 ? d2_AddObj(kX + kStep * i, kY, OB_GFX_WAPPEN + i, win(2)) : -1;
    if (d2_Obj* o = d2_GetObj(buttons[i])) o->toggle = 1;
    if (buttons[i] < 0) continue;
    if (group < 0) group = d2_CreateRadioGroup(1, buttons[i]);
    else d2_AddToRadioGroup(group, buttons[i]);
    if (ob_WappenGetragen(i, me)) d2_EnableObj(buttons[i], 0);
  }
  if (group >= 0) d2_RadioGroups[group].flags |= 1;
  int32_t ok[1] = {ob_Button(&p, 3, ob_Text(&p, 3, OB_TXT_WAPPEN_OK), 0)};
  sv_ResetView();
  while (ob_Frame(&p)) {
    // Takes over from the state set at creation and uses the narrower test, so arms worn only by
    // kinds 6 or 10 can be chosen.
    for (int i = 0; i < OB_WAPPEN; ++i)
      if (buttons[i] >= 0) d2_EnableObj(buttons[i], ob_WappenBlockiert(i, me) ? 0 : 1);
    if (group >= 0) d2_UpdateRadioGroup(group);
    const int32_t chosen = group >= 0 ? d2_RadioGroups[group].selected : -1;
    if (ok[0] >= 0) d2_EnableObj(ok[0], chosen >= 0 ? 1 : 0);
    if (chosen < 0 || d2_ClickId != OB_CLICK_TEXT_BUTTON || ok[0] < 0 || d2_MouseObj != ok[0]) continue;
    // Results 0 and -1 both keep the panel open for another try.
    if (ob_WappenWaehlen(me, chosen) == 1) ob_Close();
  }
  if (group >= 0) d2_ClearRadioGroup(group);
  ob_CloseForm(&p, false);
}

void ob_InstallWappenHooks() { gm_Hook.ob_ChooseWappen = ob_ChooseWappen; }
