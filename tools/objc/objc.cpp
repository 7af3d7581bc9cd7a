// Builds a geometry file (.bgf) from a Wavefront OBJ model and its MTL materials: the token
// stream first, then the fast-load chunk appended by the engine's own AddFLChunk, so the game
// never has to rewrite its data.
//
//   vobra_objc MODEL.obj OUT.bgf
//   vobra_objc --figures RECIPE OUTDIR   (every figure of the recipe: OUTDIR/NAME.bgf)
//   vobra_objc --texture-set SET OUT.TXS   (a model's texture set)
//
// OBJ lines: v X Y Z (y up, as in the engine), vt U V, f A[/T[/N]] B... (polygons become
// fans), usemtl NAME, mtllib FILE (beside the model), o/g NAME (each group's corners are
// ordered to face away from the group's centre), tag NAME X Y Z (a named point),
// vobra_keep_points (the reader keeps every point in its order, for morph animations).
// MTL lines: newmtl NAME, map_Kd TEXTURE, d ALPHA (0 to 1), and our options
// vobra_glow BRIGHTNESS, vobra_colourkey, vobra_unlit, vobra_scroll U V (scroll indices),
// vobra_second TEXTURE, vobra_reflection TEXTURE, vobra_mirror (a mirror surface; it needs an
// alpha below 1).
// SET lines: model FILE.obj (beside the set, first), row MATERIAL=TEXTURE ... (one row of the
// set; a material the row does not name keeps the texture its MTL gives it).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine3d/d3_bgf.h"
#include "engine3d/d3_stock.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "tests/fixtures/bgf_writer.h"
#include "tests/fixtures/file_tree.h"
#include "tools/objc/figure_recipe.h"

namespace {

using Vec = std::array<float, 3>;

struct Corner {
  int v, t;
};

struct Face {
  Corner c[3];
  int material;
  int group;
};

[[noreturn]] void die(const std::string& where, const std::string& why) {
  fprintf(stderr, "vobra_objc: %s: %s\n", where.c_str(), why.c_str());
  exit(1);
}

std::string dir_of(const std::string& path) {
  size_t s = path.rfind('/');
  return s == std::string::npos ? "." : path.substr(0, s);
}

void read_mtl(const std::string& path, std::vector<bgfw_Material>& mats, std::map<std::string, int>& names) {
  std::ifstream in(path);
  if (!in) die(path, "cannot read");
  std::string text;
  int line = 0;
  bgfw_Material* cur = nullptr;
  while (std::getline(in, text)) {
    ++line;
    std::istringstream ln(text);
    std::string op;
    if (!(ln >> op) || op[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(line);
    if (op == "newmtl") {
      std::string name;
      if (!(ln >> name)) die(where, "newmtl NAME");
      names[name] = int(mats.size());
      mats.push_back(bgfw_Material{});
      cur = &mats.back();
      continue;
    }
    if (!cur) die(where, "no material open");
    if (op == "map_Kd") {
      if (!(ln >> cur->tex)) die(where, "map_Kd TEXTURE");
    } else if (op == "vobra_second") {
      if (!(ln >> cur->second)) die(where, "vobra_second TEXTURE");
    } else if (op == "vobra_reflection") {
      if (!(ln >> cur->refl)) die(where, "vobra_reflection TEXTURE");
    } else if (op == "d") {
      float d;
      if (!(ln >> d) || d < 0 || d > 1) die(where, "d ALPHA (0 to 1)");
      cur->alpha = uint8_t(d * 255.0f + 0.5f);
      if (cur->alpha < 255 && cur->mode == 0) cur->mode = 1;
    } else if (op == "vobra_glow") {
      int g;
      if (!(ln >> g) || g < 0 || g > 255) die(where, "vobra_glow BRIGHTNESS");
      cur->mode = 2;
      cur->packed_b = uint8_t((cur->packed_b & 1) | (g & 0xFE));
    } else if (op == "vobra_colourkey") {
      cur->packed_a |= 1;
    } else if (op == "vobra_unlit") {
      cur->packed_a |= 2;
    } else if (op == "vobra_mirror") {
      cur->packed_a |= 0x40;
    } else if (op == "vobra_scroll") {
      int u, v;
      if (!(ln >> u >> v) || u < 0 || u > 31 || v < 0 || v > 15) die(where, "vobra_scroll U V");
      cur->u_scroll = uint8_t(u);
      cur->v_scroll = uint8_t(v);
    }
    // Other MTL statements (Ka, Kd, Ns, illum, ...) say nothing the engine keeps.
  }
}

// A model as read: points and faces in the engine's axes, materials, tags.
struct Model {
  std::vector<Vec> points;
  std::vector<std::array<float, 2>> uvs;
  std::vector<Face> faces;
  std::vector<bgfw_Material> mats;
  std::vector<bgfw_Tag> tags;
  std::map<std::string, int> mat_names;
  bool keep_points = false;
};

Model read_obj(const std::string& model) {
  std::ifstream in(model);
  if (!in) die(model, "cannot read");
  Model m;
  std::map<std::string, int>& mat_names = m.mat_names;
  int material = -1, group = 0;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    std::istringstream ln(text);
    std::string op;
    if (!(ln >> op) || op[0] == '#') continue;
    const std::string where = model + ":" + std::to_string(line);
    if (op == "v") {
      Vec p;
      if (!(ln >> p[0] >> p[1] >> p[2])) die(where, "v X Y Z");
      m.points.push_back(p);
    } else if (op == "vt") {
      std::array<float, 2> t;
      if (!(ln >> t[0] >> t[1])) die(where, "vt U V");
      m.uvs.push_back(t);
    } else if (op == "mtllib") {
      std::string file;
      if (!(ln >> file)) die(where, "mtllib FILE");
      read_mtl(dir_of(model) + "/" + file, m.mats, mat_names);
    } else if (op == "usemtl") {
      std::string name;
      if (!(ln >> name) || !mat_names.count(name)) die(where, "usemtl of an unknown material");
      material = mat_names[name];
    } else if (op == "o" || op == "g") {
      ++group;
    } else if (op == "tag") {
      bgfw_Tag t;
      Vec p;
      if (!(ln >> t.name >> p[0] >> p[1] >> p[2]) || t.name.size() > 63) die(where, "tag NAME X Y Z");
      t.pos = p; // tags are kept in the engine's axes as read
      if (m.tags.size() == 4) die(where, "at most 4 tags");
      m.tags.push_back(t);
    } else if (op == "f") {
      std::vector<Corner> ring;
      std::string c;
      while (ln >> c) {
        Corner k{0, 0};
        if (sscanf(c.c_str(), "%d/%d", &k.v, &k.t) < 1) die(where, "f A[/T[/N]] ...");
        if (k.v < 1 || size_t(k.v) > m.points.size() || k.t < 0 || size_t(k.t) > m.uvs.size())
          die(where, "index outside the points or texture coordinates");
        ring.push_back(k);
      }
      if (ring.size() < 3) die(where, "a face needs 3 corners");
      for (size_t i = 1; i + 1 < ring.size(); ++i) m.faces.push_back({{ring[0], ring[i], ring[i + 1]}, material, group});
    } else if (op == "vobra_keep_points") {
      m.keep_points = true;
    } else if (op == "vn" || op == "s" || op == "l") {
      // normals are computed by the engine; smoothing groups and lines are not kept
    } else {
      die(where, "unknown line");
    }
  }
  return m;
}

// A figure of the recipe: its body's boxes, a material per texture it wears, the points kept.
Model figure_model(const figr::Recipe& r, const figr::Figure& f) {
  const figr::Body& body = *r.find(f.word);
  const figr::Mesh mesh = figr::Expand(body);
  Model m;
  m.keep_points = true;
  m.points = mesh.points;
  m.uvs = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  std::map<std::string, int> index;
  for (const figr::Box& b : body.boxes)
    if (!index.count(b.material)) {
      const auto worn = f.textures.find(b.material);
      bgfw_Material mat;
      mat.tex = worn != f.textures.end() ? worn->second : r.materials.at(b.material);
      index[b.material] = int(m.mats.size());
      m.mats.push_back(mat);
    }
  for (const figr::Mesh::Quad& q : mesh.quads) {
    const int mat = index[body.boxes[size_t(q.box)].material];
    const Corner c[4] = {{q.idx[0] + 1, 1}, {q.idx[1] + 1, 2}, {q.idx[2] + 1, 3}, {q.idx[3] + 1, 4}};
    m.faces.push_back({{c[0], c[1], c[2]}, mat, q.box + 1});
    m.faces.push_back({{c[0], c[2], c[3]}, mat, q.box + 1});
  }
  for (const figr::Tag& t : body.tags) {
    bgfw_Tag tag;
    tag.name = t.name;
    tag.pos = t.pos;
    m.tags.push_back(tag);
  }
  return m;
}

std::string make_bgf(const Model& m, const std::string& where) {
  if (m.faces.empty() || m.points.empty()) die(where, "no faces");
  if (m.points.size() > size_t(D3_BGF_MAX_POINTS) || m.faces.size() > size_t(D3_BGF_MAX_POLYS)) die(where, "too large");
  // Each group's centre: its corners are ordered to face away from it.
  std::map<int, std::pair<Vec, int>> centres;
  for (const Face& f : m.faces)
    for (const Corner& k : f.c) {
      auto& [sum, n] = centres[f.group];
      for (int a = 0; a < 3; ++a) sum[a] += m.points[size_t(k.v - 1)][a];
      ++n;
    }
  bgfw_File file;
  file.materials = m.mats;
  file.tags = m.tags;
  if (m.keep_points) {
    file.write_flags = true;
    file.flags |= 2;
  }
  bgfw_Mesh mesh;
  for (const Vec& p : m.points) mesh.points.push_back(bgfw_ToFileAxes(p));
  for (const Face& f : m.faces) {
    const auto& [sum, n] = centres[f.group];
    const Vec centre{sum[0] / float(n), sum[1] / float(n), sum[2] / float(n)};
    Corner c[3] = {f.c[0], f.c[1], f.c[2]};
    if (!bgfw_FacesOut(m.points[size_t(c[0].v - 1)], m.points[size_t(c[1].v - 1)], m.points[size_t(c[2].v - 1)], centre))
      std::swap(c[1], c[2]);
    bgfw_Poly p;
    for (int i = 0; i < 3; ++i) {
      p.idx[size_t(i)] = c[i].v - 1;
      p.u[size_t(i)] = c[i].t ? m.uvs[size_t(c[i].t - 1)][0] : 0.0f;
      p.v[size_t(i)] = c[i].t ? m.uvs[size_t(c[i].t - 1)][1] : 0.0f;
    }
    p.material = f.material;
    mesh.polys.push_back(p);
  }
  file.meshes = {mesh};
  return bgfw_Make(file);
}

// The engine appends its chunk to each written file of the directory.
int append_chunks(const std::string& dir, const std::vector<std::string>& names) {
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, 0);
  m_init(4096);
  int rc = 0;
  if (!vfs_init(dir.c_str(), VFS_MODE_KEEPCASE)) {
    fprintf(stderr, "vobra_objc: %s: cannot open\n", dir.c_str());
    rc = 1;
  }
  for (size_t i = 0; rc == 0 && i < names.size(); ++i)
    if (!AddFLChunk(names[i].c_str(), 1)) {
      fprintf(stderr, "vobra_objc: %s/%s: the chunk could not be appended\n", dir.c_str(), names[i].c_str());
      rc = 1;
    }
  vfs_exit(0);
  m_shutdown();
  err_Stop();
  return rc;
}

// The texture the engine takes for a material: its reflection, else its texture, else its
// second texture.
std::string loaded_texture(const bgfw_Material& m) {
  return !m.refl.empty() ? m.refl : !m.tex.empty() ? m.tex : m.second;
}

void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

bool same_material(const bgfw_Material& a, const bgfw_Material& b) {
  return a.tex == b.tex && a.second == b.second && a.refl == b.refl && a.mode == b.mode && a.alpha == b.alpha &&
         a.packed_a == b.packed_a && a.packed_b == b.packed_b && a.u_scroll == b.u_scroll &&
         a.v_scroll == b.v_scroll && a.tile_u == b.tile_u && a.tile_v == b.tile_v && a.offset_u == b.offset_u &&
         a.offset_v == b.offset_v && a.rotation == b.rotation;
}

// The texture columns of the model as the engine's reader numbers them: equal materials are
// one, numbered by their first use in the faces' order; unused ones have none (-1).
std::vector<int> texture_columns(const Model& m, int* count) {
  std::vector<int> rep(m.mats.size()), column(m.mats.size(), -1), out(m.mats.size(), -1);
  for (size_t j = 0; j < m.mats.size(); ++j) {
    rep[j] = int(j);
    for (size_t i = 0; i < j && rep[j] == int(j); ++i)
      if (rep[i] == int(i) && same_material(m.mats[i], m.mats[j])) rep[j] = int(i);
  }
  *count = 0;
  for (const Face& f : m.faces)
    if (f.material >= 0 && column[size_t(rep[size_t(f.material)])] < 0) column[size_t(rep[size_t(f.material)])] = (*count)++;
  for (size_t j = 0; j < m.mats.size(); ++j) out[j] = column[size_t(rep[j])];
  return out;
}

// A texture-set file: its magic, rows, columns (the model's texture columns), then every
// row's names, each ended by a zero byte.
int write_texture_set(const std::string& set, const std::string& out) {
  std::ifstream in(set);
  if (!in) die(set, "cannot read");
  Model m;
  bool model = false;
  std::vector<int> columns;
  int count = 0;
  std::vector<std::vector<std::string>> rows;
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    std::istringstream ln(text);
    std::string op;
    if (!(ln >> op) || op[0] == '#') continue;
    const std::string where = set + ":" + std::to_string(line);
    if (op == "model" && !model) {
      std::string file;
      if (!(ln >> file)) die(where, "model FILE.obj");
      m = read_obj(dir_of(set) + "/" + file);
      columns = texture_columns(m, &count);
      model = true;
      continue;
    }
    if (op != "row" || !model) die(where, "model FILE.obj, then row MATERIAL=TEXTURE ...");
    std::vector<std::string> row(static_cast<size_t>(count));
    for (size_t j = m.mats.size(); j-- > 0;)
      if (columns[j] >= 0) row[size_t(columns[j])] = loaded_texture(m.mats[j]);
    for (std::string pair; ln >> pair;) {
      const size_t eq = pair.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == pair.size()) die(where, "MATERIAL=TEXTURE");
      const auto it = m.mat_names.find(pair.substr(0, eq));
      if (it == m.mat_names.end()) die(where, "a material the model does not have");
      if (columns[size_t(it->second)] < 0) die(where, "a material no face of the model uses");
      if (pair.size() - eq - 1 > 63) die(where, "a texture name longer than 63 characters");
      row[size_t(columns[size_t(it->second)])] = pair.substr(eq + 1);
    }
    rows.push_back(row);
  }
  if (rows.empty() || count == 0) die(set, "no row, or a model without materials");
  if (rows.size() > size_t(D3_TXS_MAX_ROWS)) die(set, "too many rows");
  std::string bytes;
  put32(bytes, D3_TXS_MAGIC);
  put32(bytes, uint32_t(rows.size()));
  put32(bytes, uint32_t(count));
  for (const std::vector<std::string>& row : rows)
    for (const std::string& name : row) bytes.append(name).push_back('\0');
  if (!ftree_WriteFile(out, bytes)) die(out, "cannot write");
  return 0;
}

} // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--texture-set") return write_texture_set(argv[2], argv[3]);
  if (argc == 4 && std::string(argv[1]) == "--figures") {
    figr::Recipe r;
    std::string error;
    if (!figr::Read(argv[2], r, error)) die("recipe", error);
    const std::string dir = argv[3];
    std::vector<std::string> names;
    for (const figr::Figure& f : r.figures) {
      const std::string name = f.name + ".bgf";
      if (!ftree_WriteFile(dir + "/" + name, make_bgf(figure_model(r, f), f.name))) die(dir + "/" + name, "cannot write");
      names.push_back(name);
    }
    return append_chunks(dir, names);
  }
  if (argc != 3) {
    fprintf(stderr, "usage: vobra_objc MODEL.obj OUT.bgf | vobra_objc --figures RECIPE OUTDIR | "
                    "vobra_objc --texture-set SET OUT.TXS\n");
    return 2;
  }
  const std::string model = argv[1];
  const Model m = read_obj(model);
  const std::string out = argv[2];
  if (!ftree_WriteFile(out, make_bgf(m, model))) die(out, "cannot write");
  const size_t slash = out.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : out.substr(0, slash);
  const std::string name = slash == std::string::npos ? out : out.substr(slash + 1);
  return append_chunks(dir, {name});
}
