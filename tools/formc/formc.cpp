// Builds form files (version 2) from readable form sources.
//
//   vobra_formc SOURCE OUT.form
//
// Source lines ('#' comments, blank lines skipped); a window's lines follow its window line:
//   window X Y W H [FLAGS]       a new window record (flags in decimal or 0x hex)
//   title LABEL | font NAME | background NAME | texture NAME | border NAME
//   alpha A | parent K (1-based, 0 top level) | margins LEFT RIGHT TOP BOTTOM
//   object X Y KIND NAME [TYPE [SLIDER]]
//                                KIND a number below 64 (an archive graphic) or one letter:
//                                A input field, C text, E slider, F text link, G raw image
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/form_writer.h"

namespace {

bool number(const std::string& text, long lo, long hi, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = strtol(text.c_str(), &end, 0);
  if (*end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: vobra_formc SOURCE OUT.form\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    fprintf(stderr, "vobra_formc: cannot read %s\n", argv[1]);
    return 1;
  }
  std::vector<formw_Win> windows;
  std::string text;
  int line = 0;
  auto fail = [&](const char* why) {
    fprintf(stderr, "%s:%d: %s\n", argv[1], line, why);
    exit(1);
  };
  while (std::getline(in, text)) {
    ++line;
    std::istringstream ln(text);
    std::string op;
    if (!(ln >> op) || op[0] == '#') continue;
    std::vector<std::string> args;
    for (std::string a; ln >> a;) args.push_back(a);
    long v[6] = {};
    if (op == "window") {
      if (args.size() < 4 || args.size() > 5) fail("window X Y W H [FLAGS]");
      for (size_t i = 0; i < 4; ++i)
        if (!number(args[i], i < 2 ? -32768 : 1, 32767, &v[i])) fail("window X Y W H [FLAGS]");
      if (args.size() == 5 && !number(args[4], 0, 0x7fffffff, &v[4])) fail("bad window flags");
      if (windows.size() >= 96) fail("more than 96 windows");
      formw_Win w;
      w.x = int16_t(v[0]), w.y = int16_t(v[1]), w.width = int16_t(v[2]), w.height = int16_t(v[3]);
      w.flags = uint32_t(v[4]);
      windows.push_back(w);
      continue;
    }
    if (windows.empty()) fail("no window open");
    formw_Win& w = windows.back();
    auto one = [&](std::string* field) {
      if (args.size() != 1 || args[0].size() > 63) fail("one name of at most 63 characters");
      *field = args[0];
    };
    if (op == "title") {
      one(&w.title);
    } else if (op == "font") {
      one(&w.font);
    } else if (op == "background") {
      one(&w.background);
    } else if (op == "texture") {
      one(&w.texture);
    } else if (op == "border") {
      one(&w.border);
    } else if (op == "alpha") {
      char* end = nullptr;
      float a = args.size() == 1 ? strtof(args[0].c_str(), &end) : -1.0f;
      if (!end || *end || a < 0.0f || a > 1.0f) fail("alpha 0 ... 1");
      w.alpha = a;
    } else if (op == "parent") {
      if (args.size() != 1 || !number(args[0], 0, long(windows.size()) - 1, &v[0])) fail("parent K (an earlier window)");
      w.parent = int32_t(v[0]);
    } else if (op == "margins") {
      if (args.size() != 4) fail("margins LEFT RIGHT TOP BOTTOM");
      for (size_t i = 0; i < 4; ++i) {
        if (!number(args[i], 0, 32767, &v[i])) fail("margins LEFT RIGHT TOP BOTTOM");
        w.margins[i] = int16_t(v[i]);
      }
    } else if (op == "object") {
      if (args.size() < 4 || args.size() > 6) fail("object X Y KIND NAME [TYPE [SLIDER]]");
      if (w.objects.size() >= 48) fail("more than 48 objects in a window");
      formw_Obj o;
      if (!number(args[0], -32768, 32767, &v[0]) || !number(args[1], -32768, 32767, &v[1])) fail("bad position");
      o.x = int16_t(v[0]), o.y = int16_t(v[1]);
      const std::string& k = args[2];
      if (k.size() == 1 && (k[0] == 'A' || k[0] == 'C' || k[0] == 'E' || k[0] == 'F' || k[0] == 'G'))
        o.kind = k[0];
      else if (number(k, 0, 63, &v[2]))
        o.kind = int32_t(v[2]);
      else
        fail("KIND: 0 to 63, or A, C, E, F, G");
      if (args[3].size() > 63) fail("a name of at most 63 characters");
      o.name = args[3];
      if (args.size() > 4 && !number(args[4], 0, 0xffffffffL, &v[4])) fail("bad TYPE");
      if (args.size() > 5 && !number(args[5], 0, 255, &v[5])) fail("bad SLIDER");
      o.type = uint32_t(v[4]);
      o.slider_length = uint8_t(v[5]);
      w.objects.push_back(o);
    } else {
      fail("unknown line");
    }
  }
  if (windows.empty()) fail("no window");
  if (!formw_WriteFile(argv[2], formw_Build(windows, 2))) {
    fprintf(stderr, "vobra_formc: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
