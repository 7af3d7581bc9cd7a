// Builds the scripts of the demo data: every .esc file below SRC_DIR is read by the game's
// own loader and pre-pass with the whole command table registered, and copied to OUT_DIR
// under its relative path (sonderereignisse as the game's specialEvents). A file fails the
// build when its pre-pass fails, when a name directly before "(" is neither a command nor a
// function of the file, or when its last
// byte is its closing "}" (the interpreter never reads a file's last byte). Includes are
// looked up in the scripts folder SRC_DIR stands for (the folder above SRC_DIR is taken as
// the game folder).
//   vobra_escc SRC_DIR OUT_DIR
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "scripts/evt.h"
#include "scripts/evt_cmd.h"

namespace fs = std::filesystem;

namespace {

void no_exit() {}

// A name directly before "(" that is neither a command nor a function; "" none.
std::string unknown_call(evt_Script* sc) {
  evt_Script* previous = evt_Current;
  evt_Current = sc;
  sc->pos = sc->source;
  std::string found;
  for (;;) {
    evt_Token t;
    evt_NextToken(&t);
    if (t.kind == EVT_TK_END) break;
    if (t.kind == EVT_TK_INCLUDE) {
      evt_Qualifier = t.include;
      if (*sc->pos == '.') ++sc->pos;
      continue;
    }
    if (*sc->pos != '(') continue;
    if (t.kind == EVT_TK_COMMAND || t.kind == EVT_TK_FUNCTION || t.kind == EVT_TK_KEYWORD ||
        t.kind == EVT_TK_OPERATOR)
      continue;
    found = t.text;
    break;
  }
  evt_Current = previous;
  return found;
}

// The game's folder "specialEvents" is kept as data/scripts/sonderereignisse.
std::string game_path(const std::string& rel) {
  static const std::string kKept = "sonderereignisse/";
  return rel.rfind(kKept, 0) == 0 ? "specialEvents/" + rel.substr(kKept.size()) : rel;
}

// The error ring's lines written since the position, oldest first, joined by "; ".
std::string ring_since(int32_t from) {
  std::string lines;
  for (int32_t i = from; i != evt_ErrorPos; i = (i + 1) % EVT_ERRORS) {
    if (!lines.empty()) lines += "; ";
    lines += evt_ErrorRing[i].text;
  }
  return lines;
}

bool check(const fs::path& src, const std::string& rel, std::string* why) {
  std::ifstream in(src / rel, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!bytes.empty() && bytes.back() == '}') {
    *why = "the last byte is the closing '}' (end the file with a line feed)";
    return false;
  }
  const std::string path = std::string(evt_GetScriptPath()) + rel;
  const int32_t from = evt_ErrorPos;
  evt_Script* sc = evt_LoadScript(path.c_str());
  if (!sc) {
    *why = "it does not load";
    return false;
  }
  // Every line the pre-pass wrote: an include's own error comes before its includer's.
  bool ok = evt_Compile(sc) == 1;
  if (!ok) {
    const std::string lines = ring_since(from);
    *why = "pre-pass: " + (lines.empty() ? std::string(evt_LastError()) : lines);
  }
  if (ok && !evt_FindFunction(sc, "main")) {
    ok = false;
    *why = "no main";
  }
  if (ok) {
    const std::string name = unknown_call(sc);
    if (!name.empty()) {
      ok = false;
      *why = "'" + name + "' before '(' is neither a command nor a function";
    }
  }
  evt_KillAllScripts();
  return ok;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vobra_escc SRC_DIR OUT_DIR\n");
    return 2;
  }
  fs::path src = fs::absolute(argv[1]).lexically_normal();
  if (src.filename().empty()) src = src.parent_path(); // a trailing slash
  const fs::path out = argv[2];
  if (!fs::is_directory(src)) {
    std::fprintf(stderr, "vobra_escc: no folder %s\n", argv[1]);
    return 1;
  }
  host_SetHeadless(true);
  err_Start(no_exit, nullptr, nullptr, 0); // quiet: the builder says what fails
  m_init(65536);
  if (vfs_init(src.parent_path().string().c_str(), VFS_MODE_UPPER) != 1) {
    std::fprintf(stderr, "vobra_escc: no folder %s\n", src.parent_path().string().c_str());
    return 1;
  }
  evt_Init();
  ecmd_RegisterAll();
  std::vector<std::string> files;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(src)) {
    if (!e.is_regular_file()) continue;
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == ".esc") files.push_back(fs::relative(e.path(), src).generic_string());
  }
  std::sort(files.begin(), files.end());
  int failed = 0;
  for (const std::string& rel : files) {
    std::string why;
    if (!check(src, rel, &why)) {
      std::fprintf(stderr, "vobra_escc: %s: %s\n", rel.c_str(), why.c_str());
      ++failed;
      continue;
    }
    std::error_code ec;
    const fs::path to = out / game_path(rel);
    fs::create_directories(to.parent_path(), ec);
    fs::copy_file(src / rel, to, fs::copy_options::overwrite_existing, ec);
    if (ec) {
      std::fprintf(stderr, "vobra_escc: %s: cannot write %s\n", rel.c_str(), to.string().c_str());
      ++failed;
      continue;
    }
    std::printf("escc: %s\n", rel.c_str());
  }
  evt_Close();
  vfs_exit(0);
  m_shutdown();
  err_Stop();
  return failed ? 1 : 0;
}
