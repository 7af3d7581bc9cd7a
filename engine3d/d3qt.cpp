// Object quadtree: build, subdivision by halving the node's box in x and z, removal, rebuild
// and the per-frame culling through the frustum box code.
#include "engine3d/d3qt.h"

#include "engine3d/d3.h"
#include "platform/err.h"
#include "platform/mem.h"

namespace {

// Builds each tree by walking objects into a root list, measuring their world boxes at depth 1,
// then copying entries into quarter nodes, so an object may be listed in several children as well
// as in each node above them. Culling goes down from the root and stops at a node wholly inside or
// outside the view. Roots stand in g_trees; the two pools serve all trees and are released when
// the last root is freed.
tp_m_pool* g_nodes = nullptr;
tp_m_pool* g_entries = nullptr;
d3qt_Node* g_trees[D3QT_MAX_TREES];

bool eligible(const d3_Object* o) {
  return o->draw && o->draw->lods[0].geometry && (o->flags_d & D3_D_QUADTREE);
}

// Sets only the limits and the mask; append, subdivide and free_children read the child, list and
// count fields as they come, so they rely on blocks that start zeroed.
d3qt_Node* new_node(int32_t mask, int32_t split, int32_t depth) {
  auto* n = static_cast<d3qt_Node*>(m_pool_alloc(&g_nodes, sizeof(d3qt_Node), D3QT_NODES_PER_BLOCK));
  if (!n) return nullptr;
  n->mask = mask;
  n->split_limit = split;
  n->depth_limit = depth;
  return n;
}

// Does not look for the object first, so listing it twice makes two entries.
void append(d3qt_Node* n, d3_Object* o) {
  auto* e = static_cast<d3qt_Entry*>(m_pool_alloc(&g_entries, sizeof(d3qt_Entry), D3QT_ENTRIES_PER_BLOCK));
  if (!e) return;
  e->obj = o;
  if (n->last)
    n->last->next = e;
  else
    n->first = e;
  n->last = e;
  ++n->count;
}

void free_entries(d3qt_Node* n) {
  for (d3qt_Entry* e = n->first; e;) {
    d3qt_Entry* next = e->next;
    m_pool_free(&g_entries, e);
    e = next;
  }
  n->first = n->last = nullptr;
  n->count = 0;
}

void free_children(d3qt_Node* n) {
  for (d3qt_Node*& c : n->children) {
    d3qt_FreeNode(c);
    c = nullptr;
  }
}

bool live(const d3qt_Node* n) {
  for (const d3qt_Node* t : g_trees)
    if (t && t == n) return true;
  return false;
}

void release_pools_when_unused() {
  for (const d3qt_Node* t : g_trees)
    if (t) return;
  m_pool_free_all(&g_nodes);
  m_pool_free_all(&g_entries);
}

// Takes the node's box from its objects' boxes, not from the quarter it was cut from. It can reach
// into a neighbouring quarter, but when it is out of view, so is each object measured into it,
// even one also listed elsewhere.
void subdivide(d3qt_Node* n, int32_t depth) {
  if (n->count > 0) {
    n->box_min = {1e10f, 1e10f, 1e10f};
    n->box_max = {-1e10f, -1e10f, -1e10f};
    for (d3qt_Entry* e = n->first; e; e = e->next) {
      d3_Vec3 lo, hi;
      // Depth 1 measures and stores the boxes; deeper levels read the stored copies, so they must
      // run after it.
      if (depth == 1) {
        if (!d3qt_ObjectWorldBox(e->obj, &lo, &hi)) continue;
      } else {
        lo = e->obj->draw->box_min;
        hi = e->obj->draw->box_max;
      }
      n->box_min = {lo.x < n->box_min.x ? lo.x : n->box_min.x, lo.y < n->box_min.y ? lo.y : n->box_min.y,
                    lo.z < n->box_min.z ? lo.z : n->box_min.z};
      n->box_max = {hi.x > n->box_max.x ? hi.x : n->box_max.x, hi.y > n->box_max.y ? hi.y : n->box_max.y,
                    hi.z > n->box_max.z ? hi.z : n->box_max.z};
    }
  }
  if (depth >= n->depth_limit || n->count <= n->split_limit) return;
  const float hx = (n->box_max.x - n->box_min.x) * 0.5f, hz = (n->box_max.z - n->box_min.z) * 0.5f;
  const float x0 = n->box_min.x, x1 = n->box_min.x + hx, x2 = n->box_max.x;
  const float z0 = n->box_min.z, z1 = n->box_min.z + hz, z2 = n->box_max.z;
  // Each row is min x, max x, min z, max z. A box of x 0..100 and z 0..60 starts with 0..50 by
  // 0..30. The tests below include the edges, so an object touching x = 50 enters both sides.
  const float quad[4][4] = {{x0, x1, z0, z1}, {x1, x2, z0, z1}, {x1, x2, z1, z2}, {x0, x1, z1, z2}};
  for (int32_t q = 0; q < 4; ++q) {
    d3qt_Node* c = new_node(n->mask, n->split_limit, n->depth_limit);
    if (!c) continue;
    for (d3qt_Entry* e = n->first; e; e = e->next) {
      const d3_Vec3 &lo = e->obj->draw->box_min, &hi = e->obj->draw->box_max;
      if (lo.x <= quad[q][1] && hi.x >= quad[q][0] && lo.z <= quad[q][3] && hi.z >= quad[q][2]) append(c, e->obj);
    }
    if (c->count == 0) {
      d3qt_FreeNode(c);
      c = nullptr;
    }
    n->children[q] = c;
  }
  // Stays false while the kept children have equal counts. Ten objects that each overlap all four
  // quarters give 10, 10, 10, 10, so the children are freed and the node stays a leaf.
  int32_t same = -1;
  bool split = false;
  for (const d3qt_Node* c : n->children)
    if (c) {
      if (same >= 0 && c->count != same) split = true;
      same = c->count;
    }
  if (!split) {
    free_children(n);
    return;
  }
  for (d3qt_Node* c : n->children)
    if (c) subdivide(c, depth + 1);
}

// Removes one object from the node and below; false when the node does not list it.
bool remove_one(d3qt_Node* n, d3_Object* o) {
  d3qt_Entry* before = nullptr;
  d3qt_Entry* e = n->first;
  while (e && e->obj != o) {
    before = e;
    e = e->next;
  }
  // Child lists are copied out of this one, so an object missing here is in no child either.
  if (!e) return false;
  if (before)
    before->next = e->next;
  else
    n->first = e->next;
  if (n->last == e) n->last = before;
  --n->count;
  m_pool_free(&g_entries, e);
  for (d3qt_Node*& c : n->children)
    if (c) {
      remove_one(c, o);
      // An emptied child is freed at once; the node the call started on stays even with count 0,
      // so a root pointer remains valid.
      if (c->count == 0) {
        d3qt_FreeNode(c);
        c = nullptr;
      }
    }
  return true;
}

struct RemoveWalk {
  d3qt_Node* tree;
};

void stamp_all(d3qt_Node* n, int32_t frame) {
  for (d3qt_Entry* e = n->first; e; e = e->next)
    if (e->obj->draw) e->obj->draw->cull_stamp = frame;
}

} // namespace

bool d3qt_ObjectWorldBox(d3_Object* o, d3_Vec3* out_min, d3_Vec3* out_max) {
  if (!o || !o->draw) return false;
  d3_LOD* lod = &o->draw->lods[0];
  if (!lod->points || !lod->geometry || !lod->geometry->points) return false;
  d3_Matrix m;
  d3_Hook.d3_GetObjectMatrix(o, nullptr, false, &m);
  o->draw->world = m;
  if (!d3_TransformBoxCorners(o, lod, &m)) return false;
  d3_Vec3 lo = {1e10f, 1e10f, 1e10f}, hi = {-1e10f, -1e10f, -1e10f};
  for (int32_t i = 0; i < 8; ++i) {
    const d3_DrawPoint& p = lod->points[lod->point_count + i];
    lo = {p.x < lo.x ? p.x : lo.x, p.y < lo.y ? p.y : lo.y, p.z < lo.z ? p.z : lo.z};
    hi = {p.x > hi.x ? p.x : hi.x, p.y > hi.y ? p.y : hi.y, p.z > hi.z ? p.z : hi.z};
  }
  // The corners stay in world space until the next frame box test puts them in camera space.
  o->flags_a |= D3_A_DIRTY;
  o->draw->box_min = lo;
  o->draw->box_max = hi;
  if (out_min) *out_min = lo;
  if (out_max) *out_max = hi;
  return true;
}

int32_t d3qt_AddObject(d3_Object* o, void* node) {
  if (o && node && eligible(o)) append(static_cast<d3qt_Node*>(node), o);
  return 1;
}

d3qt_Node* d3qt_Create(d3_Object* start, int32_t mask, int32_t split_limit, int32_t depth_limit) {
  int32_t slot = 0;
  while (slot < D3QT_MAX_TREES && g_trees[slot]) ++slot;
  if (slot == D3QT_MAX_TREES) {
    err_Log(__FILE__, __LINE__, "d3qt_Create: too many trees", ERR_CH_D3);
    return nullptr;
  }
  d3qt_Node* root = new_node(mask, split_limit, depth_limit);
  if (!root) return nullptr;
  // The root takes its slot before the walk, so d3qt_FreeNode on an empty tree also clears the
  // slot and can release the pools.
  g_trees[slot] = root;
  d3_WalkObjects(d3_CurrentUniversePtr, start, uint32_t(mask), d3qt_AddObject, root);
  subdivide(root, 1);
  if (root->count == 0) {
    d3qt_FreeNode(root);
    return nullptr;
  }
  for (d3qt_Entry* e = root->first; e; e = e->next) e->obj->draw->cull_stamp = -1;
  return root;
}

void d3qt_FreeNode(d3qt_Node* n) {
  if (!n) return;
  free_entries(n);
  free_children(n);
  // Asked before the slots are cleared; afterwards a root could not be told from a child.
  const bool root = live(n);
  for (d3qt_Node*& t : g_trees)
    if (t == n) t = nullptr;
  m_pool_free(&g_nodes, n);
  if (root) release_pools_when_unused();
}

void d3qt_RemoveObject(d3_Object* obj, d3qt_Node* tree) {
  if (!obj || !tree) return;
  RemoveWalk w{tree};
  // 0x280 adds hidden objects and keeps the walk off obj's siblings, so just its own subtree is
  // taken out.
  d3_WalkObjects(
      obj->universe ? obj->universe : d3_CurrentUniversePtr, obj, uint32_t(tree->mask) | 0x280u,
      [](d3_Object* o, void* user) {
        if (remove_one(static_cast<RemoveWalk*>(user)->tree, o)) o->flags_d &= uint8_t(~D3_D_QUADTREE);
        return int32_t(1);
      },
      &w);
}

void d3qt_Rebuild(d3_Object* start, d3qt_Node* tree) {
  if (!tree) return;
  // The old children must go first: subdivide overwrites the child pointers, or leaves them in
  // place when it returns early.
  free_children(tree);
  d3_WalkObjects(d3_CurrentUniversePtr, start, uint32_t(tree->mask) | D3_WALK_NOSIBLINGS, d3qt_AddObject, tree);
  subdivide(tree, 1);
}

void d3qt_MarkVisible(d3qt_Node* n, d3_Object* camera, int32_t frame) {
  if (!n || !camera) return;
  d3_DrawPoint corners[8] = {};
  // Bit 0 picks x, bit 1 y and bit 2 z, so corner 5 is max x, min y, max z.
  for (int32_t i = 0; i < 8; ++i) {
    const d3_Vec3 p = {((i & 1) ? n->box_max.x : n->box_min.x) - camera->pos.x,
                       ((i & 2) ? n->box_max.y : n->box_min.y) - camera->pos.y,
                       ((i & 4) ? n->box_max.z : n->box_min.z) - camera->pos.z};
    const d3_Vec3 c = d3_TransformDir(p, camera->matrix);
    corners[i].x = c.x;
    corners[i].y = c.y;
    corners[i].z = c.z;
  }
  const uint8_t code = d3_ClipBoxCode(corners, nullptr, nullptr);
  if (code & 0x40) {
    stamp_all(n, frame);
    return;
  }
  // Code 0 crosses no plane: the whole node is in view and its objects keep their old stamps.
  // Otherwise the children decide; a leaf's null children return at once.
  if (code)
    for (d3qt_Node* c : n->children) d3qt_MarkVisible(c, camera, frame);
}

void d3qt_ForgetObject(d3_Object* obj) {
  if (!obj) return;
  for (d3qt_Node* t : g_trees)
    if (t) remove_one(t, obj);
  obj->flags_d &= uint8_t(~D3_D_QUADTREE);
}

bool d3qt_IsLive(const d3qt_Node* tree) { return tree && live(tree); }

void d3qt_FreeAllTrees() {
  for (d3qt_Node* t : g_trees) d3qt_FreeNode(t);
}
