// Walks and culling. A walk visits an object, then its children, then (unless asked not to)
// its later siblings up to the next root; children of objects outside the mask are visited,
// so hiding an object does not hide its subtree. Every float-to-integer conversion here is made
// only once the value is known to be in range.
#include "engine3d/d3_walk.h"

#include <cmath>

#include "engine3d/d3.h"

// Walks object trees with a type mask and a callback, and carries objects from their world pose to
// screen points. d3_CalcFrustum turns the view window into six planes, and the clip steps test
// against them. For an object, d3_ClipObject refreshes the matrices and classifies the box,
// d3_ClipPoints marks points and polygons, and d3_ProjectObject then projects the marked points.
// d3_ClipPolygon cuts a single triangle in shared static buffers, so its result has to be used
// before the next call.
d3_Plane d3_Frustum[6];
d3_PlaneSet d3_PlaneSets[64];
d3_DrawPoint* d3_ClipWork[2][D3_CLIP_POINTS];
d3_DrawPoint d3_ClipScratch[D3_CLIP_POINTS];

namespace {

constexpr uint32_t kTypeBits[9] = {0x020, 0x080, 0x100, 0x001, 0x040, 0x002, 0x004, 0x008, 0x010};

bool walk_from(d3_Object* start, uint32_t mask, d3_WalkProc proc, void* user) {
  for (d3_Object* o = start; o;) {
    // The callback's result steers the walk: 0 ends all of it, a positive value goes on into the
    // children, a negative one skips them but continues with the siblings. An object outside the
    // mask acts as if it had returned 1.
    int32_t r = (d3_TypeMaskBit(o->type) & mask) ? proc(o, user) : 1;
    if (r == 0) return false;
    if (o->child && r > 0 && !walk_from(o->child, mask & ~uint32_t(D3_WALK_NOSIBLINGS), proc, user)) return false;
    if (mask & D3_WALK_NOSIBLINGS) return true;
    // Read after the callback and the children are done, so a callback must not free the object it
    // is given.
    d3_Object* n = o->next;
    if (!n || (n->flags_a & D3_A_ROOT)) return true;
    o = n;
  }
  return true;
}

// user is the address of d3_ForEachObject's own parameter, which outlives the walk. The constant 1
// means such a walk is not cut short.
int32_t each_cb(d3_Object* o, void* user) {
  (*static_cast<d3_EachProc*>(user))(o);
  return 1;
}

float dot_plane(const d3_Plane& p, float x, float y, float z) { return p.a * x + p.b * y + p.c * z; }

// Bit k is set when the point lies outside plane k; a point exactly on a plane counts as inside.
// With near 4 and far 12000, z = 3 sets 0x10 and z = 12001 sets 0x20.
uint8_t outcode(const d3_DrawPoint& p, uint8_t planes) {
  uint8_t code = 0;
  for (int k = 0; k < 6; ++k)
    if ((planes & (1u << k)) && dot_plane(d3_Frustum[k], p.x, p.y, p.z) < d3_Frustum[k].d) code |= uint8_t(1u << k);
  return code;
}

uint8_t byte_of(float v) {
  if (!(v >= 0.0f)) return 0; // NaN too
  if (v >= 255.0f) return 255;
  // Rounds to nearest; a value just under 255 plus 0.5 still truncates to 255, so the byte cannot
  // wrap.
  return uint8_t(v + 0.5f);
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }

uint32_t lerp_colour(uint32_t a, uint32_t b, float t) {
  uint32_t out = 0;
  // Blends each byte on its own so that no channel carries into the next: halfway from 0 to 255 is
  // 127.5, stored as 128.
  for (int shift = 0; shift < 32; shift += 8) {
    float ca = float((a >> shift) & 0xFF), cb = float((b >> shift) & 0xFF);
    out |= uint32_t(byte_of(lerp(ca, cb, t))) << shift;
  }
  return out;
}

uint8_t colour_byte(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  // Truncates where byte_of rounds: 200.9 becomes 200.
  return uint8_t(v);
}

d3_Matrix rotation_of(const d3_Object* o) {
  d3_Matrix r = o->matrix;
  r.m[3][0] = r.m[3][1] = r.m[3][2] = 0.0f;
  r.m[3][3] = 1.0f;
  return r;
}

} // namespace

// A type of 9 or more gets no bit, so its callback is not called, yet its children are still
// visited.
uint32_t d3_TypeMaskBit(uint8_t type) { return type < 9 ? kTypeBits[type] : 0; }

// False means either unusable arguments or a callback that returned 0. When start is given,
// universe is ignored.
bool d3_WalkObjects(d3_Universe* universe, d3_Object* start, uint32_t mask, d3_WalkProc proc, void* user) {
  if (mask == 0 || !proc) return false;
  if (start) return walk_from(start, mask, proc, user);
  if (!universe) return false;
  if (universe == d3_CurrentUniversePtr) d3_SyncUniverseOut();
  for (d3_Object* r = universe->first; r && r != &d3_RootEnd;) {
    // Fetched before the callbacks run, so a root that gets relinked during its visit does not
    // divert the walk.
    d3_Object* next = r->next;
    if (!walk_from(r, mask, proc, user)) return false;
    r = next;
  }
  return true;
}

bool d3_ForEachObject(d3_Universe* universe, d3_Object* start, uint32_t mask, d3_EachProc proc) {
  if (proc && mask) d3_WalkObjects(universe, start, mask, each_cb, &proc);
  return true;
}

void d3_CalcFrustum() {
  const d3_ViewParams& v = d3_View;
  // Half the horizontal view angle: 320 / 512 = 0.625, about 32 degrees. The vertical one below
  // negates fy, which is stored negative.
  float h = std::atan((v.width * 0.5f) / v.fx);
  float w = std::atan((v.height * 0.5f) / -v.fy);
  float ch = std::cos(h), sh = std::sin(h), cv = std::cos(w), sv = std::sin(w);
  // Normals point into the view, and inside means a dot product of at least d. At 0.625 the first
  // two planes keep x between about -0.625 z and 0.625 z. The far plane is negated to fit the same
  // test.
  d3_Frustum[0] = {ch, 0.0f, sh, -2e-6f};
  d3_Frustum[1] = {-ch, 0.0f, sh, 2e-6f};
  d3_Frustum[2] = {0.0f, cv, sv, 2e-6f};
  d3_Frustum[3] = {0.0f, -cv, sv, -2e-6f};
  d3_Frustum[4] = {0.0f, 0.0f, 1.0f, v.near_z};
  d3_Frustum[5] = {0.0f, 0.0f, -1.0f, -v.far_z};
  // Builds the plane list for every outcode ahead of time, so clipping tests just the planes that
  // matter: code 0x11 holds planes 0 and 4, with count 2.
  for (int32_t code = 0; code < 64; ++code) {
    d3_PlaneSet& s = d3_PlaneSets[code];
    s = d3_PlaneSet{};
    for (int k = 0; k < 6; ++k)
      if (code & (1 << k)) s.planes[s.count++] = d3_Frustum[k];
  }
}

d3_DrawData* d3_CalcObjectBox(d3_Object* obj, d3_Object* reference, bool force) {
  if (!obj || !obj->draw) return nullptr;
  d3_DrawData* d = obj->draw;
  if (!(obj->flags_c & D3_C_WORLDVALID) || force) {
    d3_Hook.d3_GetObjectMatrix(obj, nullptr, false, &d->world);
    obj->flags_c |= D3_C_WORLDVALID;
  }
  // The cached camera matrix is matched by the reference pointer alone. When the object or the
  // reference moves, D3_D_CAMVALID has to be cleared or force passed, or the old matrix is
  // returned.
  if ((obj->flags_d & D3_D_CAMVALID) && !force && d->reference == reference) return d;
  if (reference && !(obj->flags_a & D3_A_SCREENFIXED)) {
    d3_Matrix m = d->world;
    // The position is made relative to the reference before the rotation is applied, so the scene
    // turns about the viewpoint and not about the world origin.
    m.m[3][0] -= reference->pos.x + reference->offset.x;
    m.m[3][1] -= reference->pos.y + reference->offset.y;
    m.m[3][2] -= reference->pos.z + reference->offset.z;
    d3_Matrix r = rotation_of(reference);
    d3_MulMatrix(&m, &r, &d->camera);
  } else {
    d->camera = d->world;
  }
  d->reference = reference;
  obj->flags_d |= D3_D_CAMVALID;
  return d;
}

uint8_t d3_ClipBoxCode(const d3_DrawPoint* corners, float* out_near, float* out_far) {
  uint8_t any = 0, all = 0x3F;
  float lo = corners[0].z, hi = corners[0].z;
  for (int i = 0; i < 8; ++i) {
    uint8_t c = outcode(corners[i], 0x3F);
    any |= c;
    all &= c;
    if (corners[i].z < lo) lo = corners[i].z;
    if (corners[i].z > hi) hi = corners[i].z;
  }
  // A bit shared by all eight corners puts the whole box outside one plane, so 0x40 is added:
  // corners that all have 0x01 return 0x41. A culled box leaves the outputs and the frame's depth
  // range alone. A return of 0 means wholly inside.
  if (all) return uint8_t(any | 0x40);
  if (out_near) *out_near = lo;
  if (out_far) *out_far = hi;
  if (lo < d3_FrameNearZ) d3_FrameNearZ = lo;
  if (hi > d3_FrameFarZ) d3_FrameFarZ = hi;
  return any;
}

uint8_t d3_ClipObject(d3_Object* obj, d3_LOD* lod, d3_Object* reference) {
  d3_DrawData* d = d3_CalcObjectBox(obj, reference, false);
  // Reports all six planes as crossed, without the cull bit, so the points still get tested one by
  // one.
  if (obj && (obj->flags_b & D3_B_NEVERCULL)) return 0x3F;
  if (!d || !lod || !lod->points || !lod->geometry || !lod->geometry->box) return 0x40;
  if (!lod->geometry->box(obj, lod, &d->camera)) return 0x40;
  // The box's corners sit directly behind the LOD's own points, so the array needs room for
  // point_count + 8 entries.
  return d3_ClipBoxCode(lod->points + lod->point_count, &d->near_z, &d->far_z);
}

void d3_ClipPoints(uint8_t clip_code, d3_DrawPoint* points, int32_t point_count, d3_DrawPoly* polys,
                   int32_t poly_count) {
  for (int32_t i = 0; i < point_count; ++i) {
    points[i].flags = 0;
    // Only planes crossed by the box are tested; for a box wholly inside, the outcodes are all 0.
    // The flags start from 0, which also drops the last pass's D3_PT_USED.
    points[i].flags = outcode(points[i], clip_code & 0x3F);
  }
  for (int32_t j = 0; j < poly_count; ++j) {
    d3_DrawPoly& p = polys[j];
    p.visible = 0;
    if (!p.p[0] || !p.p[1] || !p.p[2] || (p.flags & D3_POLY_NEVERDRAW)) continue;
    uint8_t a = p.p[0]->flags & D3_PT_OUTCODE, b = p.p[1]->flags & D3_PT_OUTCODE, c = p.p[2]->flags & D3_PT_OUTCODE;
    // Rejects a triangle only when its three corners lie outside the same plane. One with corners
    // outside different planes is kept, though it may still miss the view.
    if (a & b & c) continue;
    p.visible = uint8_t((a | b | c) | D3_VIS_VISIBLE);
    for (d3_DrawPoint* q : p.p) q->flags |= D3_PT_USED;
  }
}

d3_ClipResult d3_ClipPolygon(const d3_PlaneSet* set) {
  // The caller must have put the triangle's three point pointers into d3_ClipWork[0]. With a null
  // or empty set they come back unchanged.
  int32_t count = 3, in = 0, used = 0;
  for (int32_t k = 0; set && k < set->count && k < 6 && count > 0; ++k) {
    d3_DrawPoint** src = d3_ClipWork[in];
    d3_DrawPoint** dst = d3_ClipWork[in ^ 1];
    const d3_Plane& pl = set->planes[k];
    // The closing entry needs a free slot, which is why the output below stops at D3_CLIP_POINTS -
    // 1.
    src[count] = src[0]; // closes the polygon
    int32_t out = 0;
    for (int32_t i = 0; i < count; ++i) {
      d3_DrawPoint* s = src[i];
      d3_DrawPoint* r = src[i + 1];
      float gs = dot_plane(pl, s->x, s->y, s->z), gr = dot_plane(pl, r->x, r->y, r->z);
      bool s_in = gs >= pl.d, r_in = gr >= pl.d;
      if (s_in && out < D3_CLIP_POINTS - 1) dst[out++] = s;
      if (s_in != r_in && used < D3_CLIP_POINTS && out < D3_CLIP_POINTS - 1) {
        // Exactly one end is inside, so the divisor is not zero. For a near plane at 4 and an edge
        // from z = 2 to z = 10, t = 2 / 8 = 0.25 and the new point lies at z = 4. It gets no
        // screen coordinates here.
        float t = (pl.d - gs) / (gr - gs);
        d3_DrawPoint* n = &d3_ClipScratch[used++];
        *n = d3_DrawPoint{};
        n->x = lerp(s->x, r->x, t);
        n->y = lerp(s->y, r->y, t);
        n->z = lerp(s->z, r->z, t);
        n->u = lerp(s->u, r->u, t);
        n->v = lerp(s->v, r->v, t);
        n->colour = lerp_colour(s->colour, r->colour, t);
        n->fog = byte_of(lerp(float(s->fog), float(r->fog), t));
        dst[out++] = n;
      }
    }
    count = out;
    in ^= 1;
  }
  return {d3_ClipWork[in], count};
}

void d3_ProjectObject(d3_Object* obj) {
  if (!obj || !obj->lod || !obj->lod->points) return;
  d3_LOD* lod = obj->lod;
  const d3_ViewParams& v = d3_View;
  bool fog = d3_Hardware && d3_FogOn;
  bool light_colour = d3_Hardware && obj->type > D3_TYPE_MESH && lod->geometry;
  uint32_t packed = obj->type == D3_TYPE_SHADOWLIGHT
                        ? 0x001F20FFu
                        : uint32_t(colour_byte(obj->colour.x)) << 16 | uint32_t(colour_byte(obj->colour.y)) << 8 |
                              uint32_t(colour_byte(obj->colour.z));
  for (int32_t i = 0; i < lod->point_count; ++i) {
    d3_DrawPoint& p = lod->points[i];
    if (!(p.flags & D3_PT_USED)) continue;
    p.rhw = 1.0f / p.z;
    // With focal 512 and centre 320, x = 10 at z = 100 lands at 371.2. The negative fy makes a
    // positive y go up the screen.
    p.sx = v.fx * p.x * p.rhw + v.cx;
    p.sy = v.fy * p.y * p.rhw + v.cy;
    if (d3_Hardware) {
      p.colour = p.lit;
      if (fog) {
        float d2 = p.x * p.x + p.y * p.y + p.z * p.z;
        if (d2 <= d3_FogLive.start_sq) {
          p.fog = 255;
        } else {
          // 255 means no fog and 0 full fog. With a range of 100 to 355 the scale is 1, so a point
          // at distance 200 gets 155. Points nearer than the start skip the square root.
          float f = (std::sqrt(d2) - d3_FogLive.start) * d3_FogLive.scale;
          if (!(f < 255.0f)) f = 255.0f; // NaN too
          if (!(f > 0.0f)) f = 0.0f;
          p.fog = uint8_t(255.0f - f);
        }
      }
      if (light_colour) p.colour = packed;
    } else {
      // The software path brings the lit red byte down to 0..63 and puts it in bits 16 to 23,
      // leaving the other bits alone: 200 becomes 50.
      uint32_t shade = ((p.lit >> 16) & 0xFF) >> 2;
      p.colour = (p.colour & 0xFF00FFFFu) | (shade << 16);
    }
  }
  for (int32_t j = 0; j < lod->poly_count; ++j) {
    d3_DrawPoly& q = lod->polys[j];
    if (!(q.visible & D3_VIS_VISIBLE)) continue;
    // 0x10 is the near plane's bit. A corner before that plane has no usable screen position, so
    // the facing test is put off until after clipping.
    if (q.visible & 0x10) {
      q.visible |= D3_VIS_AFTERCLIP;
      continue;
    }
    if (q.flags & D3_POLY_TWOSIDED) continue;
    const d3_DrawPoint& p0 = *q.p[0];
    const d3_DrawPoint& p1 = *q.p[1];
    const d3_DrawPoint& p2 = *q.p[2];
    // Hides triangles that run anticlockwise on screen, where y grows downwards. Corners (0,0),
    // (10,0), (0,10) compare 0 with 100 and stay visible; a triangle of zero area stays too.
    if ((p0.sx - p2.sx) * (p0.sy - p1.sy) > (p0.sx - p1.sx) * (p0.sy - p2.sy)) q.visible &= uint8_t(~D3_VIS_VISIBLE);
  }
}

bool d3_GetObjectSphere(d3_Object* obj, d3_Object* reference, d3_Vec3* out_centre, float* out_radius) {
  if (!obj || (!out_centre && !out_radius)) return false;
  if (obj->type == D3_TYPE_NODE) {
    d3_Vec3 c;
    d3_WorldToView(obj, reference, &obj->pos, &c);
    if (out_centre) *out_centre = c;
    if (out_radius) *out_radius = obj->radius;
    return true;
  }
  d3_LOD* lod = obj->lod;
  if (!lod || !lod->geometry || !lod->points || !lod->geometry->box) return false;
  d3_DrawData* d = d3_CalcObjectBox(obj, reference, false);
  if (!d || !lod->geometry->box(obj, lod, &d->camera)) return false;
  const d3_DrawPoint* corners = lod->points + lod->point_count;
  // The centre is the mean of the eight corners and the radius reaches the farthest one, so the
  // sphere encloses the box. A cube of side 2 gives about 1.73.
  d3_Vec3 c = {0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 8; ++i) {
    c.x += corners[i].x;
    c.y += corners[i].y;
    c.z += corners[i].z;
  }
  c = {c.x * 0.125f, c.y * 0.125f, c.z * 0.125f};
  float r = 0.0f;
  for (int i = 0; i < 8; ++i) {
    float dx = corners[i].x - c.x, dy = corners[i].y - c.y, dz = corners[i].z - c.z;
    float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (dist > r) r = dist;
  }
  if (out_centre) *out_centre = c;
  if (out_radius) *out_radius = r;
  return true;
}

d3_LOD* d3_SelectLOD(d3_Object* obj) {
  if (!obj || !obj->draw || obj->draw->lod_count == 0) return nullptr;
  d3_DrawData* d = obj->draw;
  uint32_t count = d->lod_count > D3_MAX_LODS ? uint32_t(D3_MAX_LODS) : d->lod_count;
  // Two bits of flags_d: 0 means choose by distance, 1 to 3 fix levels 0 to 2, held to the last
  // level present.
  uint32_t fixed = (obj->flags_d >> 4) & 3u;
  uint32_t index;
  if (fixed != 0 || !d3_CurrentCamera) {
    index = fixed - 1u; // unsigned: no fixed level without a camera takes the last level
    if (index > count - 1) index = count - 1;
  } else {
    const d3_Vec3 &a = obj->pos, &b = d3_CurrentCamera->pos;
    float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    // Splits the far distance into equal bands, one per level: with 4 levels and far 12000,
    // distance 7000 gives 2.33 and so level 2.
    float l = std::sqrt(dx * dx + dy * dy + dz * dz) * float(count) / d3_View.far_z;
    // NaN and infinities (a far distance of 0) fail the compare and take the last level.
    if (l < float(count))
      index = l > 0.0f ? uint32_t(l) : 0u;
    else
      index = count - 1;
  }
  d3_LOD* lod = &d->lods[index];
  if (lod->point_count == 0 || lod->poly_count == 0) return nullptr;
  // obj->lod is only compared, not set. Until the caller stores the returned level, the flag is
  // raised again on each call.
  if (lod != obj->lod || d3_ForceRelight) obj->flags_a |= D3_A_LODCHANGED;
  return lod;
}
