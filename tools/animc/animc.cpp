// Builds a figure's morph animation (.baf) from a text source over the figure's OBJ model:
// every frame's points are the model's rest pose with each group turned about its pivot,
// plus the root motion; frame 0 is the rest pose. Points are in the engine's axes and in the
// model's vertex order, as the geometry reader keeps them for a model with kept points.
//
//   vobra_animc MODEL.obj SOURCE.txt OUT.baf
//   vobra_animc --figures RECIPE WORD SOURCE.txt OUT.baf   (over the recipe's body WORD)
//
// Source lines: frames N, step TICKS (time stamp step per frame), loop FIRST LAST,
// root X Y Z (root motion per frame), turn DEGREES (the root turned about y, growing evenly
// to DEGREES at the last frame; positive turns +z towards -x), group NAME PIVOT_X PIVOT_Y PIVOT_Z AXIS_X AXIS_Y AXIS_Z
// FRAME DEGREES [FRAME DEGREES ...] (key angles, linear between keys, held outside them),
// tag NAME GROUP (the model's tag follows the group).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/baf_writer.h"
#include "tests/fixtures/file_tree.h"
#include "tools/objc/figure_recipe.h"

namespace {

using Vec = std::array<float, 3>;

[[noreturn]] void die(const std::string& where, const std::string& why) {
  fprintf(stderr, "vobra_animc: %s: %s\n", where.c_str(), why.c_str());
  exit(1);
}

struct Model {
  std::vector<Vec> points;
  std::vector<std::string> group_of; // per point
  std::map<std::string, Vec> tags;
};

Model read_model(const std::string& path) {
  std::ifstream in(path);
  if (!in) die(path, "cannot read");
  Model m;
  std::string text, group;
  while (std::getline(in, text)) {
    std::istringstream ln(text);
    std::string op;
    if (!(ln >> op) || op[0] == '#') continue;
    if (op == "v") {
      Vec p;
      if (!(ln >> p[0] >> p[1] >> p[2])) die(path, "v X Y Z");
      m.points.push_back(p);
      m.group_of.push_back(group);
    } else if (op == "o" || op == "g") {
      ln >> group;
    } else if (op == "tag") {
      std::string name;
      Vec p;
      if (!(ln >> name >> p[0] >> p[1] >> p[2])) die(path, "tag NAME X Y Z");
      m.tags[name] = p;
    }
  }
  if (m.points.empty()) die(path, "no points");
  return m;
}

// The recipe's body: its boxes' points in their order, each in its box's group.
Model recipe_model(const std::string& path, const std::string& word) {
  figr::Recipe r;
  std::string error;
  if (!figr::Read(path, r, error)) die("recipe", error);
  const figr::Body* b = r.find(word);
  if (!b) die(path, "no body " + word);
  const figr::Mesh mesh = figr::Expand(*b);
  Model m;
  m.points = mesh.points;
  m.group_of = mesh.group_of;
  for (const figr::Tag& t : b->tags) m.tags[t.name] = t.pos;
  return m;
}

struct Group {
  Vec pivot{}, axis{};
  std::vector<std::pair<int, float>> keys; // frame, degrees
};

struct Source {
  int frames = 0, step = 2, loop_first = -1, loop_last = -1;
  Vec root{};
  float turn = 0.0f; // degrees at the last frame
  std::map<std::string, Group> groups;
  std::vector<std::pair<std::string, std::string>> tags; // tag, group
};

Source read_source(const std::string& path) {
  std::ifstream in(path);
  if (!in) die(path, "cannot read");
  Source s;
  std::string text;
  int line = 0;
  while (std::getline(in, text)) {
    ++line;
    std::istringstream ln(text);
    std::string op;
    if (!(ln >> op) || op[0] == '#') continue;
    const std::string where = path + ":" + std::to_string(line);
    if (op == "frames") {
      if (!(ln >> s.frames) || s.frames < 1 || s.frames > 1000) die(where, "frames N (1 to 1000)");
    } else if (op == "step") {
      if (!(ln >> s.step) || s.step < 1) die(where, "step TICKS");
    } else if (op == "loop") {
      if (!(ln >> s.loop_first >> s.loop_last)) die(where, "loop FIRST LAST");
    } else if (op == "root") {
      if (!(ln >> s.root[0] >> s.root[1] >> s.root[2])) die(where, "root X Y Z");
    } else if (op == "turn") {
      if (!(ln >> s.turn)) die(where, "turn DEGREES");
    } else if (op == "group") {
      std::string name;
      Group g;
      if (!(ln >> name >> g.pivot[0] >> g.pivot[1] >> g.pivot[2] >> g.axis[0] >> g.axis[1] >> g.axis[2]))
        die(where, "group NAME PIVOT AXIS KEYS");
      int f;
      float deg;
      while (ln >> f >> deg) g.keys.push_back({f, deg});
      const float len = std::sqrt(g.axis[0] * g.axis[0] + g.axis[1] * g.axis[1] + g.axis[2] * g.axis[2]);
      if (g.keys.empty() || len < 1e-6f) die(where, "a group needs an axis and keys");
      for (float& a : g.axis) a /= len;
      s.groups[name] = g;
    } else if (op == "tag") {
      std::string tag, group;
      if (!(ln >> tag >> group)) die(where, "tag NAME GROUP");
      s.tags.push_back({tag, group});
    } else {
      die(where, "unknown line");
    }
  }
  if (s.frames < 1) die(path, "no frames line");
  return s;
}

float angle_at(const Group& g, int frame) {
  if (frame <= g.keys.front().first) return g.keys.front().second;
  for (size_t i = 1; i < g.keys.size(); ++i)
    if (frame <= g.keys[i].first) {
      const auto [f0, a0] = g.keys[i - 1];
      const auto [f1, a1] = g.keys[i];
      return f1 == f0 ? a1 : a0 + (a1 - a0) * float(frame - f0) / float(f1 - f0);
    }
  return g.keys.back().second;
}

// p turned about the y axis the way the engine turns an object by yaw.
Vec yaw(const Vec& p, float degrees) {
  const float t = degrees * 3.14159265f / 180.0f, c = std::cos(t), s = std::sin(t);
  return {p[0] * c - p[2] * s, p[1], p[0] * s + p[2] * c};
}

// p turned about the axis through the pivot (Rodrigues).
Vec turn(const Vec& p, const Group& g, float degrees) {
  const float t = degrees * 3.14159265f / 180.0f, c = std::cos(t), s = std::sin(t);
  const Vec v{p[0] - g.pivot[0], p[1] - g.pivot[1], p[2] - g.pivot[2]};
  const Vec& k = g.axis;
  const Vec kxv{k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
  const float kv = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
  Vec r;
  for (int i = 0; i < 3; ++i) r[i] = g.pivot[i] + v[i] * c + kxv[i] * s + k[i] * kv * (1 - c);
  return r;
}

} // namespace

int main(int argc, char** argv) {
  const bool recipe = argc == 6 && std::string(argv[1]) == "--figures";
  if (argc != 4 && !recipe) {
    fprintf(stderr, "usage: vobra_animc MODEL.obj SOURCE.txt OUT.baf | vobra_animc --figures RECIPE WORD SOURCE.txt OUT.baf\n");
    return 2;
  }
  const std::string source = argv[recipe ? 4 : 2], output = argv[recipe ? 5 : 3];
  const Model m = recipe ? recipe_model(argv[2], argv[3]) : read_model(argv[1]);
  const Source s = read_source(source);
  for (const auto& [tag, group] : s.tags)
    if (!m.tags.count(tag)) die(source, "the model has no tag " + tag);
  if (s.tags.size() > 4) die(source, "at most 4 tags");
  bafw_File out;
  if (s.loop_first >= 0) {
    out.loop_first = s.loop_first;
    out.loop_last = s.loop_last;
  }
  if (!s.tags.empty()) out.tag_count = int32_t(s.tags.size());
  for (int k = 0; k < s.frames; ++k) {
    const Vec root{s.root[0] * float(k), s.root[1] * float(k), s.root[2] * float(k)};
    const float turned = s.frames > 1 ? s.turn * float(k) / float(s.frames - 1) : s.turn;
    bafw_Frame frame;
    bafw_Mesh mesh;
    mesh.time = s.step * k;
    for (size_t i = 0; i < m.points.size(); ++i) {
      Vec p = m.points[i];
      const auto g = s.groups.find(m.group_of[i]);
      if (g != s.groups.end()) p = turn(p, g->second, angle_at(g->second, k));
      p = yaw(p, turned);
      mesh.points.push_back({p[0] + root[0], p[1] + root[1], p[2] + root[2]});
    }
    frame.meshes.push_back(mesh);
    frame.root_pos = {root[0], root[1], root[2]};
    frame.root_angles = {0.0f, turned * 3.14159265f / 180.0f, 0.0f};
    for (const auto& [tag, group] : s.tags) {
      Vec p = m.tags.at(tag);
      const auto g = s.groups.find(group);
      if (g != s.groups.end()) p = turn(p, g->second, angle_at(g->second, k));
      p = yaw(p, turned);
      frame.tags.push_back({tag, {p[0] + root[0], p[1] + root[1], p[2] + root[2]}, {}});
    }
    out.frames.push_back(frame);
  }
  if (!ftree_WriteFile(output, bafw_Make(out))) die(output, "cannot write");
  return 0;
}
