// Stock objects and the draw data made from them: level-of-detail variants, sharing and
// release with the textures' references, the lookup's case rule, texture sets, meshes from
// stock, transparency, deflate and inflate. Geometry files are written into a temporary
// object directory; textures come from a counting fake of the texture entries.
#include "engine3d/d3_stock.h"

#include <map>

#include "engine3d/d3_bgf.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_mem.h"
#include "engine3d/d3_anim.h"
#include "engine3d/d3_objanim.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "tests/engine3d/d3_fixture.h"
#include "tests/fixtures/bgf_writer.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/zip_writer.h"

namespace {

// Texture records shared by name (and blend), counted by references; names beginning with
// "none" do not load. Transparent copies point back at their source.
struct TexTable {
  // A record's address is its identity: the tests compare these pointers directly, and its index
  // is its distance from the start of the array. A slot counts as free once refs is zero or less,
  // so its old name may stay in it until it is reused.
  d3_ts_Texture records[64]{};
  int32_t loads = 0, uploads = 0;
};
// The hooks below are lambdas without captures, so they reach the shared table through this
// function instead of holding a pointer to it.
TexTable& tex() {
  static TexTable t;
  return t;
}
// A transparent copy keeps the name of its source, so records with a source are passed over;
// otherwise loading a name could hand out a copy made for another level. The blend is not
// compared.
d3_ts_Texture* tex_find(const char* name) {
  for (d3_ts_Texture& r : tex().records)
    if (r.refs > 0 && !r.source && strcmp(r.name, name) == 0) return &r;
  return nullptr;
}
// Clears and returns the first slot without references. The slot still has refs 0 on return, so
// the caller must set a count before the next call, or the same slot is handed out twice. Gives
// null when all 64 slots are held.
d3_ts_Texture* tex_free() {
  for (d3_ts_Texture& r : tex().records)
    if (r.refs <= 0) {
      r = d3_ts_Texture{};
      return &r;
    }
  return nullptr;
}
// Starts from an empty table, so references left by an earlier test cannot count in this one. The
// hooks then form a closed cycle: a load or an added reference raises a count, a release lowers
// it, and live_textures() sums what is left.
void install_textures() {
  tex() = TexTable{};
  d3_Hook.d3_ts_LoadTexture = [](const char* name, uint32_t blend, uint32_t, uint32_t) -> d3_ts_Texture* {
    // Counted before the name is looked at, so the counter holds requests, including those that
    // fail or find a shared record. A test can thus prove that nothing was even asked for.
    ++tex().loads;
    if (strncmp(name, "none", 4) == 0) return nullptr;
    if (d3_ts_Texture* r = tex_find(name)) {
      ++r->refs;
      return r;
    }
    d3_ts_Texture* r = tex_free();
    snprintf(r->name, sizeof r->name, "%s", name);
    r->refs = 1;
    r->blend = blend;
    return r;
  };
  d3_Hook.d3_ts_AddTextureRef = [](d3_ts_Texture* t, int32_t) {
    if (t) ++t->refs;
    return t;
  };
  // The record is not cleared here; at zero references it merely stops being found by name and
  // becomes a candidate for tex_free().
  d3_Hook.d3_ts_ReleaseTexture = [](d3_ts_Texture* t) {
    if (t) --t->refs;
  };
  d3_Hook.d3_ts_UploadTexture = [](d3_ts_Texture*, int32_t) { ++tex().uploads; };
  // This index and the lookup in the next hook are inverses: a record at position 5 gives 5, and 5
  // gives that record again. A null texture gives -1, which the next hook turns back into null.
  d3_Hook.d3_ts_TextureIndex = [](const d3_ts_Texture* t) -> int32_t { return t ? int32_t(t - tex().records) : -1; };
  d3_Hook.d3_ts_GetAnimFrame = [](int32_t i, int32_t) -> d3_ts_Texture* {
    return i >= 0 && i < 64 ? &tex().records[i] : nullptr;
  };
  // The source's own count is left alone, so the copy adds one live reference. The free slot is
  // taken before the record is copied over, and the count must be set after the copy, which would
  // otherwise bring along the source's count.
  d3_Hook.d3_ts_MakeTransparent = [](d3_ts_Texture* t, uint32_t blend, int32_t) -> d3_ts_Texture* {
    d3_ts_Texture* c = tex_free();
    *c = *t;
    c->refs = 1;
    c->source = t;
    c->blend = blend;
    return c;
  };
  // Hands the source back so that the caller can put it in the slot again. The pointer has to be
  // read before the field is cleared.
  d3_Hook.d3_ts_ReleaseTransparentCopy = [](d3_ts_Texture* c, int32_t) -> d3_ts_Texture* {
    --c->refs;
    d3_ts_Texture* src = c->source;
    c->source = nullptr; // as the texture store does
    return src;
  };
}
// Sums references, not records: one texture held by two levels counts 2. Counts below zero are
// left out, so a texture released too often cannot hide another that leaked. Zero at the end of a
// test means that each counted reference was given back.
int32_t live_textures() {
  int32_t n = 0;
  for (const d3_ts_Texture& r : tex().records) n += r.refs > 0 ? r.refs : 0;
  return n;
}

// A box geometry of two texture columns (sides and top), optionally with both on one texture.
bgfw_File box_file(const std::string& side, const std::string& top) {
  bgfw_File f;
  bgfw_Material a;
  a.tex = side;
  bgfw_Material b;
  b.tex = top;
  b.tile_u = 2; // another material even on the same texture
  f.materials = {a, b};
  f.meshes = {bgfw_Cube(1.0f)};
  // Polygons 0 to 3 take material 1, the top, and the rest material 0, the side. Since the first
  // polygon uses the top, the tests find "top" in texture column 0 and "side" in column 1, the
  // reverse of the material order in the file.
  for (size_t k = 0; k < f.meshes[0].polys.size(); ++k) f.meshes[0].polys[k].material = k < 4 ? 1 : 0;
  // The tag is what the test of d3_BindToParentTag looks up in the parent's geometry.
  f.tags = {{"door", {0, 0, 1}, {}}};
  return f;
}

// Gives each test its own temporary directory, an empty texture table and the low detail mode. A
// test writes its files with put() or put_box(), mounts them with tree(), and then creates
// objects; where files change within a test, tree() is called again before the next lookup.
struct StockTest : D3Test {
  std::string root;
  void SetUp() override {
    D3Test::SetUp();
    root = ftree_MakeTemp("stock");
    ASSERT_FALSE(root.empty());
    install_textures();
    d3_LODMode = D3_LOD_LOW;
    d3_SetObjectPath("objects/");
  }
  // Stock objects that no object holds, such as those loaded directly, are freed here. The mode is
  // global and some tests change it, so it is put back. The file tree is closed before its
  // directory is removed.
  void TearDown() override {
    d3_FreeStockList();
    d3_LODMode = D3_LOD_LOW;
    vfs_exit(0);
    ftree_Remove(root);
    D3Test::TearDown();
  }
  // A failed assertion here leaves only this helper; the calling test runs on and then fails at
  // its own checks.
  void put(const std::string& name, const std::string& bytes) {
    ASSERT_TRUE(ftree_WriteFile(root + "/objects/" + name, bytes));
  }
  void tree() { ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1); }
  void put_box(const std::string& name, const std::string& side = "side", const std::string& top = "top") {
    put(name + ".bgf", bgfw_Make(box_file(side, top)));
  }
};

// ---- variants ----

TEST_F(StockTest, LowModePicksTheFirstVariantThatExists) {
  // Together the cases fix the order of preference in low mode: "_1" before "_0" before the bare
  // name. A directory holding just an unrelated file yields nothing.
  struct Case {
    std::vector<std::string> files;
    const char* loads; // null: none
  };
  const Case cases[] = {
      {{"hut_0", "hut"}, "hut_0"},
      {{"hut"}, "hut"},
      {{"hut_1", "hut_0", "hut"}, "hut_1"},
      {{"other"}, nullptr},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files[0]);
    // The files lie one directory below the object path while the lookup asks for plain "hut", so
    // the case also shows that a model is found in a subdirectory. Each case removes the previous
    // files first, or a better variant could survive from it.
    const std::string sub = "set" + std::to_string(n++) + "/";
    ftree_Remove(root + "/objects");
    for (const std::string& f : c.files) put(sub + f + ".bgf", bgfw_Make(box_file("side", "top")));
    tree();
    d3_StockObject* s = d3_FindOrLoadStockObject("hut", "hut");
    if (!c.loads) {
      EXPECT_EQ(s, nullptr);
      EXPECT_EQ(d3_FirstStockObject(), nullptr);
      continue;
    }
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s->name, c.loads);
    // Finding or loading takes no reference; that comes when a level of an object is attached. A
    // direct d3_LoadStockObject differs, as the lookup test below ends with one reference.
    EXPECT_EQ(s->refs, 0);
    EXPECT_EQ(d3_FindOrLoadStockObject("hut", "hut"), s); // found, not loaded again
    // With no references held, no object's end would free this one. Left in the list, it could
    // answer the next case's lookup of the same name instead of the new file.
    d3_FreeStockList();
  }
}

// The detail levels fill slots 0 to 2, starting with the bare name and going on with "_0" and
// "_1". The shadow variant sits in slot 3, outside lod_count, so a loop over lod_count does not
// meet it although it holds a stock object like the others.
TEST_F(StockTest, SwitchModeAttachesEveryLevelAndTheShadowVariant) {
  for (const char* n : {"tower", "tower_0", "tower_1", "tower_s"}) put_box(n);
  tree();
  d3_LODMode = D3_LOD_SWITCH | D3_LOD_SHADOW;
  d3_Object* o = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "tower");
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->draw, nullptr);
  EXPECT_EQ(o->draw->lod_count, 3);
  EXPECT_STREQ(o->draw->lods[0].geometry->name, "tower");
  EXPECT_STREQ(o->draw->lods[1].geometry->name, "tower_0");
  EXPECT_STREQ(o->draw->lods[2].geometry->name, "tower_1");
  ASSERT_NE(o->draw->lods[3].geometry, nullptr);
  EXPECT_STREQ(o->draw->lods[3].geometry->name, "tower_s");
  EXPECT_EQ(o->attach, 4);
  EXPECT_NE(o->lod, nullptr);
  int32_t stocks = 0;
  // One object with four different geometries gives one reference on each of four stock objects;
  // the loop checks the references and counts the entries in one pass.
  for (d3_StockObject* s = d3_FirstStockObject(); s; s = d3_NextStockObject(s), ++stocks) EXPECT_EQ(s->refs, 1);
  EXPECT_EQ(stocks, 4);
  d3_KillObject(o);
  EXPECT_EQ(d3_FirstStockObject(), nullptr); // each level held its stock object
  EXPECT_EQ(live_textures(), 0);
}

// Tests both sides of the name limit: 61 characters plus "_0" make 63, which fit in 64 bytes with
// the closing zero, while 62 plus two make 64 and leave no room for it. A name too long is refused
// rather than cut, since a cut name could match another model.
TEST_F(StockTest, AVariantNameThatDoesNotFitIsNoVariant) {
  char file[D3_NAME_SIZE], stock[D3_NAME_SIZE];
  const std::string n61(61, 'n'), n62(62, 'n');
  d3_LODMode = D3_LOD_SWITCH | D3_LOD_SHADOW;
  EXPECT_TRUE(d3_GetLODFileName(n61.c_str(), n61.c_str(), 1, file, stock));
  EXPECT_EQ(std::string(file), n61 + "_0");
  EXPECT_FALSE(d3_GetLODFileName(n62.c_str(), n62.c_str(), 1, file, stock));
  // Level -1 asks for the shadow variant. The mode set above allows it, so here the length is the
  // reason for the refusal.
  EXPECT_FALSE(d3_GetLODFileName(n62.c_str(), n62.c_str(), -1, file, stock));
  d3_LODMode = D3_LOD_HIGH;
  EXPECT_FALSE(d3_GetLODFileName(n62.c_str(), nullptr, -1, file, nullptr)); // no shadow bit
}

// ---- sharing and release ----

TEST_F(StockTest, TwoObjectsShareOneStockObjectFreedWithTheLast) {
  // The second case puts one texture in both columns. The two materials still differ in tiling, so
  // the geometry keeps two columns and holds the same record more than once; a release that
  // treated equal textures as one would leave references behind.
  struct Case {
    const char* side;
    const char* top;
  };
  for (const Case& c : {Case{"side", "top"}, Case{"same", "same"}}) {
    SCOPED_TRACE(c.top);
    put_box("crate", c.side, c.top);
    tree();
    d3_Object* a = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "crate");
    d3_Object* b = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "crate");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Both objects have draw data of their own but point to the same geometry, and each
    // contributes one of its two references.
    d3_StockObject* s = a->draw->lods[0].geometry;
    EXPECT_EQ(s, b->draw->lods[0].geometry);
    EXPECT_EQ(s->refs, 2);
    EXPECT_EQ(s->release, DeleteStockObject);
    EXPECT_GT(tex().uploads, 0);
    d3_KillObject(a);
    // This has to be a fatal check: if killing the first object had already freed the stock
    // object, the next line would read freed memory.
    ASSERT_EQ(d3_FindStockObject("crate"), s);
    EXPECT_EQ(s->refs, 1);
    d3_KillObject(b);
    EXPECT_EQ(d3_FindStockObject("crate"), nullptr);
    EXPECT_EQ(live_textures(), 0);
  }
}

// In Latin-1 the bytes C4 and E4 are the capital and small form of one letter. The lookup folds
// ASCII letters and compares other bytes exactly, so "\xC4RGER" matches "\xC4rger" while
// "\xE4rger" does not.
TEST_F(StockTest, TheLookupIgnoresTheCaseOfAToZOnly) {
  put_box("Market");
  put_box("\xC4rger");
  tree();
  ASSERT_NE(d3_LoadStockObject("Market", "Market"), nullptr);
  ASSERT_NE(d3_LoadStockObject("\xC4rger", "\xC4rger"), nullptr);
  EXPECT_NE(d3_FindStockObject("MARKET"), nullptr);
  EXPECT_NE(d3_FindStockObject("market"), nullptr);
  EXPECT_NE(d3_FindStockObject("\xC4RGER"), nullptr);
  EXPECT_EQ(d3_FindStockObject("\xE4rger"), nullptr);
  // The whole name has to match; a leading part is not enough.
  EXPECT_EQ(d3_FindStockObject("Marke"), nullptr);
  // The one reference comes from the load. The successful lookups above added none, so a caller
  // that wants to keep a found object must count it itself.
  EXPECT_EQ(d3_FindStockObject("Market")->refs, 1);
}

// The load has to fail before the new object is linked, or the parent would keep a child without
// geometry. Both forms are tried, with a parent and as a root.
TEST_F(StockTest, AMissingFileGivesNoObjectAndNothingLinked) {
  tree();
  d3_Object* parent = SpawnObject(D3_TYPE_DUMMY, "parent");
  d3_LinkRoot(parent);
  EXPECT_EQ(d3_CreateObjectFromStock(parent, nullptr, nullptr, "nothing"), nullptr);
  EXPECT_EQ(parent->child, nullptr);
  EXPECT_EQ(d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "nothing"), nullptr);
  EXPECT_EQ(d3_FirstStockObject(), nullptr);
  d3_KillObject(parent);
}

TEST_F(StockTest, ACreatedObjectSitsUnderItsParentWithItsPose) {
  put_box("barrel");
  tree();
  d3_Object* parent = SpawnObject(D3_TYPE_DUMMY, "parent");
  d3_LinkRoot(parent);
  const d3_Vec3 pos{1, 2, 3}, angles{0, 0.5f, 0};
  d3_Object* o = d3_CreateObjectFromStock(parent, &pos, &angles, "barrel");
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(parent->child, o);
  EXPECT_EQ(o->pos.y, 2.0f);
  EXPECT_EQ(o->angles.y, 0.5f);
  const d3_LOD& l = o->draw->lods[0];
  // Six faces of two triangles each. The check is fatal because the loop below indexes by this
  // count.
  ASSERT_EQ(l.poly_count, 12);
  // Polygon k of the level refers to polygon k of the shared geometry, but its corners point into
  // the level's own points. With a corner index of 5 the pointer is &l.points[5]. This split lets
  // two objects share a geometry and still be transformed separately.
  for (int32_t k = 0; k < l.poly_count; ++k) {
    EXPECT_EQ(l.polys[k].src, &l.geometry->polys[k]);
    EXPECT_EQ(l.polys[k].p[0], &l.points[l.geometry->polys[k].idx[0]]);
    EXPECT_NE(l.polys[k].texture, nullptr);
  }
  EXPECT_STREQ(l.textures[0]->name, "top");
  EXPECT_STREQ(l.textures[1]->name, "side");
  // Killing the parent takes the barrel with it; the count below would otherwise still show the
  // barrel's two textures.
  d3_KillObject(parent);
  EXPECT_EQ(live_textures(), 0);
}

// ---- texture sets ----

TEST_F(StockTest, TextureSetsGiveTheGeometryItsRows) {
  put_box("stall");
  // The arguments are rows, columns and then the names row by row: row 0 is "top", "side", and row
  // 1 holds the remaining two names.
  put("stall.TXS", bgfw_Txs(2, 2, {"top", "side", "", "none_red"}));
  put_box("tent");
  put("tent.TXS", bgfw_Txs(2, 3, {"a", "b", "c", "d", "e", "f"})); // 3 columns: ignored
  put_box("flag");
  put("flag.TXS", bgfw_Txs(2, 2, {"top", "side", "blue", "red"}));
  tree();
  d3_Object* tent = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "tent");
  ASSERT_NE(tent, nullptr);
  // The box has two texture columns, so a table of three does not fit it. The model still loads
  // and keeps the single row from its own materials, which is why asking for row 1 fails on the
  // next line.
  EXPECT_EQ(tent->draw->lods[0].geometry->tex_rows, 1);
  EXPECT_FALSE(SelectTextureSet(tent, &tent->draw->lods[0], 1, false));

  d3_Object* stall = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "stall");
  ASSERT_NE(stall, nullptr);
  d3_LOD* l = &stall->draw->lods[0];
  EXPECT_EQ(l->geometry->tex_rows, 2);
  // The counter is compared because the texture pointers could not show the difference: loading
  // the same name again would return the same shared record.
  const int32_t loads = tex().loads;
  EXPECT_TRUE(SelectTextureSet(stall, l, 0, false)); // in use: nothing loads
  EXPECT_EQ(tex().loads, loads);
  // Row 1: an empty name keeps the slot, a name that does not load keeps it and gives false.
  EXPECT_FALSE(SelectTextureSet(stall, l, 1, false));
  EXPECT_STREQ(l->textures[0]->name, "top");
  EXPECT_STREQ(l->textures[1]->name, "side");
  // With two rows the valid sets are 0 and 1, so 2 and -1 test the first index past each end.
  EXPECT_FALSE(SelectTextureSet(stall, l, 2, false));
  EXPECT_FALSE(SelectTextureSet(stall, l, -1, false));

  // The game model's form: every level of the object switched.
  d3_Object* flag = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "flag");
  ASSERT_NE(flag, nullptr);
  // A second level is attached by hand in the next slot, with the same geometry. SelectTextureSet
  // works on one level per call, so a caller that wants the whole object switched has to go
  // through them all.
  d3_LOD* second = &flag->draw->lods[1];
  ASSERT_NE(d3_AttachStockObject(flag, second, "flag"), nullptr);
  ASSERT_EQ(flag->draw->lod_count, 2);
  for (int32_t i = 0; i < flag->draw->lod_count; ++i)
    EXPECT_TRUE(SelectTextureSet(flag, &flag->draw->lods[i], 1, true));
  for (int32_t i = 0; i < 2; ++i) {
    const d3_LOD& f = flag->draw->lods[i];
    EXPECT_EQ(f.texture_set, 1);
    EXPECT_STREQ(f.textures[0]->name, "blue");
    EXPECT_STREQ(f.textures[1]->name, "red");
    // Changing the level's texture slots is not enough, as each polygon holds a texture pointer of
    // its own that must follow. The material in the geometry is the texture column here: column 0
    // turns from "top" to "blue" and column 1 from "side" to "red".
    for (int32_t k = 0; k < f.poly_count; ++k)
      EXPECT_STREQ(f.polys[k].texture->name, f.polys[k].src->material == 0 ? "blue" : "red");
  }
  d3_KillObject(tent);
  d3_KillObject(stall);
  d3_KillObject(flag);
  EXPECT_EQ(live_textures(), 0);
}

// LoadtextureSet must check the whole file before it writes any result. A caller can then pass a
// set it already owns and go on using it after a failure.
TEST_F(StockTest, RefusedTextureSetsLeaveTheCallersSet) {
  struct Case {
    const char* what;
    std::string bytes;
    bool gzip;
  };
  // The sizes in the header are what is attacked by most cases, for example 256 times 0x01000001,
  // which is 4294967552. Kept in 32 bits that product would be just 256 and look harmless. The
  // last case has plausible sizes, but the header promises four names and two follow.
  const Case cases[] = {
      {"wrong magic", bgfw_Txs(1, 1, {"a"}, 0x12345678u), false},
      {"no rows", bgfw_Txs(0, 1, {}), false},
      {"negative columns", bgfw_Txs(1, -2, {}), false},
      {"more than 256 rows", bgfw_Txs(257, 1, std::vector<std::string>(257, "a")), false},
      {"more names than bytes", bgfw_Txs(1000, 1000, {"a", "b"}), false},
      {"a product past 32 bits", bgfw_Txs(256, 0x01000001, {"a"}), false},
      {"gzip past the ceiling", bgfw_Txs(256, 0x10000, {"a"}), true},
      {"cut names", bgfw_Txs(2, 2, {"a", "b"}), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The compressed file goes under the same plain name, so the loader is given no hint by the
    // extension.
    if (c.gzip) {
      ASSERT_TRUE(zipw_WriteGzip((root + "/objects/set.TXS").c_str(), c.bytes));
    } else {
      put("set.TXS", c.bytes);
    }
    tree();
    // The caller's set is a real block from the memory manager, and it is freed after the refusal.
    // Had the failed load freed it or replaced the pointer, that free would hit the wrong block.
    // The odd values 7 and 9 reveal a count that was overwritten.
    char (*names)[D3_NAME_SIZE] = static_cast<char (*)[D3_NAME_SIZE]>(m_alloc_debug(D3_NAME_SIZE, "test:set"));
    int32_t rows = 7, columns = 9;
    EXPECT_FALSE(LoadtextureSet("set", &names, &rows, &columns));
    EXPECT_EQ(rows, 7);
    EXPECT_EQ(columns, 9);
    m_free_debug(names);
  }
  // The counterpart to the refusals: a well-formed set of two rows gets through the same call. On
  // success the caller owns the returned block and has to free it.
  put("set.TXS", bgfw_Txs(2, 1, {"a", "b"}));
  tree();
  char (*names)[D3_NAME_SIZE] = nullptr;
  int32_t rows = 0, columns = 0;
  ASSERT_TRUE(LoadtextureSet("set", &names, &rows, &columns));
  EXPECT_EQ(rows, 2);
  EXPECT_STREQ(names[1], "b");
  m_free_debug(names);
}

// ---- draw data ----

TEST_F(StockTest, TransparencyRemapsOnceAndOpaqueRestores) {
  put_box("glass");
  tree();
  d3_Object* o = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "glass");
  ASSERT_NE(o, nullptr);
  d3_LOD* l = &o->draw->lods[0];
  d3_ts_Texture* opaque0 = l->polys[0].texture;
  // The texture of each polygon is noted, since the restore has to put back the right one of two
  // columns; checking polygon 0 alone would miss a mix-up.
  std::vector<d3_ts_Texture*> before;
  for (int32_t k = 0; k < l->poly_count; ++k) before.push_back(l->polys[k].texture);
  // Swaps the texture of each column for a transparent copy that remembers its source. The alpha
  // goes into the low byte of the copy's blend value, here 128.
  ChangeObjectTransparency(o, l, 128);
  d3_ts_Texture* copy = l->polys[0].texture;
  ASSERT_NE(copy, opaque0);
  EXPECT_EQ(copy->source, opaque0);
  EXPECT_EQ(copy->blend & 0xFF, 128u);
  EXPECT_TRUE(o->flags_b & D3_B_TRANSPARENT);
  // Taken while both copies exist, one for each column. The step from 128 to 64 must leave this
  // number unchanged: a copy of a copy would raise it and would no longer lead back to the opaque
  // texture.
  const int32_t live = live_textures();
  ChangeObjectTransparency(o, l, 64); // only the alpha changes
  EXPECT_EQ(l->polys[0].texture, copy);
  EXPECT_EQ(live_textures(), live);
  EXPECT_EQ(l->transparency, 64u);
  // 255 stands for opaque: the sources return to their slots, the copies are released and the
  // object loses its transparent flag.
  ChangeObjectTransparency(o, l, 255);
  EXPECT_EQ(l->polys[0].texture, opaque0);
  for (int32_t k = 0; k < l->poly_count; ++k) EXPECT_EQ(l->polys[k].texture, before[size_t(k)]) << "poly " << k;
  EXPECT_FALSE(o->flags_b & D3_B_TRANSPARENT);
  EXPECT_EQ(live_textures(), live - 2); // the two copies went
  d3_KillObject(o);
  EXPECT_EQ(live_textures(), 0);
}

TEST_F(StockTest, DeflateThenInflateRebuildsEveryLevel) {
  put_box("house");
  // Each level gets textures of its own, so a rebuild that mixed up the levels would show in the
  // comparison.
  put_box("house_0", "wood", "thatch");
  put_box("house_1", "stone", "slate");
  tree();
  d3_LODMode = D3_LOD_SWITCH;
  d3_Object* o = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "house");
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(o->draw->lod_count, 3);
  // The geometry and the textures outlive a deflate, so their pointers can be compared directly.
  // The points are freed and allocated anew, so a corner is kept as its offset from the start of
  // the array, which stays the same at a new address.
  struct Snap {
    const d3_ts_Texture* texture;
    const d3_Poly* src;
    ptrdiff_t p0;
  };
  std::vector<std::vector<Snap>> before(3);
  for (int i = 0; i < 3; ++i) {
    const d3_LOD& l = o->draw->lods[i];
    for (int32_t k = 0; k < l.poly_count; ++k)
      before[size_t(i)].push_back({l.polys[k].texture, l.polys[k].src, l.polys[k].p[0] - l.points});
  }
  // Makes one level transparent first, so that the deflate also has copies to give back. The
  // transparency is not remembered: the level reads 255 after the deflate and stays so after the
  // inflate.
  ChangeObjectTransparency(o, &o->draw->lods[0], 100);
  // The argument is a set of bits: 1 stands for the objects and 2 for the floor.
  ASSERT_TRUE(d3_DeflateUniverse(1));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(o->draw->lods[i].points, nullptr);
    EXPECT_EQ(o->draw->lods[i].poly_count, 0);
  }
  // The chosen level must be dropped as well, because its points are gone and drawing through it
  // would use a null array.
  EXPECT_EQ(o->lod, nullptr);
  EXPECT_EQ(o->draw->lods[0].transparency, 255u);
  ASSERT_TRUE(d3_InflateUniverse(1));
  EXPECT_EQ(d3_DeflateState, 0);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const d3_LOD& l = o->draw->lods[i];
    ASSERT_EQ(size_t(l.poly_count), before[size_t(i)].size());
    ASSERT_NE(l.points, nullptr);
    for (int32_t k = 0; k < l.poly_count; ++k) {
      EXPECT_EQ(l.polys[k].texture, before[size_t(i)][size_t(k)].texture);
      EXPECT_EQ(l.polys[k].src, before[size_t(i)][size_t(k)].src);
      EXPECT_EQ(l.polys[k].p[0] - l.points, before[size_t(i)][size_t(k)].p0);
    }
    // New points start with full colour in each channel, not with what they held before.
    EXPECT_EQ(l.points[0].colour, 0xFFFFFFFFu);
    EXPECT_EQ(l.transparency, 255u);
  }
  d3_KillObject(o);
  EXPECT_EQ(live_textures(), 0);
}

TEST_F(StockTest, ReplacingAMiddleChildKeepsItsSiblings) {
  put_box("cart");
  put_box("wheel");
  put_box("barrow");
  tree();
  d3_Object* cart = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "cart");
  d3_Object* a = d3_CreateObjectFromStock(cart, nullptr, nullptr, "wheel");
  d3_Object* b = d3_CreateObjectFromStock(cart, nullptr, nullptr, "wheel");
  d3_Object* c = d3_CreateObjectFromStock(cart, nullptr, nullptr, "wheel");
  // The replaced object gets a child of its own, so the test can tell its children, which go, from
  // its siblings, which stay.
  d3_Object* hub = d3_CreateObjectFromStock(b, nullptr, nullptr, "wheel");
  ASSERT_TRUE(cart && a && b && c && hub);
  ASSERT_EQ(b->child, hub);
  // The object itself is kept and given new content: b is the same pointer afterwards, still
  // between a and c. Pointers to it elsewhere therefore stay valid, but those to its former
  // children do not.
  EXPECT_TRUE(d3_ReplaceObject(b, "barrow"));
  EXPECT_EQ(b->child, nullptr);
  EXPECT_STREQ(b->draw->lods[0].geometry->name, "barrow");
  EXPECT_EQ(d3_NextSibling(a), b);
  EXPECT_EQ(d3_NextSibling(b), c);
  // Four objects used the wheel. The replaced one changed its geometry and its child was killed,
  // which leaves a and c.
  EXPECT_EQ(d3_FindStockObject("wheel")->refs, 2);
  EXPECT_FALSE(d3_ReplaceObject(c, "missing"));
  EXPECT_FALSE(d3_ReplaceObject(nullptr, "barrow"));
  // Tags of the parent's geometry.
  EXPECT_TRUE(d3_BindToParentTag(a, "door"));
  EXPECT_STREQ(a->draw->tag, "door");
  // A tag that is not found also clears the one bound before, so a failed call does not leave the
  // object at "door".
  EXPECT_FALSE(d3_BindToParentTag(a, "roof"));
  EXPECT_STREQ(a->draw->tag, "");
  EXPECT_FALSE(d3_BindToParentTag(cart, "door")); // no parent
  d3_KillObject(cart);
  EXPECT_EQ(d3_FirstStockObject(), nullptr);
  EXPECT_EQ(live_textures(), 0);
}

// The floor bit goes to the floor's entries; an object that loses its buffers leaves the light
// lists of the lights, lamps and hidden objects (never the call that empties a lamp's list).
TEST_F(StockTest, DeflateFreesTheFloorBuffersAndLeavesTheLightLists) {
  put_box("barn");
  tree();
  install_fake();
  // Static because the hooks cannot capture a local, and cleared because it would otherwise keep
  // entries when the test is run again in one process.
  static std::vector<std::string> floor_calls;
  floor_calls.clear();
  d3_Hook.d3_fl_FreeFloorBuffers = [](d3_fl_Floor*) { floor_calls.push_back("free"); };
  d3_Hook.d3_fl_Inflate = [](d3_fl_Floor*) { floor_calls.push_back("inflate"); };
  d3_Object* o = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "barn");
  d3_Object* lamp = SpawnObject(D3_TYPE_LAMP, "rlamp");
  ASSERT_TRUE(o && lamp);
  d3_LinkRoot(lamp);
  // Just an address for the hooks to receive; neither of them reads through it.
  alignas(16) static unsigned char fake_floor[16];
  d3_CurrentFloor = reinterpret_cast<d3_fl_Floor*>(fake_floor);
  // 3 is both bits at once, objects and floor.
  EXPECT_TRUE(d3_DeflateUniverse(3));
  EXPECT_EQ(d3_DeflateState, 3);
  EXPECT_EQ(floor_calls, std::vector<std::string>{"free"});
  bool lamp_seen = false;
  // The log holds pairs of a light and the object taken off its list. The lamp has to appear
  // together with the barn; other pairs are allowed as long as their light is not null.
  for (auto [l, obj] : hook_log().removed_lights) {
    EXPECT_NE(l, nullptr);
    if (l == lamp && obj == o) lamp_seen = true;
  }
  EXPECT_TRUE(lamp_seen);
  // Each inflate takes its own bit out of the state: 3 without 2 leaves 1, and 1 without 1 leaves
  // 0. The floor must be rebuilt by the first call and not again by the second, which the list of
  // calls confirms below.
  EXPECT_TRUE(d3_InflateUniverse(2));
  EXPECT_EQ(d3_DeflateState, 1); // the objects are still deflated
  EXPECT_TRUE(d3_InflateUniverse(1));
  EXPECT_EQ(d3_DeflateState, 0);
  EXPECT_EQ(floor_calls, (std::vector<std::string>{"free", "inflate"}));
  // The current floor is global, so the fake address is removed before anything else can use it.
  d3_CurrentFloor = nullptr;
  d3_KillObject(o);
  d3_KillObject(lamp);
}

// A "_S" model of a detail group reloads its base name at the current model detail; other
// groups stay as they are; the textures are uploaded and the lights recomputed.
TEST_F(StockTest, ReloadingADetailGroupLoadsTheBaseNameAtTheCurrentDetail) {
  for (const char* n : {"well", "well_0", "well_s", "fence"}) put_box(n);
  tree();
  install_fake();
  static std::vector<std::pair<int32_t, int32_t>> progress;
  progress.clear();
  // Asked for by its full name in low mode, "well_s" has no further variants on disk and is loaded
  // as it is.
  d3_Object* w = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "well_s");
  d3_Object* f = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "fence");
  ASSERT_TRUE(w && f);
  ASSERT_STREQ(w->draw->lods[0].geometry->name, "well_s");
  w->detail_group = 3;
  f->detail_group = 2;
  d3_LODMode = D3_LOD_LOW;
  d3_ReloadDetailGroup(D3_WALK_ALL, 3, [](int32_t, int32_t index, int32_t total) { progress.push_back({index, total}); });
  // The ending is cut off before the lookup, so the low mode looks for variants of "well". There
  // is no "well_1", which makes "well_0" the first that exists.
  EXPECT_STREQ(w->draw->lods[0].geometry->name, "well_0");
  EXPECT_STREQ(f->draw->lods[0].geometry->name, "fence");
  // One of the two objects is in group 3, so the callback runs once with index 0 of a total of 1;
  // the fence is not counted.
  EXPECT_EQ(progress, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}}));
  EXPECT_EQ(hook_log().light_calcs, std::vector<int32_t>{1});
  d3_KillObject(w);
  d3_KillObject(f);
  EXPECT_EQ(d3_FirstStockObject(), nullptr);
  EXPECT_EQ(live_textures(), 0);
}

// The subtree's meshes turn transparent on every level; a sibling of the start does not.
TEST_F(StockTest, TreeTransparencyReachesTheSubtreeOnly) {
  put_box("cart");
  put_box("wheel");
  tree();
  d3_Object* cart = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "cart");
  d3_Object* a = d3_CreateObjectFromStock(cart, nullptr, nullptr, "wheel");
  d3_Object* b = d3_CreateObjectFromStock(cart, nullptr, nullptr, "wheel");
  d3_Object* hub = d3_CreateObjectFromStock(a, nullptr, nullptr, "wheel");
  ASSERT_TRUE(cart && a && b && hub);
  // The walk starts at a, which has a sibling b and a child hub. It has to go down from the start
  // but not along its sibling link, and the parent stays opaque too.
  d3_SetTreeTransparency(a, 100);
  EXPECT_EQ(a->draw->lods[0].transparency, 100u);
  EXPECT_EQ(hub->draw->lods[0].transparency, 100u);
  EXPECT_EQ(b->draw->lods[0].transparency, 255u);
  EXPECT_EQ(cart->draw->lods[0].transparency, 255u);
  d3_SetTreeTransparency(a, 255);
  EXPECT_EQ(hub->draw->lods[0].transparency, 255u);
  d3_KillObject(cart);
  EXPECT_EQ(live_textures(), 0);
}

// Outside the frame: a screen-fixed object's points in world space; none without a level.
TEST_F(StockTest, TransformingOutsideTheFrameFillsThePoints) {
  put_box("crate");
  tree();
  const d3_Vec3 at{5, 1, -2};
  d3_Object* o = d3_CreateObjectFromStock(nullptr, &at, nullptr, "crate");
  ASSERT_NE(o, nullptr);
  o->flags_a |= D3_A_SCREENFIXED;
  // Clears the level chosen so far, so the call has to pick one itself before it can fill the
  // points.
  o->lod = nullptr;
  ASSERT_TRUE(d3_TransformObjectPoints(o));
  ASSERT_NE(o->lod, nullptr);
  const d3_DrawPoint& p = o->lod->points[0];
  // Without a rotation each point is its source position plus the object's position, here an
  // offset of 5, 1 and -2.
  EXPECT_NEAR(p.x, p.src->pos.x + 5, 1e-5);
  EXPECT_NEAR(p.y, p.src->pos.y + 1, 1e-5);
  EXPECT_NEAR(p.z, p.src->pos.z - 2, 1e-5);
  d3_Object* bare = SpawnObject(D3_TYPE_MESH, "bare");
  EXPECT_FALSE(d3_TransformObjectPoints(bare));
  d3_DisposeObject(bare);
  d3_KillObject(o);
}

// Memory accounting: a geometry two objects share counts once in a report and again in the
// next; an object's record, draw data and level; the developer page's lines.
TEST_F(StockTest, MemoryReportsCountSharedGeometryOnce) {
  put_box("bench");
  tree();
  d3_Object* a = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "bench");
  d3_Object* b = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "bench");
  ASSERT_TRUE(a && b);
  const d3_StockObject* s = a->draw->lods[0].geometry;
  // The sizes are fixed numbers, not sizeof of the structures. For this box with two columns, one
  // row and 12 polygons the sum is 128 + 716 + 672 = 1516, plus 24 for each point.
  const int32_t stock = 64 * s->tex_columns * s->tex_rows + 716 + 24 * s->point_count + 56 * s->poly_count;
  // Counted geometries are marked. With false the marks are cleared first, so the second report
  // gives the full figure again; with true they are kept and the shared geometry adds nothing.
  EXPECT_EQ(d3_UniverseMemSize(D3_WALK_MESH, D3_MEM_STOCK, false), stock);
  EXPECT_EQ(d3_UniverseMemSize(D3_WALK_MESH, D3_MEM_STOCK, false), stock);
  EXPECT_EQ(d3_UniverseMemSize(D3_WALK_MESH, D3_MEM_STOCK, true), 0); // flags kept: counted
  int32_t n = 0;
  ASSERT_TRUE(d3_ObjectMemSize(a, D3_MEM_OBJECTS, &n));
  // The level has room for eight points more than the geometry has. For 12 polygons and two
  // columns this comes to 3988 plus 80 for each point.
  EXPECT_EQ(n, 540 + 2320 + 80 * (s->point_count + 8) + 40 * s->poly_count + 4 * s->tex_columns);
  // The marks left by the reports above do not hold back the figure for a single object.
  ASSERT_TRUE(d3_ObjectMemSize(a, D3_MEM_STOCK, &n));
  EXPECT_EQ(n, stock);
  EXPECT_FALSE(d3_ObjectMemSize(nullptr, D3_MEM_OBJECTS, &n));
  const d3_MemPage page = d3_MemPageFigures(7);
  EXPECT_EQ(page.stock, stock);
  EXPECT_EQ(page.total, page.textures + page.objects + page.stock + page.supermap + page.floor + page.animations);
  char text[512];
  // The total is the sum of the first six figures, 1 to 6 making 21. The 7, the total of the
  // animations, is shown but is not part of it.
  d3_MemPageText({1, 2, 3, 4, 5, 6, 7, 21, 9}, text, sizeof text);
  EXPECT_STREQ(text,
               "Memory used in this universe:$ATextures:$4T1 Bytes$AObject-Instances:$4T2 Bytes$A"
               "StockObjects:$4T3 Bytes$ASupermap:$4T4 Bytes$AFloor:$4T5 Bytes$AAnimations:$4T6 Bytes$A"
               "Animations total:$4T7 Bytes$ATotal:$4T21 Bytes$2ACharactercount:$4T9$A");
  d3_KillObject(a);
  d3_KillObject(b);
}

// The demo models of the data set in a universe, deflated and inflated.
TEST_F(StockTest, TheDemoModelsMakeAUniverse) {
  // The geometry comes from the data directory here, while the textures still come from the fake
  // table, so the final count of references holds for these models too.
  ASSERT_EQ(vfs_init(VOBRA_GAMEDATA_DIR, VFS_MODE_UPPER), 1);
  d3_Object* house = d3_CreateObjectFromStock(nullptr, nullptr, nullptr, "house");
  const d3_Vec3 at{6, 0, 0};
  d3_Object* stall = d3_CreateObjectFromStock(nullptr, &at, nullptr, "stall");
  ASSERT_NE(house, nullptr);
  ASSERT_NE(stall, nullptr);
  EXPECT_EQ(house->draw->lods[0].geometry->tag_count, 1);
  const int32_t polys = house->draw->lods[0].poly_count;
  EXPECT_TRUE(d3_DeflateUniverse(1));
  EXPECT_TRUE(d3_InflateUniverse(1));
  EXPECT_EQ(house->draw->lods[0].poly_count, polys);
  EXPECT_NE(stall->lod, nullptr);
  // The camera flies from the house to the stall along a spline.
  ASSERT_NE(d3_MainCamera, nullptr);
  tb_Ticks = 500;
  d3_AnimKey keys[3] = {};
  // The key positions are offsets from where the camera stands when the animation is created: x
  // runs 0, 3, 6 and z is -8 throughout. The camera must therefore end 6 to the right of its start
  // and 8 before it, which is why the start is saved below.
  for (int i = 0; i < 3; ++i) {
    keys[i].duration = 20;
    keys[i].pos[0] = 3.0f * float(i);
    keys[i].pos[2] = -8.0f;
  }
  const d3_Vec3 start = d3_MainCamera->pos;
  ASSERT_NE(CreateObjAnim(d3_MainCamera, 0x1000 | 0x0400 | 0x020000, 3, keys), nullptr); // hold, spline, playing
  // One call per tick for 200 ticks, more than the three keys of 20 need, so the animation also
  // gets past its end and is removed.
  for (uint32_t t = 501; t <= 700; ++t) d3_AnimateObject(d3_MainCamera, t);
  EXPECT_EQ(d3_MainCamera->anim, nullptr); // ended on the last key
  EXPECT_NEAR(d3_MainCamera->pos.x, start.x + 6.0f, 1e-4);
  EXPECT_NEAR(d3_MainCamera->pos.z, start.z - 8.0f, 1e-4);
  d3_KillObject(house);
  d3_KillObject(stall);
  EXPECT_EQ(d3_FirstStockObject(), nullptr);
  EXPECT_EQ(live_textures(), 0);
}

} // namespace
