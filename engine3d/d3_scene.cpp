// Scene and group files. Sibling chains are read and written in a loop (the events of a
// chain follow its end, the last sibling's first); only children nest, at most 256 deep.
#include "engine3d/d3_scene.h"

#include <cstdio>
#include <cstring>

#include "engine3d/d3_events.h"
#include "engine3d/d3_fl.h"
#include "engine3d/d3_fl_water.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_stock.h"
#include "platform/bio.h"
#include "platform/err.h"
#include "platform/mem.h"

// Turns the live scene into a versioned byte stream and back. Reader and Writer carry the file and
// its error state through functions that nest with the object tree: fields, children, sibling
// flag, and after the whole chain its events. Both sides must keep the same field order. Writing
// knows one layout, while reading tests the version at fields that came later or changed. An
// object is linked to its parent or the root list only after its children are read. Scenes wrap
// light, fog, floor, camera and events around the records; groups hold records alone. d3_Busy
// counts scene loads in progress.
int32_t d3_Busy = 0;

namespace {

// A full version word: the upper half marks the file kind, the lower half is the revision. With
// equal upper halves, versions compare as plain numbers; V(0xA7) is 0x3A6C00A7.
constexpr uint32_t V(uint32_t low) { return 0x3A6C0000u | low; }

void log_error(const char* what) { err_Log(__FILE__, __LINE__, what, ERR_CH_D3); }

// How many light sets a file of this version stores, for the scene as well as for each light: four
// at first, six from 0xA5, seven from 0xBA.
int32_t light_sets_of(uint32_t v) { return v >= V(0xBA) ? 7 : v >= V(0xA5) ? 6 : 4; }

// ---- reading ----

struct Reader {
  tp_vfs_file* f;
  uint32_t v;
  bool upload;
  const char* error = nullptr; // the first fault

  // Returns false so that a read can end in "|| fail(...)". Only the first message is kept,
  // because later ones merely follow from it.
  bool fail(const char* what) {
    if (!error) error = what;
    return false;
  }
  bool u8(uint8_t* out) { return bio_rd_byte(f, out) == 1 || fail("file ends inside a record"); }
  bool flag(bool* out) {
    uint8_t b = 0;
    if (!u8(&b)) return false;
    *out = b != 0;
    return true;
  }
  bool i32(int32_t* out) { return bio_rd_dword(f, out) == 4 || fail("file ends inside a record"); }
  bool u32(uint32_t* out) { return bio_rd_dword(f, out) == 4 || fail("file ends inside a record"); }
  bool f32(float* out) { return bio_rd_float(f, out) == 4 || fail("file ends inside a record"); }
  bool vec(d3_Vec3* out) { return bio_rd_vec3(f, &out->x) == 12 || fail("file ends inside a record"); }
  bool str(char* out, uint32_t size) { return bio_rd_string(f, out, size) == 1 || fail("file ends inside a string"); }
  // The most a count may claim when each element takes at least one byte.
  uint64_t limit() {
    int64_t left = vfs_BytesLeft(f);
    return left >= 0 ? uint64_t(left) : BIO_ARRAY_CEILING;
  }
  // Reads forward (memory files do not seek); false when the file ends first.
  bool skip(uint64_t bytes) {
    uint8_t buf[4096];
    while (bytes) {
      uint32_t n = bytes > sizeof buf ? uint32_t(sizeof buf) : uint32_t(bytes);
      if (vfs_fread(buf, 1, n, f) != int32_t(n)) return fail("file ends inside an array");
      bytes -= n;
    }
    return true;
  }
};

// A growing list of objects from the tagged allocator.
struct ObjList {
  d3_Object** items = nullptr;
  int32_t count = 0, cap = 0;
  // Doubles the room when full: 16, 32, 64 and so on. When memory runs out the list stays as it
  // was and the caller still has to deal with the object.
  bool push(d3_Object* o) {
    if (count == cap) {
      int32_t ncap = cap ? cap * 2 : 16;
      auto** n = static_cast<d3_Object**>(m_alloc_debug(uint32_t(sizeof(d3_Object*) * size_t(ncap)), "d3:SceneChain"));
      if (!n) return false;
      if (items) std::memcpy(n, items, sizeof(d3_Object*) * size_t(count));
      m_free_debug(items);
      items = n;
      cap = ncap;
    }
    items[count++] = o;
    return true;
  }
  ~ObjList() { m_free_debug(items); }
};

void put_bit(uint8_t* flags, uint8_t bit, bool on) { *flags = on ? uint8_t(*flags | bit) : uint8_t(*flags & ~bit); }

// Gets rid of an object in whatever state reading left it. One that sits in the root list or in
// its parent's child list goes through d3_KillObject.
void kill(d3_Object* o) {
  if (!o) return;
  if (o->flags_a & D3_A_LINKED || (o->parent && (o->prev || o->parent->child == o))) {
    d3_KillObject(o);
    return;
  }
  // Here the object only points at a parent that does not list it, as read_fields leaves it. The
  // pointers are cleared so that disposal finds no neighbours to work on.
  o->parent = nullptr;
  o->next = o->prev = nullptr;
  d3_DisposeObject(o);
}

// Position and angles go to the caller, not into the object, because read_fields applies them
// through the setters once the whole body is read. With the pose flag set, colour and light hold a
// second position and angles, which d3_LoadScene gives to the camera.
bool read_pose_fields(Reader& r, d3_Object* o, d3_Vec3* pos, d3_Vec3* angles) {
  bool pose = false;
  if (!r.vec(pos) || !r.vec(angles) || !r.flag(&pose)) return false;
  put_bit(&o->flags_b, D3_B_POSE, pose);
  if (pose) {
    if (!r.vec(&o->colour) || !r.vec(&o->light)) return false;
  }
  if (r.v >= V(0xAF))
    for (d3_Pose& p : o->poses)
      if (!r.vec(&p.pos) || !r.vec(&p.angles)) return false;
  return true;
}

// Reads a mesh body, whose flags grew with the versions; a flag the file does not store keeps what
// the spawned object had. A stock object that cannot be loaded is no fault: its name is already
// consumed, so reading goes on in step.
bool read_mesh(Reader& r, d3_Object* o, d3_Vec3* pos, d3_Vec3* angles) {
  bool b = false;
  if (!r.flag(&b)) return false;
  put_bit(&o->flags_a, D3_A_SCREENFIXED, b);
  if (!r.flag(&b)) return false;
  put_bit(&o->flags_a, D3_A_LIGHTOPT, b);
  if (r.v >= V(0x0D)) {
    // Bit 1 of the shadow byte: the caster throws the blob instead of its silhouette.
    uint8_t s = 0;
    if (!r.u8(&s)) return false;
    put_bit(&o->flags_b, D3_B_SHADOWS, s != 0);
    put_bit(&o->flags_b, D3_B_BLOBSHADOW, (s & 2) != 0);
  }
  if (r.v >= V(0xA6)) {
    uint8_t bits = 0;
    if (!r.u8(&bits)) return false;
    bits &= 3;
    // Before 0xB9 a stored 1 is taken as 3, so it sets both bits, 0x0C in flags_c, where a newer
    // file's 1 sets only 0x04.
    if (r.v < V(0xB9) && bits == 1) bits = 3;
    o->flags_c = uint8_t((o->flags_c & ~0x0C) | (bits << 2));
    if (!r.flag(&b)) return false;
    put_bit(&o->flags_c, 0x10, b);
    if (r.v >= V(0xB4)) {
      if (!r.flag(&b)) return false;
      put_bit(&o->flags_c, 0x20, b);
    }
    if (r.v >= V(0xB9)) {
      if (!r.flag(&b)) return false;
      put_bit(&o->flags_c, 0x40, b);
    }
  }
  int32_t attach = 0, count = 0;
  if (!r.i32(&attach) || !r.i32(&count)) return false;
  // Written as a sign-extended byte: 0xFF is stored as -1 and the cast brings 0xFF back.
  o->attach = uint8_t(attach);
  char name[D3_NAME_SIZE];
  // From 0xA4 one name stands for all levels of detail. Older files name each level, and attaching
  // works on one entry of the level array at a time.
  if (r.v >= V(0xA4)) {
    if (count > 0) {
      if (!r.str(name, sizeof name)) return false;
      if (d3_FindOrLoadStockObject(name, name)) d3_AttachStockLODs(o, nullptr, name);
    }
  } else {
    // The count becomes an index into the level array below, so it is checked before the first
    // name is read.
    if (count < 0 || count > D3_MAX_LODS) return r.fail("level-of-detail count out of range");
    char first[D3_NAME_SIZE] = "";
    for (int32_t k = 0; k < count; ++k) {
      if (!r.str(name, sizeof name)) return false;
      if (k == 0) std::memcpy(first, name, sizeof first);
      if (d3_FindOrLoadStockObject(name, name) && o->draw) d3_AttachStockLODs(o, &o->draw->lods[k], name);
    }
    char shadow[D3_NAME_SIZE] = "";
    if (r.v >= V(0xA3)) {
      bool has = false;
      if (!r.flag(&has)) return false;
      if (has && !r.str(shadow, sizeof shadow)) return false;
    } else if (first[0]) {
      // Files before 0xA3 name no shadow geometry, so the name is formed from the first level:
      // "tree" gives "tree_s". The cut at 61 characters leaves room for the suffix and the
      // terminator in 64.
      std::snprintf(shadow, sizeof shadow, "%.61s_s", first);
    }
    // Without a loaded geometry there is no shadow record to attach to.
    if (shadow[0] && o->draw && d3_FindOrLoadStockObject(shadow, shadow))
      d3_AttachStockLODs(o, &o->draw->lods[D3_MAX_LODS - 1], shadow);
  }
  return read_pose_fields(r, o, pos, angles);
}

// Reads a light and its sets for three generations of files. From 0xA8 the light has angles and
// complete sets, from 0xA1 sets without angles, and before that no sets, so the light's own values
// fill them.
bool read_light(Reader& r, d3_Object* o, d3_Vec3* pos, d3_Vec3* angles) {
  d3_LightInfo* li = o->light_info;
  if (!li) return r.fail("light without light info");
  bool b = false;
  if (!r.flag(&b)) return false;
  put_bit(&o->flags_a, D3_A_LIGHTOPT, b);
  if (r.v >= V(0xA9)) {
    if (!r.flag(&b)) return false;
    put_bit(&o->flags_b, D3_B_DIRECTED, b);
  }
  const int32_t k = light_sets_of(r.v);
  // The number of leading sets that hold values of their own; the loop at the end fills the others
  // from the last of these.
  int32_t held = D3_LIGHT_SETS;
  if (r.v >= V(0xA8)) {
    if (!r.f32(&o->light.x) || !r.f32(&o->light.y) || !r.f32(&o->light.z) || !r.vec(&o->colour) || !r.vec(pos) ||
        !r.vec(angles))
      return false;
    if (r.v >= V(0xAC) && (!r.f32(&li->flicker_range) || !r.i32(&li->flicker_period))) return false;
    for (int32_t i = 0; i < k; ++i) {
      d3_LightSetEntry& e = li->sets[i];
      if (!r.f32(&e.radius) || !r.f32(&e.intensity) || !r.f32(&e.falloff) || !r.vec(&e.colour) || !r.vec(&e.pos) ||
          !r.vec(&e.angles))
        return false;
      if (r.v >= V(0xAC) && (!r.f32(&e.flicker_range) || !r.i32(&e.flicker_period))) return false;
    }
    held = k;
  } else {
    // Before 0x0C files store no third light value, and 1 is used.
    float third = 1.0f;
    if (!r.f32(&o->light.x) || !r.f32(&o->light.y)) return false;
    if (r.v >= V(0x0C) && !r.f32(&third)) return false;
    o->light.z = third;
    *angles = {0.0f, 0.0f, 0.0f};
    if (!r.vec(&o->colour) || !r.vec(pos)) return false;
    if (r.v >= V(0xA1)) {
      for (int32_t i = 0; i < k; ++i) {
        d3_LightSetEntry& e = li->sets[i];
        if (!r.f32(&e.radius) || !r.f32(&e.intensity) || !r.f32(&e.falloff) || !r.vec(&e.colour) || !r.vec(&e.pos))
          return false;
      }
      held = k;
    } else {
      for (d3_LightSetEntry& e : li->sets) {
        e.pos = *pos;
        e.colour = o->colour;
        e.radius = o->light.x;
        e.intensity = o->light.y;
        e.falloff = o->light.z;
        e.angles = o->light;
      }
    }
  }
  // A file of version 0xA8 stores six sets, so each set from index 6 on copies index 5. Angles and
  // flicker are not copied. When the sets came from the light itself, held covers them all and
  // nothing runs here.
  for (int32_t i = held; i < D3_LIGHT_SETS; ++i) {
    const d3_LightSetEntry& last = li->sets[held - 1];
    d3_LightSetEntry& e = li->sets[i];
    e.radius = last.radius;
    e.intensity = last.intensity;
    e.falloff = last.falloff;
    e.colour = last.colour;
    e.pos = last.pos;
  }
  return true;
}

// Expects a type from 0 to 8, which read_fields makes sure of; 5 to 8 are read as lights. The
// grouping has to agree with write_body.
bool read_body(Reader& r, d3_Object* o, int32_t type, d3_Vec3* pos, d3_Vec3* angles) {
  switch (type) {
  case 0: {
    bool option = false;
    if (!r.flag(&option) || !r.f32(&o->radius) || !r.vec(pos) || !r.vec(&o->colour) || !r.vec(&o->light)) return false;
    // Files before 0xA0 get the pose flag whatever the stored byte says, though the byte is still
    // read to stay in step.
    put_bit(&o->flags_b, D3_B_POSE, option || r.v < V(0xA0));
    return true;
  }
  case 1:
  case 4:
    return read_mesh(r, o, pos, angles);
  case 2:
  case 3:
    return read_pose_fields(r, o, pos, angles);
  default:
    return read_light(r, o, pos, angles);
  }
}

// One object's own fields: a spawned object, or null on a fault. *placeholder for saved 0.
d3_Object* read_fields(Reader& r, d3_Object* parent, bool* placeholder, bool* hidden_out) {
  uint8_t saved = 0;
  *placeholder = false;
  *hidden_out = false;
  if (!r.u8(&saved)) return nullptr;
  if (!saved) {
    d3_Object* o = SpawnObject(D3_TYPE_HIDDEN, "STRANGEFUCK");
    if (!o) {
      r.fail("out of memory");
      return nullptr;
    }
    o->flags_b &= uint8_t(~D3_B_PERSISTENT);
    if (parent) {
      // Only the back pointer is set here. read_chain links the object into the parent's list
      // later, which is why kill must tell the two states apart.
      o->parent = parent;
      o->flags_a &= uint8_t(~D3_A_ROOT);
    }
    *placeholder = true;
    return o;
  }
  char name[D3_NAME_SIZE];
  int32_t user = 0, detail = 0, type = 0;
  bool hidden = false;
  if (!r.str(name, sizeof name)) return nullptr;
  if (r.v >= V(0xB2) && !r.i32(&user)) return nullptr;
  if (r.v >= V(0xAB) && !r.i32(&detail)) return nullptr;
  if (!r.i32(&type)) return nullptr;
  if (r.v >= V(0xA6)) {
    if (!r.flag(&hidden)) return nullptr;
    // The "!" in front marks a hidden object, so a visible one loses it. For "!box" four bytes
    // move, "box" with its terminator.
    if (name[0] == '!' && !hidden) std::memmove(name, name + 1, std::strlen(name));
  } else {
    // Files before 0xA6 number the types differently: 2 becomes 3, 3 and 4 both become 4, and a
    // value outside the table becomes 2.
    static const int32_t old_types[9] = {0, 1, 3, 4, 4, 5, 6, 7, 8};
    type = type >= 0 && type <= 8 ? old_types[type] : 2;
  }
  const bool known = type >= 0 && type <= 8;
  if (!known) {
    err_Message("Unkown Object-Type in rd_object()!");
    // An unknown type becomes a dummy and no body is read. That matches write_chain, which writes
    // no body for such a type, so the child flag comes next.
    type = D3_TYPE_DUMMY;
  }
  d3_Object* o = SpawnObject(uint8_t(type), name);
  if (!o) {
    r.fail("out of memory");
    return nullptr;
  }
  o->user = uint32_t(user);
  o->detail_group = uint8_t(detail);
  if (parent) {
    o->parent = parent;
    o->flags_a &= uint8_t(~D3_A_ROOT);
  }
  // Starts from the spawned object's own pose, which therefore stays in force when no body is
  // read.
  d3_Vec3 pos = o->pos, angles = o->angles;
  if (known && !read_body(r, o, type, &pos, &angles)) {
    kill(o);
    return nullptr;
  }
  d3_SetObjectAngles(o, &angles);
  d3_SetObjectPos(o, &pos);
  // Detail group 1 overrides the light option that the body has just set.
  if (o->detail_group == 1) o->flags_a &= uint8_t(~D3_A_LIGHTOPT);
  o->flags_b |= D3_B_PERSISTENT;
  *hidden_out = hidden;
  return o;
}

// Last step for an object that stays: sets its pick bits and, if asked, uploads its textures.
// Plain nodes and detail groups 2 to 4 get all pick bits, others none. Scenes leave the upload out
// because d3_LoadScene uploads everything at its end.
void finish(Reader& r, d3_Object* o) {
  if (!o) return;
  const uint8_t t = o->type == D3_TYPE_HIDDEN ? o->saved_type : o->type;
  o->pick_bits = (t == D3_TYPE_NODE || o->detail_group == 2 || o->detail_group == 3 || o->detail_group == 4)
                     ? 0xFFFFFFFFu
                     : 0u;
  if (!r.upload || !o->draw) return;
  for (int32_t k = 0; k < 3; ++k) {
    d3_LOD& l = o->draw->lods[k];
    if (!l.textures || !l.geometry) continue;
    for (int32_t i = 0; i < l.geometry->tex_columns; ++i)
      if (l.textures[i]) d3_Hook.d3_ts_UploadTexture(l.textures[i], 0);
  }
}

// A record and its sibling chain below parent. The objects that stay are appended to out
// (placeholders that were freed are not). On a fault every object of the chain is gone.
bool read_chain(Reader& r, d3_Object* parent, int32_t depth, ObjList* out) {
  if (depth > D3_SCENE_MAX_DEPTH) return r.fail("records nested too deep");
  ObjList chain; // the chain's objects, null for a freed placeholder
  // Goes from the last sibling to the first; null entries are passed over by kill. The object
  // being read is not in the chain yet, so each fault path kills it before calling this.
  auto undo = [&chain] {
    for (int32_t i = chain.count - 1; i >= 0; --i) kill(chain.items[i]);
    return false;
  };
  for (;;) {
    bool placeholder = false, hidden = false;
    d3_Object* o = read_fields(r, parent, &placeholder, &hidden);
    if (!o) return undo();
    if (hidden) {
      d3_ShowObject(o, false);
      if (o->name[0] != '!') {
        // Shifts the name by one for the "!" in front. The length is capped two below the array
        // size, so the move ends inside the array and the longest name loses its last character.
        std::memmove(o->name + 1, o->name, ::strnlen(o->name, D3_NAME_SIZE - 2) + 1);
        o->name[0] = '!';
        o->name[D3_NAME_SIZE - 1] = 0;
      }
    }
    bool child = false, sibling = false;
    if (!r.flag(&child)) {
      kill(o);
      return undo();
    }
    if (child) {
      ObjList kids;
      // Children are read and linked to the object before it is linked itself, so a fault inside
      // them still finds it outside any list.
      if (!read_chain(r, o, depth + 1, &kids)) {
        kill(o);
        return undo();
      }
    }
    if (!r.flag(&sibling)) {
      kill(o);
      return undo();
    }
    // Only a placeholder with neither children nor a following sibling is dropped; any other stays
    // and is linked like a normal object.
    if (placeholder && !child && !sibling) {
      kill(o);
      o = nullptr;
    } else if (parent) {
      d3_LinkObject(parent, o);
    } else if (o->type == D3_TYPE_NODE) {
      // The root list holds no plain nodes: such a root would be lost, so it goes now.
      log_error("rd_object: a plain node stored as a root is dropped");
      kill(o);
      o = nullptr;
    } else {
      d3_LinkObject(nullptr, o);
    }
    // A dropped object still takes a null entry, because the file holds one event section for each
    // record and the loop below counts by entries.
    if (!chain.push(o)) {
      kill(o);
      return undo();
    }
    if (!sibling) break;
  }
  if (r.v >= V(0xA7))
    for (int32_t i = chain.count - 1; i >= 0; --i)
      if (!d3e_ReadObjectEvents(r.f, chain.items[i])) {
        r.fail("damaged event section");
        return undo();
      }
  // Pick bits, uploads and the hand-over to the caller wait until the events of the whole chain
  // are read.
  for (int32_t i = 0; i < chain.count; ++i) {
    if (!chain.items[i]) continue;
    finish(r, chain.items[i]);
    if (!out->push(chain.items[i])) {
      r.fail("out of memory");
      return undo();
    }
  }
  return true;
}

// An array block of count n and element size width × n; the block is skipped (read forward)
// when it has another shape, and *bad set.
bool read_block(Reader& r, int32_t n, int32_t width, void** out, bool* bad) {
  *out = nullptr;
  uint32_t count = 0, size = 0;
  if (!r.u32(&count) || !r.u32(&size)) return false;
  // Multiplied in 64 bits, since 65536 × 65536 would wrap to 0 in 32 and pass the length check.
  const uint64_t bytes = uint64_t(count) * size;
  if (bytes > r.limit()) return r.fail("array longer than the file");
  // For a side of 128 and width 4 the header must say 128 and 512. Once one block was wrong, later
  // ones are skipped too, without another log line.
  if (*bad || !d3_fl_SizeValid(n) || count != uint32_t(n) || size != uint32_t(n * width)) {
    if (!*bad) log_error("d3_ReadFloor: array block of the wrong shape, floor dropped");
    *bad = true;
    return r.skip(bytes);
  }
  void* block = m_alloc_debug(uint32_t(bytes), "bio:bio_rd_array_quick");
  if (!block) return r.fail("out of memory");
  if (vfs_fread(block, 1, uint32_t(bytes), r.f) != int32_t(bytes)) {
    m_free_debug(block);
    return r.fail("file ends inside an array");
  }
  *out = block;
  return true;
}

// Frees the description's arrays in any case, but its texture references only when textures is
// true. The reset leaves no old pointers behind in the description.
void release_desc(d3_fl_FloorDesc& d, bool textures) {
  m_free_debug(d.heights);
  m_free_debug(d.water);
  m_free_debug(d.texinfo);
  m_free_debug(d.lightOffset);
  if (textures)
    for (int32_t i = 0; d.waterRegions && i < d.waterRegionCount; ++i)
      if (d.waterRegions[i].texture) d3_Hook.d3_ts_ReleaseTexture(d.waterRegions[i].texture);
  m_free_debug(d.waterRegions);
  d = d3_fl_FloorDesc{};
}

bool read_region(Reader& r, d3_fl_WaterRegion* g) {
  char name[D3_NAME_SIZE];
  uint8_t unused = 0, speed = 0, point = 0, alpha = 0, alpha2 = 0;
  bool unlit = false, second = false;
  if (!r.str(name, sizeof name) || !r.u8(&unused) || !r.u8(&speed) || !r.u8(&point) || !r.u8(&alpha) ||
      !r.u8(&alpha2) || !r.flag(&unlit) || !r.flag(&second))
    return false;
  // Sets the defaults before the remaining values are read, so that a view alpha missing before
  // 0xB6 keeps its default.
  d3_fl_InitRegion(g, nullptr);
  if (r.v >= V(0xB6) && !r.f32(&g->viewAlpha)) return false;
  if (!r.f32(&g->scrollSpeedU) || !r.f32(&g->scrollSpeedV)) return false;
  for (float& s : g->phaseSpeed) {
    if (!r.f32(&s)) return false;
    // Phase speeds from files before 0xAC are divided by three: 0.3 becomes 0.1.
    if (r.v < V(0xAC)) s *= 1.0f / 3.0f;
  }
  for (float& a : g->amplitude)
    if (!r.f32(&a)) return false;
  int32_t sound = 0;
  if (r.v >= V(0xB9) && !r.i32(&sound)) return false;
  g->sound = uint8_t(sound);
  g->alpha = alpha;
  g->alpha2 = alpha2;
  g->waterFlags = uint8_t((unlit ? 1 : 0) | (second ? 2 : 0));
  g->spare = 0;
  if (name[0]) {
    // Packs the speed into bits 2 to 5 and the point flag into bit 0: speed 3 with point 1 gives
    // 13. write_floor takes the same two values back from the texture.
    d3_ts_Texture* t = d3_Hook.d3_ts_LoadTexture(name, 127, uint32_t(speed & 15) << 2 | (point & 1), 0);
    if (t) d3_Hook.d3_ts_UploadTexture(t, 0);
    g->texture = g->frame = t;
  }
  return true;
}

// The floor section; false on a fault that ends the load. *floor stays null when the floor
// was dropped (wrong shapes, a side that cannot be a floor, no maps stored).
bool read_floor(Reader& r, d3_fl_Floor** floor) {
  *floor = nullptr;
  if (r.v < V(0x09)) {
    err_Message("Incompatible Floor-Versions... Sorry!");
    return true;
  }
  d3_fl_FloorDesc d{};
  // Marks a floor that cannot be used though the file can still be read. Reading goes on to the
  // end of the section, because the scene's events follow it.
  bool bad = false;
  auto fault = [&d] {
    release_desc(d, true);
    return false;
  };
  if (!r.str(d.name, sizeof d.name)) return fault();
  int32_t n = 0;
  if (d.name[0] && r.v >= V(0xAD)) {
    if (!r.i32(&n)) return fault();
    if (!d3_fl_SizeValid(n)) {
      char text[96];
      std::snprintf(text, sizeof text, "d3_ReadFloor: floor side %d, floor dropped", int(n));
      log_error(text);
      bad = true;
    }
    void* p = nullptr;
    if (!read_block(r, n, 1, &p, &bad)) return fault();
    d.heights = static_cast<uint8_t*>(p);
    if (r.v >= V(0xBB)) {
      if (!read_block(r, n, 4, &p, &bad)) return fault();
      d.lightOffset = static_cast<int32_t*>(p);
    }
    d.size = n;
  }
  if (r.v >= V(0xAA)) {
    bool water = false;
    if (!r.flag(&water)) return fault();
    if (water) {
      int32_t count = 0;
      if (!r.i32(&count)) return fault();
      if (count < 0 || count > D3_FL_MAX_REGIONS) {
        r.fail("water region count out of range");
        return fault();
      }
      if (count > 0) {
        // Between 0xAA and 0xAC the regions come without a water map, just as those files store no
        // height map.
        if (r.v >= V(0xAD)) {
          void* p = nullptr;
          if (!read_block(r, n, 1, &p, &bad)) return fault();
          d.water = static_cast<uint8_t*>(p);
        }
        d.waterRegions = static_cast<d3_fl_WaterRegion*>(
            m_alloc_debug(uint32_t(sizeof(d3_fl_WaterRegion) * size_t(count)), "d3_int_io:FloorWaterRegions"));
        if (!d.waterRegions) {
          r.fail("out of memory");
          return fault();
        }
        for (int32_t i = 0; i < count; ++i) {
          d.waterRegionCount = i + 1; // so a fault releases the textures loaded so far
          if (!read_region(r, &d.waterRegions[i])) return fault();
        }
      }
    }
  }
  if (!r.str(d.texinfoName, sizeof d.texinfoName)) return fault();
  if (d.texinfoName[0] && r.v >= V(0xAD)) {
    void* p = nullptr;
    if (!read_block(r, n, 1, &p, &bad)) return fault();
    d.texinfo = static_cast<uint8_t*>(p);
  }
  char skipped[256];
  // These strings, and the 256 further down, exist only up to version 0x0F and are read just to
  // get past them.
  if (r.v <= V(0x0F))
    for (int i = 0; i < 5; ++i)
      if (!r.str(skipped, sizeof skipped)) return fault();
  // Files before 0xB0 hold six texture names; the last two stay empty from the description's
  // initial state.
  const int32_t names = r.v >= V(0xB0) ? 8 : 6;
  for (int32_t i = 0; i < names; ++i)
    if (!r.str(d.textureNames[i], D3_NAME_SIZE)) return fault();
  if (!r.f32(&d.cell) || !r.f32(&d.heightScale)) return fault();
  if (r.v <= V(0x0F))
    for (int i = 0; i < 256; ++i)
      if (!r.str(skipped, sizeof skipped)) return fault();
  d3_Vec3 origin{};
  bool has_origin = r.v >= V(0x0E);
  if (has_origin && !r.vec(&origin)) return fault();
  if (bad) {
    release_desc(d, true);
    return true;
  }
  d3_fl_Floor* f = d3_fl_CreateFloor(&d);
  release_desc(d, f == nullptr); // the floor holds the regions' texture references now
  if (f && has_origin) f->origin = origin;
  *floor = f;
  return true;
}

// ---- writing ----

struct Writer {
  tp_vfs_file* f;
  bool ok = true;
  void u8(uint8_t v) { ok = bio_wr_byte(f, v) == 1 && ok; }
  void i32(uint32_t v) { ok = bio_wr_dword(f, v) == 4 && ok; }
  void f32(float v) { ok = bio_wr_float(f, v) == 4 && ok; }
  void vec(const d3_Vec3& v) { ok = bio_wr_vec3(f, &v.x) == 12 && ok; }
  void str(const char* s) { ok = bio_wr_string(f, s) == int32_t(std::strlen(s) + 1) && ok; }
  void block(uint32_t count, uint32_t size, const void* data) {
    ok = bio_wr_array(f, size, count, data) >= 0 && ok;
  }
};

// The level-0 geometry name without a level-of-detail suffix "_" + one digit.
void geometry_name(const d3_Object* o, char* out) {
  out[0] = 0;
  if (!o->draw || !o->draw->lods[0].geometry) return;
  std::snprintf(out, D3_NAME_SIZE, "%s", o->draw->lods[0].geometry->name);
  char* us = std::strrchr(out, '_');
  if (us && us[1] >= '0' && us[1] <= '9' && us[2] == 0) *us = 0;
}

void write_pose_fields(Writer& w, const d3_Object* o) {
  w.vec(o->pos);
  w.vec(o->angles);
  const bool pose = o->flags_b & D3_B_POSE;
  w.u8(pose ? 1 : 0);
  if (pose) {
    w.vec(o->colour);
    w.vec(o->light);
  }
  for (const d3_Pose& p : o->poses) {
    w.vec(p.pos);
    w.vec(p.angles);
  }
}

void write_body(Writer& w, const d3_Object* o, uint8_t type) {
  switch (type) {
  case D3_TYPE_NODE:
    w.u8(o->flags_b & D3_B_POSE ? 1 : 0);
    w.f32(o->radius);
    w.vec(o->pos);
    w.vec(o->colour);
    w.vec(o->light);
    return;
  case D3_TYPE_HIDDEN:
  case D3_TYPE_MESH: {
    w.u8(o->flags_a & D3_A_SCREENFIXED ? 1 : 0);
    w.u8(o->flags_a & D3_A_LIGHTOPT ? 1 : 0);
    // The blob bit is written only together with the shadow bit. Since read_mesh takes any
    // non-zero byte as shadows on, a lone 2 would switch them on after loading.
    w.u8(uint8_t((o->flags_b & D3_B_SHADOWS ? 1 : 0) | (o->flags_b & D3_B_SHADOWS && o->flags_b & D3_B_BLOBSHADOW ? 2 : 0)));
    w.u8(uint8_t((o->flags_c >> 2) & 3));
    w.u8(o->flags_c & 0x10 ? 1 : 0);
    w.u8(o->flags_c & 0x20 ? 1 : 0);
    w.u8(o->flags_c & 0x40 ? 1 : 0);
    w.i32(uint32_t(int32_t(int8_t(o->attach))));
    const int32_t count = o->draw ? o->draw->lod_count : 0;
    w.i32(uint32_t(count));
    if (count > 0) {
      char name[D3_NAME_SIZE];
      geometry_name(o, name);
      w.str(name);
    }
    write_pose_fields(w, o);
    return;
  }
  case D3_TYPE_DUMMY:
  case D3_TYPE_CAMERA:
    write_pose_fields(w, o);
    return;
  default: {
    // A light without light info is written with zeros, so its record keeps the full length.
    static const d3_LightInfo none{};
    const d3_LightInfo* li = o->light_info ? o->light_info : &none;
    w.u8(o->flags_a & D3_A_LIGHTOPT ? 1 : 0);
    w.u8(o->flags_b & D3_B_DIRECTED ? 1 : 0);
    w.f32(o->light.x);
    w.f32(o->light.y);
    w.f32(o->light.z);
    w.vec(o->colour);
    w.vec(o->pos);
    w.vec(o->angles);
    w.f32(li->flicker_range);
    w.i32(uint32_t(li->flicker_period));
    for (const d3_LightSetEntry& e : li->sets) {
      w.f32(e.radius);
      w.f32(e.intensity);
      w.f32(e.falloff);
      w.vec(e.colour);
      w.vec(e.pos);
      w.vec(e.angles);
      w.f32(e.flicker_range);
      w.i32(uint32_t(e.flicker_period));
    }
  }
  }
}

bool stored(const d3_Object* o) { return o->flags_b & D3_B_PERSISTENT; }

// The next stored sibling along the chain; roots never count as siblings.
d3_Object* next_stored(d3_Object* o) {
  for (d3_Object* s = o->next; s && !(s->flags_a & D3_A_ROOT) && s != &d3_RootEnd; s = s->next)
    if (stored(s)) return s;
  return nullptr;
}

// An unsaved child is passed over together with everything below it.
d3_Object* first_stored_child(d3_Object* o) {
  for (d3_Object* c = o->child; c; c = c->next)
    if (stored(c)) return c;
  return nullptr;
}

// Writes a record and its later stored siblings. Only the first object can be an unsaved one,
// since the others come from next_stored or first_stored_child, which return stored objects.
void write_chain(Writer& w, d3_Object* first) {
  ObjList chain;
  for (d3_Object* o = first; o; o = next_stored(o)) {
    const bool saved = stored(o);
    w.u8(saved ? 1 : 0);
    if (saved) {
      const bool hidden = o->type == D3_TYPE_HIDDEN;
      const uint8_t type = hidden ? o->saved_type : o->type;
      // The "!" of a hidden object is left off, as the hidden byte already tells it; read_chain
      // puts it back.
      w.str(hidden && o->name[0] == '!' ? o->name + 1 : o->name);
      w.i32(o->user);
      w.i32(uint32_t(int32_t(int8_t(o->detail_group))));
      w.i32(type);
      w.u8(hidden ? 1 : 0);
      if (type > D3_TYPE_SHADOWLIGHT)
        err_Message("Unknown Object-Type in wr_object()!");
      else
        write_body(w, o, type);
    }
    d3_Object* child = first_stored_child(o);
    w.u8(child ? 1 : 0);
    if (child) write_chain(w, child);
    d3_Object* sibling = next_stored(o);
    w.u8(sibling ? 1 : 0);
    if (!chain.push(o)) {
      w.ok = false;
      return;
    }
  }
  // The chain was collected for this: events go out from the last sibling to the first, one
  // section per record, including an unsaved first one.
  for (int32_t i = chain.count - 1; i >= 0; --i) w.ok = d3e_WriteEvents(w.f, chain.items[i]->events) && w.ok;
}

void write_floor(Writer& w, const d3_fl_Floor* f) {
  w.str(f->name);
  const uint32_t n = uint32_t(f->size), nn = n * n;
  if (f->name[0]) {
    w.i32(n);
    w.block(n, n, f->heights);
    if (f->lightOffset) {
      w.block(n, 4 * n, f->lightOffset);
    } else {
      // Without light offsets a block of zeros goes out with the same header, because the reader
      // expects the block in any named floor. For a side of 64 that is 4096 zeros of four bytes,
      // matching 64 × 256.
      w.i32(n);
      w.i32(4 * n);
      for (uint32_t k = 0; k < nn; ++k) w.i32(0);
    }
    const bool water = f->water != nullptr;
    w.u8(water ? 1 : 0);
    if (water) {
      const int32_t count = f->waterRegions ? f->waterRegionCount : 0;
      w.i32(uint32_t(count));
      if (count > 0) {
        w.block(n, n, f->water);
        for (int32_t i = 0; i < count; ++i) {
          const d3_fl_WaterRegion& g = f->waterRegions[i];
          // A region that could not load its texture (no texture system) keeps the floor's water.
          w.str(g.texture ? g.texture->name : D3_FL_WATER_TEXTURE);
          w.u8(0);
          w.u8(g.texture ? uint8_t(g.texture->speed & 15) : 0);
          w.u8(g.texture ? uint8_t(g.texture->flags & 1) : 0);
          w.u8(g.alpha);
          w.u8(g.alpha2);
          w.u8(g.waterFlags & 1);
          w.u8((g.waterFlags >> 1) & 1);
          w.f32(g.viewAlpha);
          w.f32(g.scrollSpeedU);
          w.f32(g.scrollSpeedV);
          for (float s : g.phaseSpeed) w.f32(s);
          for (float a : g.amplitude) w.f32(a);
          w.i32(g.sound);
        }
      }
    }
  } else {
    // A floor without a name has no height, light or water data in the file; this byte is the
    // water flag that read_floor looks for next.
    w.u8(0);
  }
  w.str(f->texinfoName);
  if (f->texinfoName[0]) w.block(n, n, f->texinfo);
  for (const auto& name : f->textureNames) w.str(name);
  // read_floor takes these two values back as the cell size and the height scale.
  w.f32(f->axisX.x);
  w.f32(f->axisY.y);
  w.vec(f->origin);
}

void close_own(tp_vfs_file* file, bool own) {
  if (own && file) vfs_fclose(file);
}

// Accepts the four sides the walk grid may have. 0 means undecided, and d3_LoadScene then picks
// 128 with a floor or 64 without.
int32_t walk_side(int32_t side) {
  if (side == 0 || side == 64 || side == 128 || side == 256) return side;
  char text[80];
  std::snprintf(text, sizeof text, "d3_LoadScene: walk-grid side %d read as 0", int(side));
  log_error(text);
  return 0;
}

} // namespace

bool wr_object(tp_vfs_file* file, d3_Object* obj) {
  if (!file || !obj) return false;
  Writer w{file};
  write_chain(w, obj);
  return w.ok;
}

// Returns the first object that stayed, or null. Null alone is not a fault: a null file, an older
// version or a dropped placeholder also gives it, and then *ok is still true.
d3_Object* rd_object(tp_vfs_file* file, d3_Object* parent, uint32_t version, bool upload, bool* ok) {
  if (ok) *ok = true;
  if (!file || version < V(0x0B)) return nullptr;
  Reader r{file, version, upload};
  ObjList out;
  if (!read_chain(r, parent, 0, &out)) {
    if (ok) *ok = false;
    log_error(r.error ? r.error : "rd_object: damaged record");
    return nullptr;
  }
  return out.count ? out.items[0] : nullptr;
}

bool d3_WriteFloor(tp_vfs_file* file, const d3_fl_Floor* floor) {
  if (!file || !floor) return false;
  Writer w{file};
  write_floor(w, floor);
  return w.ok;
}

// Null stands for a damaged section as well as for a floor that was dropped while the rest of its
// section was read.
d3_fl_Floor* d3_ReadFloor(tp_vfs_file* file, uint32_t version) {
  if (!file) return nullptr;
  Reader r{file, version, false};
  d3_fl_Floor* f = nullptr;
  if (!read_floor(r, &f)) log_error(r.error ? r.error : "d3_ReadFloor: damaged floor");
  return f;
}

// The name is used only when no open file is given, and only a file opened here is closed here. A
// failed close counts as a failed save.
int32_t d3_SaveScene(const char* name, tp_vfs_file* file) {
  const bool own = !file;
  if (own) {
    if (!name) return 0;
    file = vfs_Tfopen(name, "wb", vfs_Root);
    if (!file) return 0;
  }
  // Runs before anything is written, because fields such as the walk-grid side and the events are
  // taken from the universe record.
  d3_SyncUniverseOut();
  const d3_Universe* u = d3_CurrentUniversePtr;
  Writer w{file};
  w.i32(D3_SCENE_VERSION);
  // A universe without a current camera is written with an empty name.
  w.str(d3_CurrentCamera ? d3_CurrentCamera->name : "");
  w.f32(d3_AmbientBrightness);
  w.vec(d3_Ambient);
  w.vec(d3_PointLight);
  w.i32(uint32_t(u->walk_grid_side));
  w.i32(d3_FogColour);
  w.f32(d3_FogStart);
  w.f32(d3_FogEnd);
  for (const d3_LightSet& s : d3_LightSets) {
    w.vec(s.ambient);
    w.vec(s.point_light);
    for (const d3_FogSet& f : s.fog) {
      w.i32(f.colour);
      w.f32(f.start);
      w.f32(f.end);
    }
  }
  int32_t roots = 0;
  // Counts with the same walk that writes the records below, so the count and the records agree;
  // unsaved roots are included, as they are written with a 0 byte.
  for (d3_Object* o = d3_RootHead.next; o && o != &d3_RootEnd; o = o->next) ++roots;
  w.i32(uint32_t(roots));
  // Each root is a record of its own: a root never counts as another root's sibling.
  for (d3_Object* o = d3_RootHead.next; o && o != &d3_RootEnd; o = o->next) w.ok = wr_object(file, o) && w.ok;
  w.u8(d3_CurrentFloor ? 1 : 0);
  if (d3_CurrentFloor) write_floor(w, d3_CurrentFloor);
  w.ok = d3e_WriteEvents(file, u->events) && w.ok;
  if (own && vfs_fclose(file) == VFS_CLOSE_FAILED) w.ok = false;
  return w.ok ? 1 : 0;
}

// Reads a scene into the current universe. A fault returns 0 but does not take back roots,
// lighting or fog that were already set, so the universe may be left partly filled.
int32_t d3_LoadScene(const char* name, tp_vfs_file* file, d3_ProgressProc progress, const char* scene_name) {
  const bool own = !file;
  if (own) {
    if (!name) return 0;
    file = vfs_Tfopen(name, "rb", vfs_Root);
    if (!file) return 0;
  }
  uint32_t v = 0;
  if (bio_rd_dword(file, &v) != 4 || (v >> 16) != 0x3A6C || v < V(0x01)) {
    close_own(file, own);
    return 0;
  }
  // Raised only after the header is accepted; from here each way out has to lower it again, which
  // failed() does for the faults.
  ++d3_Busy;
  Reader r{file, v, false};
  d3_Universe* u = d3_CurrentUniversePtr;
  d3_fl_Floor* floor = nullptr;
  auto failed = [&]() {
    char text[160];
    std::snprintf(text, sizeof text, "d3_LoadScene %s: %s", name ? name : vfs_FileName(file),
                  r.error ? r.error : "damaged scene");
    log_error(text);
    close_own(file, own);
    --d3_Busy;
    return 0;
  };
  u->walk_grid_side = 0; // what a version does not store is the default
  if (v < V(0x0B)) {
    err_Message("Scene too old... Sorry!");
  } else {
    char camera[D3_NAME_SIZE];
    float brightness = 0.0f;
    d3_Vec3 ambient{}, light{};
    if (!r.str(camera, sizeof camera) || !r.f32(&brightness) || !r.vec(&ambient)) return failed();
    if (v >= V(0xB5) && !r.vec(&light)) return failed();
    d3_Ambient = ambient;
    d3_AmbientBrightness = brightness;
    d3_PointLight = light;
    if (v >= V(0xB3)) {
      int32_t side = 0;
      if (v >= V(0xB7) && !r.i32(&side)) return failed();
      u->walk_grid_side = walk_side(side);
      uint32_t colour = 0;
      float start = 0.0f, end = 0.0f;
      if (!r.u32(&colour) || !r.f32(&start) || !r.f32(&end)) return failed();
      d3_Hook.d3_SetFog(start, end, colour);
    }
    // Each set first gets the scene's ambient light, so sets that an older file lacks are still
    // lit: a 0xA5 file stores six, and the seventh keeps these values.
    for (d3_LightSet& s : d3_LightSets) {
      s.ambient = ambient;
      s.point_light = {0.0f, 0.0f, 0.0f};
    }
    if (v >= V(0xA2))
      for (int32_t i = 0; i < light_sets_of(v); ++i) {
        d3_LightSet& s = d3_LightSets[i];
        if (!r.vec(&s.ambient)) return failed();
        if (v >= V(0xB5) && !r.vec(&s.point_light)) return failed();
        if (v >= V(0xB3))
          for (d3_FogSet& f : s.fog)
            if (!r.u32(&f.colour) || !r.f32(&f.start) || !r.f32(&f.end)) return failed();
      }
    // The old camera goes before the roots are read, so the search by name below cannot pick it
    // instead of the stored one.
    if (d3_CurrentCamera) d3_KillObject(d3_CurrentCamera);
    int32_t roots = 0;
    if (!r.i32(&roots)) return failed();
    // Every record takes at least three bytes.
    if (roots < 0 || uint64_t(roots) > r.limit() / 3) {
      r.fail("root count beyond the file");
      return failed();
    }
    for (int32_t i = 0; i < roots; ++i) {
      ObjList out;
      if (!read_chain(r, nullptr, 0, &out)) return failed();
      if (progress) progress(0, i, roots);
    }
    bool has_floor = false;
    if (!r.flag(&has_floor)) return failed();
    if (has_floor) {
      if (!read_floor(r, &floor)) return failed();
      if (floor) {
        // The floor is replaced only after the new one was read completely, and the current
        // pointer and the universe's own must change together. Universe 0 also keeps it as the
        // town floor.
        if (d3_CurrentFloor && d3_CurrentFloor != floor) d3_fl_FreeFloor(d3_CurrentFloor);
        d3_CurrentFloor = floor;
        u->floor = floor;
        if (d3_CurrentUniverse == 0) d3_TownFloor = floor;
      }
    }
    // The stored camera becomes current and main, so a switch away and back keeps it.
    for (d3_Object* o = d3_RootHead.next; o && o != &d3_RootEnd; o = o->next)
      if (o->type == D3_TYPE_CAMERA && bio_NameCompare(o->name, camera) == 0) {
        // A camera with the pose flag starts from its second pose, with the position in colour and
        // the angles in light.
        if (o->flags_b & D3_B_POSE) {
          const d3_Vec3 pos = o->colour, angles = o->light;
          d3_SetObjectPos(o, &pos);
          d3_SetObjectAngles(o, &angles);
        }
        d3_CurrentCamera = nullptr;
        d3_SetCamera(o);
        d3_MainCamera = o;
        u->camera = o;
        break;
      }
    // The scene's own events are the last thing in the file, after the floor.
    if (v >= V(0xA7) && !d3e_ReadSceneEvents(file)) {
      r.fail("damaged scene event section");
      return failed();
    }
  }
  close_own(file, own);
  // For scenes before 0xB1 with a floor, the first directed light found is doubled: the copy gets
  // the directed flag and "boden" after its name. The cut at 58 characters leaves room for those
  // five letters and the terminator in 64.
  if (v < V(0xB1) && floor)
    for (d3_Object* o = d3_RootHead.next; o && o != &d3_RootEnd; o = o->next)
      if (o->type == D3_TYPE_DIRECTED) {
        if (d3_Object* c = CloneObject(o)) {
          c->flags_b |= D3_B_DIRECTED;
          char name2[D3_NAME_SIZE];
          std::snprintf(name2, sizeof name2, "%.58sboden", o->name);
          d3_SetObjectName(c, name2);
          d3_LinkObject(nullptr, c);
        }
        break;
      }
  // With a floor the height grid is freed and its pointer cleared. Without one, an existing grid
  // is rebuilt without a floor or a new one is created.
  if (floor) {
    if (d3_HeightGrid) d3sm_Free(d3_HeightGrid);
    d3_HeightGrid = nullptr;
  } else if (d3_HeightGrid) {
    d3sm_Build(d3_HeightGrid, nullptr);
  } else {
    d3_HeightGrid = d3sm_Create(nullptr, -d3s_HeightGridSide, 1);
  }
  if (u->walk_grid_side == 0) u->walk_grid_side = floor ? 128 : 64;
  d3_Hook.d3_ts_UploadAllTextures(0, progress);
  --d3_Busy;
  if (scene_name) {
    std::strncpy(u->name, scene_name, D3_UNIVERSE_NAME - 1);
    // strncpy writes no terminator when the name fills the field, so the last byte is set here.
    u->name[D3_UNIVERSE_NAME - 1] = 0;
  }
  u->loaded = 1;
  d3_DeflateState = 0;
  d3_SyncUniverseOut();
  return 1;
}

// Reads the objects of a group below parent, or as roots when it is null, and returns the first
// one. Textures are uploaded object by object, since no upload of all textures follows as it does
// in d3_LoadScene.
d3_Object* d3_LoadGroup(const char* name, tp_vfs_file* file, d3_Object* parent) {
  const bool own = !file;
  if (own) {
    if (!name) return nullptr;
    file = vfs_Tfopen(name, "rb", vfs_Root);
    if (!file) return nullptr;
  }
  uint32_t v = 0;
  if (bio_rd_dword(file, &v) != 4 || (v >> 16) != 0x3A6C) {
    close_own(file, own);
    return nullptr;
  }
  Reader r{file, v, true};
  ObjList all;
  bool ok = true;
  if (v < V(0x0B)) {
    // Records of these versions hold nothing to read.
  } else if (v >= V(0xAE)) {
    // From 0xAE a group holds a count of separate chains; older files hold a single chain without
    // a count.
    int32_t count = 0;
    if (!r.i32(&count) || count < 0 || uint64_t(count) > r.limit() / 3) {
      r.fail("root count beyond the file");
      ok = false;
    }
    for (int32_t i = 0; ok && i < count; ++i) ok = read_chain(r, parent, 0, &all);
  } else {
    ok = read_chain(r, parent, 0, &all);
  }
  close_own(file, own);
  if (!ok) {
    // The callers clear nothing: what was read goes again.
    for (int32_t i = all.count - 1; i >= 0; --i) kill(all.items[i]);
    char text[160];
    std::snprintf(text, sizeof text, "d3_LoadGroup %s: %s", name ? name : "(file)", r.error ? r.error : "damaged");
    log_error(text);
    return nullptr;
  }
  if (!parent) d3_SyncUniverseOut();
  return all.count ? all.items[0] : nullptr;
}
