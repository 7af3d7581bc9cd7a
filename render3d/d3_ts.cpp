// The texture system.
#include "render3d/d3_ts.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "display/bmp.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "platform/bio.h"
#include "platform/mem.h"
#include "platform/tb.h"
#include "render3d/d3_fl_draw.h"
#include "render3d/d3_light.h"
#include "render3d/d3_mir.h"
#include "render3d/d3_sky.h"
#include "render3d/d3_par.h"
#include "render3d/d3_raster.h"
#include "render3d/d3d.h"
#include "render3d/d3s.h"
#include "render3d/d3snd.h"

// Keeps a fixed table of reference-counted texture records and hands them out by name, so equal
// requests share one record. Records of the same image with other settings are sharers: they hold
// D3_TEX_SHARED, use mask as the owner's table index and borrow the owner's surfaces. Loading only
// fills records; device surfaces come with a later upload or, for memory textures, from
// d3_ts_RecreateTexture, which reuses surfaces kept in a small cache. Numbered frames are chained
// into groups at load, and the per-tick calls pick the current frame and move the scroll offsets.
// InitTextures must run before the loads, and the device is reached through d3_Hook.
d3_ts_Texture* d3_ts_Table = nullptr;
int32_t d3_ts_TableSize = 0;
// Records with refs above 0: raised where a record is filled, lowered when its last reference
// goes.
int32_t d3_ts_LiveCount = 0;
d3_ts_CacheEntry* d3_ts_Cache = nullptr;
int32_t d3_ts_CacheSize = 0;
// Cache entries whose size is not 0. RecreateTexture skips its search while this is 0, so it must
// change with the entries.
int32_t d3_ts_CacheUsed = 0;
// Offsets by scroll index: 1 to 15 count up, 17 to 31 count down at the same rates, and 0 and 16
// stay at 0 for textures that do not scroll.
float d3_ts_UScroll[32];
float d3_ts_VScroll[32];

namespace {

tp_vfs_dir* g_dir = nullptr; // the texture directory
int32_t g_mip_shift = 0;
// Advanced only when a chain of frames is complete or a group is copied, so all frames of a chain
// being loaded get the same id.
int32_t g_group = 0; // the next animation group id
uint32_t g_last_scroll = 0;

constexpr int32_t kMaxFrames = 255; // frame numbers fit in a byte

bool live(const d3_ts_Texture* t) { return t->refs > 0; }
bool opaque(uint32_t blend) { return (blend & D3_BLEND_ALPHA) == 255 && !(blend & D3_BLEND_GLOW); }
// The leading '*' is the only mark of a texture without an image on disk. Upload and the surface
// cache both decide by it.
bool memory_texture(const d3_ts_Texture* t) { return t->name[0] == '*'; }
// frames stays 0 until find_frames has closed the group, so a group still being loaded has no
// first frame yet.
bool first_frame(const d3_ts_Texture* t) { return t->frames > 0 && t->frame == 0; }
int32_t index_of(const d3_ts_Texture* t) { return int32_t(t - d3_ts_Table); }

// One step is enough: new sharers store the index of the final owner, and ReleaseTexture redirects
// them when ownership passes on.
d3_ts_Texture* owner_of(d3_ts_Texture* t) {
  if ((t->flags & D3_TEX_SHARED) && t->mask < uint32_t(d3_ts_TableSize)) return &d3_ts_Table[t->mask];
  return t;
}

// For a power of two this covers all texel indices of the square: 256 gives 255 | 65535 = 65535. A
// size of 0 gives 0, which keeps upload_owner from looking for an image.
uint32_t mask_for(int32_t size) {
  if (size <= 0) return 0;
  return uint32_t(size - 1) | (uint32_t(size) * uint32_t(size) - 1);
}

void copy_name(d3_ts_Texture* t, const char* name) { snprintf(t->name, sizeof t->name, "%s", name); }

bool upper_contains(const char* name, const char* what) {
  char up[D3_NAME_SIZE];
  size_t i = 0;
  for (; name[i] && i + 1 < sizeof up; ++i) up[i] = char(toupper(static_cast<unsigned char>(name[i])));
  up[i] = 0;
  return strstr(up, what) != nullptr;
}

// The attribute bits a load's flags give a record.
uint8_t attribute_flags(uint32_t blend, uint32_t flags) {
  uint8_t f = 0;
  if (flags & D3_TSL_ENVMAP) f |= D3_TEX_ENVMAP;
  if (flags & D3_TSL_TWOSIDED) f |= D3_TEX_TWOSIDED;
  if ((flags & D3_TSL_MIRROR) && !opaque(blend)) f |= D3_TEX_MIRROR;
  return f;
}
constexpr uint8_t kAttributeBits = D3_TEX_ENVMAP | D3_TEX_TWOSIDED | D3_TEX_MIRROR;

void release_surfaces(host_DDSurface** surf, host_D3DTexture** surftext) {
  if (*surf || *surftext) d3_Hook.d3d_ReleaseTexture(surf, surftext);
  *surf = nullptr;
  *surftext = nullptr;
}

// Gives a memory texture's surfaces to the cache, or releases them when every entry is of
// this frame.
void cache_surfaces(d3_ts_Texture* t) {
  d3_ts_CacheEntry* e = nullptr;
  // An entry of size 0 is free; the loop ends at the first one.
  for (int32_t i = 0; i < d3_ts_CacheSize && !e; ++i)
    if (d3_ts_Cache[i].size == 0) e = &d3_ts_Cache[i];
  if (e) {
    ++d3_ts_CacheUsed;
  } else {
    // With no free entry, the one with the oldest stamp is replaced, provided it is from an
    // earlier frame. The used count stays as it is, since one pair leaves and another takes its
    // place.
    for (int32_t i = 0; i < d3_ts_CacheSize; ++i)
      if (d3_ts_Cache[i].stamp < d3_FrameNumber && (!e || d3_ts_Cache[i].stamp < e->stamp)) e = &d3_ts_Cache[i];
    if (!e) {
      release_surfaces(&t->surf, &t->surftext);
      return;
    }
    release_surfaces(&e->surf, &e->surftext);
  }
  // The palette is detached before the surface is stored; RecreateTexture sets the next user's
  // palette when it takes the surface out.
  if (t->bits == 8) d3_Hook.d3d_SetTexturePalette(t->surf, 0, nullptr);
  e->surf = t->surf;
  e->surftext = t->surftext;
  e->size = t->size;
  e->stamp = d3_FrameNumber;
  e->alt = (t->flags & D3_TEX_ALTFORMAT) ? 1 : 0;
  e->nomip = (t->flags & D3_TEX_NOMIP) ? 1 : 0;
  // The entry owns the surfaces from here on, so the record must forget them or they would be
  // released twice.
  t->surf = nullptr;
  t->surftext = nullptr;
}

// Parses an animated name: "..._A" + one character + digits. Writes the prefix (up to and
// including the character) and the frame number; false for any other name.
bool anim_name(const char* name, char* prefix, size_t prefix_size, int32_t* frame) {
  size_t len = strlen(name);
  size_t i = len;
  while (i > 0 && isdigit(static_cast<unsigned char>(name[i - 1]))) --i;
  if (i == len || len - i > 9 || i < 3) return false; // "_A", a character, digits
  if (name[i - 3] != '_' || toupper(static_cast<unsigned char>(name[i - 2])) != 'A') return false;
  if (i >= prefix_size) return false;
  memcpy(prefix, name, i);
  prefix[i] = 0;
  *frame = atoi(name + i);
  return true;
}

// Follows an animation one frame at a time: each frame loads the next through d3_ts_LoadTexture,
// which comes back here. With FIRE_AB0 to FIRE_AB2 on disk, the call for frame 2 finds no
// successor, writes frames = 3 into all three records and moves on to a new group id.
void find_frames(d3_ts_Texture* t, uint32_t blend, uint32_t flags, uint32_t scroll) {
  char prefix[D3_NAME_SIZE];
  int32_t n = 0;
  if (!anim_name(t->name, prefix, sizeof prefix, &n)) return;
  // A later frame asked for by itself stays a plain texture; only the chain flag makes it part of
  // a group.
  if (n > 0 && !(blend & D3_BLEND_CHAIN)) return;
  t->anim_group = g_group;
  t->frame = uint8_t(n);
  char path[512];
  bool next = false;
  // The next frame is looked for in the folder where this one was found. The limit keeps the last
  // frame number at 254 and the count at 255, so both fit in their bytes.
  if (n + 1 < kMaxFrames && d3_ts_OpenTextureFile(t->name, path, sizeof path)) {
    char* slash = strrchr(path, '/');
    if (slash) *slash = 0;
    char file[600];
    if (slash)
      snprintf(file, sizeof file, "%s/%s%i.bmp", path, prefix, n + 1);
    else
      snprintf(file, sizeof file, "%s%i.bmp", prefix, n + 1);
    next = bio_Exists(file) != 0;
  }
  if (next) {
    char name[D3_NAME_SIZE + 16];
    snprintf(name, sizeof name, "%s%i", prefix, n + 1);
    if (strlen(name) < D3_NAME_SIZE) {
      d3_ts_LoadTexture(name, blend | D3_BLEND_CHAIN, flags, scroll);
      return;
    }
  }
  for (int32_t i = 0; i < d3_ts_TableSize; ++i) {
    d3_ts_Texture* r = &d3_ts_Table[i];
    if (live(r) && r->anim_group == g_group && strstr(r->name, prefix)) r->frames = uint8_t(n + 1);
  }
  ++g_group;
}

// Upload of one owning record and its sharers.
void upload_owner(d3_ts_Texture* o, int32_t reload) {
  if (d3_DevicePresent) {
    // Without reload, surfaces that already exist are kept. Memory textures are not filled here,
    // as they have no image on disk.
    if (!o->surf || reload) {
      release_surfaces(&o->surf, &o->surftext);
      char path[512];
      if (o->mask && !memory_texture(o) && d3_ts_OpenTextureFile(o->name, path, sizeof path)) {
        const bool alt = o->flags & D3_TEX_ALTFORMAT;
        const int32_t mip = (o->flags & D3_TEX_NOMIP) ? 0 : g_mip_shift;
        // Each reduction step halves the size: a 256 image with a reduction of 1 is uploaded at
        // 128, while file_size stays 256. Full-size textures ignore the setting.
        const int32_t reduction = (o->flags & D3_TEX_FULLSIZE) ? 0 : d3d_TextureReduction;
        d3_Hook.d3d_LoadTexture(path, alt ? &d3d_UsedTexFormat.alt : &d3d_UsedTexFormat.main, &o->surf, &o->surftext,
                                mip, reduction, o->file_size, o->file_size);
        o->bits = uint8_t(alt ? d3d_UsedTexFormat.alt_bits : d3d_UsedTexFormat.main_bits);
        o->size = o->file_size >> reduction;
      }
    }
  } else {
    release_surfaces(&o->surf, &o->surftext);
    if (o->mask && !memory_texture(o)) o->bits = 8;
  }
  const int32_t own = index_of(o);
  // Sharers hold plain copies of the owner's pointers, so they must be refreshed after each change
  // or they would point to released surfaces.
  for (int32_t i = 0; i < d3_ts_TableSize; ++i) {
    d3_ts_Texture* r = &d3_ts_Table[i];
    if (!live(r) || !(r->flags & D3_TEX_SHARED) || r->mask != uint32_t(own)) continue;
    r->surf = o->surf;
    r->surftext = o->surftext;
    r->soft = o->soft;
    r->size = o->size;
    r->file_size = o->file_size;
  }
}

// Makes a sharer of src's owner with another blend and group. The whole record is copied first, so
// the fields that differ must be set afterwards. src gains no reference; source only remembers
// what to return to.
d3_ts_Texture* copy_record(d3_ts_Texture* src, uint32_t blend, int32_t group) {
  d3_ts_Texture* c = d3_ts_GetFreeTexture(blend);
  if (!c) return nullptr;
  *c = *src;
  c->source = src;
  c->refs = 1;
  c->flags |= D3_TEX_SHARED;
  c->mask = uint32_t(index_of(owner_of(src)));
  c->blend = blend;
  c->anim_group = group;
  ++d3_ts_LiveCount;
  return c;
}

} // namespace

// Drops any earlier tables first. If an allocation fails its size stays 0, so the loops over it do
// nothing and loads return null.
void InitTextures(int32_t count, int32_t hicolour, int32_t mip_shift, int32_t cache_size) {
  (void)hicolour; // no software copies are made
  d3_ts_ExitTextures();
  if (count > 0) {
    d3_ts_Table = static_cast<d3_ts_Texture*>(m_alloc_debug(uint32_t(count) * sizeof(d3_ts_Texture), "d3_ts:InitTextures(tex)"));
    if (d3_ts_Table) d3_ts_TableSize = count;
  }
  if (cache_size > 0) {
    d3_ts_Cache = static_cast<d3_ts_CacheEntry*>(m_alloc_debug(uint32_t(cache_size) * sizeof(d3_ts_CacheEntry), "d3_ts:SurfaceCache"));
    if (d3_ts_Cache) d3_ts_CacheSize = cache_size;
  }
  for (int32_t i = 0; i < d3_ts_TableSize; ++i) d3_ts_Table[i].anim_group = -1;
  g_mip_shift = mip_shift;
  g_group = 0;
  // Scrolling starts from now; otherwise the first update would count all ticks since the previous
  // start value.
  g_last_scroll = tb_Ticks;
  memset(d3_ts_UScroll, 0, sizeof d3_ts_UScroll);
  memset(d3_ts_VScroll, 0, sizeof d3_ts_VScroll);
}

// Records go before the cache, because releasing a memory texture can put its surfaces into the
// cache. The tables are freed only when both have let go of their surfaces.
void d3_ts_ExitTextures() {
  for (int32_t i = 0; i < d3_ts_TableSize; ++i)
    while (d3_ts_Table[i].refs > 0) d3_ts_ReleaseTexture(&d3_ts_Table[i]);
  for (int32_t i = 0; i < d3_ts_CacheSize; ++i)
    if (d3_ts_Cache[i].size) release_surfaces(&d3_ts_Cache[i].surf, &d3_ts_Cache[i].surftext);
  m_free_debug(d3_ts_Table);
  m_free_debug(d3_ts_Cache);
  d3_ts_Table = nullptr;
  d3_ts_Cache = nullptr;
  d3_ts_TableSize = d3_ts_CacheSize = d3_ts_CacheUsed = d3_ts_LiveCount = 0;
}

// A null result is allowed: lookups then begin at vfs_Root.
tp_vfs_dir* d3_ts_SetTextureArchive(const char* path) {
  g_dir = path && vfs_Root ? vfs_FindDir(path, vfs_Root) : nullptr;
  return g_dir;
}

// Writes the real path to out. Returns null for an empty name, one too long for a record, or when
// no file system is mounted.
char* d3_ts_OpenTextureFile(const char* name, char* out, size_t size) {
  if (!name || !name[0] || !vfs_Root) return nullptr;
  char file[D3_NAME_SIZE + 8];
  if (strlen(name) >= D3_NAME_SIZE) return nullptr;
  snprintf(file, sizeof file, "*%s.BMP", name);
  return vfs_GetRealPath(file, g_dir ? g_dir : vfs_Root, vfs_Root, out, size);
}

d3_ts_Texture* d3_ts_FindTexture(const char* name) {
  if (!name) return nullptr;
  for (int32_t i = 0; i < d3_ts_TableSize; ++i)
    if (live(&d3_ts_Table[i]) && bio_NameCompare(d3_ts_Table[i].name, name) == 0) return &d3_ts_Table[i];
  return nullptr;
}

// Opaque textures fill the table from the front and blended ones from the back, an order
// d3_ts_GetAnimFrame searches in too. The slot is not reserved: the caller must set refs before
// asking for another, or it gets the same slot again.
d3_ts_Texture* d3_ts_GetFreeTexture(uint32_t blend) {
  if (opaque(blend)) {
    for (int32_t i = 0; i < d3_ts_TableSize; ++i)
      if (!live(&d3_ts_Table[i])) return &d3_ts_Table[i];
  } else {
    for (int32_t i = d3_ts_TableSize - 1; i >= 0; --i)
      if (!live(&d3_ts_Table[i])) return &d3_ts_Table[i];
  }
  return nullptr;
}

// Has three outcomes. A record with the same name and settings gains a reference; the same name
// with other settings gets a new sharer of the existing image; an unknown name gets a new owner.
// An image that is not found still yields a record, with size and mask 0, but an unreadable
// header, a non-square image or a full table gives null.
d3_ts_Texture* d3_ts_LoadTexture(const char* name, uint32_t blend, uint32_t flags, uint32_t scroll) {
  if (!name || !d3_ts_Table) return nullptr;
  const uint8_t attrs = attribute_flags(blend, flags);
  const uint8_t speed = uint8_t((flags >> D3_TSL_SPEED_SHIFT) & 15);
  // The scroll byte holds u in the high four bits and v in the low four: 0x25 means u 2 and v 5.
  const uint8_t u = uint8_t((scroll >> 4) & 15), v = uint8_t(scroll & 15);
  if (d3_ts_Texture* found = d3_ts_FindTexture(name)) {
    // The found record is the first with this name, so the search for equal settings can start
    // there.
    for (int32_t i = index_of(found); i < d3_ts_TableSize; ++i) {
      d3_ts_Texture* r = &d3_ts_Table[i];
      if (live(r) && strcmp(r->name, name) == 0 && r->blend == blend && (r->flags & kAttributeBits) == attrs &&
          r->u_scroll == u && r->v_scroll == v && r->speed == speed)
        return d3_ts_AddTextureRef(r, first_frame(r));
    }
    d3_ts_Texture* t = d3_ts_GetFreeTexture(blend);
    if (!t) return nullptr;
    // Released slots keep their old contents, so they are cleared before reuse.
    memset(t, 0, sizeof *t);
    copy_name(t, name);
    t->size = found->size;
    t->file_size = found->file_size;
    t->file_bits = found->file_bits;
    t->soft = found->soft;
    t->surf = found->surf;
    t->surftext = found->surftext;
    t->mask = uint32_t(index_of(owner_of(found)));
    t->blend = blend;
    // The format flags come from the existing record because they describe the surfaces being
    // borrowed; the attributes are the caller's own.
    t->flags = uint8_t(D3_TEX_SHARED | attrs | (found->flags & (D3_TEX_ALTFORMAT | D3_TEX_NOMIP | D3_TEX_FULLSIZE)));
    t->bits = found->bits;
    t->u_scroll = u;
    t->v_scroll = v;
    t->speed = speed;
    t->anim_group = -1;
    t->refs = 1;
    ++d3_ts_LiveCount;
    // Must come after refs is set, since loading further frames asks for free slots.
    find_frames(t, blend, flags, scroll);
    return t;
  }
  if (strlen(name) >= D3_NAME_SIZE) return nullptr;
  char path[512];
  int32_t w = 0, h = 0, bits = 0;
  if (d3_ts_OpenTextureFile(name, path, sizeof path)) {
    if (!GetBMPInfo(path, &w, &h, &bits)) return nullptr;
    if (w != h) return nullptr;
  }
  d3_ts_Texture* t = d3_ts_GetFreeTexture(blend);
  if (!t) return nullptr;
  memset(t, 0, sizeof *t);
  copy_name(t, name);
  t->size = t->file_size = w;
  t->mask = mask_for(w);
  t->file_bits = uint8_t(bits);
  t->blend = blend;
  t->flags = attrs;
  // Images of more than 8 bits take the alternative format when no compressed format was found.
  if (!d3d_UsedTexFormat.compressed_found && bits > 8) t->flags |= D3_TEX_ALTFORMAT;
  // "_NM" anywhere in the name, in either case, turns mipmaps off; "_NS" or a colour key keeps the
  // full size.
  if (upper_contains(name, "_NM")) t->flags |= D3_TEX_NOMIP;
  if ((blend & D3_BLEND_COLOURKEY) || upper_contains(name, "_NS")) t->flags |= D3_TEX_FULLSIZE;
  t->u_scroll = u;
  t->v_scroll = v;
  t->speed = speed;
  t->refs = 1;
  t->anim_group = -1;
  ++d3_ts_LiveCount;
  find_frames(t, blend, flags, scroll);
  return t;
}

void d3_ts_UploadTexture(d3_ts_Texture* texture, int32_t reload) {
  if (!texture || !live(texture)) return;
  // The work is done on the owner, so uploading a sharer also serves the other records of that
  // image.
  upload_owner(owner_of(texture), reload);
  // The first frame stands for its whole group; any other frame is uploaded alone.
  if (texture->frames > 1 && texture->frame == 0)
    for (int32_t i = 0; i < d3_ts_TableSize; ++i) {
      d3_ts_Texture* r = &d3_ts_Table[i];
      if (r != texture && live(r) && r->anim_group == texture->anim_group) upload_owner(owner_of(r), reload);
    }
}

void d3_ts_UploadAllTextures(int32_t reload, void (*progress)(int32_t, int32_t, int32_t)) {
  int32_t total = 0;
  if (progress)
    for (int32_t i = 0; i < d3_ts_TableSize; ++i)
      if (live(&d3_ts_Table[i]) && !(d3_ts_Table[i].flags & D3_TEX_SHARED)) ++total;
  int32_t done = 0;
  for (int32_t i = 0; i < d3_ts_TableSize; ++i) {
    d3_ts_Texture* r = &d3_ts_Table[i];
    // Sharers are skipped because upload_owner fills them along with their owner.
    if (!live(r) || (r->flags & D3_TEX_SHARED)) continue;
    upload_owner(r, reload);
    if (progress) progress(1, done, total);
    ++done;
  }
}

// References on a first frame should be taken with whole_group set, because ReleaseTexture on a
// first frame takes one from each record of the group.
d3_ts_Texture* d3_ts_AddTextureRef(d3_ts_Texture* texture, int32_t whole_group) {
  if (!texture) return nullptr;
  if (whole_group && first_frame(texture)) {
    for (int32_t i = 0; i < d3_ts_TableSize; ++i)
      if (live(&d3_ts_Table[i]) && d3_ts_Table[i].anim_group == texture->anim_group) ++d3_ts_Table[i].refs;
  } else {
    ++texture->refs;
  }
  return texture;
}

void d3_ts_ReleaseTexture(d3_ts_Texture* texture) {
  if (!texture || !live(texture)) return;
  if (first_frame(texture))
    for (int32_t i = 0; i < d3_ts_TableSize; ++i) {
      d3_ts_Texture* r = &d3_ts_Table[i];
      if (r != texture && live(r) && r->anim_group == texture->anim_group) d3_ts_ReleaseTexture(r);
    }
  if (--texture->refs > 0) return;
  // A sharer only forgets the borrowed pointers; the owner still needs the surfaces.
  if (texture->flags & D3_TEX_SHARED) {
    texture->surf = nullptr;
    texture->surftext = nullptr;
    texture->soft = nullptr;
  } else {
    const uint32_t own = uint32_t(index_of(texture));
    // The first live sharer inherits the surfaces. If the owner at index 5 goes while 9 and 12
    // share it, 9 takes over 5's texel mask and becomes the owner, and 12's mask changes from 5 to
    // 9. Nothing is freed until no sharer is left.
    d3_ts_Texture* heir = nullptr;
    for (int32_t i = 0; i < d3_ts_TableSize; ++i) {
      d3_ts_Texture* r = &d3_ts_Table[i];
      if (!live(r) || !(r->flags & D3_TEX_SHARED) || r->mask != own) continue;
      if (!heir) {
        heir = r;
        heir->flags &= uint8_t(~D3_TEX_SHARED);
        heir->mask = texture->mask;
      } else {
        r->mask = uint32_t(index_of(heir));
      }
    }
    if (heir) {
      texture->surf = nullptr;
      texture->surftext = nullptr;
      texture->soft = nullptr;
    } else {
      d3_ts_FreeTextureSurfaces(texture);
    }
  }
  --d3_ts_LiveCount;
}

// Packs a record's settings back into the layout LoadTexture reads. A null texture gives zeros,
// and either output may be null.
void d3_ts_GetTextureFlags(const d3_ts_Texture* texture, uint8_t* flags, uint8_t* scroll) {
  uint8_t f = 0, s = 0;
  if (texture) {
    if (texture->flags & D3_TEX_ENVMAP) f |= D3_TSL_ENVMAP;
    if (texture->flags & D3_TEX_TWOSIDED) f |= D3_TSL_TWOSIDED;
    if (texture->flags & D3_TEX_MIRROR) f |= D3_TSL_MIRROR;
    f |= uint8_t((texture->speed & 15) << D3_TSL_SPEED_SHIFT);
    s = uint8_t(((texture->u_scroll & 15) << 4) | (texture->v_scroll & 15));
  }
  if (flags) *flags = f;
  if (scroll) *scroll = s;
}

d3_ts_Texture* d3_ts_GetAnimFrame(int32_t index, int32_t frame) {
  if (index < 0 || index >= d3_ts_TableSize) return nullptr;
  d3_ts_Texture* t = &d3_ts_Table[index];
  // Frame 0 returns the indexed record itself, so index should be that of the group's first frame.
  if (frame == 0) return t;
  if (opaque(t->blend)) {
    for (int32_t i = 0; i < d3_ts_TableSize; ++i) {
      d3_ts_Texture* r = &d3_ts_Table[i];
      if (live(r) && r->anim_group == t->anim_group && r->frame == frame) return r;
    }
  } else {
    for (int32_t i = d3_ts_TableSize - 1; i >= 0; --i) {
      d3_ts_Texture* r = &d3_ts_Table[i];
      if (live(r) && r->anim_group == t->anim_group && r->frame == frame) return r;
    }
  }
  return nullptr;
}

void d3_ts_AnimateObjectTextures(d3_Object* obj, uint32_t tick) {
  if (!obj || !obj->lod || !obj->lod->textures || !obj->lod->geometry) return;
  d3_LOD* lod = obj->lod;
  const uint8_t serial[4] = {uint8_t(obj->serial), uint8_t(obj->serial >> 8), uint8_t(obj->serial >> 16),
                             uint8_t(obj->serial >> 24)};
  // The checksum of the serial gives objects different starting frames, so neighbours with the
  // same texture do not animate in step. Taking the bytes by shifts makes it independent of byte
  // order.
  const uint64_t phase = crc32(serial, 4);
  for (int32_t t = 0; t < lod->geometry->tex_columns; ++t) {
    d3_ts_Texture* tex = lod->textures[t];
    // Textures outside a group share the id -1; letting one through would replace the texture of
    // all such polygons below.
    if (!tex || !first_frame(tex) || !tex->speed || !live(tex) || tex->anim_group < 0) continue;
    const int32_t period = kD3TsPeriod[tex->speed > 10 ? 10 : tex->speed];
    // With a period of 20 ticks, 4 frames and a phase of 7, tick 130 gives (6 + 7) % 4 = frame 1.
    const int32_t frame = int32_t((tick / uint32_t(period) + phase) % tex->frames);
    d3_ts_Texture* r = d3_ts_GetAnimFrame(index_of(tex), frame);
    if (!r) continue;
    // Polygons are matched by group, not by pointer, because they still hold the frame set last
    // time. The LOD's own texture list keeps the first frame, and the swap takes no references.
    for (int32_t p = 0; p < lod->poly_count; ++p)
      if (lod->polys[p].texture && lod->polys[p].texture->anim_group == tex->anim_group) lod->polys[p].texture = r;
  }
}

void d3_ts_UpdateAnimTextures(uint32_t tick) {
  // The unsigned difference stays right when the tick counter wraps around.
  const float d = float(tick - g_last_scroll);
  g_last_scroll = tick;
  for (float* table : {d3_ts_UScroll, d3_ts_VScroll})
    for (int32_t i = 1; i < 16; ++i) {
      float& up = table[i];
      up += d * kD3TsScrollRate[i];
      // Offsets wrap to the range 0 to 1: 1.2 becomes 0.2, and below, -0.2 becomes 0.8, as floor
      // gives -1.
      if (up > 1) up -= std::floor(up);
      float& down = table[i + 16];
      down -= d * kD3TsScrollRate[i];
      if (down < 0) down -= std::floor(down);
    }
}

// Reads the image again into the owner, which passes the new surfaces to its sharers. A memory
// texture only loses its surfaces here and has to be filled again through RecreateTexture.
void d3_ts_ReloadTexture(d3_ts_Texture* texture) {
  if (!texture || !d3_DevicePresent) return;
  d3_ts_Texture* o = owner_of(texture);
  release_surfaces(&o->surf, &o->surftext);
  if (o->mask && !memory_texture(o)) d3_ts_UploadTexture(o, 1);
}

void d3_ts_SetAltFormat(d3_ts_Texture* texture, int32_t alternative) {
  if (!texture || !d3_DevicePresent || d3d_UsedTexFormat.same_format) return;
  d3_ts_Texture* o = owner_of(texture);
  const bool now = o->flags & D3_TEX_ALTFORMAT;
  if (now == (alternative != 0)) return;
  // Flipping is correct only because the test above has shown that the current state differs from
  // the wanted one.
  o->flags ^= D3_TEX_ALTFORMAT;
  d3_ts_ReloadTexture(o);
}

namespace {

// Fills a record without surfaces. The name should begin with '*', or upload would look for an
// image on disk. The size limit keeps size * size within 32 bits, and v_scroll takes five bits, so
// these textures can also scroll downwards.
d3_ts_Texture* memory_record(const char* name, int32_t size, bool alt, uint32_t blend, int32_t envmap,
                             int32_t v_scroll, int32_t mipmaps) {
  if (!name || size <= 0 || size > 16384 || !d3_ts_Table) return nullptr;
  d3_ts_Texture* t = d3_ts_GetFreeTexture(blend);
  if (!t) return nullptr;
  memset(t, 0, sizeof *t);
  copy_name(t, name);
  t->size = t->file_size = size;
  t->mask = mask_for(size);
  t->blend = blend;
  if (envmap) t->flags |= D3_TEX_ENVMAP;
  t->v_scroll = uint8_t(v_scroll & 31);
  if (alt) t->flags |= D3_TEX_ALTFORMAT;
  if (!mipmaps) t->flags |= D3_TEX_NOMIP;
  t->bits = t->file_bits = uint8_t(alt ? d3d_UsedTexFormat.alt_bits : d3d_UsedTexFormat.main_bits);
  t->refs = 1;
  t->anim_group = -1;
  ++d3_ts_LiveCount;
  return t;
}

} // namespace

d3_ts_Texture* d3_ts_CreateMemoryTexture(const char* name, int32_t size, int32_t eight_bit, uint32_t blend,
                                         int32_t envmap, int32_t v_scroll, int32_t palette_count,
                                         const uint8_t* palette, int32_t mipmaps) {
  // The main format is used only when 8 bits are asked for and no compressed format was found; all
  // other cases take the alternative one.
  const bool alt = !(eight_bit && !d3d_UsedTexFormat.compressed_found);
  d3_ts_Texture* t = memory_record(name, size, alt, blend, envmap, v_scroll, mipmaps);
  if (t && d3_DevicePresent) d3_ts_RecreateTexture(t, palette_count, palette);
  return t;
}

d3_ts_Texture* d3_ts_CreateDynamicRecord(const char* name, int32_t size, uint32_t blend, int32_t envmap,
                                         int32_t v_scroll, int32_t mipmaps) {
  if (!d3_DevicePresent) return nullptr;
  return memory_record(name, size, true, blend, envmap, v_scroll, mipmaps);
}

// Replaces the surfaces, from the cache if size, mipmap setting and format agree, else newly
// created. The old image is gone afterwards, so the caller has to draw the contents again.
void d3_ts_RecreateTexture(d3_ts_Texture* texture, int32_t palette_count, const uint8_t* palette) {
  if (!texture) return;
  release_surfaces(&texture->surf, &texture->surftext);
  const uint8_t alt = (texture->flags & D3_TEX_ALTFORMAT) ? 1 : 0;
  const uint8_t nomip = (texture->flags & D3_TEX_NOMIP) ? 1 : 0;
  if (d3_ts_CacheUsed > 0)
    for (int32_t i = 0; i < d3_ts_CacheSize; ++i) {
      d3_ts_CacheEntry& e = d3_ts_Cache[i];
      if (e.size != texture->size || e.nomip != nomip || (e.alt != alt && !d3d_UsedTexFormat.same_format)) continue;
      texture->surf = e.surf;
      texture->surftext = e.surftext;
      // Clearing the entry sets its size to 0, which marks it free and leaves the record as the
      // only owner of the surfaces.
      e = {};
      --d3_ts_CacheUsed;
      d3_Hook.d3d_SetTexturePalette(texture->surf, palette_count, palette);
      return;
    }
  d3_Hook.d3d_CreateDynamicTexture(texture->size, alt ? &d3d_UsedTexFormat.alt : &d3d_UsedTexFormat.main,
                                   &texture->surf, &texture->surftext, alt ? 0 : palette_count,
                                   alt ? nullptr : palette, nomip ? 0 : g_mip_shift);
}

void d3_ts_RecreateIfAlt(d3_ts_Texture* texture) {
  if (texture && d3_DevicePresent && (texture->flags & D3_TEX_ALTFORMAT)) d3_ts_RecreateTexture(texture, 0, nullptr);
}

void d3_ts_FreeTextureSurfaces(d3_ts_Texture* texture) {
  if (!texture) return;
  // Only complete memory textures are worth keeping, and only while the device exists; images from
  // disk are released.
  if (d3_DevicePresent && memory_texture(texture) && texture->surf && texture->surftext)
    cache_surfaces(texture);
  else
    release_surfaces(&texture->surf, &texture->surftext);
  m_free_debug(texture->soft);
  texture->soft = nullptr;
}

// Returns the texture itself if it is already blended or the wanted alpha is 255. Otherwise
// returns a copy that shares its surfaces, or null when the table is full.
d3_ts_Texture* d3_ts_MakeTransparent(d3_ts_Texture* texture, uint32_t blend, int32_t whole_group) {
  if (!texture || !live(texture)) return texture;
  if (!opaque(texture->blend) || (blend & D3_BLEND_ALPHA) == 255) return texture;
  if (!(whole_group && first_frame(texture))) return copy_record(texture, blend, texture->anim_group);
  // A copy of a whole animated group: the copied frames form a group of their own.
  const int32_t group = g_group++;
  const int32_t old = texture->anim_group;
  d3_ts_Texture* first = nullptr;
  for (int32_t i = 0; i < d3_ts_TableSize; ++i) {
    d3_ts_Texture* r = &d3_ts_Table[i];
    if (!live(r) || r->anim_group != old || r->source) continue; // copies are not copied again
    d3_ts_Texture* c = copy_record(r, blend, group);
    if (!c) {
      for (int32_t j = 0; j < d3_ts_TableSize; ++j) {
        d3_ts_Texture* x = &d3_ts_Table[j];
        if (live(x) && x->anim_group == group) {
          // With frames at 0 none of the copies counts as a first frame, so releasing one does not
          // also release the others.
          x->frames = 0; // one release each
          d3_ts_ReleaseTexture(x);
        }
      }
      return nullptr;
    }
    if (r == texture) first = c;
  }
  return first;
}

// Gives up a copy and returns the texture it was made from, to be put back in its place. A texture
// that is not a copy comes back unchanged and keeps its references.
d3_ts_Texture* d3_ts_ReleaseTransparentCopy(d3_ts_Texture* copy, int32_t whole_group) {
  if (!copy || !copy->source) return copy;
  d3_ts_Texture* src = copy->source;
  copy->source = nullptr;
  if (whole_group && first_frame(copy))
    for (int32_t i = 0; i < d3_ts_TableSize; ++i)
      if (live(&d3_ts_Table[i]) && d3_ts_Table[i].anim_group == copy->anim_group) d3_ts_Table[i].source = nullptr;
  d3_ts_ReleaseTexture(copy);
  return src;
}

namespace {
void scroll_offsets(const d3_ts_Texture* t, float* du, float* dv) {
  *du = t ? d3_ts_UScroll[t->u_scroll & 31] : 0.0f;
  *dv = t ? d3_ts_VScroll[t->v_scroll & 31] : 0.0f;
}
} // namespace

// The modules install first, so where one sets the same hook, the entry below wins. Surfaces are
// created and released through d3_Hook, so this has to run before textures are used.
void r3_InstallHooks() {
  d3d_InstallHooks();
  d3snd_InstallHooks();
  d3_fl_InstallHooks();
  d3_par_InstallHooks();
  d3_light_InstallHooks();
  d3_sky_InstallHooks();
  d3_mir_InstallHooks();
  d3s_InstallHooks();
  d3_Hook.d3_ts_ScrollOffsets = scroll_offsets;
  d3_Hook.InitTextures = InitTextures;
  d3_Hook.d3_ts_ExitTextures = d3_ts_ExitTextures;
  d3_Hook.d3_ts_LoadTexture = d3_ts_LoadTexture;
  d3_Hook.d3_ts_FindTexture = d3_ts_FindTexture;
  d3_Hook.d3_ts_AddTextureRef = d3_ts_AddTextureRef;
  d3_Hook.d3_ts_ReleaseTexture = d3_ts_ReleaseTexture;
  d3_Hook.d3_ts_UploadTexture = d3_ts_UploadTexture;
  d3_Hook.d3_ts_UploadAllTextures = d3_ts_UploadAllTextures;
  d3_Hook.d3_ts_GetTextureFlags = d3_ts_GetTextureFlags;
  d3_Hook.d3_ts_MakeTransparent = d3_ts_MakeTransparent;
  d3_Hook.d3_ts_ReleaseTransparentCopy = d3_ts_ReleaseTransparentCopy;
  d3_Hook.d3_ts_AnimateObjectTextures = d3_ts_AnimateObjectTextures;
  d3_Hook.d3_ts_UpdateAnimTextures = d3_ts_UpdateAnimTextures;
  d3_Hook.d3_ts_SetAltFormat = d3_ts_SetAltFormat;
  d3_Hook.d3_ts_OpenTextureFile = d3_ts_OpenTextureFile;
  d3_Hook.d3_ts_TextureIndex = d3_ts_TextureIndex;
  d3_Hook.d3_TextureMemSize = d3_TextureMemSize;
  d3_Hook.TexturesResetCounted = d3_ts_ResetCounted;
  d3_Hook.d3_ts_GetAnimFrame = d3_ts_GetAnimFrame;
  d3_Hook.d3sm_FillFootprint = d3sm_FillFootprint;
}

// Gives -1 for null or a pointer outside the table, unlike index_of, which expects a record of the
// table.
int32_t d3_ts_TextureIndex(const d3_ts_Texture* texture) {
  if (!texture || !d3_ts_Table || texture < d3_ts_Table || texture >= d3_ts_Table + d3_ts_TableSize) return -1;
  return int32_t(texture - d3_ts_Table);
}
