// Binary animation files: the fixed-order token stream into a morph animation stream.
#include "engine3d/d3_baf.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine3d/d3_bgf.h"
#include "platform/bio.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"

namespace {

// Parses a token stream in one forward pass and builds an animation stream whose frames hold
// packed point offsets. The loader checks the header fields before it allocates, then reads the
// frames one by one while collecting their time stamps. A last pass over all frames turns stamps
// into durations and positions into differences from frame 0, which is why it has to wait until
// the last frame is in. The reader carries one token of lookahead through every step, so each step
// must leave the next unread token in it.
constexpr const char* kStreamTag = "d3_io_b:d3_LoadBinaryAnimation(tp_veranimstream)";
constexpr const char* kFramesTag = "d3_io_b:d3_LoadBinaryAnimation(tp_veranimstream->framedata)";
constexpr const char* kPointsTag = "d3_io_b:d3_LoadBinaryAnimation(tp_veranimstream->framedata->points)";
// The least a frame takes in the file: its root token with two vectors.
constexpr int64_t kMinFrameBytes = 1 + 24;

// The ok flag is sticky: a failed read clears it and nothing sets it again, so several reads may
// run before one test.
struct Reader {
  tp_vfs_file* f;
  uint8_t tok = 0;
  bool ok = true;

  void next() { tok = d3_ReadToken(f); }
  int32_t i32() {
    int32_t v = 0;
    if (bio_rd_dword(f, &v) != 4) ok = false;
    return v;
  }
  uint8_t u8() {
    uint8_t v = 0;
    if (bio_rd_byte(f, &v) != 1) ok = false;
    return v;
  }
  void vec(d3_Vec3* v) {
    float t[3] = {0, 0, 0};
    if (bio_rd_vec3(f, t) != 12 || !sane(t)) ok = false;
    *v = {t[0], t[1], t[2]};
  }
  // A coordinate that is not a number or lies so far out that differences of two would not
  // stay finite refuses the file.
  static bool sane(const float* t) {
    for (int k = 0; k < 3; ++k)
      if (!std::isfinite(t[k]) || std::fabs(t[k]) > D3B_MAX_COORD) return false;
    return true;
  }
  // Whether count records of size bytes can still be in the file.
  bool fits(int64_t count, int64_t size) const {
    // Dividing the room instead of multiplying the count keeps a huge count from overflowing. With
    // 100 bytes left and 12-byte records, 100 / 12 gives 8, so a count of 9 is refused.
    if (count < 0) return false;
    const int64_t left = vfs_BytesLeft(f);
    const int64_t room = left >= 0 ? left : int64_t(BIO_ARRAY_CEILING);
    return size <= 0 || count <= room / size;
  }
  bool skip(int64_t bytes) {
    // Consumes the bytes in pieces of at most 256, so 600 bytes go as 256, 256 and 88. A zero or
    // negative count succeeds at once.
    uint8_t buf[256];
    while (bytes > 0) {
      const int32_t n = int32_t(bytes < int64_t(sizeof buf) ? bytes : int64_t(sizeof buf));
      if (vfs_fread(buf, 1, n, f) != n) return ok = false;
      bytes -= n;
    }
    return true;
  }
};

// Frees the stream itself as well as its frames, so the pointer is dead after the call.
void free_frames(tp_veranimstream* s) {
  for (int32_t i = 0; i < s->frame_count; ++i) {
    m_free_debug(s->frames[i].points);
    m_free_debug(s->frames[i].packed);
    m_free_debug(s->frames[i].normals);
  }
  m_free_debug(s->frames);
  m_free_debug(s);
}

// The initial values stand for fields the file leaves out; fixed at -1 means that the first mesh
// decides the point count.
struct Header {
  int32_t frames = 0;
  bool points = true, faces = false;
  int32_t tags = 0, meshes = 1, fixed = -1;
  int32_t loop_first = 0, loop_last = -1;
  bool loop_last_given = false;
};

// Fields 5 to 12, each recognised by its token.
void read_options(Reader& r, Header& h) {
  // Both the value and the following token are read only on a match, so an absent field costs
  // nothing. The order is binding: a field that comes too early stays in the lookahead and blocks
  // the later tests.
  if (r.tok == D3B_HASPOINTS) h.points = r.u8() != 0, r.next();
  if (r.tok == D3B_HASFACES) h.faces = r.u8() != 0, r.next();
  if (r.tok == D3B_TAGCOUNT) h.tags = r.i32(), r.next();
  if (r.tok == D3B_MESHES) h.meshes = r.i32(), r.next();
  if (r.tok == D3B_FIXEDPOINTS) h.fixed = r.i32(), r.next();
  // The value is dropped, but it must be read to reach the next token.
  if (r.tok == D3B_FIXEDFACES) r.i32(), r.next();
  if (r.tok == D3B_LOOPFIRST) h.loop_first = r.i32(), r.next();
  if (r.tok == D3B_LOOPLAST) h.loop_last = r.i32(), h.loop_last_given = true, r.next();
}

// One frame's meshes, root and tags; false when the file is refused.
bool read_frame(Reader& r, const Header& h, tp_veranimstream* s, tp_animframe& fr, int32_t& stamp) {
  // Counts the points of this frame over its meshes; each mesh is stored behind the previous one
  // at this offset.
  int32_t filled = 0;
  for (int32_t m = 0; m < h.meshes && r.ok; ++m) {
    // The stamp belongs to the caller and carries over, so a frame without a time token repeats
    // the previous one.
    if (r.tok == D3B_TIME) stamp = r.i32(), r.next();
    if (h.points) {
      int32_t c = 0;
      if (r.tok == D3B_VERTCOUNT) c = r.i32(), r.next();
      if (r.tok == D3B_VERTICES) {
        if (c < 0 || c > D3B_MAX_POINTS || !r.fits(c, 12)) return false;
        if (s->point_count < 0) s->point_count = h.fixed > 0 ? h.fixed : c;
        // With 100 fixed points, meshes of 60 and 50 would reach 110 and the file is refused
        // before anything is written past the array.
        if (filled + int64_t(c) > s->point_count) {
          err_Message("Inconsistent number of vertices in d3_LoadBinaryAnimStream()");
          return false;
        }
        // Allocated once per frame for the full point count, so later meshes only append.
        if (!fr.points && s->point_count > 0) {
          fr.points = static_cast<float*>(m_alloc_debug(uint32_t(s->point_count) * 12u, kPointsTag));
          if (!fr.points) return false;
        }
        for (int32_t i = 0; i < c; ++i) {
          float* p = fr.points + 3 * (filled + i);
          if (bio_rd_vec3(r.f, p) != 12 || !Reader::sane(p)) return false;
        }
        filled += c;
        r.next();
        // A missing end token is only reported; the token found instead stays in the lookahead for
        // the tests that follow.
        if (r.tok == D3B_DONE)
          r.next();
        else
          err_Message("Expected EXP_DONE in d3_LoadBinaryAnimStream(): ReadVertices");
      }
    }
    if (h.faces) {
      int32_t n = 0;
      if (r.tok == D3B_FACECOUNT) n = r.i32(), r.next();
      if (r.tok == D3B_FACES) {
        // Faces are stepped over at 24 bytes each and not kept. The count is checked first, which
        // also refuses a negative one.
        if (!r.fits(n, 24) || !r.skip(int64_t(n) * 24)) return false;
        r.next();
        if (r.tok == D3B_DONE)
          r.next();
        else
          err_Message("Expected EXP_DONE in d3_LoadBinaryAnimStream(): ReadUVFaces");
      }
    }
  }
  if (r.tok == D3B_ROOT) {
    r.vec(&fr.root_pos);
    r.vec(&fr.root_angles);
    r.next();
  }
  for (int32_t t = 0; t < h.tags && r.ok; ++t) {
    if (r.tok == D3B_TAGNAME) {
      // The names belong to the stream and not to the frame, so a later frame that gives a name
      // replaces the earlier one.
      bio_rd_string(r.f, s->tag_names[t], D3_NAME_SIZE);
      r.next();
    }
    if (r.tok == D3B_TAGPOS) r.vec(&fr.tag_pos[t]), r.next();
    if (r.tok == D3B_TAGANGLES) r.vec(&fr.tag_angles[t]), r.next();
  }
  if (!r.ok) return false;
  // Too few points also refuse the file, since the final pass runs over the full count in each
  // frame. An undecided count of -1 is taken as 0.
  if (h.points && filled != (s->point_count < 0 ? 0 : s->point_count)) {
    err_Message("Inconsistent number of vertices in d3_LoadBinaryAnimStream()");
    return false;
  }
  return true;
}

// Durations, root motion and points relative to frame 0, root accumulation, packing.
void finish(tp_veranimstream* s, const int32_t* stamps) {
  const int32_t n = s->frame_count, p = s->point_count;
  bool reported = false;
  // Each duration is the gap to the next stamp, and the last frame repeats the gap before it:
  // stamps 0, 4, 10 give 4, 6, 6, later tripled to 12, 18, 18. A single frame gets 1, tripled to
  // 3.
  for (int32_t i = 0; i < n; ++i) {
    const int64_t wide = i < n - 1 ? int64_t(stamps[i + 1]) - stamps[i]
                         : n >= 2  ? int64_t(stamps[n - 1]) - stamps[n - 2]
                                   : 1;
    int32_t d = wide < 1 ? 0 : wide > (1 << 24) ? (1 << 24) : int32_t(wide);
    if (d < 1) {
      if (!reported) err_Log(__FILE__, __LINE__, "d3_LoadBinaryAnimStream: frame duration below 1 taken as 1", ERR_CH_D3);
      reported = true;
      d = 1;
    }
    if (d > (1 << 24)) d = 1 << 24; // keeps the tick count from overflowing
    s->frames[i].duration = d;
  }
  tp_animframe& f0 = s->frames[0];
  // Runs backwards because frame 0 is the reference and becomes zero when subtracted from itself;
  // going forwards would leave the others absolute.
  for (int32_t i = n - 1; i >= 0; --i) {
    tp_animframe& f = s->frames[i];
    f.root_pos = {f.root_pos.x - f0.root_pos.x, f.root_pos.y - f0.root_pos.y, f.root_pos.z - f0.root_pos.z};
    f.root_angles = {f.root_angles.x - f0.root_angles.x, f.root_angles.y - f0.root_angles.y,
                     f.root_angles.z - f0.root_angles.z};
    if (f.points && f0.points)
      for (int32_t k = 0; k < 3 * p; ++k) f.points[k] -= f0.points[k];
  }
  for (int32_t i = 0; i < n; ++i) {
    tp_animframe& f = s->frames[i];
    // Takes the root motion out of points and tags, k % 3 choosing the axis. If the root has moved
    // 4 along x since frame 0, a point offset of 5 becomes 1.
    if (s->root_accumulate) {
      const float rp[3] = {f.root_pos.x, f.root_pos.y, f.root_pos.z};
      for (int32_t k = 0; f.points && k < 3 * p; ++k) f.points[k] -= rp[k % 3];
      for (d3_Vec3& t : f.tag_pos) t = {t.x - rp[0], t.y - rp[1], t.z - rp[2]};
    }
    f.duration *= 3;
    if (f.points) d3_PackAnimFrame(&f, f.points, p);
    // The float points are needed only until they are packed; clearing the pointer keeps a later
    // release from freeing them twice.
    m_free_debug(f.points);
    f.points = nullptr;
  }
}

} // namespace

// Returns a new stream, or null when the file cannot be opened, is refused or memory runs out;
// each of these paths closes the file and frees what was allocated.
tp_veranimstream* d3_LoadBinaryAnimStream(const char* path, const char* name, bool root_accumulate) {
  if (!path) return nullptr;
  tp_vfs_file* file = vfs_Tfopen(path, "rb", vfs_Root);
  if (!file) return nullptr;
  Reader r{file};
  uint32_t header = 0;
  bio_rd_dword(file, &header);
  r.next();
  if (r.tok != D3B_START) {
    vfs_fclose(file);
    return nullptr;
  }
  r.i32();
  r.next();
  if (r.tok == D3B_VERSION) {
    const uint32_t version = uint32_t(r.i32());
    // Compared as unsigned, so a negative version number is refused too.
    if (version > D3B_MAX_VERSION) {
      vfs_fclose(file);
      return nullptr;
    }
  }
  r.next();
  Header h;
  if (r.tok == D3B_FRAMES) h.frames = r.i32(), r.next();
  read_options(r, h);
  // The frame records stay below the reader's ceiling too (a gzip stream does not know its size).
  const bool valid = r.ok && h.frames >= 1 && r.fits(h.frames, kMinFrameBytes) &&
                     uint64_t(h.frames) * sizeof(tp_animframe) <= BIO_ARRAY_CEILING && h.tags >= 0 &&
                     h.tags <= D3_ANIM_TAGS && h.meshes >= 1 && (h.meshes == 1 || h.fixed > 0) &&
                     h.meshes <= D3B_MAX_MESHES && h.fixed <= D3B_MAX_POINTS;
  // Several meshes need a fixed point count, because otherwise the first mesh alone would set the
  // size of the frame.
  if (!valid) {
    vfs_fclose(file);
    return nullptr;
  }
  tp_veranimstream* s = d3_NewAnimStream(h.frames, kStreamTag, kFramesTag);
  int32_t* stamps = s ? static_cast<int32_t*>(m_alloc_debug(uint32_t(h.frames) * 4u, "!d3_io_b:stamps")) : nullptr;
  if (!s || !stamps) {
    if (s) free_frames(s);
    vfs_fclose(file);
    return nullptr;
  }
  snprintf(s->name, sizeof s->name, "%s", name ? name : "");
  s->root_accumulate = root_accumulate ? 1 : 0;
  s->tag_count = h.tags;
  s->point_count = h.fixed > 0 ? h.fixed : -1; // else the first mesh fixes it
  bool ok = true;
  int32_t stamp = 0;
  for (int32_t i = 0; i < h.frames && ok; ++i) {
    ok = read_frame(r, h, s, s->frames[i], stamp);
    stamps[i] = stamp;
    // A first frame without points settles the count at 0, so a later frame that brings points is
    // refused.
    if (s->point_count < 0) s->point_count = 0;
  }
  if (ok) {
    // The box is optional and its two vectors are dropped, just to reach the closing token.
    if (r.tok == D3B_BOX) {
      d3_Vec3 skip;
      r.vec(&skip);
      r.vec(&skip);
      r.next();
    }
    if (r.tok != D3B_EOCHUNK) err_Message("Expected EXP_EOCHUNK in d3_LoadBinaryAnimStream(): EndOfFrameLoop");
  }
  vfs_fclose(file);
  if (!ok) {
    m_free_debug(stamps);
    free_frames(s);
    return nullptr;
  }
  if (s->point_count < 0) s->point_count = 0;
  const int32_t n = s->frame_count;
  s->loop_last = h.loop_last_given ? h.loop_last : n - 1;
  s->loop_first = h.loop_first;
  // Swapping comes before clamping: with 10 frames, a loop from 12 to 3 becomes 3 to 12 and then 3
  // to 9.
  if (s->loop_last < s->loop_first) {
    const int32_t t = s->loop_first;
    s->loop_first = s->loop_last;
    s->loop_last = t;
  }
  auto clamp = [n](int32_t v) { return v < 0 ? 0 : v > n - 1 ? n - 1 : v; };
  s->loop_first = clamp(s->loop_first);
  s->loop_last = clamp(s->loop_last);
  finish(s, stamps);
  m_free_debug(stamps);
  return s;
}
