// Request builders: every builder's payload at its offsets and its wire length, from one
// table; then the builders that compute, refuse or stage, the packets and the game speed.
#include "gamestate/commands/cm_request.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "actions/he.h"
#include "ai/ai.h"
#include "engine3d/d3.h"
#include "engine3d/d3_figure.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_pflanze.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/rnd.h"
#include "scripts/cut.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "town/gs.h"

namespace {

// Start values for the counters from which builders take the ids of new records; SetUp loads them,
// so an expected id can be written as a constant. The five differ, so a builder that draws from
// the wrong counter fails its field check: a plant must get 70004, never 70001.
constexpr int32_t kObjekte = 70001, kSerial = 70002, kCutId = 70003, kPflanze = 70004, kStId = 70005;

// Adds to the Layer set-up what the builders read beside the queues: an empty model, no persons, a
// reset date and favour settings, and known id counters. Tests that need buildings call OpenModel
// themselves; the others run without any files.
class Requests : public cmt::Layer {
 protected:
  void SetUp() override {
    cmt::Layer::SetUp();
    // With the host headless and ERR_FLAG_MSGBOX set, an error message lands in a list that a test
    // can count and read. The list is emptied here because MoveToUniverseDropsALongName expects
    // exactly one entry.
    host_SetHeadless(true);
    err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
    host_ClearMessageBoxes();
    gm_Reset();
    gm_ClearCharacters();
    gm_ResetDate();
    cm_ResetRequests();
    // The ChangeGunst row of the table expects the factor 1.0 and the drift 0. Another test in
    // this binary changes both globals, so they have to be put back before each test.
    ai_ResetGunst();
    // The counters are set after the resets, so that nothing a reset does to them can shift the
    // expected ids.
    gm_IdCounter = kObjekte;
    he_NextSerial = kSerial;
    cut_NextId = kCutId;
    init_PflanzenId = kPflanze;
    st_id = kStId;
  }
  // Undoes SetUp from the inside out: the model goes before the directory it was opened from, and
  // the command layer goes last. The directory name is empty unless OpenModel ran, and then
  // nothing is removed from disk.
  void TearDown() override {
    gm_Reset();
    err_Stop();
    if (!dir.empty()) std::filesystem::remove_all(dir);
    cmt::Layer::TearDown();
  }
  // A small model: a house (rooms 2, 3), a town hall (public, entrance hall 253).
  void OpenModel() {
    // mkdtemp writes the final name into its argument, so this must be a writable array and not a
    // literal. The member dir is set before the files are written, so TearDown removes the
    // directory even if a later assertion here fails. Such a failure leaves only this helper; the
    // calling test goes on.
    char tmpl[] = "/tmp/cm_request_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = std::string(tmpl) + "/";
    auto set = std::make_unique<fx_ProtoSet>();
    fx_ClearProtos(set.get());
    fx_SetObjekt(set.get(), 2, 2, "Stube");
    fx_SetObjekt(set.get(), 3, 2, "Kammer");
    fx_SetObjekt(set.get(), 253, 2, "Eingangshalle");
    gm_GebaeudeProt* haus = fx_SetGebaeude(set.get(), 1, 2, "HAUS");
    fx_AddSlot(haus, 2, true);
    fx_AddSlot(haus, 3, true);
    // The town hall lists an ordinary room, 3, ahead of its entrance hall, 253. The order matters:
    // ChrGotoBuildingFindsTheDefaultRoom can tell the entrance hall from the first room only
    // because they are different rooms.
    gm_GebaeudeProt* rathaus = fx_SetGebaeude(set.get(), 12, 11, "Rathaus");
    fx_AddSlot(rathaus, 3, true);
    fx_AddSlot(rathaus, 253, true);
    // A building without room slots, for the case in which a default room is looked for and none
    // is found.
    fx_SetGebaeude(set.get(), 20, 2, "LEER");
    ASSERT_TRUE(fx_WriteProtos(set.get(), dir.c_str()));
    ASSERT_EQ(gm_Open(dir.c_str()), 0);
    // Empties the person table once more after opening, so that the persons in a test are just
    // those it places with Person.
    gm_ClearCharacters();
  }
  // Fills a table entry directly, without a request. The slot has to equal the index, and just
  // these four fields are written; the rest keeps what the clearing left. An active byte of 0
  // makes the goto builder refuse the person.
  gm_Character* Person(uint16_t slot, int32_t id, uint8_t kind, uint8_t active) {
    gm_Character& c = gm_Characters[slot];
    c.slot = slot;
    c.id = id;
    c.kind = kind;
    c.active = active;
    return &c;
  }
  std::string dir;
};

// Reads a queued command in place. Masking makes both slots and running request numbers usable,
// since request 32768 sits in entry 0. It also turns a refused -1 into a real index, so a result
// that may be a refusal must be checked before it comes here. The reference shows whatever the
// ring entry holds later, not a copy.
const cm_Command& queued(int32_t slot) { return cm_SendRing[slot & CM_SLOT_MASK]; }
uint16_t wire(const cm_Command& c) { return c.length; } // a copy: the field is unaligned

// The long payload staged behind a command: the bytes of its parts joined.
std::vector<uint8_t> long_payload(int32_t slot) {
  // Follows next_part from the command through its parts and returns the joined bytes, or an empty
  // vector if no payload was attached. Call it before the ring entries are used again.
  std::vector<uint8_t> out;
  const cm_Command& c = queued(slot);
  if (!c.next_part) return out;
  uint32_t total = 0;
  // next_part holds a request number, with 0 ending the chain, so it is masked for each access.
  // The bound on k stops a chain that loops; the size check after the loop then reports a payload
  // that came out too short.
  for (int32_t n = c.next_part, k = 0; n && k < CM_LONG_PARTS_MAX; ++k) {
    const cm_Command& part = cm_SendRing[n & CM_SLOT_MASK];
    EXPECT_EQ(part.type, 7);
    // The first part alone starts with the total length, low byte first: bytes 0x2C 0x01 mean 300.
    if (k == 0) total = part.payload[0] | (part.payload[1] << 8);
    // Data begins at byte 2 in the first part and at byte 0 in the later ones. The test against
    // total drops the unused tail of the last part.
    for (int i = k == 0 ? 2 : 0; i < CM_PART_BYTES && out.size() < total; ++i) out.push_back(part.payload[i]);
    n = part.next_part;
  }
  EXPECT_EQ(out.size(), total);
  return out;
}

// One field of a payload: 'b' 8 bits, 'h' 16 bits, 'w' 32 bits, 'f' float, 's' text.
struct Field {
  // Counted from the start of the command record, not of its payload. The payload begins at byte
  // 16, which is why the fields in the table start there.
  int offset;
  char kind;
  int32_t value;
  float f = 0.0f;
  const char* text = nullptr;
};
// Short constructors for table rows, with the offset first. Each fills the one member its kind is
// compared by: value for b, h and w, f for a float, text for a string.
Field B(int o, int32_t v) { return {o, 'b', v}; }
Field H(int o, int32_t v) { return {o, 'h', v}; }
Field W(int o, int32_t v) { return {o, 'w', v}; }
Field F(int o, float v) { return {o, 'f', 0, v}; }
Field S(int o, const char* t) { return {o, 's', 0, 0.0f, t}; }

// Compares one field and names builder and offset on failure. Expected values are narrowed to the
// field's width first, so a negative number can be written plainly: H(25, -5) is compared as
// 65531. The kind 'p' has no case here; EveryBuilderLaysOutItsPayload handles it before calling.
void check(const cm_Command& c, const Field& f, const char* name) {
  SCOPED_TRACE(testing::Message() << name << " offset " << f.offset);
  switch (f.kind) {
    case 'b': EXPECT_EQ(cm_Get8(&c, f.offset), uint8_t(f.value)); break;
    case 'h': EXPECT_EQ(cm_Get16(&c, f.offset), uint16_t(f.value)); break;
    case 'w': EXPECT_EQ(cm_Get32(&c, f.offset), f.value); break;
    case 'f': EXPECT_EQ(cm_GetFloat(&c, f.offset), f.f); break;
    case 's': {
      size_t n = strlen(f.text);
      EXPECT_EQ(memcmp(reinterpret_cast<const uint8_t*>(&c) + f.offset, f.text, n), 0);
      // The byte behind the text must be zero. S(16, "kauf") thus covers bytes 16 to 20, and
      // leftover characters of a longer text would be noticed.
      EXPECT_EQ(cm_Get8(&c, f.offset + int(n)), 0);
      break;
    }
  }
}

// Records with a recognisable byte pattern: byte i holds base + i.
struct Pattern {
  // The size limits what a builder may read from a pattern it is given. Values wrap at 256: with
  // base 0x40, byte 4 is 0x44 and byte 192 is 0 again.
  uint8_t b[300];
  explicit Pattern(uint8_t base) {
    for (int i = 0; i < 300; ++i) b[i] = uint8_t(base + i);
  }
};
// Passed as the record to builders that copy raw bytes. Its first four bytes are 40 41 42 43, so
// read as a little-endian word they give 0x43424140, as the SetCutsceneValue row expects.
const Pattern kRec(0x40);

// Expects n bytes at the offset to equal the first n bytes of kRec. The count travels in value. It
// suits a copy that starts at the beginning of the pattern; a copy from further in needs its bytes
// spelled out, as AddStraftat does with 0x44 at 20.
Field Bytes(int o, int n) { return {o, 'p', n}; }

struct Case {
  const char* name;
  // A plain function pointer, so the lambdas in the table cannot capture. What they pass on has to
  // be a constant at namespace level or a static of their own.
  int32_t (*call)();
  uint8_t type;
  // The wire length, counting the 16 bytes ahead of the payload.
  uint16_t length;
  std::vector<Field> fields;
};

// Rising values show whether the whole block was copied and where it starts: AllocGeb must have 1
// at byte 32 and 48 at byte 79, directly before its end at 80.
const uint8_t kArea[48] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24,
                           25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48};
const int32_t kChat[8] = {101, 102, 103, 104, 105, 106, 107, 108};
// These fractions are exact in binary, so the floats can be compared with EXPECT_EQ without a
// tolerance.
const d3_Vec3 kPos = {1.5f, 2.5f, 3.5f}, kAng = {0.25f, 0.5f, 0.75f};

// One row per builder: the call, the command type, the wire length and the fields to look at.
// MoveObjekt has words at 16, 20 and 24 and so ends at 28. The length is a check of its own,
// because it need not follow from the fields: Delete writes one word at 16 and still has length
// 145. A row may list just some of its fields, and staged payloads are checked by separate tests.
const std::vector<Case>& cases() {
  // Rows run in this order against one model, so a row can see what the executors did with earlier
  // ones. The object counter is put back after each row; the serial, cutscene, plant and offence
  // counters are each expected by a single row. A second row on one of these would have to expect
  // the next value.
  static const std::vector<Case> t = {
      {"GroupBegin", [] { return cm_RequestGroupBegin("kauf"); }, 5, 145, {S(16, "kauf")}},
      {"GroupEnd", [] { return cm_RequestGroupEnd("kauf"); }, 6, 145, {S(16, "kauf"), B(144, 0)}},
      {"LoadBuf", [] { return cm_RequestLoadBuf(40000); }, 8, 20, {W(16, 40000)}},
      {"LoadBlock", [] { return cm_RequestLoadBlock(kRec.b); }, 9, 145, {Bytes(16, 128)}},
      {"AllocGeb", [] { return cm_RequestAllocGeb(41, 301, 1, kArea); }, 10, 80,
       {W(16, kObjekte), H(20, 41), W(22, 301), H(26, 1), W(28, 1), B(32, 1), B(79, 48)}},
      {"CreateChr", [] { return cm_RequestCreateChr(3, 301, 302, 25, 303, 12, 4, 2); }, 11, 42,
       {W(16, kObjekte), B(20, 3), W(21, 301), W(25, 302), H(29, 25), W(31, 303), B(35, 12), B(36, 4), B(37, 2), W(38, 0)}},
      {"CreatePlayer", [] { return cm_RequestCreatePlayer(301, 302, 30, 7, 909, 1, 1, "Hans", "Fugger"); }, 12, 73,
       {W(16, kObjekte), W(20, 301), W(24, 302), H(28, 30), B(30, 7), W(31, 909), B(35, 1), B(36, 1), S(37, "Hans"),
        S(53, "Fugger"), W(69, 0)}},
      {"DynastieLink", [] { return cm_RequestDynastieLink(301, 302); }, 13, 24, {W(16, 301), W(20, 302)}},
      {"Delete", [] { return cm_RequestDelete(-3); }, 14, 145, {W(16, -3)}},
      {"TransferGeld", [] { return cm_RequestTransferGeld(301, 302, 2, 1500); }, 15, 33,
       {W(16, 301), W(20, 302), W(24, kObjekte), B(28, 2), W(29, 1500)}},
      {"TransferGeldUnchecked", [] { return cm_RequestTransferGeldUnchecked(301, -1, 1, -70); }, 16, 145,
       {W(16, 301), W(20, -1), W(24, kObjekte), B(28, 1), W(29, -70)}},
      {"SellObjekt", [] { return cm_RequestSellObjekt(301, 302, 341, 12, 3, 55); }, 17, 39,
       {W(16, 301), W(20, 302), H(24, 341), W(26, kObjekte), B(30, 3), W(31, 12), W(35, 55)}},
      {"Produktion", [] { return cm_RequestProduktion(401, 500, 9); }, 18, 30,
       {W(16, 401), H(20, 500), W(22, 9), W(26, kObjekte)}},
      {"MoveObjekt", [] { return cm_RequestMoveObjekt(401, 402, 403); }, 19, 28, {W(16, 401), W(20, 402), W(24, 403)}},
      {"RemoveLagerObjekt", [] { return cm_RequestRemoveLagerObjekt(401, 437); }, 20, 22, {W(16, 401), H(20, 437)}},
      {"SetBits", [] { return cm_RequestSetBits(401, 90, 2, 6, 9); }, 25, 36,
       {W(16, 401), W(20, 90), W(24, 2), W(28, 6), W(32, 9)}},
      {"AddFloat", [] { return cm_RequestAddFloat(401, 73, 0.5f); }, 26, 28, {W(16, 401), W(20, 73), F(24, 0.5f)}},
      {"ChangeGunst", [] { return cm_RequestChangeGunst(301, 302, -5, 1); }, 27, 40,
       {W(16, 301), W(20, 302), W(24, -5), W(28, 1), F(32, 1.0f), W(36, 0)}},
      {"AllocHE", [] { return cm_RequestAllocHE(reinterpret_cast<const HE_request*>(kRec.b)); }, 28, 20,
       {W(16, kSerial)}},
      {"ClockTick", [] { static const gm_Date d = {3, 7, 30, 15}; return cm_RequestClockTick(&d); }, 30, 30,
       {W(16, 3), H(20, 7), W(22, 30), W(26, 15)}},
      {"SysMessage", [] { return cm_RequestSysMessage(9, kRec.b); }, 32, 141, {B(16, 9), Bytes(17, 124)}},
      {"RemoveChr", [] { return cm_RequestRemoveChr(301, 2); }, 33, 24, {W(16, 301), W(20, 2)}},
      {"AddStraftat", [] { return cm_RequestAddStraftat(kRec.b); }, 34, 61,
       {W(16, kStId), B(20, 0x44), B(52, 0x40 + 36), W(53, 1)}},
      {"UpdateStraftat", [] { return cm_RequestUpdateStraftat(5, 6); }, 35, 24, {W(16, 5), W(20, 6)}},
      {"AddBeweis", [] { return cm_RequestAddBeweis(301, 88); }, 36, 24, {W(16, 301), W(20, 88)}},
      {"RemoveBeweis", [] { return cm_RequestRemoveBeweis(301, 88, 4); }, 37, 28, {W(16, 301), W(20, 88), W(24, 4)}},
      {"SendCutInfo", [] { return cm_RequestSendCutInfo(301, 12); }, 38, 24, {W(16, 301), W(20, 12)}},
      {"Cutscene", [] { return cm_RequestCutscene(kRec.b); }, 39, 24, {W(16, kCutId)}}, // +20: the local seed
      {"CutsceneRemoveChr", [] { return cm_RequestCutsceneRemoveChr(12, 301); }, 42, 24, {W(16, 12), W(20, 301)}},
      {"DeleteObjekt", [] { return cm_RequestDeleteObjekt(301, -1, 403); }, 43, 28, {W(16, 301), W(20, -1), W(24, 403)}},
      {"SetPflanze", [] { return cm_RequestSetPflanze(201, 5, 6, 3, 1, -1); }, 44, 33,
       {W(16, kPflanze), W(20, 201), B(24, 5), B(25, 6), H(26, 3), B(28, 1), W(29, -1)}},
      {"CreateSpecialObjekt", [] { return cm_RequestCreateSpecialObjekt(401, 77, 78, 79); }, 45, 31,
       {W(16, kObjekte), W(20, 401), W(24, 77), H(28, 78), B(30, 79)}},
      {"ChrWalkTo", [] { return cm_RequestChrWalkTo(301, 10, 11, 2); }, 46, 32,
       {W(16, 301), W(20, 10), W(24, 11), W(28, 2)}},
      {"ChrWalkToDummy", [] { return cm_RequestChrWalkToDummy(301, 201, -1, "tuer"); }, 47, 60,
       {W(16, 301), W(20, 201), W(24, -1), S(28, "tuer")}},
      {"ChrMoveToUniverse", [] { return cm_RequestChrMoveToUniverse(301, 201, 402, "bett"); }, 48, 60,
       {W(16, 301), W(20, 201), W(24, 402), S(28, "bett")}},
      {"ChrStop", [] { return cm_RequestChrStop(301); }, 49, 20, {W(16, 301)}},
      {"ChrFade", [] { return cm_RequestChrFade(301, 1); }, 51, 24, {W(16, 301), W(20, 1)}},
      {"PlaceFigur", [] { return cm_RequestPlaceFigur(301, 201, 402); }, 52, 28, {W(16, 301), W(20, 201), W(24, 402)}},
      {"ChrGotoBuilding", [] { return cm_RequestChrGotoBuilding(301, 201, 402, "stuhl", 0, "sitzen"); }, 53, 93,
       {W(16, 301), W(20, 201), W(24, 402), B(28, 0), S(29, "stuhl"), S(61, "sitzen")}},
      {"ChrUseGate", [] { return cm_RequestChrUseGate(301, 201, 402); }, 54, 28, {W(16, 301), W(20, 201), W(24, 402)}},
      {"ChrAnimation", [] { return cm_RequestChrAnimation(301, "gestik/jubeln", 3); }, 55, 69,
       {W(16, 301), S(20, "gestik/jubeln"), B(68, 3)}},
      {"ChangeGebOwner", [] { return cm_RequestChangeGebOwner(201, 301, 302); }, 56, 28,
       {W(16, 201), W(20, 301), W(24, 302)}},
      {"SetWohnsitz", [] { return cm_RequestSetWohnsitz(301, 201); }, 57, 24, {W(16, 201), W(20, 301)}},
      {"GebUpgrade", [] { return cm_RequestGebUpgrade(201); }, 58, 24, {W(16, 201), W(20, kObjekte)}},
      {"DeleteGeb", [] { return cm_RequestDeleteGeb(201); }, 59, 20, {W(16, 201)}},
      {"CheckBeweis", [] { return cm_RequestCheckBeweis(1, 2, 3, 4); }, 60, 32, {W(16, 1), W(20, 2), W(24, 3), W(28, 4)}},
      {"SetObjektGruppe", [] { return cm_RequestSetObjektGruppe(301, "gruppe_a"); }, 62, 52,
       {W(16, 301), S(20, "gruppe_a")}},
      {"StadtStatistik", [] { return cm_RequestStadtStatistik(kRec.b); }, 65, 74, {Bytes(16, 58)}},
      {"GebRauch", [] { return cm_RequestGebRauch(201); }, 66, 20, {W(16, 201)}},
      {"UpdateWohnhaus", [] { return cm_RequestUpdateWohnhaus(301); }, 67, 20, {W(16, 301)}},
      {"Amtsbewerbung", [] { return cm_RequestAmtsbewerbung(kRec.b); }, 68, 23, {Bytes(16, 7)}},
      {"AmtWechsel", [] { return cm_RequestAmtWechsel(kRec.b); }, 69, 31, {Bytes(16, 15)}},
      {"GesetzAenderung", [] { return cm_RequestGesetzAenderung(kRec.b); }, 70, 25, {Bytes(16, 9)}},
      {"ChangePlayerHe", [] { return cm_RequestChangePlayerHe(301, 8, 9); }, 71, 28, {W(16, 301), W(20, 8), W(24, 9)}},
      {"SetBeruf", [] { return cm_RequestSetBeruf(301, 17); }, 72, 21, {W(16, 301), B(20, 17)}},
      {"CreateNamedChr", [] { return cm_RequestCreateNamedChr(2, 201, -1, 5, 6, 437, "Knecht"); }, 73, 55,
       {W(16, kObjekte), B(20, 2), W(23, 201), W(27, -1), B(31, 5), B(32, 6), H(33, 437), W(35, 0), S(39, "Knecht")}},
      {"RemoveObjekt", [] { return cm_RequestRemoveObjekt(403); }, 74, 20, {W(16, 403)}},
      {"ChatText", [] { return cm_RequestChatText(kChat, "Guten Tag"); }, 75, 144,
       {W(16, 101), W(44, 108), S(48, "Guten Tag")}},
      {"CreateGeb", [] { return cm_RequestCreateGeb(301, 41, &kPos, &kAng); }, 76, 53,
       {W(16, 301), W(20, kObjekte), B(24, 41), F(25, 1.5f), F(29, 2.5f), F(33, 3.5f), W(37, 0), F(41, 0.25f),
        F(45, 0.5f), F(49, 0.75f)}},
      {"StopChrScript", [] { return cm_RequestStopChrScript(301); }, 77, 20, {W(16, 301)}},
      {"FigurWalk", [] { return cm_RequestFigurWalk("sp_301", 4, 5, "sp_302"); }, 78, 64,
       {S(16, "sp_301"), W(40, 4), W(44, 5), S(48, "sp_302")}},
      {"SetKaempfer", [] { return cm_RequestSetKaempfer(301, kRec.b); }, 80, 68, {W(16, 301), Bytes(20, 44), W(64, -1)}},
      {"UpdateKaempfer", [] { return cm_RequestUpdateKaempfer(301, kRec.b); }, 81, 68,
       {W(16, 301), Bytes(20, 44), W(64, -1)}},
      {"KaempferSchaden", [] { return cm_RequestKaempferSchaden(301, 12, 3); }, 82, 28, {W(16, 301), W(20, 12), W(24, 3)}},
      {"DunkleEcke", [] { return cm_RequestDunkleEcke(kRec.b); }, 83, 36, {Bytes(16, 20)}},
      {"Stammtisch", [] { return cm_RequestStammtisch(kRec.b); }, 84, 28, {Bytes(16, 12)}},
      {"KampfAktion", [] { return cm_RequestKampfAktion(nullptr, 4, kRec.b); }, 85, 97,
       {W(16, -1), B(20, 4), F(21, 0.0f), F(37, 0.0f), W(49, 0), Bytes(53, 44)}},
      {"SetTrigger", [] { return cm_RequestSetTrigger(kRec.b); }, 86, 56, {Bytes(16, 40)}},
      {"RemoveFigur", [] { return cm_RequestRemoveFigur(301); }, 87, 20, {W(16, 301)}},
      {"EndCutscene", [] { return cm_RequestEndCutscene(12); }, 88, 20, {W(16, 12)}},
      {"CutsceneReady", [] { return cm_RequestCutsceneReady(kRec.b); }, 89, 145, {Bytes(16, 68)}},
      {"ChangeAP", [] { return cm_RequestChangeAP(301, -3); }, 90, 24, {W(16, 301), W(20, -3)}},
      {"ChangeKerker", [] { return cm_RequestChangeKerker(301, 20, 1); }, 91, 28, {W(16, 301), W(20, 20), W(24, 1)}},
      {"AmtAktion", [] { return cm_RequestAmtAktion(kRec.b); }, 92, 26, {Bytes(16, 10)}},
      {"ChangeTalent", [] { return cm_RequestChangeTalent(301, 4, 2); }, 93, 28, {W(16, 301), W(20, 4), W(24, 2)}},
      {"Handelsroute", [] { return cm_RequestHandelsroute(201, kRec.b); }, 94, 52,
       {W(16, kObjekte), W(20, 201), Bytes(24, 28)}},
      {"SetCutsceneValue", [] { return cm_RequestSetCutsceneValue(kRec.b, kRec.b + 8); }, 95, 145,
       {W(16, 0x43424140), W(20, 0x4f4e4d4c)}},
      // The person cases before made a kind-6 head; without persons the id is -1.
      {"PlayerId", [] { gm_ClearCharacters(); return cm_RequestPlayerId(); }, 32, 141, {B(16, 19), W(17, -1)}},
  };
  return t;
}

TEST_F(Requests, EveryBuilderLaysOutItsPayload) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    int32_t slot = c.call();
    // A refusal here ends the whole test, since there is no entry to look at, and the rows behind
    // it stay unchecked. Field mismatches below are recorded and the loop goes on.
    ASSERT_GE(slot, 0);
    const cm_Command& cmd = queued(slot);
    EXPECT_EQ(cmd.type, c.type);
    EXPECT_EQ(wire(cmd), c.length);
    for (const Field& f : c.fields) {
      if (f.kind == 'p') { // record bytes copied from the pattern
        EXPECT_EQ(memcmp(reinterpret_cast<const uint8_t*>(&cmd) + f.offset, kRec.b, size_t(f.value)), 0);
        continue;
      }
      check(cmd, f, c.name);
    }
    cmt::pump(); // keep the ring from filling; the recording executors take some types
    gm_IdCounter = kObjekte; // the real person executors create records and move the counter
  }
}

// The table looks at the Cutscene command itself; this test looks at the record staged behind it,
// which must arrive complete and unchanged.
TEST_F(Requests, PatternRecordsAndStagedPayloads) {
  // Types 9 and 28/39: the long payloads carry the records whole.
  int32_t s = cm_RequestCutscene(kRec.b);
  std::vector<uint8_t> p = long_payload(s);
  ASSERT_EQ(p.size(), size_t(CM_CUT_REQUEST_SIZE));
  EXPECT_EQ(memcmp(p.data(), kRec.b, p.size()), 0);
}

TEST_F(Requests, AllocHETurnsZeroParametersIntoMinusOne) {
  uint8_t req[CM_HE_REQUEST_SIZE] = {};
  // Eight parameters of four bytes each start at byte 56 of the request. Numbers 3 and 6, at bytes
  // 68 and 80, are zero and must come out as -1; the others carry 100 to 107 and must stay as they
  // are.
  for (int i = 0; i < 8; ++i) {
    int32_t v = i == 3 || i == 6 ? 0 : 100 + i;
    memcpy(req + 56 + 4 * i, &v, 4);
  }
  // A byte ahead of the parameters, set to show that the rewriting leaves the rest of the record
  // alone.
  req[54] = 0x01;
  int32_t s = cm_RequestAllocHE(reinterpret_cast<const HE_request*>(req));
  ASSERT_GE(s, 0);
  std::vector<uint8_t> p = long_payload(s);
  ASSERT_EQ(p.size(), size_t(CM_HE_REQUEST_SIZE));
  EXPECT_EQ(p[54], 0x01);
  for (int i = 0; i < 8; ++i) {
    int32_t v;
    memcpy(&v, p.data() + 56 + 4 * i, 4);
    EXPECT_EQ(v, i == 3 || i == 6 ? -1 : 100 + i) << i;
  }
}

TEST_F(Requests, AllocHETextStagesRequestAndTextOrRefuses) {
  uint8_t req[CM_HE_REQUEST_SIZE] = {};
  int32_t person = 5005;
  // The builder takes the person's id from byte 8 of the request and looks it up. The same call is
  // therefore refused while 5005 is unknown and accepted once Person has placed it.
  memcpy(req + 8, &person, 4);
  const HE_request* r = reinterpret_cast<const HE_request*>(req);
  EXPECT_EQ(cm_RequestAllocHEText(r, 5, "Hallo"), -1); // no such person
  Person(4, person, 6, 1);
  int32_t s = cm_RequestAllocHEText(r, 5, "Hallo");
  ASSERT_GE(s, 0);
  std::vector<uint8_t> p = long_payload(s);
  // The text follows the request record directly and without a terminating zero, so five
  // characters add five bytes.
  ASSERT_EQ(p.size(), size_t(CM_HE_REQUEST_SIZE + 5));
  EXPECT_EQ(memcmp(p.data() + CM_HE_REQUEST_SIZE, "Hallo", 5), 0);
  EXPECT_EQ(queued(s).type, 28);
  EXPECT_EQ(cm_Get32(&queued(s), 16), kSerial);

  // 774 bytes of text fill the long payload; one more is refused and queues nothing.
  std::vector<char> text(CM_HE_TEXT_MAX + 1, 'x');
  // Runs the command queued above first, so the counter comparison that follows concerns the
  // oversized text alone.
  cmt::pump();
  int32_t before = cm_RequestCount;
  EXPECT_EQ(cm_RequestAllocHEText(r, CM_HE_TEXT_MAX + 1, text.data()), -1);
  EXPECT_EQ(cm_RequestCount, before);
  // The longest text makes 248 + 774 = 1022 bytes, the limit of a long payload. That it is
  // accepted right after the refusal also shows that the refused call left nothing staged, since
  // one payload can be staged at a time.
  s = cm_RequestAllocHEText(r, CM_HE_TEXT_MAX, text.data());
  ASSERT_GE(s, 0);
  EXPECT_EQ(long_payload(s).size(), size_t(CM_LONG_PAYLOAD_MAX));
}

TEST_F(Requests, StagingRefusedLeavesNothingQueued) {
  uint8_t block[16] = {};
  // A stage is held until a request takes it, so the builder's own staging fails. It has to notice
  // this before it queues: otherwise its command would go out with these 16 bytes attached instead
  // of its record.
  ASSERT_EQ(cm_SetLongPayload(sizeof block, block), 1); // someone staged already
  int32_t before = cm_RequestCount;
  EXPECT_EQ(cm_RequestCutscene(kRec.b), -1);
  EXPECT_EQ(cm_RequestCount, before);
  EXPECT_EQ(cm_SendListCount(), 0);
}

TEST_F(Requests, SetHELayout) {
  // No action exists until the scheduler comes: the request is refused, the layout is that
  // of the stand-in action (serial 0, zero dates, type HE_NULL, zero data).
  EXPECT_EQ(cm_RequestSetHE(1, nullptr), -1);
  uint8_t fake[8] = {};
  int32_t s = cm_RequestSetHE(7, reinterpret_cast<HE*>(fake));
  ASSERT_GE(s, 0);
  const cm_Command& c = queued(s);
  EXPECT_EQ(c.type, 29);
  // The name starts at byte 63 and its field takes the remaining 32 bytes, 63 + 32 = 95. The first
  // argument of the call lands in byte 62, just ahead of it.
  EXPECT_EQ(wire(c), 95);
  EXPECT_EQ(cm_Get32(&c, 16), 0);
  EXPECT_EQ(cm_Get8(&c, 62), 7);
  check(c, S(63, "HE_NULL"), "name");
  EXPECT_EQ(long_payload(s), std::vector<uint8_t>(HE_TYPE_DATA_SIZE, 0));
  // With new type data: those bytes travel instead of the record's, the rest as before.
  std::vector<uint8_t> data(HE_TYPE_DATA_SIZE, 0);
  // Marks near the start and on the very last byte make a shifted or shortened copy visible.
  data[0] = 6;
  data[8] = 1;
  data[HE_TYPE_DATA_SIZE - 1] = 0xEE;
  s = cm_RequestSetHE(3, reinterpret_cast<HE*>(fake), data.data());
  ASSERT_GE(s, 0);
  EXPECT_EQ(queued(s).type, 29);
  EXPECT_EQ(cm_Get8(&queued(s), 62), 3);
  EXPECT_EQ(long_payload(s), data);
  // Supplying the data does not replace the action: a null action is refused here too.
  EXPECT_EQ(cm_RequestSetHE(3, nullptr, data.data()), -1);
}

// Each call must return -1 and leave both the request counter and the send list as they were. A
// builder that queued first and checked afterwards would fail on the counter.
TEST_F(Requests, RefusalsQueueNothing) {
  OpenModel();
  Person(3, 3003, 3, 0); // standing still: active byte 0
  // Static so that the lambda below can use it without a capture. It is a copy of the current
  // date, which makes the clock tick request one that would change nothing.
  static const gm_Date same = gm_CurrentDate;
  struct Refusal {
    const char* name;
    int32_t (*call)();
  } refusals[] = {
      {"AllocGeb prototype 0", [] { return cm_RequestAllocGeb(0, 1, 0, nullptr); }},
      {"ClockTick same date", [] { return cm_RequestClockTick(&same); }},
      {"HireArbeiter no building", [] { return cm_RequestHireArbeiter(-1, 6, 1, 2); }},
      {"ChrGotoBuilding inactive", [] { return cm_RequestChrGotoBuilding(3003, -1, -1, nullptr, 1, nullptr); }},
      {"AllocHEText no person", [] {
         // Byte 8 begins the person id, so the request names person 153 (0x99), whom the model
         // does not have.
         static uint8_t req[CM_HE_REQUEST_SIZE] = {0, 0, 0, 0, 0, 0, 0, 0, 0x99};
         return cm_RequestAllocHEText(reinterpret_cast<const HE_request*>(req), 0, nullptr);
       }},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.name);
    int32_t before = cm_RequestCount;
    EXPECT_EQ(r.call(), -1);
    EXPECT_EQ(cm_RequestCount, before);
  }
  EXPECT_EQ(cm_SendListCount(), 0);
}

TEST_F(Requests, ChrGotoBuildingFindsTheDefaultRoom) {
  OpenModel();
  gm_GebaeudeInst* haus = gm_CreateGebaeude(1, GM_SLOT_NONE);
  gm_GebaeudeInst* rathaus = gm_CreateGebaeude(12, GM_SLOT_NONE);
  gm_GebaeudeInst* leer = gm_CreateGebaeude(20, GM_SLOT_NONE);
  ASSERT_TRUE(haus && rathaus && leer);
  // Active, unlike the person in RefusalsQueueNothing; with an active byte of 0 the calls below
  // would be refused instead of choosing a room.
  Person(3, 3003, 3, 1);
  int32_t stube = gm_FindInListe(gm_FirstObjekt(haus), 2)->id;
  int32_t halle = gm_FindInListe(gm_FirstObjekt(rathaus), 253)->id;
  // Inputs and what must travel: the room word at byte 24 and the no-room flag at byte 28. A room
  // of -1 asks for the default one. Where none is found, or no building is given, -1 stays and the
  // flag becomes 1.
  struct C {
    int32_t building, room;
    uint8_t no_room;
    int32_t want_room;
    uint8_t want_flag;
  } cs[] = {
      {haus->id, -1, 0, stube, 0},     // private: the default room
      {rathaus->id, -1, 0, halle, 0},  // public: its entrance hall, not its first room
      {leer->id, -1, 0, -1, 1},        // no room: the flag goes up
      {-1, -1, 0, -1, 1},              // out into the town
      {haus->id, 77, 0, 77, 0},        // a room given stays
      {haus->id, -1, 1, -1, 1},        // the flag given: nothing looked up
  };
  for (const C& c : cs) {
    int32_t s = cm_RequestChrGotoBuilding(3003, c.building, c.room, nullptr, c.no_room, nullptr);
    ASSERT_GE(s, 0);
    EXPECT_EQ(cm_Get32(&queued(s), 24), c.want_room) << c.building;
    EXPECT_EQ(cm_Get8(&queued(s), 28), c.want_flag) << c.building;
    // Both texts were passed as null, and their fields at 29 and 61 must then read as empty
    // strings.
    EXPECT_EQ(cm_Get8(&queued(s), 29), 0);
    EXPECT_EQ(cm_Get8(&queued(s), 61), 0);
  }
  // The label is bounded to 31 characters.
  std::string label(40, 'L');
  // Person 9999 does not exist, yet the request is accepted: an unknown id is not refused as an
  // inactive person is. The label field covers bytes 61 to 92, so 31 of the 40 characters fit and
  // byte 92 stays zero.
  int32_t s = cm_RequestChrGotoBuilding(9999, haus->id, 5, nullptr, 0, label.c_str());
  ASSERT_GE(s, 0);
  EXPECT_EQ(memcmp(reinterpret_cast<const uint8_t*>(&queued(s)) + 61, label.data(), 31), 0);
  EXPECT_EQ(cm_Get8(&queued(s), 92), 0);
}

TEST_F(Requests, MoveToUniverseDropsALongName) {
  // The name field runs from 28 to 59, 32 bytes, so 32 characters leave no room for the
  // terminator. Unlike the label of the goto request, the name is not cut but left out, with a
  // message; the request itself is still queued.
  std::string name(32, 'd');
  int32_t s = cm_RequestChrMoveToUniverse(1, 2, 3, name.c_str());
  ASSERT_GE(s, 0);
  EXPECT_EQ(cm_Get8(&queued(s), 28), 0);
  ASSERT_EQ(host_MessageBoxCount(), 1);
  EXPECT_NE(std::string(host_MessageBoxText(0)).find("cm_RequestChrMoveToUniverse(): dummyname is too long..."),
            std::string::npos);
}

TEST_F(Requests, ChangeMarktWareWritesDifferences) {
  // A reference to the live market entry, not a copy. The builder finds it by market and good and
  // sends wanted minus live, so these numbers are what the differences are taken from.
  gm_MarktWare& now = gm_Maerkte[2].waren[5];
  now.ware = 341;
  now.produziert = 10;
  now.verbraucht = 20;
  now.gekauft = 30;
  now.referenz = 100.0f;
  now.normal = 50.0f;
  float f44 = 4.0f;
  // The float at byte 44 is set by its offset; its expected difference is 1 - 4 = -3, at byte 39
  // of the command.
  memcpy(reinterpret_cast<uint8_t*>(&now) + 44, &f44, 4);
  now.preis = 12.5f;
  gm_MarktWare want = now;
  want.produziert = 15;
  want.verbraucht = 12;
  want.gekauft = 30;
  want.verkauft = 999; // not a changed field
  want.referenz = 90.0f;
  want.normal = 50.5f;
  float w44 = 1.0f;
  memcpy(reinterpret_cast<uint8_t*>(&want) + 44, &w44, 4);
  want.preis = 14.0f;
  int32_t s = cm_RequestChangeMarktWare(&want, 2);
  ASSERT_GE(s, 0);
  const cm_Command& c = queued(s);
  EXPECT_EQ(wire(c), 47);
  // Counts first: 15 - 10 = 5, 12 - 20 = -8 and 30 - 30 = 0; an unchanged field still travels as
  // zero. Then the floats, such as 90 - 100 = -10. The last one starts at 43 and ends at the wire
  // length, 47.
  for (const Field& f : {B(16, 2), H(17, 341), W(19, 5), W(23, -8), W(27, 0), F(31, -10.0f), F(35, 0.5f),
                         F(39, -3.0f), F(43, 1.5f)})
    check(c, f, "ChangeMarktWare");
  EXPECT_EQ(now.produziert, 10); // the live record is left to the executor
  want.ware = 342;               // a good the market does not list
  EXPECT_EQ(cm_RequestChangeMarktWare(&want, 2), -1);
  // A market number outside the table is refused in the same way as an unlisted good.
  EXPECT_EQ(cm_RequestChangeMarktWare(&want, 9), -1);
}

TEST_F(Requests, SetMarktWareCarriesTheRecord) {
  gm_MarktWare w;
  memcpy(&w, kRec.b, sizeof w);
  int32_t s = cm_RequestSetMarktWare(&w, 3);
  ASSERT_GE(s, 0);
  // The market number takes byte 16 and the 128-byte record follows from 17, which gives 145. Here
  // the record travels whole, not as differences.
  EXPECT_EQ(wire(queued(s)), 145);
  EXPECT_EQ(cm_Get8(&queued(s), 16), 3);
  EXPECT_EQ(memcmp(reinterpret_cast<const uint8_t*>(&queued(s)) + 17, kRec.b, 128), 0);
}

TEST_F(Requests, AddStraftatFields) {
  uint8_t rec[CM_STRAFTAT_SIZE];
  memcpy(rec, kRec.b, sizeof rec);
  int32_t a = cm_RequestAddStraftat(rec);
  int32_t b = cm_RequestAddStraftat(rec);
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  const cm_Command& c = queued(a);
  EXPECT_EQ(cm_Get32(&c, 16), kStId);
  // The first four bytes of the record are not sent: the new id at 16 takes their place. Bytes 4
  // to 36 follow at 20 to 52, then the word 1 at 53 and the random number at 57.
  EXPECT_EQ(memcmp(reinterpret_cast<const uint8_t*>(&c) + 20, rec + 4, 33), 0);
  EXPECT_EQ(cm_Get32(&c, 53), 1);
  int32_t r1 = cm_Get32(&c, 57), r2 = cm_Get32(&queued(b), 57);
  EXPECT_GE(r1, 0);
  EXPECT_LE(r1, 32767);
  EXPECT_NE(r1, r2); // a fresh number each time
  // Drawn on the builders' own stream: the shared stream is where it was.
  rnd_Seed(1234);
  cm_RequestAddStraftat(rec);
  // An unchanged state proves that no number was drawn. A builder runs where the request is made,
  // so a draw from the shared stream would move it on that machine alone.
  EXPECT_EQ(rnd_GetState(), 1234u);
}

TEST_F(Requests, ChangeGunstTakesTheFavourSettings) {
  ai_GunstFaktor = 0.75f;
  // The drift travels as a whole number and is cut towards zero: -2.9 becomes -2, where rounding
  // down would give -3. The factor at byte 32 stays a float.
  ai_GunstDrift = -2.9f;
  int32_t s = cm_RequestChangeGunst(1, 2, 3, 4);
  ASSERT_GE(s, 0);
  EXPECT_EQ(cm_GetFloat(&queued(s), 32), 0.75f);
  EXPECT_EQ(cm_Get32(&queued(s), 36), -2);
}

TEST_F(Requests, HireArbeiterWithoutWorkerOrHome) {
  OpenModel();
  gm_GebaeudeInst* haus = gm_CreateGebaeude(1, GM_SLOT_NONE);
  ASSERT_TRUE(haus);
  EXPECT_EQ(cm_RequestHireArbeiter(123456, 6, 1, 2), -1); // no such building
  int32_t s = cm_RequestHireArbeiter(haus->id, 6, 1, 2);
  ASSERT_GE(s, 0);
  const cm_Command& c = queued(s);
  EXPECT_EQ(wire(c), 39);
  // The id is compared with the counter as it stands now, not with kObjekte, because the model was
  // opened and a building created in between. This works as long as the builder leaves the counter
  // where it found it. The words at 20 and 25 are -1 for the missing worker and home.
  for (const Field& f : {W(16, haus->id), W(20, -1), B(24, 6), W(25, -1), B(29, 1), B(30, 2), W(31, gm_IdCounter)})
    check(c, f, "HireArbeiter");
}

TEST_F(Requests, DeltaAndValuePackets) {
  OpenModel();
  gm_Character* p = Person(7, 7007, 3, 1);
  p->age = 30;
  p->talente[0] = 10;
  p->talente[1] = 200;
  // Adding returns 0 for an accepted entry and 1 for a refused one. Without a known person there
  // is nothing to take differences from, so the entry after this failed start is refused.
  EXPECT_EQ(cm_BeginDeltaPacket(p, 12345), 0); // unknown id: no base
  EXPECT_EQ(cm_AddDelta(1, 1, 0, "\x01"), 1);
  ASSERT_NE(cm_BeginDeltaPacket(p, 7007), 0);
  uint16_t age = 25;
  uint8_t tal[2] = {15, 190};
  // Arguments are width, count, offset in the person record and the new values. The packet stores
  // new minus live, here 25 - 30 = -5, so the live values must be set before entries are added.
  EXPECT_EQ(cm_AddDelta(2, 1, int(offsetof(gm_Character, age)), &age), 0);
  EXPECT_EQ(cm_AddDelta(1, 2, int(offsetof(gm_Character, talente)), tal), 0);
  EXPECT_EQ(cm_AddDelta(3, 1, 0, tal), 1);                                  // width 3
  // Four bytes starting two before the end would reach two bytes past the record. The refused
  // entries leave the packet as it was: its count at byte 20 stays 2.
  EXPECT_EQ(cm_AddDelta(4, 1, int(sizeof(gm_Character)) - 2, tal), 1);      // past the record
  int32_t s = cm_SendDeltaPacket();
  ASSERT_GE(s, 0);
  const cm_Command& c = queued(s);
  EXPECT_EQ(c.type, 22);
  // Entries begin at 21. Each has four bytes ahead of its values: width, count and a 16-bit
  // offset. One 16-bit value and two 8-bit values make two entries of 6 bytes, so the second
  // starts at 27 and the packet ends at 33.
  EXPECT_EQ(wire(c), 21 + (4 + 2) + (4 + 2));
  for (const Field& f : {W(16, 7007), B(20, 2), B(21, 2), B(22, 1), H(23, int(offsetof(gm_Character, age))),
                         H(25, -5), B(27, 1), B(28, 2), B(31, 5), B(32, uint8_t(-10))})
    check(c, f, "delta");

  // Value entries: exactly 118 bytes fit, one more byte does not.
  cm_BeginDeltaPacket(p, 7007);
  uint8_t big[114] = {};
  EXPECT_EQ(cm_AddValueArray(1, 113, 8, big), 0); // 117 bytes
  EXPECT_EQ(cm_AddValue(1, 1, 0, 9), 1);          // 122
  // Starting again drops the entries collected so far, so the limit is tried from an empty packet.
  cm_BeginDeltaPacket(p, 7007);
  EXPECT_EQ(cm_AddValueArray(1, 114, 8, big), 0); // 118
  // An entry with count 0 still needs its four bytes, 118 + 4 = 122, and is refused.
  EXPECT_EQ(cm_AddValue(1, 0, 0, 9), 1);          // 122
  s = cm_SendValuePacket();
  ASSERT_GE(s, 0);
  EXPECT_EQ(queued(s).type, 23);
  EXPECT_EQ(wire(queued(s)), 21 + 118);
  cm_BeginDeltaPacket(p, 7007);
  // One value is repeated for the whole count: -2 appears at 25, 27 and 29, and the length is 21 +
  // 4 + 3 * 2 = 31.
  EXPECT_EQ(cm_AddValue(2, 3, 40, -2), 0);
  s = cm_SendValuePacket();
  for (const Field& f : {B(20, 1), B(21, 2), B(22, 3), H(23, 40), H(25, -2), H(27, -2), H(29, -2)}) check(queued(s), f, "value");
  EXPECT_EQ(wire(queued(s)), 31);
}

TEST_F(Requests, DesirePacketHoldsTwentyThreeEntries) {
  gm_Character* p = Person(8, 8008, 3, 1);
  cm_BeginDesirePacket(p);
  // An entry is a number byte and a float, 5 bytes, so entry i starts at 21 + 5 * i. The last
  // accepted one, 22, lies at 131 with its float 11.0 at 132, and the packet ends at 136.
  for (int i = 0; i < 23; ++i) EXPECT_EQ(cm_AddDesireChange(uint8_t(i), 0.5f * float(i)), 0) << i;
  EXPECT_EQ(cm_AddDesireChange(23, 1.0f), 1);
  int32_t s = cm_SendDesirePacket();
  ASSERT_GE(s, 0);
  const cm_Command& c = queued(s);
  EXPECT_EQ(c.type, 24);
  EXPECT_EQ(wire(c), 21 + 5 * 23);
  for (const Field& f : {W(16, 8008), B(20, 23), B(21, 0), F(22, 0.0f), B(26, 1), F(27, 0.5f), B(131, 22), F(132, 11.0f)})
    check(c, f, "desire");
}

// Requested speeds are limited to 0 to 4 before they are compared with the current one. From 2,
// asking for 7 requests 4; from 4, the same call has nothing to change and queues nothing.
TEST_F(Requests, GameSpeedClamps) {
  struct C {
    uint8_t current;
    int32_t (*call)();
    int32_t want_word; // -1: nothing requested
  } cs[] = {
      {4, [] { return cm_SetGameSpeed(7); }, -1},
      {2, [] { return cm_SetGameSpeed(7); }, 4},
      {2, [] { return cm_SetGameSpeed(2); }, -1},
      {2, [] { return cm_SetGameSpeed(-3); }, 0},
      {3, [] { return cm_IncGameSpeed(); }, 4},
      {4, [] { return cm_IncGameSpeed(); }, -1},
      {1, [] { return cm_DecGameSpeed(); }, 0},
      {0, [] { return cm_DecGameSpeed(); }, -1},
  };
  for (const C& c : cs) {
    cm_GameSpeed = c.current;
    int32_t before = cm_RequestCount;
    int32_t r = c.call();
    // The call only queues a request. The speed itself must not move until the command is
    // executed, and nothing is pumped in this loop.
    EXPECT_EQ(cm_GetGameSpeed(), c.current);
    if (c.want_word < 0) {
      EXPECT_EQ(cm_RequestCount, before) << int(c.current);
      continue;
    }
    ASSERT_GE(r, 0);
    EXPECT_EQ(queued(r).type, 32);
    EXPECT_EQ(cm_Get8(&queued(r), 16), CM_SYS_GAME_SPEED);
    EXPECT_EQ(cm_Get32(&queued(r), 17), c.want_word) << int(c.current);
  }
  cm_GameSpeed = 4;
  // With nothing to request the call returns the current speed, not the -1 of a refusal.
  EXPECT_EQ(cm_SetGameSpeed(7), 4);
}

TEST_F(Requests, FigurPathAndPlayerIdUseTheirSources) {
  // A figure without mesh has no name, and without figure library no path: zeros after the name.
  const ch_Character figure{};
  int32_t s = cm_RequestFigurPath(&figure);
  ASSERT_GE(s, 0);
  EXPECT_EQ(wire(queued(s)), 52);
  EXPECT_EQ(cm_Get32(&queued(s), 44), 0);
  EXPECT_EQ(cm_RequestFigurPath(nullptr), -1);
  // With a kind-6 person in the table the builder sends that person's id. The PlayerId row of the
  // table covers the other case, where no person exists and -1 is sent.
  Person(9, 9009, 6, 1);
  s = cm_RequestPlayerId();
  EXPECT_EQ(cm_Get32(&queued(s), 17), 9009);
}

} // namespace
