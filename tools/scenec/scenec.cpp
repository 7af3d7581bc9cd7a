// vobra_scenec SOURCE OUT
// Builds a scene (.ed3) or an object group (.ogr) from a text source, one item a line, with
// the fixture writer at the engine's version, gzip-compressed as the engine writes scenes.
// Lines ('#' starts a comment; vectors are x,y,z; key=value options after the words):
//   group                                   the file is an object group, not a scene
//   camera NAME
//   ambient BRIGHTNESS R,G,B                 lightcolour R,G,B      walkgrid SIDE
//   fog 0xRRGGBB START END
//   lightset N ambient=R,G,B light=R,G,B
//   fogset N K 0xRRGGBB START END            fog set K of light set N
//   object NAME TYPE [parent=NAME pos= angles= geometry= lods= user= detail= attach=
//          radius= intensity= falloff= colour= params= pose=X,Y,Z,AX,AY,AZ gridbits=N
//          view0= ... view9=X,Y,Z,AX,AY,AZ (the ten stored views)]
//          [hidden screenfixed lightoption shadows blob directed clearing blocking flat nooption]
//   lightentry NAME SET [radius= intensity= falloff= colour= pos= angles=]
//   event NAME|* EVENT TEXT...               an object's (or with '*' the scene's) binding
//   floor n=N cell=C scale=S [origin=X,Y,Z name= texinfo=]
//   floorslot SLOT NAME
//   heights base H      hill COL ROW RADIUS HEIGHT      slope COL0 ROW0 COL1 ROW1 HEIGHT
//   trench COL0 ROW0 COL1 ROW1 RADIUS HEIGHT   a hill drawn along a line (a river bed, a dyke)
//   legend CHAR SLOT     row CHARS              N rows of N characters, the first row is row 0
//   region INDEX texture=NAME sound=TYPE [speed= alpha=]   water region INDEX (1 the first)
//   waterlegend CHAR INDEX                   the character's vertices are water of that region
// Regions are numbered as the floor finds them: the first region is the one whose water comes
// first row by row. A water character needs a legend too, naming a slot with "WASSER".
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/scene_writer.h"
#include "tests/fixtures/zip_writer.h"

namespace {

struct Item {
  scw_Object obj;
  int parent = -1;
};

struct Source {
  bool group = false;
  scw_Scene scene;
  std::vector<Item> items;
  std::map<std::string, int> by_name;
  std::set<std::string> repeated; // names of several children (dummy_TUER): never referenced
  int base = 64;
  std::vector<float> heights;
  std::map<char, int> legend;
  std::vector<std::string> rows;
  std::vector<scw_Region> regions;
  std::vector<bool> region_given;
  std::map<char, int> water_legend;
};


int line_no = 0;
const char* source_name = "";

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s:%d: %s\n", source_name, line_no, what.c_str());
  std::exit(1);
}

float number(const std::string& s) {
  char* end = nullptr;
  float f = std::strtof(s.c_str(), &end);
  if (s.empty() || *end) fail("not a number: " + s);
  return f;
}
long integer(const std::string& s) {
  char* end = nullptr;
  long v = std::strtol(s.c_str(), &end, 0);
  if (s.empty() || *end) fail("not an integer: " + s);
  return v;
}
std::vector<float> numbers(const std::string& s, size_t count) {
  std::vector<float> out;
  std::stringstream in(s);
  std::string part;
  while (std::getline(in, part, ',')) out.push_back(number(part));
  if (out.size() != count) fail("expected " + std::to_string(count) + " numbers: " + s);
  return out;
}
scw_Vec3 vec(const std::string& s) {
  std::vector<float> v = numbers(s, 3);
  return {v[0], v[1], v[2]};
}

// Words before the first key=value, then the options.
struct Line {
  std::vector<std::string> words;
  std::map<std::string, std::string> keys;
  std::vector<std::string> flags;
};

Line split(const std::string& text, size_t positional) {
  Line l;
  std::stringstream in(text);
  std::string w;
  while (in >> w) {
    size_t eq = w.find('=');
    if (l.words.size() < positional)
      l.words.push_back(w);
    else if (eq != std::string::npos)
      l.keys[w.substr(0, eq)] = w.substr(eq + 1);
    else
      l.flags.push_back(w);
  }
  if (l.words.size() < positional) fail("too few words");
  return l;
}

bool take_flag(Line& l, const char* name) {
  for (auto it = l.flags.begin(); it != l.flags.end(); ++it)
    if (*it == name) {
      l.flags.erase(it);
      return true;
    }
  return false;
}

scw_Object* find(Source& src, const std::string& name) {
  auto it = src.by_name.find(name);
  if (it == src.by_name.end()) fail("no object " + name);
  if (src.repeated.count(name)) fail("object named twice: " + name);
  return &src.items[size_t(it->second)].obj;
}

void object_line(Source& src, const std::string& rest) {
  Line l = split(rest, 2);
  Item it;
  scw_Object& o = it.obj;
  o.name = l.words[0];
  o.type = int32_t(integer(l.words[1]));
  if (o.type < 0 || o.type > 8) fail("type outside 0..8");
  // A name may repeat among children of different parents (each building's door dummy); such
  // a name is never referenced.
  const bool repeat = src.by_name.count(o.name) != 0;
  if (repeat && !l.keys.count("parent")) fail("object named twice: " + o.name);
  for (auto& [k, v] : l.keys) {
    if (k == "parent") {
      auto p = src.by_name.find(v);
      if (p == src.by_name.end()) fail("parent not defined yet: " + v);
      if (src.repeated.count(v)) fail("object named twice: " + v);
      it.parent = p->second;
    } else if (k == "pos") o.pos = vec(v);
    else if (k == "angles") o.angles = vec(v);
    else if (k == "geometry") { o.geometry = v; if (!o.geometry_count) o.geometry_count = 1; }
    else if (k == "lods") o.geometry_count = int32_t(integer(v));
    else if (k == "user") o.user = uint32_t(integer(v));
    else if (k == "detail") o.detail = int32_t(integer(v));
    else if (k == "attach") o.attach = int32_t(integer(v));
    else if (k == "radius") { o.radius = number(v); o.node_radius = o.radius; }
    else if (k == "intensity") o.intensity = number(v);
    else if (k == "falloff") o.falloff = number(v);
    else if (k == "colour") o.colour = vec(v);
    else if (k == "params") o.light_params = vec(v);
    else if (k == "gridbits") o.grid_bits = uint8_t(integer(v) & 3);
    else if (k == "pose") {
      std::vector<float> p = numbers(v, 6);
      o.pose = true;
      o.stored = {{p[0], p[1], p[2]}, {p[3], p[4], p[5]}};
    } else if (k.size() == 5 && k.compare(0, 4, "view") == 0 && k[4] >= '0' && k[4] <= '9') {
      // viewN=X,Y,Z,AX,AY,AZ: the Nth of the ten stored views (a room camera's edge steps)
      std::vector<float> p = numbers(v, 6);
      o.poses[size_t(k[4] - '0')] = {{p[0], p[1], p[2]}, {p[3], p[4], p[5]}};
    } else fail("unknown key " + k);
  }
  o.hidden = take_flag(l, "hidden");
  o.screen_fixed = take_flag(l, "screenfixed");
  o.light_option = take_flag(l, "lightoption");
  o.shadows = take_flag(l, "shadows");
  o.blob = take_flag(l, "blob");
  if (o.blob) o.shadows = true;
  o.directed = take_flag(l, "directed");
  o.clearing = take_flag(l, "clearing");
  o.blocking = take_flag(l, "blocking");
  o.flat = take_flag(l, "flat");
  if (take_flag(l, "nooption")) o.option = false;
  if (!l.flags.empty()) fail("unknown word " + l.flags[0]);
  if (o.type >= 5) scw_FillLightSets(o);
  if (repeat)
    src.repeated.insert(o.name);
  else
    src.by_name[o.name] = int(src.items.size());
  src.items.push_back(it);
}

void light_entry_line(Source& src, const std::string& rest) {
  Line l = split(rest, 2);
  scw_Object* o = find(src, l.words[0]);
  if (o->type < 5) fail("not a light: " + o->name);
  long set = integer(l.words[1]);
  if (set < 0 || set > 6) fail("light set outside 0..6");
  scw_LightEntry& e = o->sets[size_t(set)];
  for (auto& [k, v] : l.keys) {
    if (k == "radius") e.radius = number(v);
    else if (k == "intensity") e.intensity = number(v);
    else if (k == "falloff") e.falloff = number(v);
    else if (k == "colour") e.colour = vec(v);
    else if (k == "pos") e.pos = vec(v);
    else if (k == "angles") e.angles = vec(v);
    else fail("unknown key " + k);
  }
}

constexpr long MAX_REGIONS = 254; // what a floor numbers

void region_line(Source& src, const std::string& rest) {
  Line l = split(rest, 1);
  long index = integer(l.words[0]);
  if (index < 1 || index > MAX_REGIONS) fail("a region index runs from 1 to 254");
  if (size_t(index) > src.regions.size()) {
    src.regions.resize(size_t(index));
    src.region_given.resize(size_t(index), false);
  }
  if (src.region_given[size_t(index - 1)]) fail("region " + std::to_string(index) + " given twice");
  src.region_given[size_t(index - 1)] = true;
  scw_Region& r = src.regions[size_t(index - 1)];
  for (auto& [k, v] : l.keys) {
    long x = 0;
    if (k == "texture") r.texture = v;
    else if (k == "sound") {
      if (x = integer(v); x < 0 || x > 5) fail("a water sound runs from 0 to 5");
      r.sound = int32_t(x);
    } else if (k == "speed") {
      if (x = integer(v); x < 0 || x > 255) fail("speed outside 0..255");
      r.speed = uint8_t(x);
    } else if (k == "alpha") {
      if (x = integer(v); x < 0 || x > 255) fail("alpha outside 0..255");
      r.alpha = uint8_t(x);
    } else fail("unknown key " + k);
  }
}

void floor_line(Source& src, const std::string& rest) {
  Line l = split(rest, 0);
  scw_Floor& f = src.scene.floor;
  src.scene.has_floor = true;
  bool origin = false;
  for (auto& [k, v] : l.keys) {
    if (k == "n") f.n = int32_t(integer(v));
    else if (k == "cell") f.cell = number(v);
    else if (k == "scale") f.height_scale = number(v);
    else if (k == "origin") { f.origin = vec(v); origin = true; }
    else if (k == "name") f.name = v;
    else if (k == "texinfo") f.texinfo_name = v;
    else fail("unknown key " + k);
  }
  if (f.n < 8 || f.n > 1024 || (f.n & (f.n - 1))) fail("n must be a power of two from 8 to 1024");
  if (!origin) f.origin = {-float(f.n) * f.cell / 2.0f, -64.0f * f.height_scale, float(f.n) * f.cell / 2.0f};
  src.heights.assign(size_t(f.n) * size_t(f.n), 0.0f);
}

void need_floor(const Source& src) {
  if (!src.scene.has_floor) fail("no floor line before this one");
}

// A cosine bump: height at its centre, 0 from the radius on.
float bump(float d, float radius, float height) {
  return d < radius ? height * 0.5f * (1.0f + std::cos(3.14159265f * d / radius)) : 0.0f;
}

void add_hill(Source& src, float col, float row, float radius, float height) {
  int n = src.scene.floor.n;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      float d = std::hypot(float(i) - col, float(j) - row);
      src.heights[size_t(j * n + i)] += bump(d, radius, height);
    }
}

// Adds the hill's profile by the distance from the segment (c0, r0)-(c1, r1).
void add_trench(Source& src, float c0, float r0, float c1, float r1, float radius, float height) {
  int n = src.scene.floor.n;
  float dx = c1 - c0, dz = r1 - r0, len2 = dx * dx + dz * dz;
  if (len2 <= 0.0f) fail("a trench needs two different points");
  if (!(radius > 0.0f)) fail("a trench needs a radius above 0");
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      float t = ((float(i) - c0) * dx + (float(j) - r0) * dz) / len2;
      t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
      float d = std::hypot(float(i) - (c0 + t * dx), float(j) - (r0 + t * dz));
      src.heights[size_t(j * n + i)] += bump(d, radius, height);
    }
}

// Adds height · t, t the position along the line from (c0, r0) to (c1, r1), clamped to 0..1.
void add_slope(Source& src, float c0, float r0, float c1, float r1, float height) {
  int n = src.scene.floor.n;
  float dx = c1 - c0, dz = r1 - r0, len2 = dx * dx + dz * dz;
  if (len2 <= 0.0f) fail("a slope needs two different points");
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      float t = ((float(i) - c0) * dx + (float(j) - r0) * dz) / len2;
      t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
      src.heights[size_t(j * n + i)] += height * t;
    }
}

void finish_floor(Source& src) {
  scw_Floor& f = src.scene.floor;
  size_t n = size_t(f.n);
  if (src.rows.size() != n) fail("the floor needs " + std::to_string(n) + " rows, has " + std::to_string(src.rows.size()));
  f.heights.resize(n * n);
  f.texinfo.resize(n * n);
  for (size_t k = 0; k < n * n; ++k) {
    float h = std::round(float(src.base) + src.heights[k]);
    f.heights[k] = uint8_t(h < 0.0f ? 0.0f : h > 255.0f ? 255.0f : h);
  }
  for (size_t j = 0; j < n; ++j)
    for (size_t i = 0; i < n; ++i) {
      auto it = src.legend.find(src.rows[j][i]);
      if (it == src.legend.end()) fail(std::string("no legend for '") + src.rows[j][i] + "'");
      f.texinfo[j * n + i] = uint8_t(it->second);
    }
  f.light_offsets.assign(n * n, 0);
  if (src.water_legend.empty() && src.regions.empty()) return;
  for (auto& [c, index] : src.water_legend)
    if (size_t(index) > src.regions.size() || !src.region_given[size_t(index - 1)])
      fail(std::string("the water of '") + c + "' names region " + std::to_string(index) + ", which has no region line");
  for (size_t k = 0; k < src.regions.size(); ++k)
    if (!src.region_given[k]) fail("region " + std::to_string(k + 1) + " has no region line");
  // Wet vertices marked for the floor, which ramps their heights itself.
  f.has_water = true;
  f.water.assign(n * n, 0);
  for (size_t j = 0; j < n; ++j)
    for (size_t i = 0; i < n; ++i)
      if (src.water_legend.count(src.rows[j][i])) f.water[j * n + i] = 255;
  f.regions = src.regions;
}

// The flat list into trees: roots in order, children in order under their parents.
std::vector<scw_Object> build_tree(const Source& src, int parent) {
  std::vector<scw_Object> out;
  for (size_t i = 0; i < src.items.size(); ++i)
    if (src.items[i].parent == parent) {
      scw_Object o = src.items[i].obj;
      o.children = build_tree(src, int(i));
      out.push_back(o);
    }
  return out;
}

void parse(Source& src, std::istream& in) {
  std::string line;
  while (std::getline(in, line)) {
    ++line_no;
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::stringstream words(line);
    std::string key;
    if (!(words >> key)) continue;
    std::string rest;
    std::getline(words, rest);
    Line l = split(rest, 0);
    auto w = [&](size_t i) {
      std::stringstream all(rest);
      std::string out;
      for (size_t k = 0; k <= i; ++k)
        if (!(all >> out)) fail("too few words for " + key);
      return out;
    };
    scw_Scene& s = src.scene;
    if (key == "group") src.group = true;
    else if (key == "camera") s.camera = w(0);
    else if (key == "ambient") { s.brightness = number(w(0)); s.ambient = vec(w(1)); }
    else if (key == "lightcolour") s.light = vec(w(0));
    else if (key == "walkgrid") s.walk_side = int32_t(integer(w(0)));
    else if (key == "fog") s.fog = {uint32_t(integer(w(0))), number(w(1)), number(w(2))};
    else if (key == "lightset") {
      Line ls = split(rest, 1);
      long n = integer(ls.words[0]);
      if (n < 0 || n > 6) fail("light set outside 0..6");
      for (auto& [k, v] : ls.keys) {
        if (k == "ambient") s.sets[size_t(n)].ambient = vec(v);
        else if (k == "light") s.sets[size_t(n)].light = vec(v);
        else fail("unknown key " + k);
      }
    } else if (key == "fogset") {
      long n = integer(w(0)), k = integer(w(1));
      if (n < 0 || n > 6 || k < 0 || k > 5) fail("light set 0..6, fog set 0..5");
      s.sets[size_t(n)].fog[size_t(k)] = {uint32_t(integer(w(2))), number(w(3)), number(w(4))};
    } else if (key == "object") object_line(src, rest);
    else if (key == "lightentry") light_entry_line(src, rest);
    else if (key == "event") {
      std::stringstream ev(rest);
      std::string target, name, text;
      if (!(ev >> target >> name)) fail("an event names its object and its event");
      std::getline(ev, text);
      text.erase(0, std::min(text.size(), text.find_first_not_of(" \t")));
      std::vector<scw_Event>& list = target == "*" ? s.events : find(src, target)->events;
      list.push_back({name, text});
    } else if (key == "floor") floor_line(src, rest);
    else if (key == "floorslot") {
      need_floor(src);
      long k = integer(w(0));
      if (k < 0 || k > 7) fail("slot outside 0..7");
      s.floor.textures[size_t(k)] = w(1);
    } else if (key == "heights") { need_floor(src); src.base = int(integer(l.keys.count("base") ? l.keys["base"] : w(1))); }
    else if (key == "hill") { need_floor(src); add_hill(src, number(w(0)), number(w(1)), number(w(2)), number(w(3))); }
    else if (key == "slope") {
      need_floor(src);
      add_slope(src, number(w(0)), number(w(1)), number(w(2)), number(w(3)), number(w(4)));
    } else if (key == "trench") {
      need_floor(src);
      add_trench(src, number(w(0)), number(w(1)), number(w(2)), number(w(3)), number(w(4)), number(w(5)));
    } else if (key == "legend") {
      need_floor(src);
      if (w(0).size() != 1) fail("a legend names one character");
      char c = w(0)[0];
      long slot = integer(w(1));
      if (slot < 0 || slot > 7) fail("slot outside 0..7");
      src.legend[c] = int(slot);
    } else if (key == "region") {
      need_floor(src);
      region_line(src, rest);
    } else if (key == "waterlegend") {
      need_floor(src);
      if (w(0).size() != 1) fail("a water legend names one character");
      long index = integer(w(1));
      if (index < 1 || index > MAX_REGIONS) fail("a region index runs from 1 to 254");
      src.water_legend[w(0)[0]] = int(index);
    } else if (key == "row") {
      need_floor(src);
      if (w(0).size() != size_t(s.floor.n)) fail("a row holds n characters");
      src.rows.push_back(w(0));
    } else fail("unknown item " + key);
  }
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vobra_scenec SOURCE OUT\n");
    return 2;
  }
  source_name = argv[1];
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "vobra_scenec: cannot read %s\n", argv[1]);
    return 1;
  }
  Source src;
  parse(src, in);
  line_no = 0;
  std::string bytes;
  if (src.group) {
    scw_Group g;
    g.roots = build_tree(src, -1);
    bytes = scw_WriteGroup(g);
  } else {
    if (src.scene.has_floor) finish_floor(src);
    src.scene.roots = build_tree(src, -1);
    bytes = scw_WriteScene(src.scene);
  }
  if (!zipw_WriteGzip(argv[2], bytes)) {
    std::fprintf(stderr, "vobra_scenec: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
