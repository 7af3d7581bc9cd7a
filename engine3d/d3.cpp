// The object tree. Objects are tagged blocks linked by parent, first-child and sibling links;
// the roots of a universe form one list between the two shared sentinels. Disposal cuts the
// object out of its chain first, so nothing reachable ever points at a freed record, and it
// clears every engine reference to the object (current camera, main camera, the mirror).
#include "engine3d/d3.h"

#include <cmath>
#include <cstring>

#include "engine3d/d3_anim.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_events.h"
#include "engine3d/d3_stock.h"
#include "engine3d/d3qt.h"
#include "platform/bio.h"
#include "platform/mem.h"

namespace {

// The root bit also marks where a chain of children stops: dispose_chain and d3_NextSibling test
// it rather than the next pointer alone.
bool is_root(const d3_Object* o) { return o->flags_a & D3_A_ROOT; }

// Longer names are cut to D3_NAME_SIZE - 1 characters and a null name gives an empty one; the
// result is terminated in both cases.
void copy_name(char* to, const char* from) {
  size_t n = 0;
  if (from)
    while (n < size_t(D3_NAME_SIZE - 1) && from[n]) {
      to[n] = from[n];
      ++n;
    }
  to[n] = 0;
}

void init_light_info(d3_LightInfo* li) {
  li->lit = nullptr;
  li->flicker_range = 0.3f;
  li->flicker_period = 15;
  li->phase = 0.0f;
  for (d3_LightSetEntry& e : li->sets) {
    e.flicker_range = 0.3f;
    e.flicker_period = 15;
  }
}

int32_t invalidate_cb(d3_Object* o, void* user) {
  d3_Hook.d3_InvalidateObjectCb(o, *static_cast<bool*>(user));
  // Returning 1 lets the object walk go on; find_cb returns 0 to stop it.
  return 1;
}

int32_t reset_shadows_cb(d3_Object* o, void*) {
  d3_Hook.d3s_ResetObjectShadows(o);
  return 1;
}

// A moved object: the current camera's move invalidates the whole universe, any other
// object its subtree.
void invalidate_moved(d3_Object* o) {
  if (o == d3_CurrentCamera)
    d3_InvalidateUniverse(true);
  else
    d3_InvalidateObject(o, true);
}

// The shadows of the hidden and mesh objects of the subtree (for a child also its later
// siblings, as the invalidation walk goes).
void reset_subtree_shadows(d3_Object* o) { d3_WalkObjects(nullptr, o, D3_WALK_MESH | D3_WALK_HIDDEN, reset_shadows_cb, nullptr); }

int32_t remove_light_cb(d3_Object* lamp, void* user) {
  d3_Hook.d3_RemoveObjectLight(lamp, static_cast<d3_Object*>(user));
  return 1;
}

int32_t free_light_shadows_cb(d3_Object* o, void* user) {
  d3_Hook.d3s_FreeLightShadows(o, static_cast<d3_Object*>(user));
  return 1;
}

// Cuts a linked root out of its universe's list: through the sentinels for the current one,
// through the record's ends for another.
void cut_root(d3_Object* o) {
  // An object without a universe is taken to be in the current one.
  d3_Universe* u = o->universe ? o->universe : d3_CurrentUniversePtr;
  if (u == d3_CurrentUniversePtr) {
    if (o->prev) o->prev->next = o->next;
    if (o->next) o->next->prev = o->prev;
  } else {
    // The end objects of a list that isn't current may still point at the shared sentinels, which
    // then serve the current universe. Writing through those links would damage the wrong list, so
    // the record's first and last are changed instead.
    if (o->prev == &d3_RootHead || !o->prev)
      u->first = o->next;
    else
      o->prev->next = o->next;
    if (o->next == &d3_RootEnd || !o->next)
      u->last = o->prev;
    else
      o->next->prev = o->prev;
  }
  o->prev = o->next = nullptr;
}

void dispose_chain(d3_Object* first);

// Steps 2 to 12 of one object's disposal; its universe is current.
void dispose_one(d3_Object* o) {
  if (o->flags_d & D3_D_QUADTREE) d3qt_ForgetObject(o); // no tree keeps a freed object
  if (o->draw && o->draw->dispose) o->draw->dispose(o);
  d3e_FreeTable(o->events);
  o->events = nullptr;
  // A hidden object gets its real type back, because the light and shadow clean-up below goes by
  // type.
  if (o->type == D3_TYPE_HIDDEN) o->type = o->saved_type;
  d3_Hook.MirrorForget(o);
  d3_Hook.ParticlesDisposeAttached(o);
  d3_FreeObjAnim(o);
  if (o->flags_a & D3_A_LINKED) d3_UnlinkRoot(o);
  if (o->draw) {
    m_free_debug(o->draw->mirror_points);
    m_free_debug(o->draw->mirror_polys);
    o->draw->mirror_points = nullptr;
    o->draw->mirror_polys = nullptr;
    o->draw->mirrored = 0;
  }
  if (o->type == D3_TYPE_LAMP || (o->type == D3_TYPE_LIGHT && o->name[0] == 'r'))
    d3_Hook.d3_RemoveObjectLight(o, nullptr);
  // Whatever kind the object is, the cameras, lights, lamps and hidden objects of the universe get
  // the chance to drop their reference to it.
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_CAMERA | D3_WALK_LIGHT | D3_WALK_LAMP | D3_WALK_HIDDEN,
                 remove_light_cb, o);
  if (o->type == D3_TYPE_SHADOWLIGHT)
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_MESH | D3_WALK_HIDDEN, free_light_shadows_cb, o);
  if (o->flags_b & D3_B_SHADOWS) d3_Hook.d3s_FreeObjectShadows(o);
  m_free_debug(o->light_info);
  o->light_info = nullptr;
  // The children are detached before they are disposed of, and they go while their parent's record
  // still exists.
  d3_Object* child = o->child;
  o->child = nullptr;
  dispose_chain(child);
  if (o->sound) d3_Hook.d3snd_Release(o->sound);
  o->sound = nullptr;
  d3_FreeDrawData(o);
  // The engine's pointers are cleared last, just before the record is freed, so none of them
  // outlives it.
  if (o == d3_CurrentCamera) d3_CurrentCamera = nullptr;
  if (o == d3_MainCamera) d3_MainCamera = nullptr;
  if (o->universe && o->universe->camera == o) o->universe->camera = nullptr;
  if (o == d3_ShadowCollector) d3_ShadowCollector = nullptr;
  m_free_debug(o);
}

// An object and, while they are not roots, its later siblings.
void dispose_chain(d3_Object* first) {
  for (d3_Object* o = first; o;) {
    // Read before the disposal, since the object's record is freed by it.
    d3_Object* next = (o->next && !is_root(o->next)) ? o->next : nullptr;
    dispose_one(o);
    o = next;
  }
}

struct FindWalk {
  const char* name;
  d3_Object* obj;
  bool no_case;
  d3_Object* hit;
};

// With both a name and an object given, both must match. A leading '!' on the object's own name is
// skipped, so "!door" is found as "door".
int32_t find_cb(d3_Object* o, void* user) {
  auto* f = static_cast<FindWalk*>(user);
  if (f->obj && o != f->obj) return 1;
  if (f->name) {
    const char* n = o->name[0] == '!' ? o->name + 1 : o->name;
    if (f->no_case ? bio_NameCompare(n, f->name) != 0 : std::strcmp(n, f->name) != 0) return 1;
  }
  f->hit = o;
  return 0;
}

d3_Object* find(d3_Object* start, uint32_t mask, const char* name, d3_Object* obj, bool no_case) {
  // Without a name or an object each candidate would match, so the search is refused.
  if (!name && !obj) return nullptr;
  FindWalk f = {name, obj, no_case, nullptr};
  d3_WalkObjects(d3_CurrentUniversePtr, start, mask | D3_WALK_NOSIBLINGS, find_cb, &f);
  return f.hit;
}

int32_t show_cb(d3_Object* o, void* user) {
  d3_ShowObject(o, *static_cast<bool*>(user));
  return 1;
}

// Drops the height before normalising, so only the compass direction is left.
d3_Vec3 flat_unit(const d3_Vec3& v) {
  d3_Vec3 r = {v.x, 0.0f, v.z};
  d3_NormalizeVec(&r);
  return r;
}

} // namespace

// ---- life cycle ----

d3_Object* SpawnObject(uint8_t type, const char* name) {
  auto* o = static_cast<d3_Object*>(m_alloc_debug(sizeof(d3_Object), "d3:SpawnObject"));
  if (!o) return nullptr;
  // Types above the mesh type are lights and need the extra record. It is allocated before
  // d3_InitObject, which fills it in; if it fails, the object is freed again.
  if (type > D3_TYPE_MESH) {
    o->light_info = static_cast<d3_LightInfo*>(m_alloc_debug(sizeof(d3_LightInfo), "d3:SpawnObject(lightinfo)"));
    if (!o->light_info) {
      m_free_debug(o);
      return nullptr;
    }
  }
  d3_InitObject(o);
  if (type <= D3_TYPE_MESH) {
    o->type = type;
  } else {
    char c = name ? name[0] : 0;
    // For lights the first letter of the name picks the kind and the passed type isn't kept: "r1"
    // becomes a lamp, "s1" a shadow light, and a name without one of the three letters a plain
    // light.
    o->type = c == 'p' ? D3_TYPE_DIRECTED : c == 'r' ? D3_TYPE_LAMP : c == 's' ? D3_TYPE_SHADOWLIGHT : D3_TYPE_LIGHT;
  }
  if (o->type == D3_TYPE_LAMP) o->light_info->flicker_tick = 0;
  if (o->type == D3_TYPE_SHADOWLIGHT) o->flags_b |= D3_B_SHADOWS;
  // Keeps hiding and showing reversible from the start: d3_ShowObject restores this type.
  o->saved_type = o->type;
  copy_name(o->name, name);
  // The object belongs to the current universe but isn't in its list yet; d3_LinkObject or
  // d3_LinkRoot does that.
  o->universe = d3_CurrentUniversePtr;
  o->serial = ++d3_SerialCounter;
  return o;
}

// Resets links, animation, events and transform but leaves the light record allocated. The type
// ends up hidden, so a caller has to set the real one afterwards.
void d3_InitObject(d3_Object* o) {
  if (!o) return;
  std::memset(o->poses, 0, sizeof o->poses);
  o->prev = o->next = o->parent = o->child = nullptr;
  o->sound = nullptr;
  o->anim = nullptr;
  o->events = nullptr;
  o->type = D3_TYPE_HIDDEN;
  o->detail_group = 0;
  o->pick_bits = 0;
  o->on_tick = o->relight_tick = 0;
  o->attach = 0;
  // The masks carry a few bits of the old flags over, so this isn't a full clear.
  o->flags_a = uint8_t((o->flags_a & 0x18) | 0x65);
  o->flags_b = uint8_t((o->flags_b & 0xA0) | 0x02);
  o->flags_c &= 0xC1;
  o->flags_d &= uint8_t(~D3_D_FIXEDLOD);
  if (o->light_info) init_light_info(o->light_info);
  o->pivot = o->offset = {0.0f, 0.0f, 0.0f};
  const d3_Vec3 zero = {0.0f, 0.0f, 0.0f};
  // Zero angles go through the setter because it also builds the matrix.
  d3_SetObjectAngles(o, &zero);
  d3_SetObjectPos(o, &zero);
}

void d3_LinkRoot(d3_Object* o) {
  if (!o) return;
  // The first camera linked while there is none becomes the current one.
  if (o->type == D3_TYPE_CAMERA && !d3_CurrentCamera) {
    d3_CurrentCamera = o;
    d3_InvalidateUniverse(false);
    // The angles are set again to the same values so that the matrix is rebuilt the way a camera
    // needs it, from negated angles.
    const d3_Vec3 a = o->angles;
    d3_SetObjectAngles(o, &a);
  }
  // Nodes never enter the root list, and an object already linked isn't appended a second time.
  if (o->type != D3_TYPE_NODE && !(o->flags_a & D3_A_LINKED)) {
    // New roots go in just before the end sentinel, so the list keeps the order of linking.
    d3_Object* last = d3_RootEnd.prev;
    o->prev = last;
    o->next = &d3_RootEnd;
    last->next = o;
    d3_RootEnd.prev = o;
    o->flags_a |= D3_A_ROOT | D3_A_LINKED;
  }
  o->universe = d3_CurrentUniversePtr;
}

// Appends the object as last child, or as a root without a parent. It doesn't leave an old chain
// by itself: its links are overwritten, so it must have been unlinked first.
void d3_LinkObject(d3_Object* parent, d3_Object* o) {
  if (!o) return;
  if (!parent) {
    o->flags_a |= D3_A_ROOT;
    o->parent = nullptr;
    d3_LinkRoot(o);
    return;
  }
  o->flags_a &= uint8_t(~D3_A_ROOT);
  o->parent = parent;
  o->next = nullptr;
  o->universe = parent->universe;
  if (!parent->child) {
    parent->child = o;
    o->prev = nullptr;
    return;
  }
  d3_Object* last = parent->child;
  while (last->next) last = last->next;
  last->next = o;
  o->prev = last;
}

// The object goes to the end of the sibling's chain, not directly behind it; next to a root it
// becomes a root.
void d3_AppendSibling(d3_Object* sibling, d3_Object* o) {
  if (!sibling || !o) return;
  d3_LinkObject(sibling->parent, o);
}

void d3_UnlinkObject(d3_Object* o) {
  if (!o) return;
  if (o->parent) {
    // Without a predecessor the object is the parent's first child, so the parent's link has to
    // move on.
    if (o->prev)
      o->prev->next = o->next;
    else if (o->parent->child == o)
      o->parent->child = o->next;
    if (o->next) o->next->prev = o->prev;
  } else if (o->flags_a & D3_A_LINKED) {
    d3_UnlinkRoot(o);
  }
  o->parent = o->next = o->prev = nullptr;
  o->flags_a &= uint8_t(~D3_A_LINKED);
}

void d3_UnlinkRoot(d3_Object* o) {
  if (!o) return;
  // A camera taken out of the list can't stay current; the next camera linked as a root takes its
  // place.
  if (o == d3_CurrentCamera) d3_CurrentCamera = nullptr;
  // The linked bit is set only by appending, so whatever carries it leaves the list: a node
  // hidden before it was linked went in by its hidden type and would stay there by its own.
  if (o->flags_a & D3_A_LINKED) cut_root(o);
  o->flags_a &= uint8_t(~D3_A_LINKED);
}

d3_Object* d3_NextSibling(d3_Object* o) {
  if (!o) return nullptr;
  d3_Object* n = o->next;
  // A child's siblings end at the first root. A root instead skips entries that aren't roots and
  // stops at the end sentinel, which is never returned.
  if (!is_root(o)) return (n && !is_root(n)) ? n : nullptr;
  while (n && n != &d3_RootEnd && !is_root(n)) n = n->next;
  return n == &d3_RootEnd ? nullptr : n;
}

void d3_DisposeObject(d3_Object* o) {
  if (!o) return;
  // Disposal walks the current universe for lights and shadows, so the object's own universe is
  // made current for its duration and the former one restored at the end.
  int32_t index = d3_UniverseIndex(o->universe);
  int32_t back = -1;
  if (index >= 0 && index != d3_CurrentUniverse) {
    back = d3_CurrentUniverse;
    d3_Hook.d3_SetUniverse(index, true);
  }
  // A linked child takes its later siblings along; the chain ends before it.
  if (o->parent) {
    if (o->prev)
      o->prev->next = nullptr;
    else if (o->parent->child == o)
      o->parent->child = nullptr;
  }
  dispose_chain(o);
  if (back >= 0) d3_Hook.d3_SetUniverse(back, true);
}

// Unlinks a child first, so its siblings stay. Of the children A, B and C, killing B leaves A and
// C, while d3_DisposeObject on B would free C as well.
bool d3_KillObject(d3_Object* o) {
  if (!o) return false;
  if (o->parent) d3_UnlinkObject(o);
  d3_DisposeObject(o);
  return true;
}

// Makes an unlinked copy in the current universe, without parent, children, animation or events.
// The caller has to link it.
d3_Object* CloneObject(d3_Object* src) {
  if (!src) return nullptr;
  // A hidden light keeps its own type in the saved-type byte.
  uint8_t kind = src->type == D3_TYPE_HIDDEN ? src->saved_type : src->type;
  auto* o = static_cast<d3_Object*>(m_alloc_debug(sizeof(d3_Object), "d3:CloneObject"));
  if (!o) return nullptr;
  if (kind > D3_TYPE_MESH) {
    o->light_info = static_cast<d3_LightInfo*>(m_alloc_debug(sizeof(d3_LightInfo), "d3:CloneObject(lightinfo)"));
    if (!o->light_info) {
      m_free_debug(o);
      return nullptr;
    }
  }
  d3_InitObject(o);
  char name[D3_NAME_SIZE + 1];
  size_t n = strnlen(src->name, D3_NAME_SIZE - 1);
  std::memcpy(name, src->name, n);
  // The underscore tells the copy from the source; a name already at full length loses it again
  // when copy_name cuts to size.
  name[n] = '_';
  name[n + 1] = 0;
  copy_name(o->name, name);
  o->pos = src->pos;
  o->colour = src->colour;
  o->radius = src->radius;
  o->pivot = src->pivot;
  o->offset = src->offset;
  o->angles = src->angles;
  o->light = src->light;
  // Only the light sets are copied; the record's other fields keep the values d3_InitObject gave
  // them.
  if (o->light_info && src->light_info)
    std::memcpy(o->light_info->sets, src->light_info->sets, sizeof o->light_info->sets);
  std::memcpy(o->poses, src->poses, sizeof o->poses);
  o->flags_a = src->flags_a;
  o->flags_b = src->flags_b;
  o->flags_c = src->flags_c;
  o->flags_d = src->flags_d;
  o->attach = src->attach;
  o->type = src->type;
  o->saved_type = src->saved_type;
  o->detail_group = src->detail_group;
  o->pick_bits = src->pick_bits;
  o->anim = nullptr;
  o->lod = nullptr;
  o->universe = d3_CurrentUniversePtr;
  o->serial = ++d3_SerialCounter;
  if (src->draw) {
    AddObjectDrawData(o);
    if (o->draw) {
      o->draw->shadow_offset = src->draw->shadow_offset;
      o->draw->brightness = src->draw->brightness;
      // Geometry isn't copied but attached again from stock by the name of the first level.
      if (src->draw->lod_count > 0 && src->draw->lods[0].geometry)
        d3_AttachStockLODs(o, nullptr, src->draw->lods[0].geometry->name);
    }
  }
  o->flags_b &= 0x9F;
  // The source's flags were copied whole above, so the low three bits are cleared again and the
  // copy is marked dirty.
  o->flags_a = uint8_t((o->flags_a & 0xF8) | D3_A_DIRTY);
  // Setting the copied values once more rebuilds the matrix, which wasn't copied.
  const d3_Vec3 pos = o->pos, angles = o->angles;
  d3_SetObjectPos(o, &pos);
  d3_SetObjectAngles(o, &angles);
  return o;
}

// ---- lookup, hiding ----

d3_Object* d3_FindObject(d3_Object* start, uint32_t mask, const char* name, d3_Object* obj) {
  return find(start, mask, name, obj, false);
}

d3_Object* d3_FindObjectNoCase(d3_Object* start, uint32_t mask, const char* name, d3_Object* obj) {
  return find(start, mask, name, obj, true);
}

// Hiding swaps the type for the hidden one and showing swaps it back, so walks that select by type
// pass over hidden objects unless they ask for them.
bool d3_ShowObject(d3_Object* o, bool show) {
  if (!o) return false;
  if (!show) {
    // Hiding twice must not save the hidden type as the real one, or the object could never be
    // shown again.
    if (o->type != D3_TYPE_HIDDEN) {
      o->saved_type = o->type;
      o->type = D3_TYPE_HIDDEN;
    }
  } else if (o->type == D3_TYPE_HIDDEN) {
    // Moves as many bytes as the old name had characters, which includes the terminator: "!ab"
    // moves three bytes and becomes "ab".
    if (o->name[0] == '!') std::memmove(o->name, o->name + 1, std::strlen(o->name));
    o->type = o->saved_type;
    // Lights and lamps change the lighting when they reappear, so it is calculated again.
    if (o->saved_type == D3_TYPE_LIGHT || o->saved_type == D3_TYPE_LAMP) d3_Hook.d3_LightCalc(0);
  }
  return true;
}

bool d3_ShowObjectTree(d3_Object* o, bool show) {
  // Stays within the object's own subtree; its siblings keep their state.
  if (!o) return false;
  d3_WalkObjects(nullptr, o, D3_WALK_ALL | D3_WALK_NOSIBLINGS, show_cb, &show);
  return true;
}

// ---- reparenting ----

bool d3_ReparentObject(d3_Object* o, d3_Object* np) {
  // Moves an object under a new parent while keeping its place and orientation in the world. It
  // refuses a parent inside the object's own subtree, which would close the tree into a ring.
  if (!o || o == np) return false;
  if (np == o->parent) return true;
  for (const d3_Object* p = np; p; p = p->parent)
    if (p == o) return false;
  d3_LightInfo* li = o->light_info;
  d3_Vec3 set_pos[D3_LIGHT_SETS];
  d3_Matrix set_rot[D3_LIGHT_SETS];
  if (li) {
    // The world transform of each light set is needed too. The matrix can only be read for the
    // angles the object has, so each set's angles are applied in turn and the real ones restored
    // afterwards.
    const d3_Vec3 angles = o->angles;
    for (int32_t i = 0; i < D3_LIGHT_SETS; ++i) {
      d3_LightSetEntry& e = li->sets[i];
      d3_GetWorldPos(o, &e.pos, &set_pos[i]);
      d3_SetObjectAngles(o, &e.angles);
      d3_Hook.d3_GetObjectMatrix(o, nullptr, true, &set_rot[i]);
    }
    d3_SetObjectAngles(o, &angles);
  }
  d3_Vec3 world_pos;
  d3_Matrix world_rot;
  // Taken before unlinking, while the old parent still determines the result.
  d3_GetWorldPos(o, &o->pos, &world_pos);
  d3_Hook.d3_GetObjectMatrix(o, nullptr, true, &world_rot);
  d3_UnlinkObject(o);
  d3_LinkObject(np, o);
  d3_SetObjectWorldTransform(o, &world_pos, &world_rot);
  // Converted back only now, when the new parent is in place.
  if (li)
    for (int32_t i = 0; i < D3_LIGHT_SETS; ++i)
      d3_Hook.d3_WorldToParent(o, &set_pos[i], &set_rot[i], &li->sets[i].pos, &li->sets[i].angles);
  return true;
}

void d3_WorldToParentEngine(d3_Object* o, const d3_Vec3* world_pos, const d3_Matrix* world_rot, d3_Vec3* out_pos,
                            d3_Vec3* out_angles) {
  if (!o || !world_pos || !world_rot || !out_pos || !out_angles) return;
  d3_Object* p = o->parent;
  if (!p) {
    // Results go through locals and are written last, so an output may be the same vector as the
    // input.
    d3_Vec3 a;
    d3_MatrixToAngles(world_rot, &a);
    *out_pos = *world_pos;
    *out_angles = a;
    return;
  }
  d3_Matrix m, inv, r, rt, x;
  // The position needs the inverse of the parent's full matrix. For the rotation the transpose is
  // enough, as it is the inverse of a pure rotation.
  d3_Hook.d3_GetObjectMatrix(p, nullptr, false, &m);
  d3_InvertMatrix(&m, &inv);
  d3_Hook.d3_GetObjectMatrix(p, nullptr, true, &r);
  d3_TransposeMatrix(&r, &rt);
  d3_MulMatrix(world_rot, &rt, &x);
  d3_Vec3 pos = d3_TransformPoint(*world_pos, inv), a;
  d3_MatrixToAngles(&x, &a);
  *out_pos = pos;
  *out_angles = a;
}

void d3_SetObjectWorldTransform(d3_Object* o, const d3_Vec3* world_pos, const d3_Matrix* world_rot) {
  if (!o || !world_pos || !world_rot) return;
  d3_Vec3 pos, angles;
  d3_Hook.d3_WorldToParent(o, world_pos, world_rot, &pos, &angles);
  d3_SetObjectPos(o, &pos);
  d3_SetObjectAngles(o, &angles);
}

// ---- transforms ----

void d3_SetObjectPos(d3_Object* o, const d3_Vec3* pos) {
  if (!o || !pos) return;
  // Copied first, so the caller may pass a pointer to the object's own field.
  const d3_Vec3 v = *pos;
  invalidate_moved(o);
  reset_subtree_shadows(o);
  o->pos = v;
}

void d3_SetObjectPos3f(d3_Object* o, float x, float y, float z) {
  const d3_Vec3 v = {x, y, z};
  d3_SetObjectPos(o, &v);
}

void d3_SetObjectOffset(d3_Object* o, const d3_Vec3* offset) {
  if (!o || !offset) return;
  const d3_Vec3 v = *offset;
  invalidate_moved(o);
  reset_subtree_shadows(o);
  o->offset = v;
}

void d3_SetObjectAngles(d3_Object* o, const d3_Vec3* angles) {
  if (!o || !angles) return;
  const d3_Vec3 v = *angles;
  // Turning a camera turns the view the other way, so its matrix is built from negated angles; its
  // shadows aren't reset, as it casts none.
  if (o->type == D3_TYPE_CAMERA) {
    invalidate_moved(o);
    o->angles = v;
    const d3_Vec3 neg = {-v.x, -v.y, -v.z};
    d3_AnglesToMatrix(&neg, &o->matrix);
    return;
  }
  d3_InvalidateObject(o, true);
  reset_subtree_shadows(o);
  o->angles = v;
  d3_AnglesToMatrix(&v, &o->matrix);
}

void d3_SetObjectAngles3f(d3_Object* o, float x, float y, float z) {
  const d3_Vec3 v = {x, y, z};
  d3_SetObjectAngles(o, &v);
}

// The walk isn't limited to the object: below a parent its later siblings are invalidated too.
void d3_InvalidateObject(d3_Object* o, bool with_world) {
  if (!o) return;
  d3_WalkObjects(nullptr, o, D3_WALK_ALL, invalidate_cb, &with_world);
}

bool d3_InvalidateObjectCbEngine(d3_Object* o, bool with_world) {
  if (!o) return true;
  o->flags_a |= D3_A_DIRTY;
  // Without with_world the cached world transform stays valid and only what depends on the camera
  // is recalculated, as when d3_LinkRoot makes a camera current.
  if (with_world) o->flags_c &= uint8_t(~D3_C_WORLDVALID);
  o->flags_d &= uint8_t(~D3_D_CAMVALID);
  return true;
}

void d3_InvalidateUniverse(bool with_world) {
  d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_ALL, invalidate_cb, &with_world);
  if (d3_CurrentSky) d3_Hook.d3_sky_Setup(d3_CurrentSky, 0);
  if (d3_CurrentFloor) d3_Hook.d3_fl_SetDirty(d3_CurrentFloor);
  d3_Hook.ShadowResetCounters();
  if (d3_ShadowCollector) d3_ShadowCollector->flags_d &= uint8_t(~D3_D_CAMVALID);
}

// The signed angle in radians, between minus pi and pi, from the object's facing to the point,
// with height ignored. Facing +z, a point on the +x side gives minus half pi.
// ch_WalkOnPathRotation adds the result to the yaw.
float d3_GetTurnAngleTo(d3_Object* o, const d3_Vec3* point) {
  if (!o || !point) return 0.0f;
  const d3_Vec3 ahead = {0.0f, 0.0f, 1.0f};
  d3_Vec3 tip, at;
  d3_ObjectPointToWorld(o, &ahead, &tip);
  d3_GetWorldPos(o, &o->pos, &at);
  d3_Vec3 f = flat_unit({tip.x - at.x, 0.0f, tip.z - at.z});
  d3_Vec3 t = flat_unit({point->x - at.x, 0.0f, point->z - at.z});
  float c = f.x * t.x + f.z * t.z;
  // Rounding can push the product of two unit vectors slightly past 1, for which acos has no
  // result.
  c = c > 1.0f ? 1.0f : c < -1.0f ? -1.0f : c;
  float angle = std::acos(c);
  // The facing turned a quarter about y: for a facing of +z the +x side.
  return (t.x * f.z - t.z * f.x) > 0.0f ? -angle : angle;
}

// ---- accessors ----

void d3_GetObjectPos(const d3_Object* o, d3_Vec3* out) {
  // A null object gives zeros, so the output is defined whenever there is one.
  if (out) *out = o ? o->pos : d3_Vec3{};
}

void d3_GetObjectAngles(const d3_Object* o, d3_Vec3* out) {
  if (out) *out = o ? o->angles : d3_Vec3{};
}

void d3_SetObjectName(d3_Object* o, const char* name) {
  if (o) copy_name(o->name, name);
}

uint32_t d3_GetUserWord(const d3_Object* o) { return o ? o->user : 0; }


void d3_ChangeFlagByte(d3_Object* o, uint8_t set, uint8_t clear) {
  // Clearing comes after setting, so a bit in both masks ends up off: set 0x06 with clear 0x02
  // turns on 0x04 only.
  if (o) o->flags_c = uint8_t((o->flags_c | set) & ~clear);
}
