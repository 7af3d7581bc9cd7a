// The tech tree window: for one room of a building (or the building's main area) the objects
// its prototype lists after that room, laid out in levels by their requirements, each shown
// as not possible, possible, being built or present. The window changes no shared state.
#pragma once
#include <cstdint>

struct gm_GebaeudeInst;
struct gm_ObjektInst;
struct gm_Date;

constexpr int EVAL_TECH_NODES = 64;
constexpr uint16_t EVAL_TECH_LEVEL_UNKNOWN = 0xffff;
constexpr int32_t EVAL_TECH_CLICK_BASE = 206; // a node reports 206 + its prototype
constexpr int EVAL_TECH_MAIN_AREA = 253;

enum : uint8_t {
  EVAL_TECH_NICHT_MOEGLICH = 0,
  EVAL_TECH_VORHANDEN = 1,
  EVAL_TECH_MOEGLICH = 2,
  EVAL_TECH_IM_BAU = 3,
  EVAL_TECH_NIE_GEZEICHNET = 255,
};

enum : int32_t {
  EVAL_GFX_TECH_VORHANDEN = 1230,
  EVAL_GFX_TECH_MOEGLICH = 1231,
  EVAL_GFX_TECH_GESPERRT = 1232,
  EVAL_GFX_TECH_ICON_GESPERRT = 1190,
  EVAL_GFX_TECH_BALKEN = 1191,
  EVAL_GFX_ICON_BASE = 206,
};
constexpr int32_t EVAL_TXT_OBJ_NAME = 2151; // + 2 x prototype
constexpr int32_t EVAL_TXT_GEB_TITLE = 1078; // + 14 x building prototype

struct eval_TechNode {
  int16_t prototype;
  int16_t req_a, req_b; // 0 none
  uint16_t level;
  int32_t x, y;
  int32_t frame, icon, bar, name; // window objects, -1 none
  uint8_t state;
  bool in_work; // its level is being computed
};

extern eval_TechNode eval_TechNodes[EVAL_TECH_NODES];
extern int eval_TechNodeCount;
extern int eval_TechLevelCount;
extern int eval_TechLevelStart[EVAL_TECH_NODES + 1];
extern int32_t eval_TechForm; // -1 none

// Forgets the nodes and the form (the module's start, tests).
void eval_ResetTechTree();
// 0 laid out; 1 when the room is not in the prototype's slots or no object follows it.
int eval_LayoutTechTree(const gm_GebaeudeInst* geb, const gm_ObjektInst* room, int32_t width, int32_t height);
int eval_TechTreeLevel(int node);
// The state a node has now (room or object present, its work running, its requirements).
uint8_t eval_TechNodeState(const gm_GebaeudeInst* geb, const gm_ObjektInst* room, int node);
// The window's form, or -1 when nothing could be laid out (the form is closed again).
int32_t eval_ShowTechTree(const char* form, const gm_GebaeudeInst* geb, const gm_ObjektInst* room);
void eval_DrawTechTree(const gm_GebaeudeInst* geb, const gm_ObjektInst* room);
void eval_CloseTechTree();
// The node showing the window object (frame or icon), -1 none.
int eval_TechNodeOfObj(int32_t handle);
// The room's prototype the tree is for: the room's own, or the main area without one.
int eval_TechRaumProt(const gm_ObjektInst* room);
