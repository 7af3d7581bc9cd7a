// The command record's wire lengths, the request slots, the special ids, the field helpers
// and the type table with the executor and validator tables filled from it.
#include "gamestate/commands/cm_command.h"

#include <array>
#include <cstring>

#include "gamestate/commands/cm_executors.h"
#include "gamestate/gm.h"
#include "gamestate/gm_pflanze.h"
#include "scripts/cut.h"
#include "units/net/net.h"

// Packs and reads the fields of a command record, works out how many of its bytes go over the
// wire, and ties each type number to its executor and validator. Field access is checked against
// CM_WIRE_MAX, and integers are stored low byte first on every machine. cm_RegisterCommands copies
// the constant type table into two writable ones, so it has to run before single entries are
// replaced. The request slots hold the outcome of requests, and the last ids replace special ids
// when a field is resolved.
static_assert(CM_WIRE_MAX == NT_WIRE_MAX && CM_RECORD_SIZE == NT_RECORD_SIZE && CM_TYPES == NT_TYPES);

cm_RequestSlot cm_RequestSlots[CM_REQUEST_SLOTS];
// cm_ResolveId returns these in place of the special ids; each is -1 until it is set.
int32_t cm_LastCharacterId = -1;
int32_t cm_LastGebaeudeId = -1;
int32_t cm_LastObjektId = -1;
// Both tables hold null pointers until cm_RegisterCommands has run.
cm_ExecProc cm_ExecTable[CM_TYPES];
cm_ValidateProc cm_ValidateTable[CM_TYPES];

namespace {

// Offsets count from the start of the whole record, not from its payload.
uint8_t* bytes(cm_Command* cmd) { return reinterpret_cast<uint8_t*>(cmd); }
const uint8_t* bytes(const cm_Command* cmd) { return reinterpret_cast<const uint8_t*>(cmd); }

// Subtracts size from the limit instead of adding it to offset, so a huge offset cannot overflow
// the sum. With a limit of 145, a field of 4 bytes may start at 141 at the latest.
bool inside(const cm_Command* cmd, int offset, int size) {
  return cmd && offset >= 0 && size >= 0 && offset <= CM_WIRE_MAX - size;
}

// Wire lengths of the types with a fixed length other than 145 (0: 145 or computed).
constexpr std::array<uint8_t, CM_TYPES> make_lengths() {
  // Starts as all zeros, so a type without a pair, such as 9 or 63, keeps 0 and is sent at full
  // length.
  std::array<uint8_t, CM_TYPES> t{};
  constexpr uint8_t pairs[][2] = {
      {3, 20},  {4, 17},  {8, 20},  {10, 80}, {11, 42}, {12, 73}, {13, 24}, {15, 33}, {17, 39}, {18, 30}, {19, 28},
      {20, 22}, {21, 57}, {25, 36}, {26, 28}, {27, 40}, {28, 20}, {29, 95}, {30, 30}, {33, 24}, {34, 61}, {35, 24},
      {36, 24}, {37, 28}, {38, 24}, {39, 24}, {40, 20}, {41, 24}, {42, 24}, {43, 28}, {44, 33}, {45, 31}, {46, 32},
      {47, 60}, {48, 60}, {49, 20}, {50, 48}, {51, 24}, {52, 28}, {53, 93}, {54, 28}, {55, 69}, {56, 28}, {57, 24},
      {58, 24}, {59, 20}, {60, 32}, {61, 39}, {62, 52}, {64, 47}, {65, 74}, {66, 20}, {67, 20}, {68, 23}, {69, 31},
      {70, 25}, {71, 28}, {72, 21}, {73, 55}, {74, 20}, {75, 144}, {76, 53}, {77, 20}, {78, 64}, {79, 52}, {80, 68},
      {81, 68}, {82, 28}, {83, 36}, {84, 28}, {85, 97}, {86, 56}, {87, 20}, {88, 20}, {90, 24}, {91, 28}, {92, 26},
      {93, 28}, {94, 52}};
  // The table is built at compile time, so a type number outside it stops the build instead of
  // writing past the array.
  for (const auto& p : pairs) t[p[0]] = p[1];
  return t;
}
constexpr std::array<uint8_t, CM_TYPES> kLengths = make_lengths();

constexpr int kPacketCount = 20; // entry count of types 22 to 24
constexpr int kPacketFirst = 21;

// Types 22 and 23: entries of width, count, 16-bit offset and the elements, walked only
// inside the payload; an entry that would reach past it ends the walk.
uint16_t packet_size(const uint8_t* rec) {
  // Example: a count of 2 with entries of width 4, count 3 and width 1, count 8 takes 4 + 12 and 4
  // + 8 bytes, so pos goes from 21 to 37 to 49.
  int entries = rec[kPacketCount];
  int pos = kPacketFirst;
  for (int i = 0; i < entries; ++i) {
    // The four leading bytes of an entry must lie inside the record before its width and count are
    // read.
    if (pos + 4 > CM_WIRE_MAX) break;
    int size = 4 + rec[pos] * rec[pos + 1];
    // Leaving here keeps pos at the end of the last whole entry, so the length never covers part
    // of one.
    if (pos + size > CM_WIRE_MAX) break;
    pos += size;
  }
  return uint16_t(pos);
}

// Indexed by the CM_NET values and holding pointers, so that cm_TakeNetId can set a counter that
// lives in another module. A null entry means that no counter is connected.
int32_t* g_net_counters[CM_NET_COUNTERS];

// The executor's name is made from the same argument as its pointer, so the two cannot differ. The
// validator's name and pointer are separate arguments and have to be kept in step by hand.
#define ROW(b, e, v, vp, end, kind, off, cnt) {b, #e, v, e, vp, end, kind, off, cnt}
// A row's position is its type number, so a row put in or taken out in the middle shifts every
// type behind it. The array bound rejects surplus rows, but missing ones at the end would silently
// be filled with zeros. The last two columns name the place of an id in the record and the counter
// it belongs to: row 17 has it at offset 26, within its wire length of 39.
constexpr cm_TypeInfo kTypes[CM_TYPES] = {
    ROW("", cm_ExNone, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 0
    ROW("", cm_ExGroupOk, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 1
    ROW("", cm_ExReject, "", nullptr, CM_END_FAILED, 0, 0, CM_NET_NONE), // 2
    ROW("cm_Init", cm_ExNone, "", nullptr, CM_END_FAILED, 0, 0, CM_NET_NONE), // 3
    ROW("", cm_ExSetNetGameFlags, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 4
    ROW("cm_RequestGroupBegin", cm_ExNone, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 5
    ROW("cm_RequestGroupEnd", cm_ExNone, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 6
    ROW("", cm_ExNone, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 7
    ROW("cm_RequestLoadBuf", cm_ExLoadBuf, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 8
    ROW("cm_RequestLoadBlock", cm_ExLoadBlock, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 9
    ROW("cm_RequestAllocGeb", cm_ExAllocGeb, "", nullptr, CM_END_DONE, 2, 16, CM_NET_OBJEKTE), // 10
    ROW("cm_RequestCreateChr", cm_ExCreateChr, "", nullptr, CM_END_DONE, 1, 16, CM_NET_OBJEKTE), // 11
    ROW("cm_RequestCreatePlayer", cm_ExCreatePlayer, "", nullptr, CM_END_DONE, 1, 16, CM_NET_OBJEKTE), // 12
    ROW("cm_RequestDynastieLink", cm_ExDynastieLink, "", nullptr, CM_END_DONE, 1, 0, CM_NET_NONE), // 13
    ROW("cm_RequestDelete", cm_ExDelete, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 14
    ROW("cm_RequestTransferGeld", cm_ExTransferGeld, "cm_ValidateTransferGeld", cm_ValidateTransferGeld, CM_END_DONE, 0, 24, CM_NET_OBJEKTE), // 15
    ROW("cm_RequestTransferGeldUnchecked", cm_ExTransferGeldUnchecked, "", nullptr, CM_END_DONE, 0, 24, CM_NET_OBJEKTE), // 16
    ROW("cm_RequestSellObjekt", cm_ExSellObjekt, "cm_ValidateSellObjekt", cm_ValidateSellObjekt, CM_END_DONE, 3, 26, CM_NET_OBJEKTE), // 17
    ROW("cm_RequestProduktion", cm_ExProduktion, "", nullptr, CM_END_DONE, 3, 26, CM_NET_OBJEKTE), // 18
    ROW("cm_RequestMoveObjekt", cm_ExMoveObjekt, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 19
    ROW("cm_RequestRemoveLagerObjekt", cm_ExRemoveLagerObjekt, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 20
    ROW("", cm_ExCreateObjekt, "", nullptr, CM_END_DONE, 0, 53, CM_NET_OBJEKTE), // 21
    ROW("cm_SendDeltaPacket", cm_ExDeltaPacket, "cm_ValidateDeltaPacket", cm_ValidateDeltaPacket, CM_END_DONE, 0, 0, CM_NET_NONE), // 22
    ROW("cm_SendValuePacket", cm_ExValuePacket, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 23
    ROW("cm_SendDesirePacket", cm_ExDesirePacket, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 24
    ROW("cm_RequestSetBits", cm_ExSetBits, "cm_ValidateSetBits", cm_ValidateSetBits, CM_END_DONE, 0, 0, CM_NET_NONE), // 25
    ROW("cm_RequestAddFloat", cm_ExAddFloat, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 26
    ROW("cm_RequestChangeGunst", cm_ExChangeGunst, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 27
    ROW("cm_RequestAllocHE", cm_ExAllocHE, "", nullptr, CM_END_DONE, 4, 16, CM_NET_HE), // 28
    ROW("cm_RequestSetHE", cm_ExSetHE, "", nullptr, CM_END_DONE, 4, 0, CM_NET_NONE), // 29
    ROW("cm_RequestClockTick", cm_ExClockTick, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 30
    ROW("", cm_ExUnwind, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 31
    ROW("cm_RequestSysMessage", cm_ExSysMessage, "", nullptr, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 32
    ROW("cm_RequestRemoveChr", cm_ExRemoveChr, "", nullptr, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 33
    ROW("cm_RequestAddStraftat", cm_ExAddStraftat, "", nullptr, CM_END_DONE, 6, 16, CM_NET_STRAFTAT), // 34
    ROW("cm_RequestUpdateStraftat", cm_ExUpdateStraftat, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 35
    ROW("cm_RequestAddBeweis", cm_ExAddBeweis, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 36
    ROW("cm_RequestRemoveBeweis", cm_ExRemoveBeweis, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 37
    ROW("cm_RequestSendCutInfo", cm_ExSendCutInfo, "", nullptr, CM_END_DONE, 8, 0, CM_NET_NONE), // 38
    ROW("cm_RequestCutscene", cm_ExCutscene, "", nullptr, CM_END_DONE, 9, 16, CM_NET_CUTSCENE), // 39
    ROW("", cm_ExAllocCutscene, "", nullptr, CM_END_DONE, 9, 0, CM_NET_NONE), // 40
    ROW("", cm_ExCutsceneAddChr, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 41
    ROW("cm_RequestCutsceneRemoveChr", cm_ExCutsceneRemoveChr, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 42
    ROW("cm_RequestDeleteObjekt", cm_ExDeleteObjekt, "", nullptr, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 43
    ROW("cm_RequestSetPflanze", cm_ExSetPflanze, "", nullptr, CM_END_BY_OUTCOME, 5, 16, CM_NET_PFLANZE), // 44
    ROW("cm_RequestCreateSpecialObjekt", cm_ExCreateSpecialObjekt, "", nullptr, CM_END_DONE, 3, 16, CM_NET_OBJEKTE), // 45
    ROW("cm_RequestChrWalkTo", cm_ExChrWalkTo, "", nullptr, CM_END_FAILED, 0, 0, CM_NET_NONE), // 46
    ROW("cm_RequestChrWalkToDummy", cm_ExChrWalkToDummy, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 47
    ROW("cm_RequestChrMoveToUniverse", cm_ExChrMoveToUniverse, "", nullptr, CM_END_FAILED, 0, 0, CM_NET_NONE), // 48
    ROW("cm_RequestChrStop", cm_ExChrStop, "", nullptr, CM_END_FAILED, 0, 0, CM_NET_NONE), // 49
    ROW("", cm_ExChrSetPosition, "", nullptr, CM_END_FAILED, 0, 0, CM_NET_NONE), // 50
    ROW("cm_RequestChrFade", cm_ExChrFade, "", nullptr, CM_END_FAILED, 0, 0, CM_NET_NONE), // 51
    ROW("cm_RequestPlaceFigur", cm_ExPlaceFigur, "", nullptr, CM_END_FAILED, 7, 0, CM_NET_NONE), // 52
    ROW("cm_RequestChrGotoBuilding", cm_ExChrGotoBuilding, "", nullptr, CM_END_DONE, 7, 0, CM_NET_NONE), // 53
    ROW("cm_RequestChrUseGate", cm_ExChrUseGate, "", nullptr, CM_END_FAILED, 0, 0, CM_NET_NONE), // 54
    ROW("cm_RequestChrAnimation", cm_ExChrAnimation, "", nullptr, CM_END_FAILED, 0, 0, CM_NET_NONE), // 55
    ROW("cm_RequestChangeGebOwner", cm_ExChangeGebOwner, "cm_ValidateChangeGebOwner", cm_ValidateChangeGebOwner, CM_END_FAILED, 0, 0, CM_NET_NONE), // 56
    ROW("cm_RequestSetWohnsitz", cm_ExSetWohnsitz, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 57
    ROW("cm_RequestGebUpgrade", cm_ExSetGebUpgrade, "", nullptr, CM_END_FAILED, 0, 20, CM_NET_OBJEKTE), // 58
    ROW("cm_RequestDeleteGeb", cm_ExDeleteGeb, "", nullptr, CM_END_FAILED, 0, 0, CM_NET_NONE), // 59
    ROW("cm_RequestCheckBeweis", cm_ExCheckBeweis, "", nullptr, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 60
    ROW("cm_RequestHireArbeiter", cm_ExHireArbeiter, "", nullptr, CM_END_BY_OUTCOME, 1, 31, CM_NET_OBJEKTE), // 61
    ROW("cm_RequestSetObjektGruppe", cm_ExSetObjektGruppe, "", nullptr, CM_END_FAILED, 1, 0, CM_NET_NONE), // 62
    ROW("cm_RequestSetMarktWare", cm_ExSetMarktWare, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 63
    ROW("cm_RequestChangeMarktWare", cm_ExChangeMarktWare, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 64
    ROW("cm_RequestStadtStatistik", cm_ExStadtStatistik, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 65
    ROW("cm_RequestGebRauch", cm_ExGebRauch, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 66
    ROW("cm_RequestUpdateWohnhaus", cm_ExUpdateWohnhaus, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 67
    ROW("cm_RequestAmtsbewerbung", cm_ExAmtsbewerbung, "cm_ValidateAmtsbewerbung", cm_ValidateAmtsbewerbung, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 68
    ROW("cm_RequestAmtWechsel", cm_ExAmtWechsel, "cm_ValidateAmtWechsel", cm_ValidateAmtWechsel, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 69
    ROW("cm_RequestGesetzAenderung", cm_ExGesetzAenderung, "", nullptr, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 70
    ROW("cm_RequestChangePlayerHe", cm_ExChangePlayerHe, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 71
    ROW("cm_RequestSetBeruf", cm_ExSetBeruf, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 72
    ROW("cm_RequestCreateNamedChr", cm_ExCreateNamedChr, "", nullptr, CM_END_DONE, 1, 16, CM_NET_OBJEKTE), // 73
    ROW("cm_RequestRemoveObjekt", cm_ExRemoveObjekt, "cm_ValidateRemoveObjekt", cm_ValidateRemoveObjekt, CM_END_DONE, 0, 0, CM_NET_NONE), // 74
    ROW("cm_RequestChatText", cm_ExChatText, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 75
    ROW("cm_RequestCreateGeb", cm_ExCreateGeb, "", nullptr, CM_END_DONE, 2, 20, CM_NET_OBJEKTE), // 76
    ROW("cm_RequestStopChrScript", cm_ExStopChrScript, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 77
    ROW("cm_RequestFigurWalk", cm_ExFigurWalk, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 78
    ROW("cm_RequestFigurPath", cm_ExFigurPath, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 79
    ROW("cm_RequestSetKaempfer", cm_ExSetKaempfer, "", nullptr, CM_END_DONE, 8, 0, CM_NET_NONE), // 80
    ROW("cm_RequestUpdateKaempfer", cm_ExUpdateKaempfer, "", nullptr, CM_END_DONE, 8, 0, CM_NET_NONE), // 81
    ROW("cm_RequestKaempferSchaden", cm_ExKaempferSchaden, "", nullptr, CM_END_DONE, 8, 0, CM_NET_NONE), // 82
    ROW("cm_RequestDunkleEcke", cm_ExDunkleEcke, "cm_ValidateDunkleEcke", cm_ValidateDunkleEcke, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 83
    ROW("cm_RequestStammtisch", cm_ExStammtisch, "cm_ValidateStammtisch", cm_ValidateStammtisch, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 84
    ROW("cm_RequestKampfAktion", cm_ExKampfAktion, "", nullptr, CM_END_DONE, 8, 0, CM_NET_NONE), // 85
    ROW("cm_RequestSetTrigger", cm_ExSetTrigger, "", nullptr, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 86
    ROW("cm_RequestRemoveFigur", cm_ExRemoveFigur, "", nullptr, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 87
    ROW("cm_RequestEndCutscene", cm_ExEndCutscene, "", nullptr, CM_END_DONE, 0, 0, CM_NET_NONE), // 88
    ROW("cm_RequestCutsceneReady", cm_ExCutsceneReady, "cm_ValidateCutsceneReady", cm_ValidateCutsceneReady, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 89
    ROW("cm_RequestChangeAP", cm_ExChangeAP, "", nullptr, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 90
    ROW("cm_RequestChangeKerker", cm_ExChangeKerker, "", nullptr, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 91
    ROW("cm_RequestAmtAktion", cm_ExAmtAktion, "", nullptr, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 92
    ROW("cm_RequestChangeTalent", cm_ExChangeTalent, "", nullptr, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 93
    ROW("cm_RequestHandelsroute", cm_ExHandelsroute, "", nullptr, CM_END_BY_OUTCOME, 0, 16, CM_NET_OBJEKTE), // 94
    ROW("cm_RequestSetCutsceneValue", cm_ExSetCutsceneValue, "", nullptr, CM_END_BY_OUTCOME, 0, 0, CM_NET_NONE), // 95
};
#undef ROW

// Stands for type numbers outside the table. Its executor and validator are null, so a caller has
// to check them before a call.
const cm_TypeInfo kEmptyRow = {"", "", "", nullptr, nullptr, CM_END_FAILED, 0, 0, CM_NET_NONE};

} // namespace

// Gives -1 for a slot number outside the array.
int32_t cm_GetRequestState(int32_t slot) {
  if (slot < 0 || slot >= CM_REQUEST_SLOTS) return -1;
  return cm_RequestSlots[slot].state;
}

// 0 is also the result of a failed, a reset and an invalid slot, so only the state tells whether
// it means anything.
uint32_t cm_GetRequestResult(int32_t slot) {
  if (slot < 0 || slot >= CM_REQUEST_SLOTS) return 0;
  return cm_RequestSlots[slot].result;
}

// Sets state, kind and result, and leaves the slot's remaining field as it was; only the reset
// puts that back to -1.
void cm_SlotDone(cm_RequestSlot* slot, uint8_t kind, uint32_t result) {
  if (!slot) return;
  slot->state = CM_STATE_DONE;
  slot->kind = kind;
  slot->result = result;
}

void cm_SlotFailed(int32_t slot) {
  if (slot < 0) return;
  // Numbers from 0 up are folded into the array by the mask, while the two getters reject those
  // that are too large.
  cm_RequestSlot& s = cm_RequestSlots[slot & CM_SLOT_MASK];
  s.state = CM_STATE_FAILED;
  s.kind = CM_RESULT_NONE;
  s.result = 0;
}

// A reset slot counts as done without a result, so a caller that polls it sees a finished request,
// not a pending one.
void cm_ResetRequestSlots() {
  for (cm_RequestSlot& s : cm_RequestSlots) s = {CM_STATE_DONE, CM_RESULT_NONE, -1, 0};
}

// An ordinary id passes through unchanged. A special id gives -1 as long as nothing has set the
// matching last id.
int32_t cm_ResolveId(int32_t id) {
  switch (id) {
    case CM_ID_LAST_CHARACTER: return cm_LastCharacterId;
    case CM_ID_LAST_GEBAEUDE: return cm_LastGebaeudeId;
    case CM_ID_LAST_OBJEKT: return cm_LastObjektId;
    default: return id;
  }
}

// Stores the resolved id back into the record, so whoever reads the field later sees the real id.
// A field outside the wire part gives CM_ID_NONE and changes nothing.
int32_t cm_ResolveIdField(cm_Command* cmd, int offset) {
  if (!inside(cmd, offset, 4)) return CM_ID_NONE;
  int32_t id = cm_ResolveId(cm_Get32(cmd, offset));
  cm_Put32(cmd, offset, id);
  return id;
}

// Clears the whole struct and not just the bytes its type sends, so nothing of an earlier command
// stays in a reused record.
void cm_ClearCommand(cm_Command* cmd, uint8_t type) {
  if (!cmd) return;
  memset(cmd, 0, sizeof *cmd);
  cmd->type = type;
}

// Writes the whole field or nothing: a field that would cross the end of the wire part gives 0 and
// leaves the record alone. Null data is accepted only with size 0, which cm_PutText relies on for
// a null text.
int cm_PutBytes(cm_Command* cmd, int offset, const void* data, int size) {
  if (!inside(cmd, offset, size) || (!data && size > 0)) return 0;
  // memcpy must not be given a null pointer, even for 0 bytes.
  if (size > 0) memcpy(bytes(cmd) + offset, data, size_t(size));
  return 1;
}

int cm_Put8(cm_Command* cmd, int offset, uint8_t value) { return cm_PutBytes(cmd, offset, &value, 1); }

int cm_Put16(cm_Command* cmd, int offset, uint16_t value) {
  // Low byte first, whatever the machine's own order: 0x1234 is stored as 34 12.
  uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
  return cm_PutBytes(cmd, offset, b, 2);
}

int cm_Put32(cm_Command* cmd, int offset, int32_t value) {
  // Shifting the unsigned value keeps negative numbers well defined: -2 becomes 0xFFFFFFFE and is
  // stored as FE FF FF FF.
  uint32_t v = uint32_t(value);
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  return cm_PutBytes(cmd, offset, b, 4);
}

// Sends the bit pattern through cm_Put32, so floats share the byte order of integers and lose
// nothing to conversion. 1.0 has the bits 0x3F800000 and is stored as 00 00 80 3F.
int cm_PutFloat(cm_Command* cmd, int offset, float value) {
  int32_t v;
  memcpy(&v, &value, 4);
  return cm_Put32(cmd, offset, v);
}

// Stores at most bound bytes and adds a NUL only where there is room: with a bound of 4, "Anna"
// fills the field without one, while "Eva" gets one. A reader therefore has to stop at the bound
// as well. Text that is too long is cut and still returns 1, and bytes behind the NUL keep their
// old content.
int cm_PutText(cm_Command* cmd, int offset, const char* text, int bound) {
  if (!inside(cmd, offset, bound) || bound < 0) return 0;
  int n = 0;
  if (text)
    while (n < bound && text[n]) ++n;
  cm_PutBytes(cmd, offset, text, n);
  if (n < bound) bytes(cmd)[offset + n] = 0;
  return 1;
}

// A field outside the wire part reads as 0, which a caller cannot tell from a stored 0; the wider
// getters do the same.
uint8_t cm_Get8(const cm_Command* cmd, int offset) { return inside(cmd, offset, 1) ? bytes(cmd)[offset] : 0; }

uint16_t cm_Get16(const cm_Command* cmd, int offset) {
  if (!inside(cmd, offset, 2)) return 0;
  const uint8_t* p = bytes(cmd) + offset;
  return uint16_t(p[0] | (p[1] << 8));
}

int32_t cm_Get32(const cm_Command* cmd, int offset) {
  if (!inside(cmd, offset, 4)) return 0;
  const uint8_t* p = bytes(cmd) + offset;
  // Each byte is widened to unsigned before its shift; as an int, a top byte of 0x80 or more would
  // be shifted into the sign bit.
  return int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
}

float cm_GetFloat(const cm_Command* cmd, int offset) {
  // Takes back the bit pattern that cm_PutFloat stored; a field out of range gives 0 bits and so
  // 0.0.
  int32_t v = cm_Get32(cmd, offset);
  float f;
  memcpy(&f, &v, 4);
  return f;
}

// Works the length out from the type and, for some types, from the payload; the record's own
// length field is not consulted. The fields that decide the length must therefore be written
// before this is called. The result lies between CM_WIRE_MIN and CM_WIRE_MAX, with the minimum for
// null and the maximum for an unknown type.
uint16_t cm_GetCommandSize(const cm_Command* cmd) {
  if (!cmd) return CM_WIRE_MIN;
  const uint8_t* rec = bytes(cmd);
  uint8_t type = cmd->type;
  if (type >= CM_TYPES) return CM_WIRE_MAX;
  uint16_t size = CM_WIRE_MAX;
  if (type == 22 || type == 23) {
    size = packet_size(rec);
  } else if (type == 24) {
    // Five bytes an entry: 4 entries give 21 + 20 = 41. 25 entries would give 146, which the clamp
    // below brings down to 145. Even a count of 255 gives just 1296, so the cast loses nothing.
    size = uint16_t(kPacketFirst + 5 * rec[kPacketCount]);
  } else if (type == 32) {
    // This type has a short and a long form, and the first payload byte tells which one it is.
    size = rec[CM_PAYLOAD] == 14 ? 17 : 141;
  } else if (kLengths[type]) {
    size = kLengths[type];
  }
  if (size < CM_WIRE_MIN) size = CM_WIRE_MIN;
  if (size > CM_WIRE_MAX) size = CM_WIRE_MAX;
  return size;
}

// The reference is to constant data that lasts as long as the program, so callers may keep it.
const cm_TypeInfo& cm_GetTypeInfo(int type) {
  if (type < 0 || type >= CM_TYPES) return kEmptyRow;
  return kTypes[type];
}

// Fills both tables afresh and drops every connected counter, so replacements made with the
// register functions below are lost when this runs again.
void cm_RegisterCommands() {
  for (int t = 0; t < CM_TYPES; ++t) {
    cm_ExecTable[t] = kTypes[t].exec;
    // cm_ValidateNone stands in where a row has no validator, so this table holds no null after
    // the loop. cm_RegisterValidator keeps to the same rule.
    cm_ValidateTable[t] = kTypes[t].validate ? kTypes[t].validate : cm_ValidateNone;
  }
  // Counters not set below, such as CM_NET_HE and CM_NET_STRAFTAT, stay null until
  // cm_RegisterNetCounter supplies them.
  for (int32_t*& c : g_net_counters) c = nullptr;
  g_net_counters[CM_NET_OBJEKTE] = &gm_IdCounter;
  g_net_counters[CM_NET_PFLANZE] = &init_PflanzenId;
  g_net_counters[CM_NET_CUTSCENE] = &cut_NextId;
}

// Replaces one executor and leaves kTypes alone, so cm_GetTypeInfo goes on reporting the original.
// A null pointer is stored as it is, unlike for validators.
int cm_RegisterExecutor(int type, cm_ExecProc exec) {
  if (type < 0 || type >= CM_TYPES) return 0;
  cm_ExecTable[type] = exec;
  return 1;
}

int cm_RegisterValidator(int type, cm_ValidateProc validate) {
  if (type < 0 || type >= CM_TYPES) return 0;
  cm_ValidateTable[type] = validate ? validate : cm_ValidateNone;
  return 1;
}

// Keeps the pointer and not the value, so the variable has to outlive its registration. Null
// disconnects a counter, and CM_NET_NONE is refused because rows use it to say that they carry no
// id.
int cm_RegisterNetCounter(uint8_t counter, int32_t* value) {
  if (counter == CM_NET_NONE || counter >= CM_NET_COUNTERS) return 0;
  g_net_counters[counter] = value;
  return 1;
}

// Sets the local id counter to the id a command carries, so that this machine counts on from the
// same number as the sender. Without an open socket nothing is taken. It returns 1 only when a
// counter was changed.
int cm_TakeNetId(const cm_Command* cmd) {
  if (!cmd || cmd->type >= CM_TYPES || nt_Socket < 0) return 0;
  const cm_TypeInfo& row = kTypes[cmd->type];
  int32_t* counter = g_net_counters[row.net_counter];
  // The whole 4-byte field has to lie within the record's stated length: type 10 has its id at
  // offset 16 and so needs a length of at least 20.
  if (row.net_counter == CM_NET_NONE || !counter || row.net_offset + 4 > cmd->length) return 0;
  // A peer's field below 0 or at the top would overflow the next id taken: the counter stays.
  const int32_t id = cm_Get32(cmd, row.net_offset);
  if (id < 0 || id == INT32_MAX) return 0;
  *counter = id;
  return 1;
}
