// Request builders of the command layer: one per command type. Each clears a command,
// writes its payload at the offsets every executor reads, stages a long payload where the
// type carries one and queues it; the result is the request slot (0 to 32767) or -1 when
// the builder or the layer refuses. Commands that create records carry this machine's
// current counter in their network id field; the game server replaces it. Also the packet
// staging of types 22 to 24 and the game-speed helpers. Called by every subsystem that
// wants shared state changed.
#pragma once
#include <cstdint>

struct HE;
struct HE_request; // the 248-byte action creation request
struct gm_Date;
struct gm_MarktWare;
struct gm_Character;
struct d3_Vec3;
struct ch_Character;
struct cmb_CombatChar;

// Sizes of the records the builders copy.
constexpr int CM_HE_REQUEST_SIZE = 248;
constexpr int CM_HE_TEXT_MAX = 774; // 1022 long-payload bytes less the request
constexpr int CM_CUT_REQUEST_SIZE = 276;
constexpr int CM_STRAFTAT_SIZE = 45;
constexpr int CM_KAEMPFER_SIZE = 44;
constexpr int CM_STATISTIK_SIZE = 58;
constexpr int CM_SYSMSG_DATA = 124;
constexpr int CM_BLOCK_SIZE = 128;
constexpr int CM_PACKET_ENTRIES_MAX = 118; // entry bytes of types 22 to 24
constexpr uint8_t CM_SYS_GAME_SPEED = 18;
constexpr uint8_t CM_SYS_PLAYER_ID = 19;
constexpr uint8_t CM_GAME_SPEED_MAX = 4;

// Brings the packets, the game speed (2) and the builders' own random stream to their start.
void cm_ResetRequests();

// Layer and save-game transfer.
int32_t cm_RequestGroupBegin(const char* name);
int32_t cm_RequestGroupEnd(const char* name);
int32_t cm_RequestLoadBuf(int32_t size);
int32_t cm_RequestLoadBlock(const void* block); // 128 bytes

// Persons, dynasties, buildings.
int32_t cm_RequestAllocGeb(uint8_t prototype, int32_t owner_id, uint16_t state, const uint8_t* class_area);
int32_t cm_RequestCreateChr(uint8_t kind, int32_t father_id, int32_t mother_id, uint16_t age, int32_t building_id,
                            uint8_t beruf, uint8_t job, uint8_t sex);
int32_t cm_RequestCreatePlayer(int32_t father_id, int32_t mother_id, uint16_t age, uint8_t beruf, int32_t wappen,
                               uint8_t sex, uint8_t religion, const char* vorname, const char* nachname);
int32_t cm_RequestDynastieLink(int32_t head_id, int32_t heir_id);
int32_t cm_RequestDelete(int32_t id);
int32_t cm_RequestRemoveChr(int32_t person_id, int32_t mode);
int32_t cm_RequestChangeGebOwner(int32_t building_id, int32_t owner_id, int32_t operator_id);
int32_t cm_RequestSetWohnsitz(int32_t person_id, int32_t building_id);
int32_t cm_RequestGebUpgrade(int32_t building_id);
int32_t cm_RequestDeleteGeb(int32_t building_id);
int32_t cm_RequestHireArbeiter(int32_t building_id, uint8_t kind, uint8_t job, uint8_t beruf);
int32_t cm_RequestGebRauch(int32_t building_id);
int32_t cm_RequestUpdateWohnhaus(int32_t person_id);
int32_t cm_RequestSetBeruf(int32_t person_id, uint8_t beruf);
int32_t cm_RequestCreateNamedChr(uint8_t kind, int32_t building_id, int32_t object_id, uint8_t beruf, uint8_t job,
                                 int16_t item, const char* name);
int32_t cm_RequestCreateGeb(int32_t owner_id, uint8_t prototype, const d3_Vec3* position, const d3_Vec3* angles);

// Goods, money, production.
int32_t cm_RequestTransferGeld(int32_t payee_id, int32_t payer_id, uint8_t town, int32_t amount);
int32_t cm_RequestTransferGeldUnchecked(int32_t payee_id, int32_t payer_id, uint8_t town, int32_t amount);
int32_t cm_RequestSellObjekt(int32_t buyer_id, int32_t seller_id, int16_t prototype, int32_t amount, uint8_t town,
                             int32_t price);
int32_t cm_RequestProduktion(int32_t storage_id, int16_t prototype, int32_t amount);
int32_t cm_RequestMoveObjekt(int32_t destination_id, int32_t source_id, int32_t object_id);
int32_t cm_RequestRemoveLagerObjekt(int32_t storage_id, int16_t prototype);
int32_t cm_RequestDeleteObjekt(int32_t holder_id, int32_t room_id, int32_t object_id);
int32_t cm_RequestCreateSpecialObjekt(int32_t holder_id, int32_t value, int16_t value16, uint8_t value8);
int32_t cm_RequestRemoveObjekt(int32_t object_id);
int32_t cm_RequestHandelsroute(int32_t building_id, const void* route); // 28 bytes

// Record fields and favour.
int32_t cm_RequestSetBits(int32_t record_id, int32_t offset, int32_t width, int32_t bits, int32_t mask);
int32_t cm_RequestAddFloat(int32_t record_id, int32_t offset, float value);
int32_t cm_RequestChangeGunst(int32_t a_id, int32_t b_id, int32_t change, int32_t mode);
int32_t cm_RequestChangeAP(int32_t person_id, int32_t change);
int32_t cm_RequestChangeKerker(int32_t person_id, int32_t change, int32_t flag);
int32_t cm_RequestChangeTalent(int32_t person_id, int32_t index, int32_t change);

// Scheduled actions and the clock.
int32_t cm_RequestAllocHE(const HE_request* request);
int32_t cm_RequestAllocHEText(const HE_request* request, uint32_t text_length, const char* text);
int32_t cm_RequestSetHE(uint8_t state, HE* action);
// The same with new type data (HE_TYPE_DATA_SIZE bytes) in place of the record's own: a change
// of one machine reaches the record only through the executor on every machine.
int32_t cm_RequestSetHE(uint8_t state, HE* action, const uint8_t* type_data);
int32_t cm_RequestClockTick(const gm_Date* date);
int32_t cm_RequestChangePlayerHe(int32_t person_id, int32_t value1, int32_t value2);

// System messages and chat. Data: 124 bytes or null (zeros).
int32_t cm_RequestSysMessage(uint8_t sub_type, const void* data);
int32_t cm_RequestPlayerId();
int32_t cm_RequestChatText(const int32_t* recipients, const char* text); // 8 ids or null (-1 each)

// Crimes, evidence, offices, laws, triggers.
int32_t cm_RequestAddStraftat(const void* straftat); // 45 bytes
int32_t cm_RequestUpdateStraftat(int32_t value1, int32_t value2);
int32_t cm_RequestAddBeweis(int32_t holder_id, int32_t straftat_id);
int32_t cm_RequestRemoveBeweis(int32_t holder_id, int32_t straftat_id, int32_t value);
int32_t cm_RequestCheckBeweis(int32_t value1, int32_t value2, int32_t value3, int32_t value4);
int32_t cm_RequestAmtsbewerbung(const void* record); // 7 bytes
int32_t cm_RequestAmtWechsel(const void* record);    // 15 bytes
int32_t cm_RequestGesetzAenderung(const void* record); // 9 bytes
int32_t cm_RequestAmtAktion(const void* record);     // 10 bytes
int32_t cm_RequestSetTrigger(const void* record);    // 40 bytes
int32_t cm_RequestDunkleEcke(const void* record);    // 20 bytes
int32_t cm_RequestStammtisch(const void* record);    // 12 bytes

// Cutscenes and combat.
int32_t cm_RequestSendCutInfo(int32_t player_id, int32_t cutscene_id); // block staged by the caller
int32_t cm_RequestCutscene(const void* request); // 276 bytes
int32_t cm_RequestCutsceneRemoveChr(int32_t cutscene_id, int32_t person_id);
int32_t cm_RequestEndCutscene(int32_t cutscene_id);
int32_t cm_RequestCutsceneReady(const void* record); // cutscene id and 16 person ids, 68 bytes
int32_t cm_RequestSetCutsceneValue(const void* cutscene, const void* value); // first words; value's second
int32_t cm_RequestSetKaempfer(int32_t player_id, const void* kaempfer);
int32_t cm_RequestUpdateKaempfer(int32_t player_id, const void* kaempfer);
int32_t cm_RequestKaempferSchaden(int32_t fighter_id, int32_t damage, int32_t value);
int32_t cm_RequestKampfAktion(const cmb_CombatChar* figure, uint8_t action, const void* kaempfer);

// Figures.
int32_t cm_RequestChrWalkTo(int32_t person_id, int32_t x, int32_t y, int32_t scene);
int32_t cm_RequestChrWalkToDummy(int32_t person_id, int32_t building_id, int32_t object_id, const char* dummy);
int32_t cm_RequestChrMoveToUniverse(int32_t person_id, int32_t building_id, int32_t room_id, const char* dummy);
int32_t cm_RequestChrStop(int32_t person_id);
int32_t cm_RequestChrFade(int32_t person_id, int32_t direction);
int32_t cm_RequestPlaceFigur(int32_t person_id, int32_t building_id, int32_t room_id);
int32_t cm_RequestChrGotoBuilding(int32_t person_id, int32_t building_id, int32_t room_id, const char* dummy,
                                  uint8_t no_room, const char* label);
int32_t cm_RequestChrUseGate(int32_t person_id, int32_t building_id, int32_t room_id);
int32_t cm_RequestChrAnimation(int32_t person_id, const char* animation, uint8_t count);
int32_t cm_RequestSetObjektGruppe(int32_t person_id, const char* group);
int32_t cm_RequestStopChrScript(int32_t person_id);
int32_t cm_RequestFigurWalk(const char* figure, int32_t x, int32_t y, const char* second);
int32_t cm_RequestFigurPath(const ch_Character* figure);
int32_t cm_RequestRemoveFigur(int32_t person_id);

// Markets, plants, town statistics.
int32_t cm_RequestSetPflanze(int32_t garden_id, uint8_t x, uint8_t y, int16_t kind, uint8_t set, int32_t plant_id);
int32_t cm_RequestSetMarktWare(const gm_MarktWare* ware, uint8_t town);
// Refuses when the town's market has no record of the good.
int32_t cm_RequestChangeMarktWare(const gm_MarktWare* ware, uint8_t town);
int32_t cm_RequestStadtStatistik(const void* block); // 58 bytes

// Field-change packets (types 22 and 23): one staged packet of one record.
// Begin keeps the record as the base of deltas; non-zero when the id names a person,
// building or object. Add* return 0, or 1 when nothing was added (width not 1, 2 or 4,
// entries over 118 bytes, and for deltas no base or a field outside the record).
int cm_BeginDeltaPacket(const void* record, int32_t id);
int cm_AddDelta(int width, int count, int offset, const void* values); // deltas new - base
int cm_AddValue(int width, int count, int offset, int32_t value); // count copies of one value
int cm_AddValueArray(int width, int count, int offset, const void* values);
int32_t cm_SendDeltaPacket();
int32_t cm_SendValuePacket();

// Desire packets (type 24): 5-byte entries of desire index and float change.
void cm_BeginDesirePacket(const gm_Character* person);
int cm_AddDesireChange(uint8_t index, float change);
int32_t cm_SendDesirePacket();

// Game speed 0 to 4; set by the executor of system message 18.
extern uint8_t cm_GameSpeed;
// The new speed's request; the speed (nothing requested) when it is the current one.
int32_t cm_SetGameSpeed(int32_t speed);
int32_t cm_IncGameSpeed(); // -1 when nothing was requested
int32_t cm_DecGameSpeed();
int32_t cm_GetGameSpeed();
