// The figure recipe of the data builders: bodies made of boxes (one body per model word) and
// the figures that dress a body in textures. tools/objc builds every figure's geometry from it
// and tools/animc a body's animations over the same points, so both read it here.
//
// Lines: material NAME TEXTURE (a material's default texture);
// body WORD (opens a body; its figures' names end in _WORD);
// copy WORD (the boxes and tags of an earlier body);
// box GROUP MATERIAL X0 Y0 Z0 X1 Y1 Z1 [TOP] (an upright box, y up, its top face scaled by TOP
// about its centre; the animations turn points by GROUP);
// tag NAME X Y Z (a named point of the body);
// animations FOLDER... (where the body's animation sources lie; the build reads it);
// figure NAME [MATERIAL=TEXTURE ...] (a figure of the body its name ends in).
#pragma once
#include <array>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace figr {

using Vec = std::array<float, 3>;

struct Box {
  std::string group, material;
  Vec lo{}, hi{};
  float top = 1.0f;
};

struct Tag {
  std::string name;
  Vec pos{};
};

struct Body {
  std::string word;
  std::vector<Box> boxes;
  std::vector<Tag> tags;
  std::vector<std::string> animations;
};

struct Figure {
  std::string name, word;
  std::map<std::string, std::string> textures; // material -> texture
};

struct Recipe {
  std::map<std::string, std::string> materials; // material -> default texture
  std::vector<Body> bodies;
  std::vector<Figure> figures;

  const Body* find(const std::string& word) const {
    for (const Body& b : bodies)
      if (b.word == word) return &b;
    return nullptr;
  }
};

// A body as points (8 a box, in box order), each point's group, and quads of point indices.
struct Mesh {
  std::vector<Vec> points;
  std::vector<std::string> group_of;
  struct Quad {
    std::array<int, 4> idx; // 0-based
    int box;
  };
  std::vector<Quad> quads;
};

inline Mesh Expand(const Body& b) {
  Mesh m;
  static constexpr std::array<std::array<int, 4>, 6> kFaces = {
      {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}}};
  for (size_t k = 0; k < b.boxes.size(); ++k) {
    const Box& x = b.boxes[k];
    const float cx = (x.lo[0] + x.hi[0]) / 2, cz = (x.lo[2] + x.hi[2]) / 2;
    const int first = int(m.points.size());
    for (int z = 0; z < 2; ++z)
      for (int y = 0; y < 2; ++y)
        for (int xi = 0; xi < 2; ++xi) {
          Vec p{xi ? x.hi[0] : x.lo[0], y ? x.hi[1] : x.lo[1], z ? x.hi[2] : x.lo[2]};
          if (y) {
            p[0] = cx + (p[0] - cx) * x.top;
            p[2] = cz + (p[2] - cz) * x.top;
          }
          m.points.push_back(p);
          m.group_of.push_back(x.group);
        }
    for (const auto& f : kFaces) m.quads.push_back({{first + f[0], first + f[1], first + f[2], first + f[3]}, int(k)});
  }
  return m;
}

// The word a figure's name ends in: the text after its first '_' up to the next one.
inline std::string WordOf(const std::string& name) {
  const size_t a = name.find('_');
  if (a == std::string::npos) return {};
  const size_t b = name.find('_', a + 1);
  return name.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

// Reads the recipe; false with the place and reason in error.
inline bool Read(const std::string& path, Recipe& r, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = path + ": cannot read";
    return false;
  }
  std::string text;
  int line = 0;
  Body* cur = nullptr;
  auto fail = [&](const std::string& why) {
    error = path + ":" + std::to_string(line) + ": " + why;
    return false;
  };
  while (std::getline(in, text)) {
    ++line;
    std::istringstream ln(text);
    std::string op;
    if (!(ln >> op) || op[0] == '#') continue;
    if (op == "material") {
      std::string name, tex;
      if (!(ln >> name >> tex)) return fail("material NAME TEXTURE");
      r.materials[name] = tex;
    } else if (op == "body") {
      std::string word;
      if (!(ln >> word) || word.find('_') != std::string::npos) return fail("body WORD (no '_')");
      if (r.find(word)) return fail("body " + word + " twice");
      r.bodies.push_back(Body{word, {}, {}, {}});
      cur = &r.bodies.back();
    } else if (op == "copy") {
      std::string word;
      if (!cur || !(ln >> word)) return fail("copy WORD inside a body");
      const Body* from = r.find(word);
      if (!from || from == cur) return fail("copy of an unknown body");
      const Body copy = *from;
      cur->boxes.insert(cur->boxes.end(), copy.boxes.begin(), copy.boxes.end());
      cur->tags.insert(cur->tags.end(), copy.tags.begin(), copy.tags.end());
    } else if (op == "box") {
      Box x;
      if (!cur || !(ln >> x.group >> x.material >> x.lo[0] >> x.lo[1] >> x.lo[2] >> x.hi[0] >> x.hi[1] >> x.hi[2]))
        return fail("box GROUP MATERIAL X0 Y0 Z0 X1 Y1 Z1 [TOP] inside a body");
      if (!(ln >> x.top)) x.top = 1.0f;
      if (!r.materials.count(x.material)) return fail("box of an unknown material");
      for (int a = 0; a < 3; ++a)
        if (!(x.lo[a] < x.hi[a])) return fail("box corners out of order");
      if (!(x.top > 0.0f && x.top <= 4.0f)) return fail("box TOP (0 to 4)");
      cur->boxes.push_back(x);
    } else if (op == "tag") {
      Tag t;
      if (!cur || !(ln >> t.name >> t.pos[0] >> t.pos[1] >> t.pos[2]) || t.name.size() > 63)
        return fail("tag NAME X Y Z inside a body");
      for (Tag& old : cur->tags)
        if (old.name == t.name) old.pos = t.pos, t.name.clear();
      if (!t.name.empty()) cur->tags.push_back(t);
      if (cur->tags.size() > 4) return fail("at most 4 tags");
    } else if (op == "animations") {
      std::string folder;
      if (!cur) return fail("animations FOLDER... inside a body");
      while (ln >> folder) cur->animations.push_back(folder);
    } else if (op == "figure") {
      Figure f;
      if (!(ln >> f.name)) return fail("figure NAME [MATERIAL=TEXTURE ...]");
      f.word = WordOf(f.name);
      if (!r.find(f.word)) return fail("figure " + f.name + " of no body");
      for (const Figure& old : r.figures)
        if (old.name == f.name) return fail("figure " + f.name + " twice");
      std::string set;
      while (ln >> set) {
        const size_t eq = set.find('=');
        if (eq == std::string::npos || !r.materials.count(set.substr(0, eq)) || eq + 1 == set.size())
          return fail("MATERIAL=TEXTURE of a known material");
        f.textures[set.substr(0, eq)] = set.substr(eq + 1);
      }
      r.figures.push_back(f);
    } else {
      return fail("unknown line");
    }
  }
  for (const Body& b : r.bodies)
    if (b.boxes.empty()) {
      error = path + ": body " + b.word + " has no boxes";
      return false;
    }
  return true;
}

} // namespace figr
