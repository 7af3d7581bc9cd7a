// Object quadtree: the town's static meshes listed by their world boxes on the ground (x and
// z), so that once per frame whole nodes outside the view volume stamp their objects with the
// frame number and the object walk skips them. Nodes and entries come from two pools. The
// module keeps its live trees, and disposing a listed object takes it out of them first.
#pragma once
#include <cstdint>

#include "engine3d/d3_types.h"

constexpr int32_t D3QT_NODES_PER_BLOCK = 64;
constexpr int32_t D3QT_ENTRIES_PER_BLOCK = 128;
constexpr int32_t D3QT_MAX_TREES = 64;

struct d3qt_Entry {
  d3_Object* obj;
  d3qt_Entry* next;
};

struct d3qt_Node {
  d3qt_Node* children[4];
  d3_Vec3 box_min, box_max;
  int32_t count;
  int32_t split_limit; // splits only while it holds more objects
  int32_t depth_limit; // no node this deep or deeper splits
  d3qt_Entry* first;
  d3qt_Entry* last;
  int32_t mask; // walk mask of the build
};

// The tree over the eligible objects below start (none: every root of the current universe);
// none when no object is eligible.
d3qt_Node* d3qt_Create(d3_Object* start, int32_t mask, int32_t split_limit, int32_t depth_limit);
// The node with its entries and children; a root also leaves the live trees.
void d3qt_FreeNode(d3qt_Node* node);
// The object and its subtree out of the tree.
void d3qt_RemoveObject(d3_Object* obj, d3qt_Node* tree);
// The root's children freed; the start object's subtree listed again and subdivided.
void d3qt_Rebuild(d3_Object* start, d3qt_Node* tree);
// Stamps the objects of every node wholly outside the camera's view volume with the frame.
void d3qt_MarkVisible(d3qt_Node* tree, d3_Object* camera, int32_t frame);
// Walk callback: lists an eligible object in the node; always goes on.
int32_t d3qt_AddObject(d3_Object* obj, void* node);
// The object's world box from its level 0's box corners, stored in its draw data; false for
// an object without points.
bool d3qt_ObjectWorldBox(d3_Object* obj, d3_Vec3* out_min, d3_Vec3* out_max);
// The object out of every live tree (disposal of a listed object).
void d3qt_ForgetObject(d3_Object* obj);
// True while the tree is one of the live trees (the engine core's reset frees them all).
bool d3qt_IsLive(const d3qt_Node* tree);
// Frees every live tree (the engine core's reset).
void d3qt_FreeAllTrees();
