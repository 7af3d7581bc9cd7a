// Executors of the layer itself, and the least bodies of the executors and validators whose
// modules come later: they change nothing, so the slot keeps the state 2 set before the call.
#include "gamestate/commands/cm_executors.h"

#include "gamestate/commands/cm_command.h"

int32_t cm_ValidateNone(cm_Command*) { return 0; }

// Types 0, 5, 6, 7 end done; an echo (type 3) that reaches execution leaves its slot at 2.
int32_t cm_ExNone(cm_Command* cmd, cm_RequestSlot* slot) {
  if (cmd && cmd->type != 3) cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExGroupOk(cm_Command*, cm_RequestSlot* slot) {
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

int32_t cm_ExReject(cm_Command*, cm_RequestSlot*) { return 0; }

int32_t cm_ExSetNetGameFlags(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExLoadBuf(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExLoadBlock(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExAllocGeb(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExCreateChr(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExCreatePlayer(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExDynastieLink(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExDelete(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExTransferGeld(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExTransferGeldUnchecked(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExSellObjekt(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExProduktion(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExMoveObjekt(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExRemoveLagerObjekt(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExCreateObjekt(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExDeltaPacket(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExValuePacket(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExDesirePacket(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExSetBits(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExAddFloat(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChangeGunst(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExAllocHE(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExSetHE(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExClockTick(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExUnwind(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExSysMessage(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExRemoveChr(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExAddStraftat(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExUpdateStraftat(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExAddBeweis(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExRemoveBeweis(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExSendCutInfo(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExCutscene(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExAllocCutscene(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExCutsceneAddChr(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExCutsceneRemoveChr(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExDeleteObjekt(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExSetPflanze(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExCreateSpecialObjekt(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChrWalkTo(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChrWalkToDummy(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChrMoveToUniverse(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChrStop(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChrSetPosition(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChrFade(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExPlaceFigur(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChrGotoBuilding(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChrUseGate(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChrAnimation(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChangeGebOwner(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExSetWohnsitz(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExSetGebUpgrade(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExDeleteGeb(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExCheckBeweis(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExHireArbeiter(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExSetObjektGruppe(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExSetMarktWare(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChangeMarktWare(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExStadtStatistik(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExGebRauch(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExUpdateWohnhaus(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExAmtsbewerbung(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExAmtWechsel(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExGesetzAenderung(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChangePlayerHe(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExSetBeruf(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExCreateNamedChr(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExRemoveObjekt(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChatText(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExCreateGeb(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExStopChrScript(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExFigurWalk(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExFigurPath(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExSetKaempfer(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExUpdateKaempfer(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExKaempferSchaden(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExDunkleEcke(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExStammtisch(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExKampfAktion(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExSetTrigger(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExRemoveFigur(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExEndCutscene(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExCutsceneReady(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChangeAP(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChangeKerker(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExAmtAktion(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExChangeTalent(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExHandelsroute(cm_Command*, cm_RequestSlot*) { return 0; }
int32_t cm_ExSetCutsceneValue(cm_Command*, cm_RequestSlot*) { return 0; }

int32_t cm_ValidateTransferGeld(cm_Command*) { return 0; }
int32_t cm_ValidateSellObjekt(cm_Command*) { return 0; }
int32_t cm_ValidateDeltaPacket(cm_Command*) { return 0; }
int32_t cm_ValidateSetBits(cm_Command*) { return 0; }
int32_t cm_ValidateChangeGebOwner(cm_Command*) { return 0; }
int32_t cm_ValidateAmtsbewerbung(cm_Command*) { return 0; }
int32_t cm_ValidateAmtWechsel(cm_Command*) { return 0; }
int32_t cm_ValidateDunkleEcke(cm_Command*) { return 0; }
int32_t cm_ValidateStammtisch(cm_Command*) { return 0; }
int32_t cm_ValidateCutsceneReady(cm_Command*) { return 0; }
