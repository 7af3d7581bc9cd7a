/*
 * Connects the panel and shell code to the gm_Hook table, so that code holding only the table can
 * reach the screens, message boxes and panels through its entries. ob_InstallHooks does the whole
 * wiring in one pass: it assigns some entries itself and leaves the others to the install
 * functions of the individual panels. The small functions before it adapt what cannot go into the
 * table as it stands, namely two shell variables and two message boxes that take a span. An entry
 * has to be set before anything calls through it.
 */
#include "panels/ob_hooks.h"

#include <span>

#include "gamestate/gm_hooks.h"
#include "panels/lc_bauen.h"
#include "panels/lc_kredit.h"
#include "panels/lc_rathaus.h"
#include "panels/lc_kirche.h"
#include "panels/lc_sammeln.h"
#include "panels/lc_techtree.h"
#include "panels/lc_weinkeller.h"
#include "panels/lc_wirtshaus.h"
#include "panels/lc_wohnsitz.h"
#include "panels/lc_zunft.h"
#include "panels/lc_diebe.h"
#include "panels/ob_amt.h"
#include "panels/ob_beweise.h"
#include "panels/ob_fest.h"
#include "panels/ob_filter.h"
#include "panels/ob_gebaeude.h"
#include "panels/ob_gesetzbuch.h"
#include "panels/ob_handel.h"
#include "panels/ob_intrige.h"
#include "panels/ob_items.h"
#include "panels/ob_itemuse.h"
#include "panels/ob_karte.h"
#include "panels/ob_meisterbrief.h"
#include "panels/ob_personal.h"
#include "panels/ob_pflanzen.h"
#include "panels/ob_portrait.h"
#include "panels/ob_seiten.h"
#include "panels/ob_stammbaum.h"
#include "panels/ob_statistik.h"
#include "panels/ob_studium.h"
#include "panels/ob_prv_dialoge.h"
#include "panels/ob_talent.h"
#include "panels/ob_training.h"
#include "panels/ob_wappen.h"
#include "panels/ob_werbung.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/master.h"
#include "town/prv.h"

namespace {

// Reads the variable on every call, so a caller through the table gets the current value and not
// one copied at installation.
int32_t master_top() { return sv_MasterTop; }
int32_t master_base() { return sv_MasterBase; }
void set_master_base(int32_t base) { sv_MasterBase = base; }

// The table passes a pointer and a count, which are joined to a span here. A count of 0 or less
// gives an empty span; without the test, -1 would turn into the largest size_t. Otherwise args
// must hold at least count elements.
int32_t box_green(const io_TextRef& title, const io_TextRef& body, int32_t flags, const io_Arg* args, int32_t count) {
  return sv_MessageBoxGreen(title, body, flags, std::span<const io_Arg>(args, count > 0 ? size_t(count) : 0));
}
int32_t box_local(const io_TextRef& text, int32_t flags, const io_Arg* args, int32_t count) {
  return sv_MessageBox(text, flags, std::span<const io_Arg>(args, count > 0 ? size_t(count) : 0));
}

} // namespace

// Entries are plain assignments, so if two steps set the same one, the later step wins.
void ob_InstallHooks() {
  gm_Hook.MASTER = MASTER;
  gm_Hook.sv_GetMasterTop = master_top;
  gm_Hook.sv_GetMasterBase = master_base;
  gm_Hook.sv_SetMasterBase = set_master_base;
  gm_Hook.sv_CloseTopScreens = sv_CloseTopScreens;
  gm_Hook.sv_MessageBoxGreen = box_green;
  gm_Hook.sv_MessageBox = box_local;
  gm_Hook.sv_ResetView = sv_ResetView;
  gm_Hook.lc_GebBauen = lc_GebBauen;
  ob_InstallHandelHooks();
  gm_Hook.prv_RunMessageForm = prv_RunMessageForm;
  gm_Hook.ob_MatchCharacterFilter = ob_MatchCharacterFilter;
  gm_Hook.ob_MatchGebaeudeFilter = ob_MatchGebaeudeFilter;
  gm_Hook.ob_MatchKartenFilter = ob_MatchKartenFilter;
  gm_Hook.ob_ChoosePerson = ob_ChoosePersonHook;
  gm_Hook.ob_ChooseGebaeudeOnMap = ob_ChooseGebaeudeOnMap;
  // Runs in the middle of the wiring, so calling ob_InstallHooks again repeats this call too.
  ob_ResetSeiten();
  ob_InstallStatistikHooks();
  ob_InstallStudiumHooks();
  ob_InstallWerbungHooks();
  ob_InstallPrvDialogHooks();
  ob_InstallTalentHooks();
  ob_InstallBeweisHooks();
  lc_InstallRathausHooks();
  lc_InstallZunftHooks();
  lc_InstallWohnsitzHooks();
  lc_InstallJobHooks();
  lc_InstallSammelnHooks();
  lc_InstallWeinkellerHooks();
  ob_InstallGesetzbuchHooks();
  ob_InstallStammbaumHooks();
  // These three openers are assigned directly, so a signature that no longer matches its entry
  // stops the build here.
  gm_Hook.ob_OpenPersonalbuch = ob_OpenPersonalbuch;
  gm_Hook.ob_OpenSoeldnerbuch = ob_OpenSoeldnerbuch;
  gm_Hook.ob_OpenMeisterbrief = ob_OpenMeisterbrief;
  ob_InstallItemUseHooks();
  lc_InstallWirtshausHooks();
  lc_InstallKircheHooks();
  // the money lender's dialogs
  lc_InstallKreditHooks();
  ob_InstallGebaeudeHooks();
  ob_InstallItemEffects();
  ob_InstallIntrigeHooks();
  lc_InstallTechTreeHooks();
  // feasts, planting, training, equipment and the arms chooser
  ob_InstallFestHooks();
  ob_InstallPortraitHooks();
  ob_InstallPflanzenHooks();
  ob_InstallTrainingHooks();
  ob_InstallWappenHooks();
}
