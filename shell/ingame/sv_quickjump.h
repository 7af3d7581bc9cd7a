// The quick jump: the one request of the program to bring the view into a building's room
// and to act there as if the player had clicked a named scene object (a contact). Message
// boxes, the tutorial, the hotkeys, the personal book and the jail ask for it; the game
// screen's arrival enters the building, the object handling (sv_pick) clicks the contact.
// This machine's view only: what the click opens sends its own requests.
#pragma once
#include <cstdint>

struct d3_Object;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

constexpr int32_t SV_JUMP_CONTACT = 64; // 63 characters and the end
constexpr int32_t SV_JUMP_HALL = 253;   // a public building's hall

struct sv_QuickJumpRec {
  uint8_t Pending;
  gm_GebaeudeInst* TargetBuilding;
  gm_ObjektInst* TargetRoom; // null: no particular room
  char ContactName[SV_JUMP_CONTACT];
};
extern sv_QuickJumpRec QuickJump;

// Requests a jump into the building, to its room of that object id (-1, or an id that is no
// direct child of the building: none; a public building then takes its hall) and the contact
// (null or empty: none). Ignored while one is pending, and while the player sits in jail for
// any building but a prison or the thieves' den that holds him.
void sv_QuickJump(gm_GebaeudeInst* geb, int32_t room_id, const char* contact);
bool sv_QuickJumpPending();
// The pending jump's building and room (false when none); its end.
bool sv_GetQuickJump(gm_GebaeudeInst** geb, gm_ObjektInst** room);
void sv_ClearQuickJump();
// The object handling's arrival step: while a jump is pending and its building is open, in
// its room (or anywhere in it without one, or in the hall): the jump ends, and the contact
// of its name in the current scene is returned (null: no contact, or none of that name).
// Outside its building nothing happens and null is returned.
d3_Object* sv_QuickJumpArrival();

// The gm_Hook entries of the jump; the request forgotten.
void sv_InstallQuickJumpHooks();
void sv_ResetQuickJump();
