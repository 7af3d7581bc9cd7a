// The in-game screen's pointer and selection state: what lies under the pointer (the hover
// pick), what was clicked in this frame (the object handling), which building and object are
// selected; the contact table with which location screens make named scene objects
// clickable; and the right click's back step out of rooms and buildings.
#pragma once
#include <cstdint>

struct d3_Object;
struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;

// What one pick found: the scene object and the game records it shows.
struct sv_PickSet {
  d3_Object* object;
  gm_ObjektInst* objekt;
  gm_GebaeudeInst* gebaeude;
  gm_Character* person;
  gm_ObjektInst* gate_room; // the room behind a contact gate
};

struct sv_PickStateRec {
  sv_PickSet hover; // written each frame by the hover pick
  sv_PickSet click; // valid for one frame
  gm_ObjektInst* selected_objekt;
  d3_Object* highlight; // the object drawn as selected
  gm_Character* selected_person;
  int32_t selected_count;
  uint16_t rechte; // the rights the last pick computed
};
extern sv_PickStateRec sv_PickState;
// Every person slot's highlight byte (1: selected, drawn with the selection sign), and the
// figure of the person clicked last.
constexpr int SV_PERSON_SLOTS = 768;
extern uint8_t sv_Highlight[SV_PERSON_SLOTS];
struct ch_Character;
extern ch_Character* sv_LastClickedFigure;
// The rights bit over a person that lets the local player command him.
constexpr uint16_t SV_RECHT_COMMAND = 0x800;
// The cursor kind the hover pick chose (11 enter, 22 object, a contact's value), 0 none.
extern int32_t sv_HoverCursor;

// The contact table: 32 rows filled from the first; a free row ends the filled part.
constexpr int SV_CONTACTS = 32;
constexpr int SV_CONTACT_NAME = 64;
constexpr int SV_CONTACT_TEXT = 128;
struct sv_Contact {
  d3_Object* object; // null: free
  char name[SV_CONTACT_NAME];
  int32_t value; // the cursor kind over the object
  char text[SV_CONTACT_TEXT];
};
extern sv_Contact sv_StatusText[SV_CONTACTS];

// Registers (first call) or finds (later calls, text and value kept) the contact of that name
// in the current scene; its object, made pickable, or null (not in the scene, table full).
d3_Object* RegisterStatusText(const char* name, int32_t text, int32_t value);
// Every contact released (not pickable any more) and the table emptied; the table emptied only.
void sv_ResetStatusTexts();
void sv_ClearStatusTexts();

// Object types and pick bits of the hover pick.
constexpr uint32_t SV_PICK_FIRST = 32;  // nodes
constexpr uint32_t SV_PICK_SECOND = 64; // meshes
constexpr uint32_t SV_PICK_BITS = 1;

// The highlighted persons that are active and may be commanded: walked to the clicked cell of
// the walk grid (the first free cell of the ring at 50 units, else the clicked one). False
// when there is no walk grid or the pointer misses it.
bool sv_WalkSelected(int32_t px, int32_t py);
// A contact gate's name: the prefix, and where the room prototype's name begins (after its
// "ob_").
constexpr const char* SV_GATE_PREFIX = "contact_gate_";
constexpr int32_t SV_GATE_ROOM_AT = 16;
// The room of the open building a gate's room name names: the first direct child room of
// that prototype name (case ignored; class 6 in a public building, 2 in a private one), else
// in a public building its hall; null none.
gm_ObjektInst* sv_GateRoom(const char* room_name);
// The gate order: the highlighted persons of the room list stopped, off their actions and,
// when the gate room's scene slot is known, sent through the gate into it; every highlight
// cleared.
void sv_GateSelected(d3_Object* gate, gm_ObjektInst* room);

// The walk's target cell for a clicked cell: the first of the cell and its eight neighbours 50
// world units away (converted by the cell size) that lies in the grid and is ground and no
// border; the clicked cell when none is.
struct d3sm_SuperMap;
void sv_WalkTarget(const d3sm_SuperMap* grid, int32_t cx, int32_t cz, int32_t* tx, int32_t* tz);

// Cursor kinds of the hover pick.
enum : int32_t { SV_CURSOR_ENTER = 11, SV_CURSOR_OBJECT = 22 };
// Texts of the tooltips: a building prototype's name (+ 14 x prototype), an object
// prototype's (+ 2 x prototype), the entry verb, the hall's verb.
enum : int32_t { SV_TXT_GEBAEUDE_NAME = 1078, SV_TXT_OBJEKT_NAME = 2151, SV_TXT_ENTER = 131, SV_TXT_ENTER_HALL = 132 };

// One frame's hover pick (the frame word's low byte), the hover set cleared, whether the
// tooltip is kept; the object handling of the frame.
void sv_HoverPick(int32_t low_byte);
void sv_ClearHover();
bool sv_HoverAsksTooltip();
void sv_HandleObjects();
// The building and object selection cleared (and the workplaces' selected bits in the open
// building); every person's highlight and the person selection cleared.
void sv_ResetSelection();
void sv_ResetCharacterFlags();
// The right click's back step of the game screen and the location screens (frame word bit
// 11): a selected building deselected; else out of the room or the building.
void sv_BackStep();

// The orders' requests, replaced by recorders in tests.
struct HE;
struct HE_request;
struct sv_OrderOps {
  int32_t (*walk_to)(int32_t person_id, int32_t x, int32_t y, int32_t scene);
  int32_t (*use_gate)(int32_t person_id, int32_t building_id, int32_t room_id);
  int32_t (*stop)(int32_t person_id);
  int32_t (*goto_building)(int32_t person_id, int32_t building_id, int32_t room_id, const char* dummy,
                           uint8_t no_room, const char* label);
  int32_t (*set_he)(uint8_t state, HE* action);
  int32_t (*alloc_he)(const HE_request* request);
  // A person's current action (he_RequestChangePlayerHE).
  void (*change_he)(gm_GebaeudeInst* geb, gm_ObjektInst* target, uint16_t slot, HE* action);
};
extern sv_OrderOps sv_Orders;
void sv_ResetOrders();

// The patrol order of the selected guards for a clicked building: into their own workplace,
// or (at most four) on a new patrol around another building.
constexpr uint8_t SV_HE_STREIFE = 67;
constexpr int32_t SV_PATROL_GUARDS = 4;
constexpr int32_t SV_PATROL_MODE = 2;
// The patrol's type data: target building, origin building, four waypoints, four guards,
// detection.
enum : int32_t { SV_PATROL_TARGET = 0, SV_PATROL_ORIGIN = 4, SV_PATROL_WAYPOINTS = 8, SV_PATROL_IDS = 24, SV_PATROL_SEEN = 40 };
void sv_PatrolSelected(gm_GebaeudeInst* clicked);

// The drag box over the 3D view, in screen pixels.
struct sv_DragBoxRec {
  bool active;
  int32_t x0, y0, x1, y1;
};
extern sv_DragBoxRec sv_DragBox;
void sv_BeginDragBox();
void sv_EndDragBox();
// A world point through the current camera onto the screen; false behind it.
struct d3_Vec3;
bool sv_ProjectPoint(const d3_Vec3& p, float* sx, float* sy);
// The selection display of one frame: figures whose highlight changed shaded or restored,
// the selected persons counted, the workers in their own workplace shown at the pointer.
void sv_ShowSelection();

// The object the camera last flew to (its handler gets event 3 after the flight back) and the
// screen-stack depth of that flight.
extern d3_Object* sv_FlownTo;
extern int32_t sv_FlightDepth;
// Every dialog and location sub-screen calls it when it closes: the camera back to the saved
// view, the selected object let go.
void sv_RestoreCamera();
// The flown-to object told that the camera left it, and forgotten.
void sv_ReleaseFlownTo();

// The location rights: the local player's rights over the open building and room, renewed
// (and every contact released) when the location changes or the flag is set.
extern uint16_t sv_LocationRechte;
extern bool sv_RechteChanged;
void sv_LocationStep();
// The rights bit over a building that lets the player step the camera through its views.
constexpr uint16_t SV_RECHT_VIEWS = 0x1000;

// For tests: the scene object that counts as clicked in the next object handling, as though
// the pointer had picked it (null: none).
void sv_SetTestClick(d3_Object* obj);

// The entries of gm_Hook this module answers.
void sv_InstallPickHooks();
// Everything back to its start: no hover, no click, no selection, no contacts.
void sv_ResetPick();
