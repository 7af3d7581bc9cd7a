// The figure operations that libraries below this one reach through d3_Hook.
#include "engine3d/characters/ch.h"

// Fills d3_Hook so that code knowing only that table can call the figure functions. Functions that
// fit an entry are stored as they are; the others are wrapped in lambdas without captures, which
// adapt arguments or results and keep no state of their own. ch_InstallHooks has to run before the
// first call through one of these entries. The assertion ties two names for one offset in an
// action's area together, so changing only one of them stops the build.
static_assert(CH_AREA_WALK_TARGET == CH_WALK_FINAL_POS);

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
    // The range is tested first, so an unknown code gives 0 instead of reading past the action
    // table.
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
    // 0 stands for no figure as well as for an empty queue.
    return figure && figure->queue ? int32_t(figure->queue->code) : 0;
  };
  d3_Hook.ch_AbortActions = [](ch_Character* figure) { ch_AbortActions(figure); };
  d3_Hook.ch_GetObject = [](ch_Character* figure) { return ch_GetObject(figure); };
  d3_Hook.ch_SetObject = ch_SetMeshObject;
  d3_Hook.ch_SetModelNames = ch_SetModelNames;
  d3_Hook.ch_SetSynchron = ch_SetSynchron;
  d3_Hook.ch_EditPath = ch_EditPath;
  d3_Hook.ch_SetActionText = ch_SetActionText;
  d3_Hook.ch_GetSuperMap = ch_GetSuperMap;
  d3_Hook.anm_FindWalkTargets = anm_FindWalkTargets;
  d3_Hook.ch_CopyTerrainMap = ch_CopyTerrainMap;
  d3_Hook.ch_CountCharacters = ch_CountCharacters;
  d3_Hook.ch_SetCameraPreset = ch_SetCameraPreset;
  d3_Hook.ch_AddActionAnim = [](ch_Character* figure, ch_ActionProc hook, int32_t start, int32_t code, int32_t arg) {
    const int32_t args[1] = {arg};
    return ch_AddActionAnim(figure, hook, start, code, args);
  };
  d3_Hook.ch_FlyCameraToPreset = [](ch_Character* figure, int32_t n, int32_t frames) {
    ch_FlyCameraToPreset(figure, n, frames);
  };
  // The figure commands' walks, gates, stand-ups and the figure's place.
  d3_Hook.ch_GetLocation = [](const ch_Character* figure, int32_t* scene, int32_t* building_id, int32_t* room_id) {
    // Each output may be null when the caller doesn't want it; without a figure the two ids read
    // CH_ID_NONE.
    if (scene) *scene = ch_GetUniverse(figure);
    if (building_id) *building_id = figure ? figure->location_id : CH_ID_NONE;
    if (room_id) *room_id = figure ? figure->room_id : CH_ID_NONE;
  };
  d3_Hook.ch_HasCart = [](const ch_Character* figure) { return int32_t(ch_IsCart(figure)); };
  d3_Hook.ch_AddStandUp = [](ch_Character* figure) -> ch_Action* {
    // ch_AddStandUp is used only as a yes or no here. The action handed back is the last one in
    // the queue, found by following the links, so this relies on new actions being appended at the
    // end.
    if (!ch_AddStandUp(figure, "sitzend/aufstehen")) return nullptr;
    ch_Action* a = figure->queue;
    while (a && a->next) a = a->next;
    return a;
  };
  d3_Hook.ch_WalkToObject = [](ch_Character* figure, d3_Object* target, int32_t scene) {
    return ch_WalkToObject(figure, target, scene);
  };
  // The walk that ends turned like the object plans on the figure's own grid.
  d3_Hook.ch_WalkToObjectAndTurn = [](ch_Character* figure, d3_Object* target, int32_t) {
    return ch_WalkToObjectAndTurn(figure, target);
  };
  d3_Hook.ch_AddFaceObject = ch_AddFaceObject;
  // The callers name the gate they leave by first and the place they arrive at second.
  d3_Hook.ch_UseGate = [](ch_Character* figure, const char* from_gate, const char* to_gate, int32_t scene,
                          int32_t building_id, int32_t room_id) {
    return ch_UseGate(figure, to_gate, from_gate, scene, building_id, room_id);
  };
  d3_Hook.ch_AddTakeRight = ch_AddTakeRight;
  d3_Hook.ch_AddTakeLeft = ch_AddTakeLeft;
  d3_Hook.ch_AddDropRight = ch_AddDropRight;
  d3_Hook.ch_AddDropLeft = ch_AddDropLeft;
  d3_Hook.ch_AddSitDown = ch_AddSitDown;
  d3_Hook.ch_UnlinkAction = ch_UnlinkAction;
  // Returns the old speed, so a caller can set its own for a while and put the former back with a
  // second call.
  d3_Hook.ch_SwapWalkSpeed = [](float speed) {
    const float before = ch_WalkSpeed;
    ch_WalkSpeed = speed;
    return before;
  };
  d3_Hook.ch_SwapLowPolyMode = [](int32_t mode) {
    // Turns the stored value back into a mode, so that the result can be passed in again: a stored
    // 2 is mode 0, a stored 1 is mode 1.
    const int32_t before = 2 - ch_LowPoly;
    ch_SetLowPolyMode(mode);
    return before;
  };
  d3_Hook.ch_PauseAll = ch_PauseAll;
  d3_Hook.ch_SetArrival = [](ch_Action* action, const d3_Vec3* pos) {
    // Only actions with code '3' are changed, because the area bytes written below are laid out by
    // the kind of action.
    if (!action || !pos || action->code != '3') return;
    // Marks the position as given; x, y and z follow as floats at four-byte steps.
    action->area[CH_AREA_POS_GIVEN] = 1;
    ch_PutAreaFloat(action, CH_AREA_POS, pos->x);
    ch_PutAreaFloat(action, CH_AREA_POS + 4, pos->y);
    ch_PutAreaFloat(action, CH_AREA_POS + 8, pos->z);
  };
}
