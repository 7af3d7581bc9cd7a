// The demo towns' layout as their sources describe it: every model of the town scenes (the
// demo town and the tutorial's) stands on ground of its own (no two footprints meet), and the
// market stall's canopy is a closed, opaque roof.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/fixtures/file_tree.h"

#include <gtest/gtest.h>

namespace {

struct Box {
  float x0, x1, z0, z1;
};

struct Placed {
  std::string name;
  Box box;
};

// The value of "key=" in a scene line's words, "" when absent.
std::string field(const std::vector<std::string>& words, const std::string& key) {
  for (const std::string& w : words)
    if (w.rfind(key + "=", 0) == 0) return w.substr(key.size() + 1);
  return "";
}

std::vector<float> numbers(const std::string& list) {
  std::vector<float> out;
  std::stringstream in(list);
  std::string item;
  while (std::getline(in, item, ',')) out.push_back(std::strtof(item.c_str(), nullptr));
  return out;
}

// The x and z extents of a model's points, or of one of its groups.
Box model_box(const std::string& model, const std::string& group = "") {
  std::string text = ftree_ReadFile(std::string(VOBRA_MODEL_DIR) + model + ".obj");
  Box b{1e9f, -1e9f, 1e9f, -1e9f};
  std::stringstream in(text);
  std::string line, current;
  while (std::getline(in, line)) {
    std::stringstream l(line);
    std::string tag;
    l >> tag;
    if (tag == "o" || tag == "g") l >> current;
    if (tag != "v" || (!group.empty() && current != group)) continue;
    float x = 0, y = 0, z = 0;
    l >> x >> y >> z;
    b = {std::min(b.x0, x), std::max(b.x1, x), std::min(b.z0, z), std::max(b.z1, z)};
  }
  return b;
}

// The footprint in the town: the model's box turned about y and moved to the position.
Box placed(const Box& m, float yaw, float px, float pz) {
  const float c = std::cos(yaw), s = std::sin(yaw);
  Box out{1e9f, -1e9f, 1e9f, -1e9f};
  for (float x : {m.x0, m.x1})
    for (float z : {m.z0, m.z1}) {
      const float wx = px + x * c + z * s, wz = pz - x * s + z * c;
      out = {std::min(out.x0, wx), std::max(out.x1, wx), std::min(out.z0, wz), std::max(out.z1, wz)};
    }
  return out;
}

bool meet(const Box& a, const Box& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.z0 < b.z1 && b.z0 < a.z1; }

std::vector<Placed> town_models(const char* scene) {
  std::string text = ftree_ReadFile(scene);
  EXPECT_FALSE(text.empty());
  std::map<std::string, std::pair<float, float>> where; // every object's position in the town
  std::vector<Placed> out;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::stringstream l(line);
    std::vector<std::string> words;
    for (std::string w; l >> w;) words.push_back(w);
    if (words.size() < 3 || words[0] != "object") continue;
    std::vector<float> pos = numbers(field(words, "pos"));
    pos.resize(3, 0.0f);
    float x = pos[0], z = pos[2];
    const std::string parent = field(words, "parent");
    if (!parent.empty()) {
      EXPECT_TRUE(where.count(parent)) << words[1];
      x += where[parent].first, z += where[parent].second;
    }
    where[words[1]] = {x, z};
    const std::string geometry = field(words, "geometry");
    if (geometry.empty()) continue;
    std::vector<float> angles = numbers(field(words, "angles"));
    angles.resize(3, 0.0f);
    out.push_back({words[1], placed(model_box(geometry), angles[1], x, z)});
  }
  return out;
}

TEST(TownLayout, NoTwoModelsOfTheTownStandInsideEachOther) {
  for (const char* scene : {VOBRA_TOWN_SCENE, VOBRA_TUTORIAL_SCENE}) {
    SCOPED_TRACE(scene);
    std::vector<Placed> models = town_models(scene);
    int stalls = 0;
    for (const Placed& m : models) stalls += m.name.rfind("ob_MARKTSTAND_", 0) == 0;
    EXPECT_EQ(stalls, 6);
    for (size_t i = 0; i < models.size(); ++i)
      for (size_t j = i + 1; j < models.size(); ++j)
        EXPECT_FALSE(meet(models[i].box, models[j].box)) << models[i].name << " and " << models[j].name;
  }
}

TEST(TownLayout, TheStallsCanopyIsAClosedOpaqueRoof) {
  std::string text = ftree_ReadFile(std::string(VOBRA_MODEL_DIR) + "stall.obj");
  std::stringstream in(text);
  std::string line, group, material;
  std::vector<std::vector<float>> points;
  std::map<std::pair<int, int>, int> edges; // the canopy's edges and how many faces share each
  float low = 1e9f, high = -1e9f;
  while (std::getline(in, line)) {
    std::stringstream l(line);
    std::string tag;
    l >> tag;
    if (tag == "v") {
      float x = 0, y = 0, z = 0;
      l >> x >> y >> z;
      points.push_back({x, y, z});
      if (group == "canopy") low = std::min(low, y), high = std::max(high, y);
    } else if (tag == "o" || tag == "g") {
      l >> group;
    } else if (tag == "usemtl" && group == "canopy") {
      l >> material;
    } else if (tag == "f" && group == "canopy") {
      std::vector<int> corners;
      for (std::string c; l >> c;) corners.push_back(std::atoi(c.c_str()));
      for (size_t k = 0; k < corners.size(); ++k) {
        int a = corners[k], b = corners[(k + 1) % corners.size()];
        ++edges[{std::min(a, b), std::max(a, b)}];
      }
    }
  }
  ASSERT_FALSE(edges.empty());
  for (const auto& [edge, faces] : edges) EXPECT_EQ(faces, 2) << edge.first << "-" << edge.second;
  EXPECT_GE(high - low, 50.0f) << "a ridge above the eaves";
  // Its material draws opaque: no alpha below 1 in the materials file.
  std::string mtl = ftree_ReadFile(std::string(VOBRA_MODEL_DIR) + "town.mtl");
  std::stringstream m(mtl);
  std::string current;
  bool found = false;
  while (std::getline(m, line)) {
    std::stringstream l(line);
    std::string tag;
    l >> tag;
    if (tag == "newmtl") l >> current, found |= current == material;
    if (tag == "d" && current == material) {
      float d = 1;
      l >> d;
      EXPECT_GE(d, 1.0f) << material;
    }
  }
  EXPECT_TRUE(found) << material;
}

} // namespace
