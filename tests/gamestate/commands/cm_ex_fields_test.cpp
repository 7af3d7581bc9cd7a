// Record field changes, desires, bits, floats, favour, action points, punishment, talents.
#include <cstddef>
#include <cstring>
#include <limits>

#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_ex_fields.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "tests/gamestate/commands/cm_ex_fixture.h"

namespace cmx {
namespace {

// The records the tests write into: two persons, a workshop run by the first and a crate of three
// held by him. With ids of 1000 + slot, a is 1004 and b is 1005.
class Fields : public Model {
 protected:
  void SetUp() override {
    // The base must run first, since it empties the model and loads the prototypes that the
    // building and the crate are made from.
    Model::SetUp();
    a = Person(4);
    b = Person(5);
    geb = Building(kGebWerkstatt, a);
    obj = Put(a->id, kKiste, 3);
  }
  // A one-entry packet of the type, built by hand (the builders never make bad ones).
  int32_t Packet(uint8_t type, int32_t id, uint8_t width, uint8_t count, uint16_t offset, const void* values) {
    // The layout is the target id at 16, the number of entries at 20, then width, count and a
    // 16-bit offset for the one entry, with its values from 25 on. The buffer behind values must
    // hold width * count bytes. The result is the request slot, to be handed to Run.
    cm_Command c;
    cm_ClearCommand(&c, type);
    cm_Put32(&c, 16, id);
    cm_Put8(&c, 20, 1);
    cm_Put8(&c, 21, width);
    cm_Put8(&c, 22, count);
    cm_Put16(&c, 23, offset);
    if (values) cm_PutBytes(&c, 25, values, width * count);
    return cm_AddRequest(&c);
  }
  gm_Character* a = nullptr;
  gm_Character* b = nullptr;
  gm_GebaeudeInst* geb = nullptr;
  gm_ObjektInst* obj = nullptr;
};

TEST_F(Fields, DeltaAndValuePacketsWrapAtTheirWidth) {
  // cm_AddDelta is given the wanted value and works out the difference from the record itself.
  // From 250 to 4 that is 4 - 250 = -246, which is 10 in a byte; the executor adds it and 260
  // wraps back to 4.
  geb->zustand = 250;
  ASSERT_TRUE(cm_BeginDeltaPacket(geb, geb->id));
  uint8_t z = 4; // 250 -> 4 wraps as a byte: +10
  ASSERT_EQ(cm_AddDelta(1, 1, int(offsetof(gm_GebaeudeInst, zustand)), &z), 0);
  // Two values of width 4 starting at wert11 run on into the next four bytes, so the test also
  // depends on budget_wert following wert11 directly.
  int32_t werte[2] = {7, -3};
  ASSERT_EQ(cm_AddDelta(4, 2, int(offsetof(gm_GebaeudeInst, wert11)), werte), 0);
  ASSERT_EQ(Run(cm_SendDeltaPacket()), CM_STATE_DONE);
  EXPECT_EQ(+(geb->zustand), 4);
  EXPECT_EQ(+(geb->wert11), 7);
  EXPECT_EQ(+(geb->budget_wert), -3);

  ASSERT_TRUE(cm_BeginDeltaPacket(obj, obj->id));
  // The same Begin call opens both kinds of packet; the Send call decides whether deltas or values
  // go out. At width 2 the third element lies at byte 4 of class_data, which is where the check
  // below reads.
  ASSERT_EQ(cm_AddValue(2, 3, int(offsetof(gm_ObjektInst, class_data)), 0x1234), 0);
  ASSERT_EQ(Run(cm_SendValuePacket()), CM_STATE_DONE);
  uint16_t v;
  memcpy(&v, obj->class_data + 4, 2);
  EXPECT_EQ(v, 0x1234);

  // The first mask is set and the second cleared. Bit 0 is in both here and ends up set, so
  // setting wins over clearing. The next call gives (0x05 & ~0x05) | 0x02 = 0x02.
  ASSERT_EQ(Run(cm_RequestSetBits(a->id, int32_t(offsetof(gm_Character, arbeit_flags)), 1, 0x05, 0x01)), CM_STATE_DONE);
  EXPECT_EQ(+(a->arbeit_flags), 0x05);
  ASSERT_EQ(Run(cm_RequestSetBits(a->id, int32_t(offsetof(gm_Character, arbeit_flags)), 1, 0x02, 0x05)), CM_STATE_DONE);
  EXPECT_EQ(+(a->arbeit_flags), 0x02);
  a->wert_f = 1.5f;
  ASSERT_EQ(Run(cm_RequestAddFloat(a->id, int32_t(offsetof(gm_Character, wert_f)), 0.25f)), CM_STATE_DONE);
  EXPECT_FLOAT_EQ(+(a->wert_f), 1.75f);
}

// Offsets that peers may not write: the packet, bit or float command is refused whole.
TEST_F(Fields, WritesOutsideTheRecordOrIntoIdsAndHandlesAreRefused) {
  // Each row names a place in one of the three records. Several offsets point into the middle of a
  // field, because a write that touches just part of an id or handle must be refused too. The row
  // at sizeof - 2 starts inside the person and ends two bytes past him. The width 3 row aims at
  // class_data, which is writable at other widths, so the width alone is at fault.
  struct Case {
    const char* what;
    int kind; // 0 person, 1 building, 2 object
    int32_t offset, width, count;
  } cases[] = {
      {"person id", 0, int32_t(offsetof(gm_Character, id)), 1, 1},
      {"person workplace", 0, int32_t(offsetof(gm_Character, arbeitsplatz)) + 2, 1, 1},
      {"person home", 0, int32_t(offsetof(gm_Character, wohnsitz)), 4, 1},
      {"person objects", 0, int32_t(offsetof(gm_Character, objekte)) + 2, 2, 1},
      {"person figure", 0, int32_t(offsetof(gm_Character, figur)), 4, 1},
      {"past the person", 0, int32_t(sizeof(gm_Character)) - 2, 4, 1},
      {"building objects", 1, int32_t(offsetof(gm_GebaeudeInst, objekte)), 4, 1},
      {"building 3D object", 1, int32_t(offsetof(gm_GebaeudeInst, objekt3d)), 1, 1},
      {"past the building", 1, int32_t(sizeof(gm_GebaeudeInst)), 1, 1},
      {"object children", 2, int32_t(offsetof(gm_ObjektInst, children)), 4, 1},
      {"object reference", 2, int32_t(offsetof(gm_ObjektInst, ref)), 4, 1},
      {"object figure", 2, int32_t(offsetof(gm_ObjektInst, figure)), 2, 1},
      {"object next", 2, int32_t(offsetof(gm_ObjektInst, next)), 1, 1},
      {"object id", 2, int32_t(offsetof(gm_ObjektInst, id)), 4, 1},
      {"object prototype", 2, int32_t(offsetof(gm_ObjektInst, prototype)), 2, 1},
      {"object prototype's high byte", 2, int32_t(offsetof(gm_ObjektInst, prototype)) + 1, 1, 1},
      {"building prototype", 1, int32_t(offsetof(gm_GebaeudeInst, prototype)), 1, 1},
      {"width 3", 2, int32_t(offsetof(gm_ObjektInst, class_data)), 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int32_t id = c.kind == 0 ? a->id : c.kind == 1 ? geb->id : obj->id;
    uint8_t* rec = c.kind == 0 ? reinterpret_cast<uint8_t*>(a)
                   : c.kind == 1 ? reinterpret_cast<uint8_t*>(geb)
                                 : reinterpret_cast<uint8_t*>(obj);
    int size = c.kind == 0 ? int(sizeof *a) : c.kind == 1 ? int(sizeof *geb) : int(sizeof *obj);
    // The buffer has the size of a person and also serves the building and the object, so neither
    // of those records may grow larger than gm_Character.
    uint8_t before[sizeof(gm_Character)];
    memcpy(before, rec, size_t(size));
    // A nonzero fill makes a stray delta visible, since adding 0x11 changes a byte whatever it
    // held. Sixteen bytes are more than the largest width * count in the table, which is 4.
    uint8_t ones[16];
    memset(ones, 0x11, sizeof ones);
    // Type 22 adds its values to the field and type 23 stores them; both have to apply the same
    // limits.
    for (uint8_t type : {22, 23}) {
      EXPECT_EQ(Run(Packet(type, id, uint8_t(c.width), uint8_t(c.count), uint16_t(c.offset), ones)), CM_STATE_FAILED);
    }
    // The clear mask is 0, so a write that got through would show as extra bits in the comparison
    // with the saved bytes.
    EXPECT_EQ(Run(cm_RequestSetBits(id, c.offset, c.width, 0xff, 0)), CM_STATE_FAILED);
    EXPECT_EQ(memcmp(before, rec, size_t(size)), 0);
    // The validators agree with the executors.
    cm_Command d;
    // This command is never queued, so the validator's own answer can be read: 1 refuses and 0
    // accepts.
    cm_ClearCommand(&d, 22);
    cm_Put32(&d, 16, id);
    cm_Put8(&d, 20, 1);
    cm_Put8(&d, 21, uint8_t(c.width));
    cm_Put8(&d, 22, uint8_t(c.count));
    cm_Put16(&d, 23, uint16_t(c.offset));
    EXPECT_EQ(cm_ValidateDeltaPacket(&d), 1);
    cm_Command s;
    // Type 25 has a layout of its own: offset and width are 32-bit numbers at 20 and 24, not the
    // packed entry of types 22 and 23.
    cm_ClearCommand(&s, 25);
    cm_Put32(&s, 16, id);
    cm_Put32(&s, 20, c.offset);
    cm_Put32(&s, 24, c.width);
    EXPECT_EQ(cm_ValidateSetBits(&s), 1);
  }
  // A float needs four bytes and three are left at this offset. The next call starts one byte
  // before the record, so a negative offset must not slip through as a large or wrapped one.
  EXPECT_EQ(Run(cm_RequestAddFloat(obj->id, int32_t(sizeof(gm_ObjektInst)) - 3, 1.0f)), CM_STATE_FAILED);
  EXPECT_EQ(Run(cm_RequestAddFloat(obj->id, -1, 1.0f)), CM_STATE_FAILED);
}

// A prototype of 0 marks a free slot: writing it would free the slot behind the object
// counter's back and leave the object's children allocated and out of reach.
TEST_F(Fields, AZeroPrototypeDoesNotFreeASlot) {
  // The child is there to be lost: if the crate's slot were freed, the count or the lookup by id
  // at the end of the test would show it.
  gm_ObjektInst* child = Put(obj->id, kHolz, 2);
  ASSERT_NE(child, nullptr);
  int32_t count = gm_ObjektCount;
  uint16_t zero = 0;
  EXPECT_EQ(Run(Packet(23, obj->id, 2, 1, uint16_t(offsetof(gm_ObjektInst, prototype)), &zero)), CM_STATE_FAILED);
  // kKiste is 12, so the delta is -12 and 12 - 12 = 0. The check therefore has to look at the sum,
  // as the delta itself is not zero.
  int16_t minus = int16_t(-kKiste); // a delta that brings it to 0
  EXPECT_EQ(Run(Packet(22, obj->id, 2, 1, uint16_t(offsetof(gm_ObjektInst, prototype)), &minus)), CM_STATE_FAILED);
  uint8_t none = 0;
  EXPECT_EQ(Run(Packet(23, geb->id, 1, 1, uint16_t(offsetof(gm_GebaeudeInst, prototype)), &none)), CM_STATE_FAILED);
  EXPECT_EQ(+(obj->prototype), kKiste);
  EXPECT_EQ(+(geb->prototype), kGebWerkstatt);
  EXPECT_EQ(gm_ObjektCount, count);
  EXPECT_EQ(gm_FindObjekt(child->id), child);
}

// A person's kind may change, but a slot becomes reusable (kind 15) only by his removal.
TEST_F(Fields, APersonsKindNeitherBecomesNorLeavesTheRemovedKind) {
  // What value means depends on the type: the new kind for 23, the amount added for 22 and the
  // bits set for 25. The delta row gives 3 + 12 = 15, so again the result is what counts.
  struct Case {
    const char* what;
    uint8_t type; // 22, 23 or 25
    uint8_t before, value;
    bool accepted;
  } cases[] = {
      {"value to 15", 23, 3, 15, false},
      {"delta to 15", 22, 3, 12, false},
      {"bits to 15", 25, 3, 15, false},
      {"value from 15", 23, 15, 3, false},
      {"value 3 to 5", 23, 3, 5, true},
      {"delta 3 to 4", 22, 3, 1, true},
      {"bits 3 to 7", 25, 3, 7, true},
  };
  const uint16_t kind = uint16_t(CM_CHARACTER_KIND);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The kind is written straight into the record, since no command may bring a person to 15 this
    // way or take him from it.
    b->kind = c.before;
    // The clear mask 0xff empties the byte first, so the bit command replaces the whole kind: 3
    // becomes 7 because 7 is what is set.
    int32_t slot = c.type == 25 ? cm_RequestSetBits(b->id, kind, 1, c.value, 0xff) : Packet(c.type, b->id, 1, 1, kind, &c.value);
    EXPECT_EQ(Run(slot), c.accepted ? CM_STATE_DONE : CM_STATE_FAILED);
    // A refused write must leave the old kind. An accepted delta adds to it, as in 3 + 1 = 4, and
    // the other two types replace it.
    uint8_t want = !c.accepted ? c.before : c.type == 22 ? uint8_t(c.before + c.value) : c.value;
    EXPECT_EQ(+(b->kind), +want);
  }
}

TEST_F(Fields, APartnerAlreadyBoundToAThirdPersonRejectsTheGroup) {
  gm_Character* c = Person(6);
  // b and c name each other as partners, so a packet that makes b the partner of a has to be
  // turned down.
  b->verwandte[0] = c->id;
  c->verwandte[0] = b->id;
  int32_t want = b->id;
  ASSERT_TRUE(cm_BeginDeltaPacket(a, a->id));
  ASSERT_EQ(cm_AddDelta(4, 1, int(CM_CHARACTER_PARTNER), &want), 0);
  // The packet is filled before the group opens; the Send call inside it is what makes the command
  // a member. Members of a group are validated before they run, and that is where the partner
  // check takes effect.
  cm_RequestGroupBegin("wed");
  int32_t slot = cm_SendDeltaPacket();
  cm_RequestGroupEnd("wed");
  EXPECT_EQ(Run(slot), CM_STATE_FAILED);
  // -1 is the value for no partner, so a is still unbound.
  EXPECT_EQ(+(a->verwandte[0]), -1);

  // Only b is released, while c still names b. The group now passes, so the check goes by the
  // partner field of b and not by who else points at him.
  b->verwandte[0] = -1;
  ASSERT_TRUE(cm_BeginDeltaPacket(a, a->id));
  ASSERT_EQ(cm_AddDelta(4, 1, int(CM_CHARACTER_PARTNER), &want), 0);
  cm_RequestGroupBegin("wed");
  slot = cm_SendDeltaPacket();
  cm_RequestGroupEnd("wed");
  EXPECT_EQ(Run(slot), CM_STATE_DONE);
  EXPECT_EQ(+(a->verwandte[0]), +(b->id));
}

TEST_F(Fields, ALoverBitIsNotSetTwice) {
  // a already carries the lover flag and b does not. The same command is validated against one and
  // then the other, so the target's present flags are the only difference.
  uint32_t flags = CM_FLAG_GELIEBTE;
  memcpy(reinterpret_cast<uint8_t*>(a) + CM_CHARACTER_FLAGS, &flags, 4);
  cm_Command s;
  cm_ClearCommand(&s, 25);
  cm_Put32(&s, 16, a->id);
  cm_Put32(&s, 20, int32_t(CM_CHARACTER_FLAGS));
  cm_Put32(&s, 24, 4);
  // The bits to set are at 28, behind the offset and the width.
  cm_Put32(&s, 28, int32_t(CM_FLAG_GELIEBTE));
  EXPECT_EQ(cm_ValidateSetBits(&s), 1);
  cm_Put32(&s, 16, b->id);
  EXPECT_EQ(cm_ValidateSetBits(&s), 0);
}

TEST_F(Fields, ValuesStayWithinTheirBounds) {
  // The entry is copied out bytewise, so the reader does not depend on its alignment or declared
  // type.
  auto desire = [&](int k) {
    float v;
    memcpy(&v, a->wuensche[k], 4);
    return v;
  };
  // Desires stay between 0 and 1000. 995 + 10 = 1005 is cut to 1000, and 3 - 5 = -2 is raised to
  // 0. Neither case makes the packet fail.
  float v995 = 995.0f, v3 = 3.0f;
  memcpy(a->wuensche[2], &v995, 4);
  memcpy(a->wuensche[3], &v3, 4);
  cm_BeginDesirePacket(a);
  cm_AddDesireChange(2, 10.0f);
  cm_AddDesireChange(3, -5.0f);
  ASSERT_EQ(Run(cm_SendDesirePacket()), CM_STATE_DONE);
  EXPECT_EQ(desire(2), 1000.0f);
  EXPECT_EQ(desire(3), 0.0f);
  cm_BeginDesirePacket(a);
  // This entry is valid and comes before the bad one. That desire 1 is still 0 afterwards shows
  // that no entry is applied unless the whole packet is good.
  cm_AddDesireChange(1, 1.0f);
  cm_AddDesireChange(14, 1.0f); // past the 14 desires: the packet is refused
  EXPECT_EQ(Run(cm_SendDesirePacket()), CM_STATE_FAILED);
  EXPECT_EQ(desire(1), 0.0f);

  // Talents stop at 252: 250 + 5 = 255 is cut, not wrapped. Index 5 is refused outright, so a bad
  // index fails where a value that is too large is merely limited.
  a->talente[1] = 250;
  ASSERT_EQ(Run(cm_RequestChangeTalent(a->id, 1, 5)), CM_STATE_DONE);
  EXPECT_EQ(+(a->talente[1]), 252);
  EXPECT_EQ(Run(cm_RequestChangeTalent(a->id, 5, 1)), CM_STATE_FAILED);
  // Action points stop at 50, so 48 + 5 = 53 is cut.
  a->aktion[1] = 48;
  ASSERT_EQ(Run(cm_RequestChangeAP(a->id, 5)), CM_STATE_DONE);
  EXPECT_EQ(+(a->aktion[1]), 50);
  // The punishment stops at 0. Without that limit, 3 - 10 would wrap in the byte and turn a
  // reduction into a very long term.
  a->handlung_byte = 3;
  ASSERT_EQ(Run(cm_RequestChangeKerker(a->id, -10, 0)), CM_STATE_DONE);
  EXPECT_EQ(+(a->handlung_byte), 0);
  EXPECT_EQ(Run(cm_RequestChangeAP(31337, 1)), CM_STATE_FAILED);
}

// Both ids are -1, which takes in all pairs of persons; 28 holds mode 4 and 36 the level. Favour
// above the band falls, here from 101 to 97, and favour below it rises, from -80 to -69. The 50
// toward the third person lies inside the band and does not move.
TEST_F(Fields, FavourDriftsTowardTheBandAtLevel0) {
  gm_Character* c = Person(6);
  gm_GunstMatrix[a->slot][b->slot] = 101;
  gm_GunstMatrix[b->slot][a->slot] = -80;
  gm_GunstMatrix[a->slot][c->slot] = 50;
  gm_GunstMatrix[a->slot][a->slot] = 120; // the diagonal is no pair
  cm_Command cmd;
  cm_ClearCommand(&cmd, 27);
  cm_Put32(&cmd, 16, -1);
  cm_Put32(&cmd, 20, -1);
  cm_Put32(&cmd, 28, 4);
  cm_Put32(&cmd, 36, 0);
  ASSERT_EQ(Run(cm_AddRequest(&cmd)), CM_STATE_DONE);
  EXPECT_EQ(+(gm_GunstMatrix[a->slot][b->slot]), 97);
  EXPECT_EQ(+(gm_GunstMatrix[b->slot][a->slot]), -69);
  EXPECT_EQ(+(gm_GunstMatrix[a->slot][c->slot]), 50);
  EXPECT_EQ(+(gm_GunstMatrix[a->slot][a->slot]), 120);
}

TEST_F(Fields, FavourModesOneAndThree) {
  // Mode 1 changes the favour and also its memory. A gain is remembered by half, 40 giving 20,
  // while a loss is remembered in full, -40 giving -40.
  ASSERT_EQ(Run(cm_RequestChangeGunst(a->id, b->id, 40, 1)), CM_STATE_DONE);
  EXPECT_EQ(+(gm_GunstMatrix[a->slot][b->slot]), 40);
  EXPECT_EQ(+(gm_GunstGedaechtnis[a->slot][b->slot]), 20);
  // Both tables go back to 0 so that the loss is measured from the same start as the gain.
  gm_GunstMatrix[a->slot][b->slot] = 0;
  gm_GunstGedaechtnis[a->slot][b->slot] = 0;
  ASSERT_EQ(Run(cm_RequestChangeGunst(a->id, b->id, -40, 1)), CM_STATE_DONE);
  EXPECT_EQ(+(gm_GunstMatrix[a->slot][b->slot]), -40);
  EXPECT_EQ(+(gm_GunstGedaechtnis[a->slot][b->slot]), -40);

  gm_Character* r = Person(6);
  b->rivale = r->id;
  gm_GunstGedaechtnis[r->slot][b->slot] = 30;
  cm_Command cmd;
  cm_ClearCommand(&cmd, 27);
  // With -1 as the first person, mode 3 scales the memory that others have of b by the factor at
  // 32: -40 * 0.5 = -20. The person b names as his rival is left out.
  cm_Put32(&cmd, 16, -1);
  cm_Put32(&cmd, 20, b->id);
  cm_Put32(&cmd, 28, 3);
  cm_PutFloat(&cmd, 32, 0.5f);
  ASSERT_EQ(Run(cm_AddRequest(&cmd)), CM_STATE_DONE);
  EXPECT_EQ(+(gm_GunstGedaechtnis[a->slot][b->slot]), -20);
  EXPECT_EQ(+(gm_GunstGedaechtnis[r->slot][b->slot]), 30); // the rival's row stays
  EXPECT_EQ(Run(cm_RequestChangeGunst(a->id, 31337, 5, 0)), CM_STATE_FAILED);
}

// A float from a peer that is not finite, or a sum that overflows, leaves the field and the
// favour memory as they were.
TEST_F(Fields, AFloatThatIsNotFiniteIsRefused) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float big = std::numeric_limits<float>::max();
  const int32_t at = int32_t(offsetof(gm_Character, wert_f));
  struct Case {
    float value, add;
    int want;
  };
  // The limit applies to the sum as well as to the number sent. big + big overflows to infinity
  // and is refused, while big - big is 0 and is accepted although both numbers are extreme.
  const Case cases[] = {{1.5f, nan, CM_STATE_FAILED}, {1.5f, -inf, CM_STATE_FAILED}, {big, big, CM_STATE_FAILED},
                        {big, -big, CM_STATE_DONE}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.add);
    a->wert_f = c.value;
    EXPECT_EQ(Run(cm_RequestAddFloat(a->id, at, c.add)), c.want);
    EXPECT_FLOAT_EQ(+(a->wert_f), c.want == CM_STATE_DONE ? c.value + c.add : c.value);
  }
  // The memory starts at a nonzero value, so a factor that was applied would have something to
  // spoil.
  gm_GunstGedaechtnis[a->slot][b->slot] = 30;
  for (float factor : {nan, inf}) {
    cm_Command cmd;
    cm_ClearCommand(&cmd, 27);
    cm_Put32(&cmd, 16, -1);
    cm_Put32(&cmd, 20, b->id);
    cm_Put32(&cmd, 28, 3);
    cm_PutFloat(&cmd, 32, factor);
    EXPECT_EQ(Run(cm_AddRequest(&cmd)), CM_STATE_FAILED);
    EXPECT_EQ(+(gm_GunstGedaechtnis[a->slot][b->slot]), 30);
  }
}

} // namespace
} // namespace cmx
