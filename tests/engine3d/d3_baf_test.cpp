// The .baf reader over fabricated files: durations, loop ranges, displacements from frame 0
// and their packing, root motion, tags, the refused and bounded files; the stock-aware load.
#include "engine3d/d3_baf.h"

#include <cmath>

#include "engine3d/d3_morph.h"
#include "engine3d/d3_stock.h"
#include "platform/vfs.h"
#include "tests/engine3d/d3_fixture.h"
#include "tests/fixtures/baf_writer.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/zip_writer.h"

namespace {

// Point 0 lies at the origin and the four points differ, so a mixed-up order shows in the decoded
// values. A frame whose point count differs from frame 0's is refused, so the fabricated frames
// start from copies of this list.
const std::vector<bafw_Vec> kRest = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

// Shifts point i by dx + step * i on x and leaves y and z alone. With dx 0 and step 1, point 3
// goes from (0, 0, 1) to (3, 0, 1), a displacement of 3 from the rest pose.
std::vector<bafw_Vec> moved(const std::vector<bafw_Vec>& pts, float dx, float step) {
  std::vector<bafw_Vec> out = pts;
  for (size_t i = 0; i < out.size(); ++i) out[i][0] += dx + step * float(i);
  return out;
}

// Frames 0, 1, 2: the rest pose, all moved by 0.5 on x, point i moved by i on x.
bafw_File three_frames() { return bafw_Simple({0, 10, 25}, {kRest, moved(kRest, 0.5f, 0), moved(kRest, 0, 1)}); }

// Undoes the packing: three bytes per point, one per axis, and value = byte * scale + offset with
// the frame's own scale and offset for that axis. The result is a displacement from frame 0, not a
// position. The index is not checked, so i must lie below the stream's point count.
d3_Vec3 decoded(const tp_animframe& f, int32_t i) {
  const uint8_t* b = f.packed + 3 * i;
  return {float(b[0]) * f.scale[0] + f.offset[0], float(b[1]) * f.scale[1] + f.offset[1],
          float(b[2]) * f.scale[2] + f.offset[2]};
}

// Gives a test its own temporary folder, mounted as the root of the file tree, so the reader goes
// through the same file layer as elsewhere.
struct BafTest : D3Test {
  std::string root;
  // The animations folder has to exist before the first put. When one of the ASSERTs fails here,
  // the test body is skipped but TearDown still runs.
  void SetUp() override {
    D3Test::SetUp();
    root = ftree_MakeTemp("baf");
    ASSERT_FALSE(root.empty());
    ASSERT_TRUE(ftree_MakeDirs(root + "/animations"));
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  }
  // Undoes SetUp backwards: the streams left in the stock go first, then the file tree is closed
  // before its folder is deleted, and the base fixture comes last.
  void TearDown() override {
    d3_FreeAnimStock();
    vfs_exit(0);
    ftree_Remove(root);
    D3Test::TearDown();
  }
  // Closes and rebuilds the file tree after writing, since the tree was built before the file was
  // there. A failed ASSERT leaves this helper but not the test that called it.
  void put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(ftree_WriteFile(root + "/animations/" + name, bytes));
    vfs_exit(0);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  }
  // Reuses the name a.baf, so a second load in a test overwrites the first file and still reads
  // its own bytes. It calls the binary reader directly, not the stock-aware load, and the caller
  // frees the stream it gets.
  tp_veranimstream* load(const bafw_File& f, bool accumulate = false) {
    put("a.baf", bafw_Make(f));
    return d3_LoadBinaryAnimStream("animations/a.baf", "walk", accumulate);
  }
};

TEST_F(BafTest, DurationsLoopsAndDisplacements) {
  tp_veranimstream* s = load(three_frames());
  ASSERT_NE(s, nullptr);
  EXPECT_STREQ(s->name, "walk");
  EXPECT_EQ(s->frame_count, 3);
  EXPECT_EQ(s->point_count, 4);
  // A duration is the gap to the next frame's stamp times 3: (10 - 0) * 3 = 30 and (25 - 10) * 3 =
  // 45.
  EXPECT_EQ(s->frames[0].duration, 30);
  EXPECT_EQ(s->frames[1].duration, 45);
  EXPECT_EQ(s->frames[2].duration, 45); // the last takes the one before it
  EXPECT_EQ(s->loop_first, 0);
  EXPECT_EQ(s->loop_last, 2);
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const d3_Vec3 d0 = decoded(s->frames[0], i), d1 = decoded(s->frames[1], i), d2 = decoded(s->frames[2], i);
    // Exact comparison is right here: frame 0 minus itself is zero with no rounding.
    EXPECT_EQ(d0.x, 0.0f);
    EXPECT_EQ(d0.y, 0.0f);
    EXPECT_EQ(d0.z, 0.0f);
    EXPECT_FLOAT_EQ(d1.x, 0.5f); // an axis with one value: byte 0, scale 0
    EXPECT_EQ(s->frames[1].packed[3 * i], 0);
    // Within a tolerance, because the value went through a byte. The x displacements run from 0 to
    // 3 over 255 steps, so 1 is step 85 and 2 is step 170.
    EXPECT_NEAR(d2.x, float(i), 1e-5);
    EXPECT_EQ(d2.y, 0.0f);
    EXPECT_EQ(s->frames[2].points, nullptr); // the float points were freed
  }
  EXPECT_EQ(s->frames[1].scale[0], 0.0f);
  // The x byte of point 3, which has the largest displacement on that axis and so takes the top of
  // the byte range.
  EXPECT_EQ(s->frames[2].packed[3 * 3], 255);
  d3_FreeAnimStream(s);
}

TEST_F(BafTest, HeaderFieldsAndTheirDefaults) {
  // An empty optional stands for a loop token that is not in the file.
  struct Case {
    const char* what;
    std::optional<int32_t> first, last;
    int32_t frames;
    int32_t want_first, want_last;
  };
  const Case cases[] = {
      {"no loop tokens: all frames", {}, {}, 6, 0, 5},
      {"first 5 last 2: swapped", 5, 2, 6, 2, 5},
      {"clamped into the frames", -3, 9, 4, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bafw_File f;
    // Borrows the single frame of a one-frame file, stamped 10 * k, to build as many frames as the
    // case asks for.
    for (int32_t k = 0; k < c.frames; ++k) f.frames.push_back(bafw_Simple({10 * k}, {kRest}).frames[0]);
    f.loop_first = c.first;
    f.loop_last = c.last;
    tp_veranimstream* s = load(f);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->loop_first, c.want_first);
    EXPECT_EQ(s->loop_last, c.want_last);
    d3_FreeAnimStream(s);
  }
  // Without token 51 the points are read; with it at 0 none are.
  bafw_File f = three_frames();
  tp_veranimstream* s = load(f);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->point_count, 4);
  d3_FreeAnimStream(s);
  f.points_present = 0;
  s = load(f);
  // A file without points is not refused: the frames load and the point count is 0.
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->point_count, 0);
  d3_FreeAnimStream(s);
}

TEST_F(BafTest, RootMotionAndTagsRelativeToFrameZero) {
  bafw_File f = three_frames();
  const float roots[3] = {1, 2, 4};
  for (int k = 0; k < 3; ++k) {
    f.frames[size_t(k)].root_pos = {roots[k], 0, 0};
    f.frames[size_t(k)].root_angles = {0, 0.1f * float(k + 1), 0};
    f.frames[size_t(k)].tags = {{"hand", {10.0f + float(k), 0, 0}, {}}};
  }
  f.tag_count = 1;
  for (bool accumulate : {false, true}) {
    SCOPED_TRACE(accumulate);
    tp_veranimstream* s = load(f, accumulate);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->tag_count, 1);
    EXPECT_STREQ(s->tag_names[0], "hand");
    EXPECT_EQ(s->frames[0].root_pos.x, 0.0f);
    EXPECT_FLOAT_EQ(s->frames[1].root_pos.x, 1.0f);
    EXPECT_FLOAT_EQ(s->frames[2].root_pos.x, 3.0f);
    EXPECT_FLOAT_EQ(s->frames[2].root_angles.y, 0.2f);
    // With accumulation on, the frame's root displacement is taken off its points and tags. In
    // frame 1 that is 1, so the point's 0.5 becomes -0.5 and the tag's 11 becomes 10.
    const float less = accumulate ? 1.0f : 0.0f;
    EXPECT_FLOAT_EQ(decoded(s->frames[1], 0).x, 0.5f - less);
    // Tag positions are not made relative to frame 0: the tag stands at 10 there and still reads
    // 11 here, not 1, when nothing is accumulated.
    EXPECT_FLOAT_EQ(s->frames[1].tag_pos[0].x, 11.0f - less);
    EXPECT_EQ(s->root_accumulate, accumulate ? 1 : 0);
    d3_FreeAnimStream(s);
  }
}

// A gap of zero or less counts as 1, which times 3 gives the shortest duration, 3. The last frame
// copies its neighbour's.
TEST_F(BafTest, DurationsBelowOneAndASingleFrame) {
  tp_veranimstream* s = load(bafw_Simple({0, 10, 10, 5}, {kRest, kRest, kRest, kRest}));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->frames[0].duration, 30);
  EXPECT_EQ(s->frames[1].duration, 3); // equal stamps
  EXPECT_EQ(s->frames[2].duration, 3); // decreasing stamps
  EXPECT_EQ(s->frames[3].duration, 3);
  d3_FreeAnimStream(s);
  // A lone frame has neither a next stamp nor a neighbour to copy, and falls back to the same
  // minimum.
  s = load(bafw_Simple({7}, {kRest}));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->frame_count, 1);
  EXPECT_EQ(s->frames[0].duration, 3);
  d3_FreeAnimStream(s);
}

// The first gap is 2^32 - 1, more than an int32_t holds, so a plain subtraction would overflow.
// The duration stops at 3 * 2^24 = 50331648, while the backward gap after it gives the minimum.
TEST_F(BafTest, StampsAtTheEndsOfTheirRangeGiveBoundedDurations) {
  tp_veranimstream* s = load(bafw_Simple({INT32_MIN, INT32_MAX, INT32_MIN}, {kRest, kRest, kRest}));
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->frames[0].duration, 3 << 24);
  EXPECT_EQ(s->frames[1].duration, 3);
  EXPECT_EQ(s->frames[2].duration, 3);
  d3_FreeAnimStream(s);
}

// The meshes of a frame are laid end to end in one point list: two points from the first and one
// from the second make the fixed count of 3.
TEST_F(BafTest, SeveralMeshesNeedTheFixedCount) {
  bafw_File f;
  for (int k = 0; k < 2; ++k) {
    bafw_Frame fr;
    bafw_Mesh a, b;
    a.time = 10 * k;
    a.points = {{0, 0, 0}, {1, 0, 0}};
    // The second mesh's point moves from x 0 to x 1 between the frames, which is the displacement
    // read back at index 2.
    b.points = {{float(k), 2, 0}};
    fr.meshes = {a, b};
    f.frames.push_back(fr);
  }
  f.meshes = 2;
  f.fixed_points = 3;
  tp_veranimstream* s = load(f);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->point_count, 3);
  EXPECT_NEAR(decoded(s->frames[1], 2).x, 1.0f, 1e-5); // the second mesh's point after the first's
  EXPECT_EQ(s->frames[0].duration, 30);
  d3_FreeAnimStream(s);
}

TEST_F(BafTest, RefusedFiles) {
  struct Case {
    const char* what;
    bafw_File file;
  };
  std::vector<Case> cases;
  // Applies one change to a fresh three-frame file that would load as it stands, so a refusal can
  // come from that change alone. The change runs at once and the file is copied into the list.
  auto add = [&](const char* what, auto change) {
    bafw_File f = three_frames();
    change(f);
    cases.push_back({what, f});
  };
  add("version above the highest", [](bafw_File& f) { f.version = 0xABCD0002u; });
  add("no start token", [](bafw_File& f) { f.start = false; });
  add("no frames", [](bafw_File& f) { f.frame_count = 0; });
  add("more than four tags", [](bafw_File& f) { f.tag_count = 5; });
  add("two meshes without a fixed count", [](bafw_File& f) {
    f.meshes = 2;
    for (bafw_Frame& fr : f.frames) fr.meshes.push_back(fr.meshes[0]);
  });
  add("a later frame with more points", [](bafw_File& f) { f.frames[2].meshes[0].points.push_back({9, 9, 9}); });
  add("a later frame with fewer points", [](bafw_File& f) { f.frames[1].meshes[0].points.pop_back(); });
  add("mesh points past the fixed count", [](bafw_File& f) { f.fixed_points = 3; });
  add("a frame count the file cannot hold", [](bafw_File& f) { f.frame_count = 0x7FFFFFFF; });
  // Two bounds are tried here: 60000 is a count the file is too short for, and the next case goes
  // past a fixed limit, which also works where the file size is unknown.
  add("a vertex count the file cannot hold", [](bafw_File& f) { f.frames[1].meshes[0].count = 60000; });
  add("a vertex count past the limit", [](bafw_File& f) { f.frames[1].meshes[0].count = 0x10000000; });
  add("a negative vertex count", [](bafw_File& f) { f.frames[0].meshes[0].count = -4; });
  add("cut inside the frames", [](bafw_File& f) { f.frame_count = 5; f.end = false; });
  const float nan = std::nanf(""), inf = HUGE_VALF;
  add("a point that is not a number", [&](bafw_File& f) { f.frames[1].meshes[0].points[2][1] = nan; });
  add("an infinite point", [&](bafw_File& f) { f.frames[0].meshes[0].points[0][0] = -inf; });
  // 3e38 is still finite, as a float reaches about 3.4e38, so a check for infinity alone would let
  // it through.
  add("a point too far out to subtract", [](bafw_File& f) { f.frames[2].meshes[0].points[3][2] = 3e38f; });
  add("a root that is not a number", [&](bafw_File& f) { f.frames[1].root_pos[0] = nan; });
  add("infinite root angles", [&](bafw_File& f) { f.frames[2].root_angles[2] = inf; });
  // The tag count is set and a tag is given to each frame, so the bad number in frame 1 is the one
  // fault.
  add("a tag position that is not a number", [&](bafw_File& f) {
    f.tag_count = 1;
    for (bafw_Frame& fr : f.frames) fr.tags = {{"hand", {0, 1, 0}, {0, 0, 0}}};
    f.frames[1].tags[0].pos[1] = nan;
  });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(load(c.file), nullptr);
  }
  EXPECT_EQ(d3_LoadBinaryAnimStream("animations/missing.baf", "x", false), nullptr);
  // A face count the file cannot hold is refused before anything is skipped.
  bafw_File f = three_frames();
  // A file with one real face must load first; otherwise the refusal below could come from the
  // face data as such and not from its count.
  f.faces_present = 1;
  f.frames[0].meshes[0].faces = 1;
  tp_veranimstream* s = load(f);
  ASSERT_NE(s, nullptr);
  d3_FreeAnimStream(s);
  std::string bytes = bafw_Make(f);
  // Looks for the token byte followed by the count 1, lowest byte first. The length 5 is given
  // because the text holds zero bytes, which would end it early. The replacement leaves the token
  // and turns the count into 0x0FFFFFFF.
  const size_t at = bytes.find(std::string("\x1a\x01\x00\x00\x00", 5));
  ASSERT_NE(at, std::string::npos);
  bytes.replace(at + 1, 4, std::string("\xff\xff\xff\x0f", 4));
  put("a.baf", bytes);
  EXPECT_EQ(d3_LoadBinaryAnimStream("animations/a.baf", "walk", false), nullptr);
}

// A gzip file reads as the plain one; gzip does not know its size, so the counts meet the
// reader's ceiling instead.
TEST_F(BafTest, AGzipFileReadsAlike) {
  const std::string plain = bafw_Make(three_frames());
  const std::vector<uint8_t> gz = zipw_Gzip(plain);
  // The file keeps its .baf name, so the compression has to be recognised from the content.
  put("g.baf", std::string(gz.begin(), gz.end()));
  tp_veranimstream* s = d3_LoadBinaryAnimStream("animations/g.baf", "walk", false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->frame_count, 3);
  EXPECT_EQ(s->frames[1].duration, 45);
  EXPECT_NEAR(decoded(s->frames[2], 3).x, 3.0f, 1e-5);
  d3_FreeAnimStream(s);
  bafw_File big = three_frames();
  big.frames[1].meshes[0].count = 0x10000000;
  const std::vector<uint8_t> gz2 = zipw_Gzip(bafw_Make(big));
  put("g.baf", std::string(gz2.begin(), gz2.end()));
  EXPECT_EQ(d3_LoadBinaryAnimStream("animations/g.baf", "walk", false), nullptr);
  bafw_File many = three_frames();
  many.frame_count = 2000000; // frame records past the ceiling
  const std::vector<uint8_t> gz3 = zipw_Gzip(bafw_Make(many));
  put("g.baf", std::string(gz3.begin(), gz3.end()));
  EXPECT_EQ(d3_LoadBinaryAnimStream("animations/g.baf", "walk", false), nullptr);
}

// The stock-aware load: a stream in the stock is found by name (case ignored) without
// reading the file again.
TEST_F(BafTest, LoadAnimStreamFindsTheStockFirst) {
  put("walk.baf", bafw_Make(three_frames()));
  tp_veranimstream* s = d3_LoadAnimStream("walk.baf", "Walk", false);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(d3_FindAnimStream("WALK"), s);
  // The file goes from the disk while the stock keeps its stream. Getting the same pointer back
  // shows that the second load did not read it.
  ftree_Remove(root + "/animations/walk.baf");
  EXPECT_EQ(d3_LoadAnimStream("walk.baf", "walk", false), s);
  // A failed load must not leave an entry behind, which the walk through the stock below confirms.
  // The stream itself is freed in TearDown.
  EXPECT_EQ(d3_LoadAnimStream("run.baf", "run", false), nullptr);
  EXPECT_EQ(d3_FirstAnimStream(), s);
  EXPECT_EQ(d3_NextAnimStream(s), nullptr);
}

} // namespace
