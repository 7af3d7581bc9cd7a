// Privileges: the dispatcher and the message form of the pure rights (the handlers are in
// prv_handlers.cpp). The form shows on the machine that uses the right only.
#include "town/prv.h"

#include "display/io_text.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "units/d2.v1/d2_form.h"

uint8_t prv_Dispatch(int number, gm_Character* person, PrvEvent* event) {
  // The number is checked whole before it indexes the table: no large value turns negative.
  if (number < 0 || number >= PRV_COUNT || !person || !event) return PRV_FEHLER;
  if (person->kind >= 10) return PRV_NICHT;
  return prv_Handlers[number](person, event);
}

const char* prv_MessageForm(int32_t size) {
  if (size == 0) return "privillegien\\prv_small";
  if (size == 1) return "privillegien\\prv_big";
  return "privillegien\\prv_very_big";
}

void prv_ShowMessage(const char* text, int32_t size, int32_t word) {
  if (!text) return;
  gm_Hook.prv_RunMessageForm(prv_MessageForm(size), text, word);
}

void prv_RunMessageForm(const char* form_name, const char* text, int32_t word) {
  if (!form_name || !text) return;
  int32_t form = d2_LoadForm(0, 0, form_name);
  if (form < 0) {
    err_Log("prv", __LINE__, "prv_ShowMessage(): the form could not be loaded", ERR_CH_ERROR);
    return;
  }
  // The text was expanded once already; names in it are kept as literals.
  if (d2_SetForm(form, 0)) io_Text(io_TextRef(text));
  d2_CenterForm(form);
  const sv_ScreenId self = sv_ScreenIdOf(&prv_RunMessageForm);
  while (gm_Hook.MASTER(self, word))
    if (inp_Frame.left_released || inp_Frame.right_released) gm_Hook.sv_CloseTopScreens(1);
  d2_CloseForm(form);
}
