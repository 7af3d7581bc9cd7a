// The figure operations that libraries below this one reach through d3_Hook.
#include "engine3d/characters/ch.h"

void ch_InstallHooks() {
  d3_Hook.ch_CreateWithMesh = ch_CreateWithMesh;
  d3_Hook.ch_Delete = ch_Delete;
  d3_Hook.ch_AddPlayAnim = ch_AddPlayAnim;
  d3_Hook.ch_AttachTransport = ch_AttachTransport;
  d3_Hook.ch_SetVisible = ch_SetVisible;
  d3_Hook.ch_GetPath = ch_GetPath;
  d3_Hook.ch_CreateAtSlot = ch_CreateAtSlot;
  d3_Hook.ch_DeleteAll = ch_DeleteAll;
  d3_Hook.ch_RestoreQueuePool = ch_RestoreQueuePool;
  d3_Hook.ch_CreateMesh = ch_CreateMesh;
  d3_Hook.ch_AttachItem = ch_AttachItem;
  d3_Hook.ch_ActionDeclared = [](int32_t code) {
    return int32_t(code >= 0 && code < CH_ACTION_CODES && ch_Actions[code].handler != nullptr);
  };
  d3_Hook.ch_PreloadAnims = ch_PreloadAnims;
  d3_Hook.ch_ClearAnimPointers = ch_ClearAnimPointers;
  d3_Hook.ch_SetPosition = ch_SetPosition;
  d3_Hook.ch_SnapToGround = ch_SnapToGround;
  d3_Hook.ch_GetRndWaitDummy = ch_GetRndWaitDummy;
  // The figure commands' entries: a walk or follow action takes the cell and the scene.
  d3_Hook.ch_FindByName = ch_FindByName;
  d3_Hook.ch_AddAction = [](ch_Character* figure, int32_t code, int32_t x, int32_t y, int32_t scene) {
    const int32_t args[] = {x, y, scene};
    return ch_AddAction(figure, code, args);
  };
  d3_Hook.ch_GetRunningCode = [](const ch_Character* figure) {
    return figure && figure->queue ? int32_t(figure->queue->code) : 0;
  };
  d3_Hook.ch_AbortActions = [](ch_Character* figure) { ch_AbortActions(figure); };
  d3_Hook.ch_GetObject = [](ch_Character* figure) { return ch_GetObject(figure); };
  d3_Hook.ch_SetSynchron = ch_SetSynchron;
  d3_Hook.ch_EditPath = ch_EditPath;
  d3_Hook.ch_SetActionText = ch_SetActionText;
  d3_Hook.ch_GetSuperMap = ch_GetSuperMap;
  d3_Hook.anm_FindWalkTargets = anm_FindWalkTargets;
  d3_Hook.ch_CountCharacters = ch_CountCharacters;
}
