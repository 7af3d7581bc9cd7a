// Request builders: every builder starts from a cleared record, writes its fields with the
// little-endian put helpers, fills the network id field of creating types from this
// machine's counter, stages its long payload (a refused stage refuses the request) and
// queues the record. Also the staged field-change and desire packets and the game speed.
#include "gamestate/commands/cm_request.h"

#include <cstring>

#include "actions/he.h"
#include "ai/ai.h"
#include "engine3d/d3_figure.h"
#include "engine3d/d3.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/gm.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "scripts/cmb.h"
#include "scripts/cut.h"
#include "town/ew.h"
#include "town/gs.h"
#include "units/net/net.h"

namespace {

// Payload bytes start here; words, record and the group builders count from it, while most other
// builders write the same position as a literal 16.
constexpr int P = CM_PAYLOAD;
// Offsets within the raw HE_request bytes, not within the command. The parameters occupy 56 to 87,
// eight words of four bytes.
constexpr int kHePerson = 8;  // the person id inside an action request
constexpr int kHeParams = 56; // its eight 32-bit parameters
constexpr int kHeParamCount = 8;
// Both offsets are relative to the fighter's bytes, so cm_RequestKampfAktion adds its own start of
// 53 when it writes the value: 53 + 40 = 93.
constexpr int kKaempferTarget = 16; // the fighter's target inside the fighter record
constexpr int kKaempferValue = 40;  // where action 2 carries the target's value

cm_Command start(uint8_t type) {
  cm_Command cmd;
  cm_ClearCommand(&cmd, type);
  return cmd;
}

// The counter whose current value a creating command carries to the server.
int32_t counter_value(uint8_t counter) {
  // Reading does not advance the counter, so two creating requests built before it moves on carry
  // the same number. A counter kind outside these four yields 0.
  switch (counter) {
    case CM_NET_OBJEKTE: return gm_IdCounter;
    case CM_NET_HE: return he_NextSerial;
    case CM_NET_CUTSCENE: return cut_NextId;
    case CM_NET_PFLANZE: return init_PflanzenId;
    default: return 0;
  }
}

// The crime command carries its requester's st_id, written by its builder; every other
// creating type gets its counter at the offset the layer and the server read.
int32_t send(cm_Command* cmd) {
  const cm_TypeInfo& row = cm_GetTypeInfo(cmd->type);
  // A net_offset of 0 means the type has no such field. The write comes after the builder has
  // filled the record, so the counter replaces whatever the builder put at that offset.
  if (row.net_offset && row.net_counter != CM_NET_STRAFTAT) cm_Put32(cmd, row.net_offset, counter_value(row.net_counter));
  // In a network game the person-creating types carry the requester's seed unchanged to every
  // machine; a single-player executor draws its own.
  int seed_offset = 0;
  // These offsets must match the builders' layouts. Type 11 puts the sex at 37, so its seed takes
  // 38 to 41; type 12 ends its second name field at 68, so its seed starts at 69. Moving a field
  // in such a builder means moving its offset here as well.
  switch (cmd->type) {
    case 11: seed_offset = 38; break;
    case 12: seed_offset = 69; break;
    case 61:
    case 73: seed_offset = 35; break;
    default: break;
  }
  // Offset 0 can stand for no seed because the payload starts at 16. A negative nt_Socket is a
  // single-player game, where the field stays as cleared.
  if (seed_offset && nt_Socket >= 0) cm_Put32(cmd, seed_offset, cm_LocalSeed());
  return cm_AddRequest(cmd);
}

// The payload has to be staged first, because cm_AddRequest attaches what is staged at that
// moment. No other request may be queued between the two calls, or it would take this payload.
// While an earlier payload is still staged the result is -1 and nothing is queued.
int32_t send_with(cm_Command* cmd, uint32_t length, const void* data) {
  if (!cm_SetLongPayload(length, data)) return -1;
  return send(cmd);
}

// Commands of one to four 32-bit words from offset 16.
int32_t words(uint8_t type, int32_t a) {
  // The words lie four bytes apart, so the four-word form fills 16, 20, 24 and 28. The order of
  // the arguments is the order on the wire, which is not always the order of the public builder's
  // parameters.
  cm_Command cmd = start(type);
  cm_Put32(&cmd, P, a);
  return send(&cmd);
}
int32_t words(uint8_t type, int32_t a, int32_t b) {
  cm_Command cmd = start(type);
  cm_Put32(&cmd, P, a);
  cm_Put32(&cmd, P + 4, b);
  return send(&cmd);
}
int32_t words(uint8_t type, int32_t a, int32_t b, int32_t c) {
  cm_Command cmd = start(type);
  cm_Put32(&cmd, P, a);
  cm_Put32(&cmd, P + 4, b);
  cm_Put32(&cmd, P + 8, c);
  return send(&cmd);
}
int32_t words(uint8_t type, int32_t a, int32_t b, int32_t c, int32_t d) {
  cm_Command cmd = start(type);
  cm_Put32(&cmd, P, a);
  cm_Put32(&cmd, P + 4, b);
  cm_Put32(&cmd, P + 8, c);
  cm_Put32(&cmd, P + 12, d);
  return send(&cmd);
}

// A command that carries one record from offset 16; a missing record is refused.
int32_t record(uint8_t type, const void* data, int size) {
  // Exactly size bytes are read from data, so the caller's block must hold at least that many.
  if (!data) return -1;
  cm_Command cmd = start(type);
  cm_PutBytes(&cmd, P, data, size);
  return send(&cmd);
}

// A name inside its field, always terminated there.
void put_name(cm_Command* cmd, int offset, const char* name, int field) { cm_PutText(cmd, offset, name, field - 1); }

// Testing n against the bound before reading text[n] keeps the scan within bound bytes. A result
// equal to the bound means no terminator was found there; null counts as length 0.
uint32_t text_length(const char* text, uint32_t bound) {
  uint32_t n = 0;
  if (text)
    while (n < bound && text[n]) ++n;
  return n;
}

// A linear search over the whole table. Unused entries are skipped by their slot, so an id left
// behind in one cannot match.
gm_Character* find_person(int32_t id) {
  for (gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.id == id) return &c;
  return nullptr;
}

// Copied with memcpy because the offset need not be aligned for a 32-bit read. The bytes are taken
// in the machine's own order.
int32_t read32(const void* data, int offset) {
  int32_t v;
  memcpy(&v, static_cast<const uint8_t*>(data) + offset, 4);
  return v;
}

// Takes twelve bytes: a vector at 25 ends at 36.
void put_vector(cm_Command* cmd, int offset, const d3_Vec3& v) {
  cm_PutFloat(cmd, offset, v.x);
  cm_PutFloat(cmd, offset + 4, v.y);
  cm_PutFloat(cmd, offset + 8, v.z);
}

} // namespace

// ---- layer and transfer ----

int32_t cm_RequestGroupBegin(const char* name) {
  cm_Command cmd = start(5);
  cm_PutText(&cmd, P, name, 128);
  return send(&cmd);
}

int32_t cm_RequestGroupEnd(const char* name) {
  // The name's limit of 128 from offset 16 reaches up to byte 143. The next byte, 144, is
  // CM_GROUP_BROKEN_OFFSET, so a longer name limit would run into the mark for a refused member.
  cm_Command cmd = start(6);
  cm_PutText(&cmd, P, name, 128);
  return send(&cmd);
}

int32_t cm_RequestLoadBuf(int32_t size) { return words(8, size); }

// A full CM_BLOCK_SIZE bytes are read even for the last piece of a transfer, so a shorter tail
// must sit in a buffer of that size.
int32_t cm_RequestLoadBlock(const void* block) { return record(9, block, CM_BLOCK_SIZE); }

// ---- persons, dynasties, buildings ----

int32_t cm_RequestAllocGeb(uint8_t prototype, int32_t owner_id, uint16_t state, const uint8_t* class_area) {
  if (prototype == 0) return -1;
  cm_Command cmd = start(10);
  cm_Put16(&cmd, 20, prototype);
  cm_Put32(&cmd, 22, owner_id);
  cm_Put16(&cmd, 26, state);
  // The flag tells a missing area apart from one that is all zero, since bytes 32 to 79 are zero
  // in both cases when the record was cleared to zero.
  cm_Put32(&cmd, 28, class_area ? 1 : 0);
  if (class_area) cm_PutBytes(&cmd, 32, class_area, 48);
  return send(&cmd);
}

int32_t cm_RequestCreateChr(uint8_t kind, int32_t father_id, int32_t mother_id, uint16_t age, int32_t building_id,
                            uint8_t beruf, uint8_t job, uint8_t sex) {
  cm_Command cmd = start(11);
  cm_Put8(&cmd, 20, kind);
  cm_Put32(&cmd, 21, father_id);
  cm_Put32(&cmd, 25, mother_id);
  cm_Put16(&cmd, 29, age);
  cm_Put32(&cmd, 31, building_id);
  cm_Put8(&cmd, 35, beruf);
  cm_Put8(&cmd, 36, job);
  cm_Put8(&cmd, 37, sex);
  return send(&cmd);
}

int32_t cm_RequestCreatePlayer(int32_t father_id, int32_t mother_id, uint16_t age, uint8_t beruf, int32_t wappen,
                               uint8_t sex, uint8_t religion, const char* vorname, const char* nachname) {
  cm_Command cmd = start(12);
  cm_Put32(&cmd, 20, father_id);
  cm_Put32(&cmd, 24, mother_id);
  cm_Put16(&cmd, 28, age);
  cm_Put8(&cmd, 30, beruf);
  cm_Put32(&cmd, 31, wappen);
  cm_Put8(&cmd, 35, sex);
  cm_Put8(&cmd, 36, religion);
  // The limit is the whole 16-byte field, without the byte that put_name holds back for a
  // terminator. The first name covers 37 to 52 and the second 53 to 68, so the first must be
  // written before the second.
  cm_PutText(&cmd, 37, vorname, 16);
  cm_PutText(&cmd, 53, nachname, 16);
  return send(&cmd);
}

int32_t cm_RequestDynastieLink(int32_t head_id, int32_t heir_id) { return words(13, head_id, heir_id); }
int32_t cm_RequestDelete(int32_t id) { return words(14, id); }
int32_t cm_RequestRemoveChr(int32_t person_id, int32_t mode) { return words(33, person_id, mode); }
int32_t cm_RequestChangeGebOwner(int32_t building_id, int32_t owner_id, int32_t operator_id) {
  return words(56, building_id, owner_id, operator_id);
}
// The building goes first on the wire although the person is the first parameter.
int32_t cm_RequestSetWohnsitz(int32_t person_id, int32_t building_id) { return words(57, building_id, person_id); }
int32_t cm_RequestGebUpgrade(int32_t building_id) { return words(58, building_id); }
int32_t cm_RequestDeleteGeb(int32_t building_id) { return words(59, building_id); }

int32_t cm_RequestHireArbeiter(int32_t building_id, uint8_t kind, uint8_t job, uint8_t beruf) {
  gm_GebaeudeInst* geb = gm_FindGebaeude(building_id);
  if (!geb) return -1;
  // The worker and home are looked up on the requesting machine and travel as ids. The worker may
  // be null; the request is still sent, with -1 as the worker id.
  gm_Character* worker = ew_FindArbeiter(geb, job, beruf);
  int32_t home_id = -1;
  // A home is searched for when there is no worker yet or the worker has no residence. In the
  // remaining case, or when the search finds nothing, home_id stays -1.
  if (!worker || !gm_GetWohnsitz(worker)) {
    if (gm_GebaeudeInst* home = ew_FindWohnung(worker ? worker->slot : GM_SLOT_NONE, geb)) home_id = home->id;
  }
  cm_Command cmd = start(61);
  cm_Put32(&cmd, 16, building_id);
  cm_Put32(&cmd, 20, home_id);
  cm_Put8(&cmd, 24, kind);
  cm_Put32(&cmd, 25, worker ? worker->id : -1);
  cm_Put8(&cmd, 29, job);
  cm_Put8(&cmd, 30, beruf);
  return send(&cmd);
}

int32_t cm_RequestGebRauch(int32_t building_id) { return words(66, building_id); }
int32_t cm_RequestUpdateWohnhaus(int32_t person_id) { return words(67, person_id); }

int32_t cm_RequestSetBeruf(int32_t person_id, uint8_t beruf) {
  cm_Command cmd = start(72);
  cm_Put32(&cmd, 16, person_id);
  cm_Put8(&cmd, 20, beruf);
  return send(&cmd);
}

int32_t cm_RequestCreateNamedChr(uint8_t kind, int32_t building_id, int32_t object_id, uint8_t beruf, uint8_t job,
                                 int16_t item, const char* name) {
  cm_Command cmd = start(73);
  cm_Put8(&cmd, 20, kind);
  cm_Put32(&cmd, 23, building_id);
  cm_Put32(&cmd, 27, object_id);
  cm_Put8(&cmd, 31, beruf);
  cm_Put8(&cmd, 32, job);
  // The item ends at 34 and the name begins at 39. Bytes 35 to 38 between them belong to the seed
  // that send writes in a network game.
  cm_Put16(&cmd, 33, uint16_t(item));
  cm_PutText(&cmd, 39, name, 16);
  return send(&cmd);
}

int32_t cm_RequestCreateGeb(int32_t owner_id, uint8_t prototype, const d3_Vec3* position, const d3_Vec3* angles) {
  if (!position || !angles) return -1;
  cm_Command cmd = start(76);
  cm_Put32(&cmd, 16, owner_id);
  cm_Put8(&cmd, 24, prototype);
  // The position takes 25 to 36 and the angles 41 to 52; the four bytes between them stay as
  // cleared.
  put_vector(&cmd, 25, *position);
  put_vector(&cmd, 41, *angles);
  return send(&cmd);
}

// ---- goods, money, production ----

static int32_t transfer(uint8_t type, int32_t payee_id, int32_t payer_id, uint8_t town, int32_t amount) {
  // Types 15 and 16 share this layout and differ in the type byte alone. The amount lies unaligned
  // at 29, right after the one-byte town, and bytes 24 to 27 are left as cleared.
  cm_Command cmd = start(type);
  cm_Put32(&cmd, 16, payee_id);
  cm_Put32(&cmd, 20, payer_id);
  cm_Put8(&cmd, 28, town);
  cm_Put32(&cmd, 29, amount);
  return send(&cmd);
}

int32_t cm_RequestTransferGeld(int32_t payee_id, int32_t payer_id, uint8_t town, int32_t amount) {
  return transfer(15, payee_id, payer_id, town, amount);
}

int32_t cm_RequestTransferGeldUnchecked(int32_t payee_id, int32_t payer_id, uint8_t town, int32_t amount) {
  return transfer(16, payee_id, payer_id, town, amount);
}

int32_t cm_RequestSellObjekt(int32_t buyer_id, int32_t seller_id, int16_t prototype, int32_t amount, uint8_t town,
                             int32_t price) {
  cm_Command cmd = start(17);
  cm_Put32(&cmd, 16, buyer_id);
  cm_Put32(&cmd, 20, seller_id);
  cm_Put16(&cmd, 24, uint16_t(prototype));
  // Bytes 26 to 29 stay unwritten between the prototype and the town.
  cm_Put8(&cmd, 30, town);
  cm_Put32(&cmd, 31, amount);
  cm_Put32(&cmd, 35, price);
  return send(&cmd);
}

int32_t cm_RequestProduktion(int32_t storage_id, int16_t prototype, int32_t amount) {
  cm_Command cmd = start(18);
  cm_Put32(&cmd, 16, storage_id);
  cm_Put16(&cmd, 20, uint16_t(prototype));
  cm_Put32(&cmd, 22, amount);
  return send(&cmd);
}

int32_t cm_RequestMoveObjekt(int32_t destination_id, int32_t source_id, int32_t object_id) {
  return words(19, destination_id, source_id, object_id);
}

int32_t cm_RequestRemoveLagerObjekt(int32_t storage_id, int16_t prototype) {
  cm_Command cmd = start(20);
  cm_Put32(&cmd, 16, storage_id);
  cm_Put16(&cmd, 20, uint16_t(prototype));
  return send(&cmd);
}

int32_t cm_RequestDeleteObjekt(int32_t holder_id, int32_t room_id, int32_t object_id) {
  return words(43, holder_id, room_id, object_id);
}

int32_t cm_RequestCreateSpecialObjekt(int32_t holder_id, int32_t value, int16_t value16, uint8_t value8) {
  cm_Command cmd = start(45);
  cm_Put32(&cmd, 20, holder_id);
  cm_Put32(&cmd, 24, value);
  cm_Put16(&cmd, 28, uint16_t(value16));
  cm_Put8(&cmd, 30, value8);
  return send(&cmd);
}

int32_t cm_RequestRemoveObjekt(int32_t object_id) { return words(74, object_id); }

int32_t cm_RequestHandelsroute(int32_t building_id, const void* route) {
  if (!route) return -1;
  cm_Command cmd = start(94);
  cm_Put32(&cmd, 20, building_id);
  // The route is 28 raw bytes, filling 24 to 51; the caller's block must hold them all.
  cm_PutBytes(&cmd, 24, route, 28);
  return send(&cmd);
}

// ---- record fields and favour ----

int32_t cm_RequestSetBits(int32_t record_id, int32_t offset, int32_t width, int32_t bits, int32_t mask) {
  cm_Command cmd = start(25);
  cm_Put32(&cmd, 16, record_id);
  cm_Put32(&cmd, 20, offset);
  cm_Put32(&cmd, 24, width);
  cm_Put32(&cmd, 28, bits);
  cm_Put32(&cmd, 32, mask);
  return send(&cmd);
}

int32_t cm_RequestAddFloat(int32_t record_id, int32_t offset, float value) {
  cm_Command cmd = start(26);
  cm_Put32(&cmd, 16, record_id);
  cm_Put32(&cmd, 20, offset);
  cm_PutFloat(&cmd, 24, value);
  return send(&cmd);
}

int32_t cm_RequestChangeGunst(int32_t a_id, int32_t b_id, int32_t change, int32_t mode) {
  cm_Command cmd = start(27);
  cm_Put32(&cmd, 16, a_id);
  cm_Put32(&cmd, 20, b_id);
  cm_Put32(&cmd, 24, change);
  cm_Put32(&cmd, 28, mode);
  // The factor and the drift are this machine's settings at the moment of the request. They travel
  // in the queued copy, so a later change of the settings does not reach a request already made.
  cm_PutFloat(&cmd, 32, ai_GunstFaktor);
  // Truncated toward zero; a setting outside the 32-bit range is held at its end.
  float drift = ai_GunstDrift;
  // Zero is what a NaN drift ends with, since it fails every comparison below. The ends are tested
  // before the cast because converting an out-of-range float to an integer is undefined.
  // 2147483520 is the largest float below 2 to the power 31. A drift of -2.75 gives -2.
  int32_t level = 0;
  if (drift >= 2147483520.0f)
    level = INT32_MAX;
  else if (drift <= -2147483648.0f)
    level = INT32_MIN;
  else if (drift == drift)
    level = int32_t(drift);
  cm_Put32(&cmd, 36, level);
  return send(&cmd);
}

int32_t cm_RequestChangeAP(int32_t person_id, int32_t change) { return words(90, person_id, change); }
int32_t cm_RequestChangeKerker(int32_t person_id, int32_t change, int32_t flag) {
  return words(91, person_id, change, flag);
}
int32_t cm_RequestChangeTalent(int32_t person_id, int32_t index, int32_t change) {
  return words(93, person_id, index, change);
}

// ---- scheduled actions and the clock ----

namespace {

// A participant id of 0 in a request means none.
void no_zero_participants(uint8_t* request) {
  // Walks the words at 56, 60 and so on up to 84 and turns each 0 into -1. It writes in place, so
  // callers pass a copy and not the caller's request.
  for (int i = 0; i < kHeParamCount; ++i) {
    int at = kHeParams + 4 * i;
    if (read32(request, at) == 0) {
      int32_t none = -1;
      memcpy(request + at, &none, 4);
    }
  }
}

} // namespace

int32_t cm_RequestAllocHE(const HE_request* request) {
  if (!request) return -1;
  // The request is const and stays the caller's; the replaced participant ids go into this copy
  // alone.
  uint8_t copy[CM_HE_REQUEST_SIZE];
  memcpy(copy, request, sizeof copy);
  no_zero_participants(copy);
  cm_Command cmd = start(28);
  return send_with(&cmd, sizeof copy, copy);
}

int32_t cm_RequestAllocHEText(const HE_request* request, uint32_t text_length, const char* text) {
  // Null text is accepted with length 0. The parameter hides the helper text_length within this
  // function, so the length is the caller's count and is not measured here.
  if (!request || (!text && text_length)) return -1;
  // Unlike the form without text, this one refuses a request whose person id at offset 8 matches
  // no person in use.
  if (!find_person(read32(request, kHePerson))) return -1;
  // The request and its text never exceed one long payload, so one stack block holds them.
  if (text_length > uint32_t(CM_HE_TEXT_MAX)) return -1;
  uint8_t block[CM_LONG_PAYLOAD_MAX];
  memcpy(block, request, CM_HE_REQUEST_SIZE);
  no_zero_participants(block);
  // The text follows the request directly and no terminator is added, so its length is the payload
  // length less CM_HE_REQUEST_SIZE.
  if (text_length) memcpy(block + CM_HE_REQUEST_SIZE, text, text_length);
  cm_Command cmd = start(28);
  return send_with(&cmd, CM_HE_REQUEST_SIZE + text_length, block);
}

int32_t cm_RequestSetHE(uint8_t state, HE* action) { return cm_RequestSetHE(state, action, nullptr); }

int32_t cm_RequestSetHE(uint8_t state, HE* action, const uint8_t* type_data) {
  if (!action) return -1;
  cm_Command cmd = start(29);
  cm_Put32(&cmd, 16, he_GetSerial(action));
  // The three date slots start at 20, 34 and 48, so the last ends at 61, just before the state at
  // 62. That layout needs gm_Date to be no longer than 14 bytes. A date that is null leaves its
  // slot as cleared.
  for (int i = 0; i < 3; ++i)
    if (const gm_Date* d = he_GetDate(action, i)) cm_PutBytes(&cmd, 20 + 14 * i, d, int(sizeof(gm_Date)));
  cm_Put8(&cmd, 62, state);
  cm_PutText(&cmd, 63, he_GetTypeName(he_GetType(action)), HE_TYPE_NAME_SIZE);
  // Zeroed first so that a full block goes out even when neither source has data.
  uint8_t data[HE_TYPE_DATA_SIZE] = {};
  // Data passed by the caller replaces the action's own. Either source is read for the full
  // HE_TYPE_DATA_SIZE bytes, so a shorter block must not be passed.
  const uint8_t* d = type_data ? type_data : he_GetTypeData(action);
  if (d) memcpy(data, d, sizeof data);
  return send_with(&cmd, sizeof data, data);
}

int32_t cm_RequestClockTick(const gm_Date* date) {
  // A date equal to the current one is refused, which keeps a tick that changes nothing off the
  // wire.
  if (!date || gm_CompareDate(date, &gm_CurrentDate) == 0) return -1;
  cm_Command cmd = start(30);
  cm_PutBytes(&cmd, 16, date, int(sizeof(gm_Date)));
  return send(&cmd);
}

int32_t cm_RequestChangePlayerHe(int32_t person_id, int32_t value1, int32_t value2) {
  return words(71, person_id, value1, value2);
}

// ---- system messages and chat ----

int32_t cm_RequestSysMessage(uint8_t sub_type, const void* data) {
  cm_Command cmd = start(32);
  cm_Put8(&cmd, 16, sub_type);
  // CM_SYSMSG_DATA bytes are copied whatever the sub-type uses, so callers with a small value
  // place it in a full-size buffer first. Null leaves the data as cleared.
  if (data) cm_PutBytes(&cmd, 17, data, CM_SYSMSG_DATA);
  return send(&cmd);
}

int32_t cm_RequestPlayerId() {
  // The local player's person is the dynasty head of kind 6.
  int32_t id = -1;
  for (const gm_Character& c : gm_Characters)
    if (c.slot != GM_SLOT_NONE && c.kind == 6) {
      id = c.id;
      break;
    }
  // The id fills the first four bytes and the rest is zero. Without a matching person the message
  // is still sent, carrying -1.
  uint8_t data[CM_SYSMSG_DATA] = {};
  memcpy(data, &id, 4);
  return cm_RequestSysMessage(CM_SYS_PLAYER_ID, data);
}

int32_t cm_RequestChatText(const int32_t* recipients, const char* text) {
  cm_Command cmd = start(75);
  // The eight recipients fill 16 to 47. A null list becomes eight times -1. The text field then
  // covers 48 to 143 and holds at most 95 characters.
  for (int i = 0; i < 8; ++i) cm_Put32(&cmd, 16 + 4 * i, recipients ? recipients[i] : -1);
  put_name(&cmd, 48, text, 96);
  return send(&cmd);
}

// ---- crimes, evidence, offices, laws, triggers ----

int32_t cm_RequestAddStraftat(const void* straftat) {
  if (!straftat) return -1;
  cm_Command cmd = start(34);
  cm_PutBytes(&cmd, 16, straftat, CM_STRAFTAT_SIZE);
  // These writes must follow the copy. Offset 16 is the first word of the record itself, so
  // copying later would put the caller's value back over st_id.
  cm_Put32(&cmd, 16, st_id);
  cm_Put32(&cmd, 53, 1);
  cm_Put32(&cmd, 57, rnd_LocalRand()); // the builder's own choice: this machine's stream
  return send(&cmd);
}

int32_t cm_RequestUpdateStraftat(int32_t value1, int32_t value2) { return words(35, value1, value2); }
int32_t cm_RequestAddBeweis(int32_t holder_id, int32_t straftat_id) { return words(36, holder_id, straftat_id); }
int32_t cm_RequestRemoveBeweis(int32_t holder_id, int32_t straftat_id, int32_t value) {
  return words(37, holder_id, straftat_id, value);
}
int32_t cm_RequestCheckBeweis(int32_t value1, int32_t value2, int32_t value3, int32_t value4) {
  return words(60, value1, value2, value3, value4);
}
// The numbers in this block are the byte counts read from rec. Type 68, for example, fills 16 to
// 22 from seven bytes. The caller's record must already have the layout of the wire.
int32_t cm_RequestAmtsbewerbung(const void* rec) { return record(68, rec, 7); }
int32_t cm_RequestAmtWechsel(const void* rec) { return record(69, rec, 15); }
int32_t cm_RequestGesetzAenderung(const void* rec) { return record(70, rec, 9); }
int32_t cm_RequestAmtAktion(const void* rec) { return record(92, rec, 10); }
int32_t cm_RequestSetTrigger(const void* rec) { return record(86, rec, 40); }
int32_t cm_RequestDunkleEcke(const void* rec) { return record(83, rec, 20); }
int32_t cm_RequestStammtisch(const void* rec) { return record(84, rec, 12); }

// ---- cutscenes and combat ----

int32_t cm_RequestSendCutInfo(int32_t player_id, int32_t cutscene_id) { return words(38, player_id, cutscene_id); }

int32_t cm_RequestCutscene(const void* request) {
  if (!request) return -1;
  // The seed here follows the opposite condition to the one in send: person-creating types get
  // theirs when a socket is open, a cutscene gets its own when there is none.
  cm_Command cmd = start(39);
  // The server fills the seed in a network game; without one this machine's stream does, so
  // that a game's cutscenes differ and a replayed log repeats them.
  if (nt_Socket < 0) cm_Put32(&cmd, 20, cm_LocalSeed());
  return send_with(&cmd, CM_CUT_REQUEST_SIZE, request);
}

int32_t cm_RequestCutsceneRemoveChr(int32_t cutscene_id, int32_t person_id) {
  return words(42, cutscene_id, person_id);
}
int32_t cm_RequestEndCutscene(int32_t cutscene_id) { return words(88, cutscene_id); }
int32_t cm_RequestCutsceneReady(const void* rec) { return record(89, rec, 68); }

int32_t cm_RequestSetCutsceneValue(const void* cutscene, const void* value) {
  if (!cutscene || !value) return -1;
  // Two words are picked out of the callers' records: the first of the cutscene and the second, at
  // offset 4, of the value.
  return words(95, read32(cutscene, 0), read32(value, 4));
}

static int32_t kaempfer(uint8_t type, int32_t player_id, const void* fighter) {
  if (!fighter) return -1;
  cm_Command cmd = start(type);
  cm_Put32(&cmd, 16, player_id);
  cm_PutBytes(&cmd, 20, fighter, CM_KAEMPFER_SIZE);
  // The running cutscene's id is written at 64, which leaves 44 bytes for the fighter starting at
  // 20. A larger fighter record would have its tail overwritten here.
  cm_Put32(&cmd, 64, cut_GetRunningId());
  return send(&cmd);
}

int32_t cm_RequestSetKaempfer(int32_t player_id, const void* fighter) { return kaempfer(80, player_id, fighter); }
int32_t cm_RequestUpdateKaempfer(int32_t player_id, const void* fighter) { return kaempfer(81, player_id, fighter); }

int32_t cm_RequestKaempferSchaden(int32_t fighter_id, int32_t damage, int32_t value) {
  return words(82, fighter_id, damage, value);
}

int32_t cm_RequestKampfAktion(const cmb_CombatChar* figure, uint8_t action, const void* fighter) {
  if (!fighter) return -1;
  cm_Command cmd = start(85);
  cm_Put32(&cmd, 16, cut_GetRunningId());
  cm_Put8(&cmd, 20, action);
  // The acting fighter's figure: its position and angles, and his vitality modifier.
  d3_Vec3 pos = {0.0f, 0.0f, 0.0f}, angles = {0.0f, 0.0f, 0.0f};
  // Without a figure the position, the angles and the modifier go out as zero and the request is
  // still sent.
  if (figure) {
    cmb_GetPosition(figure, &pos);
    cmb_GetAngles(figure, &angles);
  }
  put_vector(&cmd, 21, pos);
  put_vector(&cmd, 37, angles);
  cm_Put32(&cmd, 49, figure ? cmb_GetModifier(figure) : 0);
  cm_PutBytes(&cmd, 53, fighter, CM_KAEMPFER_SIZE);
  // This must come after the fighter's bytes are copied, because it replaces the word at offset 40
  // inside them, byte 93 of the command. When the target id at fighter offset 16 finds nobody, the
  // fighter's own value stays.
  if (action == 2)
    if (const cmb_CombatChar* t = cmb_FindCombatChar(read32(fighter, kKaempferTarget)))
      cm_Put32(&cmd, 53 + kKaempferValue, cmb_GetModifier(t));
  return send(&cmd);
}

// ---- figures ----

int32_t cm_RequestChrWalkTo(int32_t person_id, int32_t x, int32_t y, int32_t scene) {
  return words(46, person_id, x, y, scene);
}

int32_t cm_RequestChrWalkToDummy(int32_t person_id, int32_t building_id, int32_t object_id, const char* dummy) {
  cm_Command cmd = start(47);
  cm_Put32(&cmd, 16, person_id);
  cm_Put32(&cmd, 20, building_id);
  cm_Put32(&cmd, 24, object_id);
  put_name(&cmd, 28, dummy, 32);
  return send(&cmd);
}

int32_t cm_RequestChrMoveToUniverse(int32_t person_id, int32_t building_id, int32_t room_id, const char* dummy) {
  cm_Command cmd = start(48);
  cm_Put32(&cmd, 16, person_id);
  cm_Put32(&cmd, 20, building_id);
  cm_Put32(&cmd, 24, room_id);
  // A name of 32 or more characters is reported and left out, but the request is still queued with
  // the name field as cleared. Up to 31 characters fit with their terminator.
  if (text_length(dummy, 32) >= 32)
    err_Message("cm_RequestChrMoveToUniverse(): dummyname is too long...");
  else
    cm_PutText(&cmd, 28, dummy, 32);
  return send(&cmd);
}

int32_t cm_RequestChrStop(int32_t person_id) { return words(49, person_id); }
int32_t cm_RequestChrFade(int32_t person_id, int32_t direction) { return words(51, person_id, direction); }
int32_t cm_RequestPlaceFigur(int32_t person_id, int32_t building_id, int32_t room_id) {
  return words(52, person_id, building_id, room_id);
}

int32_t cm_RequestChrGotoBuilding(int32_t person_id, int32_t building_id, int32_t room_id, const char* dummy,
                                  uint8_t no_room, const char* label) {
  // A known person who is not active is refused. An id that matches nobody passes this test and is
  // sent.
  if (const gm_Character* c = find_person(person_id); c && c->active == 0) return -1;
  // When no room is given, one is chosen here: the entrance hall in a public building, the default
  // room in others. If the building or the room cannot be found, no_room is set to 1 and the
  // request goes out without a room.
  if (no_room == 0 && room_id == CM_ID_NONE) {
    gm_GebaeudeInst* geb = gm_FindGebaeude(building_id);
    const gm_ObjektInst* room = nullptr;
    if (geb) room = gm_IsOeffentlich(geb) ? gm_FindInListe(gm_FirstObjekt(geb), GM_ENTRANCE_HALL) : gm_GetDefaultRaum(geb);
    if (room)
      room_id = room->id;
    else
      no_room = 1;
  }
  cm_Command cmd = start(53);
  cm_Put32(&cmd, 16, person_id);
  cm_Put32(&cmd, 20, building_id);
  cm_Put32(&cmd, 24, room_id);
  cm_Put8(&cmd, 28, no_room);
  // The dummy field covers 29 to 60, so the label can start at 61.
  put_name(&cmd, 29, dummy, 32);
  cm_PutText(&cmd, 61, label, 31);
  return send(&cmd);
}

int32_t cm_RequestChrUseGate(int32_t person_id, int32_t building_id, int32_t room_id) {
  return words(54, person_id, building_id, room_id);
}

int32_t cm_RequestChrAnimation(int32_t person_id, const char* animation, uint8_t count) {
  cm_Command cmd = start(55);
  cm_Put32(&cmd, 16, person_id);
  // At most 47 characters from 20 end at 66, which leaves byte 67 free before the count at 68.
  cm_PutText(&cmd, 20, animation, 47);
  cm_Put8(&cmd, 68, count);
  return send(&cmd);
}

int32_t cm_RequestSetObjektGruppe(int32_t person_id, const char* group) {
  cm_Command cmd = start(62);
  cm_Put32(&cmd, 16, person_id);
  put_name(&cmd, 20, group, 32);
  return send(&cmd);
}

int32_t cm_RequestStopChrScript(int32_t person_id) { return words(77, person_id); }

int32_t cm_RequestFigurWalk(const char* figure, int32_t x, int32_t y, const char* second) {
  cm_Command cmd = start(78);
  put_name(&cmd, 16, figure, 24);
  cm_Put32(&cmd, 40, x);
  cm_Put32(&cmd, 44, y);
  put_name(&cmd, 48, second, 16);
  return send(&cmd);
}

int32_t cm_RequestFigurPath(const ch_Character* figure) {
  if (!figure) return -1;
  cm_Command cmd = start(79);
  put_name(&cmd, 16, ch_GetName(figure), 24);
  int32_t next = 0, length = 0;
  const uint8_t* points = d3_Hook.ch_GetPath(figure, &next, &length);
  cm_Put32(&cmd, 40, next);
  cm_Put32(&cmd, 44, length);
  // Sends up to two path points, the next one and the one after it, two bytes each. With next 4
  // and length 5, point 4 is taken from byte 8 of the path and index 5 ends the loop. Next and
  // length travel too, so the receiver can tell how many points are filled.
  for (int k = 0; k < 2 && points; ++k) {
    int32_t i = next + k;
    if (i < 0 || i >= length) break;
    cm_PutBytes(&cmd, 48 + 2 * k, points + 2 * i, 2);
  }
  return send(&cmd);
}

int32_t cm_RequestRemoveFigur(int32_t person_id) { return words(87, person_id); }

// ---- markets, plants, town statistics ----

int32_t cm_RequestSetPflanze(int32_t garden_id, uint8_t x, uint8_t y, int16_t kind, uint8_t set, int32_t plant_id) {
  cm_Command cmd = start(44);
  cm_Put32(&cmd, 20, garden_id);
  cm_Put8(&cmd, 24, x);
  cm_Put8(&cmd, 25, y);
  cm_Put16(&cmd, 26, uint16_t(kind));
  cm_Put8(&cmd, 28, set);
  cm_Put32(&cmd, 29, plant_id);
  return send(&cmd);
}

int32_t cm_RequestSetMarktWare(const gm_MarktWare* ware, uint8_t town) {
  if (!ware) return -1;
  cm_Command cmd = start(63);
  cm_Put8(&cmd, 16, town);
  cm_PutBytes(&cmd, 17, ware, int(sizeof(gm_MarktWare)));
  return send(&cmd);
}

int32_t cm_RequestChangeMarktWare(const gm_MarktWare* ware, uint8_t town) {
  if (!ware) return -1;
  // The difference is taken against this machine's record for the same ware at the time of the
  // request. Without such a record there is nothing to subtract from, so the request is refused.
  const gm_MarktWare* now = gm_GetMarktWare(town, ware->ware);
  if (!now) return -1;
  // Fields by their record offsets: three integers, then four floats (56 the price).
  constexpr int kInts[] = {16, 20, 24};
  constexpr int kFloats[] = {32, 36, 44, 56};
  const uint8_t* want = reinterpret_cast<const uint8_t*>(ware);
  const uint8_t* have = reinterpret_cast<const uint8_t*>(now);
  cm_Command cmd = start(64);
  cm_Put8(&cmd, 16, town);
  cm_Put16(&cmd, 17, uint16_t(ware->ware));
  // The seven differences are packed without gaps after the ware: integers at 19, 23 and 27,
  // floats at 31, 35, 39 and 43, the last being the price.
  int at = 19;
  for (int off : kInts) {
    int32_t a, b;
    memcpy(&a, want + off, 4);
    memcpy(&b, have + off, 4);
    // Subtracting as unsigned makes an overflow wrap instead of being undefined. A wanted 120
    // against a present 100 sends 20; the reverse sends -20.
    cm_Put32(&cmd, at, int32_t(uint32_t(a) - uint32_t(b)));
    at += 4;
  }
  for (int off : kFloats) {
    float a, b;
    memcpy(&a, want + off, 4);
    memcpy(&b, have + off, 4);
    cm_PutFloat(&cmd, at, a - b);
    at += 4;
  }
  return send(&cmd);
}

int32_t cm_RequestStadtStatistik(const void* block) { return record(65, block, CM_STATISTIK_SIZE); }

// ---- field-change and desire packets ----

namespace {

constexpr int kEntrySpace = 119; // the stage's entry bytes; 118 of them may be used

// The staged packet of types 22 and 23: id, entry count and entries as they travel from
// offset 16, the fill and the record the deltas are computed against.
struct DeltaPacket {
  int32_t id;
  uint8_t count;
  uint8_t entries[kEntrySpace];
  // Bytes of entries in use, which is also where the next entry begins.
  int fill;
  // Borrowed from the caller of cm_BeginDeltaPacket, not copied. The record must stay alive until
  // the last cm_AddDelta, and each delta is computed from its contents at that call. Null means
  // deltas are refused.
  const uint8_t* base;
  int base_size;
};

// Entries here are five bytes long, an index and a float, with no header. In 118 bytes, 23 of them
// fit.
struct DesirePacket {
  int32_t id;
  uint8_t count;
  uint8_t entries[CM_PACKET_ENTRIES_MAX];
  int fill;
};

// One stage per kind of packet, so a second begin discards what the first one collected. Sending
// does not empty a stage; sending again without a new begin repeats the same entries.
DeltaPacket g_delta;
DesirePacket g_desire;

// Reads little-endian and without sign extension: a one-byte -1 comes back as 255.
uint32_t element(const uint8_t* p, int width) {
  uint32_t v = 0;
  for (int i = 0; i < width; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}

// Bits above the width are dropped, so differences wrap within the element's own size.
void put_element(uint8_t* p, int width, uint32_t v) {
  for (int i = 0; i < width; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Room for one entry of count elements; its header written, the element area returned.
uint8_t* open_entry(int width, int count, int offset) {
  // The limits follow from the four-byte entry header: one byte for the width, one for the count
  // and two for the offset.
  if ((width != 1 && width != 2 && width != 4) || count < 0 || count > 255 || offset < 0 || offset > 0xffff)
    return nullptr;
  // Header plus elements: two elements of width 4 need 4 + 8 = 12 bytes.
  int size = 4 + width * count;
  // The fill is left alone until close_entry, so an entry refused here leaves the packet as it was
  // and the caller can still send what it holds.
  if (g_delta.fill + size > CM_PACKET_ENTRIES_MAX) return nullptr;
  uint8_t* e = g_delta.entries + g_delta.fill;
  e[0] = uint8_t(width);
  e[1] = uint8_t(count);
  e[2] = uint8_t(offset);
  e[3] = uint8_t(offset >> 8);
  return e + 4;
}

void close_entry(int width, int count) {
  // Width and count must be the values given to open_entry, or the next entry would start in the
  // wrong place. An entry takes at least four bytes, so at most 29 fit in 118 and the one-byte
  // count cannot overflow.
  g_delta.fill += 4 + width * count;
  ++g_delta.count;
}

int32_t send_delta(uint8_t type) {
  cm_Command cmd = start(type);
  cm_Put32(&cmd, 16, g_delta.id);
  cm_Put8(&cmd, 20, g_delta.count);
  // The whole entry area is sent, including the unused part, which the begin has zeroed. The count
  // tells how many entries are real.
  cm_PutBytes(&cmd, 21, g_delta.entries, kEntrySpace);
  return send(&cmd);
}

} // namespace

// The speed in force on this machine. The setter below compares against it and queues a message
// but does not change it.
uint8_t cm_GameSpeed = 2;

void cm_ResetRequests() {
  memset(&g_delta, 0, sizeof g_delta);
  g_delta.id = -1;
  memset(&g_desire, 0, sizeof g_desire);
  g_desire.id = -1;
  cm_GameSpeed = 2;
}

int cm_BeginDeltaPacket(const void* rec, int32_t id) {
  // Clearing also nulls the base, so a begin that fails below leaves a stage on which cm_AddDelta
  // is refused. The id is set before the lookup, and the value adders do not look at the base, so
  // they still work after a 0 result.
  memset(&g_delta, 0, sizeof g_delta);
  g_delta.id = id;
  gm_GebaeudeInst* geb = nullptr;
  gm_ObjektInst* obj = nullptr;
  gm_Character* chr = nullptr;
  if (!gm_FindById(&geb, &obj, &chr, id)) return 0;
  // The found kind bounds the fields a delta may read from the base.
  g_delta.base = static_cast<const uint8_t*>(rec);
  // The size comes from what the id finds, not from rec, so rec must point to a record of the same
  // kind.
  g_delta.base_size = chr ? int(sizeof(gm_Character)) : geb ? int(sizeof(gm_GebaeudeInst)) : int(sizeof(gm_ObjektInst));
  return rec ? 1 : 0;
}

int cm_AddDelta(int width, int count, int offset, const void* values) {
  if (!g_delta.base || (!values && count > 0)) return 1;
  // An entry may end exactly at the end of the record: with 100 bytes, one element of width 4 at
  // offset 96 passes and two are refused. The address below is formed after open_entry has also
  // refused a negative offset.
  if (offset + width * count > g_delta.base_size) return 1;
  uint8_t* e = open_entry(width, count, offset);
  if (!e) return 1;
  const uint8_t* now = g_delta.base + offset;
  const uint8_t* want = static_cast<const uint8_t*>(values);
  // Stores wanted minus present for each element, modulo its width. A byte going from 7 to 5 is
  // stored as 254, which gives 5 again when added to 7 within one byte.
  for (int i = 0; i < count; ++i)
    put_element(e + i * width, width, element(want + i * width, width) - element(now + i * width, width));
  close_entry(width, count);
  return 0;
}

int cm_AddValue(int width, int count, int offset, int32_t value) {
  uint8_t* e = open_entry(width, count, offset);
  if (!e) return 1;
  // Writes the same value into all count elements, cut to the width. No base is needed, as nothing
  // is subtracted.
  for (int i = 0; i < count; ++i) put_element(e + i * width, width, uint32_t(value));
  close_entry(width, count);
  return 0;
}

int cm_AddValueArray(int width, int count, int offset, const void* values) {
  if (!values && count > 0) return 1;
  uint8_t* e = open_entry(width, count, offset);
  if (!e) return 1;
  // The elements are copied as they lie in memory, so values must be an array of exactly this
  // element width. Null is accepted for a count of 0.
  if (count > 0) memcpy(e, values, size_t(width * count));
  close_entry(width, count);
  return 0;
}

// Both send the one shared stage, and the packet does not record which adder filled it. Entries
// from cm_AddDelta belong with type 22, those from the two value adders with type 23.
int32_t cm_SendDeltaPacket() { return send_delta(22); }
int32_t cm_SendValuePacket() { return send_delta(23); }

void cm_BeginDesirePacket(const gm_Character* person) {
  memset(&g_desire, 0, sizeof g_desire);
  // A null person still opens a packet, with the id -1.
  g_desire.id = person ? person->id : -1;
}

int cm_AddDesireChange(uint8_t index, float change) {
  // Tested before anything is written, so a refused change leaves the earlier entries ready to
  // send.
  if (g_desire.fill + 5 > CM_PACKET_ENTRIES_MAX) return 1;
  uint8_t* e = g_desire.entries + g_desire.fill;
  e[0] = index;
  memcpy(e + 1, &change, 4);
  g_desire.fill += 5;
  ++g_desire.count;
  return 0;
}

int32_t cm_SendDesirePacket() {
  cm_Command cmd = start(24);
  cm_Put32(&cmd, 16, g_desire.id);
  cm_Put8(&cmd, 20, g_desire.count);
  // Unlike the delta packet, this one copies just the filled bytes. An empty stage is still
  // queued, with a count of 0.
  cm_PutBytes(&cmd, 21, g_desire.entries, g_desire.fill);
  return send(&cmd);
}

// ---- game speed ----

int32_t cm_SetGameSpeed(int32_t speed) {
  if (speed > 3) speed = CM_GAME_SPEED_MAX;
  if (speed < 0) speed = 0;
  // Nothing is queued when the speed is already in force, and the speed itself is returned. The
  // path below returns a request slot or -1 instead, so the result alone does not tell which path
  // was taken.
  if (speed == cm_GameSpeed) return speed;
  // The message copies a full data block, so the four-byte speed goes into a zeroed one. Until
  // cm_GameSpeed changes, further calls start from the old value: two increments in a row at speed
  // 2 both ask for 3.
  uint8_t data[CM_SYSMSG_DATA] = {};
  memcpy(data, &speed, 4);
  return cm_RequestSysMessage(CM_SYS_GAME_SPEED, data);
}

// At speed 3 this passes 4 and leaves the limit to the setter.
int32_t cm_IncGameSpeed() { return cm_GameSpeed > 3 ? -1 : cm_SetGameSpeed(cm_GameSpeed + 1); }
// At 0 the result is -1 and the setter is not called, whereas cm_SetGameSpeed would raise a
// negative speed to 0.
int32_t cm_DecGameSpeed() { return cm_GameSpeed == 0 ? -1 : cm_SetGameSpeed(cm_GameSpeed - 1); }
int32_t cm_GetGameSpeed() { return cm_GameSpeed; }
