// Person data builder: reads the name tables, desire ranges, profession rows and avatars
// from their text sources and writes persons.dat with the fixtures' writer.
// Usage: vobra_personc <source folder> <output file>
#include "tests/fixtures/person_writer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Gathers the name tables, desire rows, profession rows and avatars into one fx_PersonData and
// writes it only after all of them have passed their checks, so a bad source row leaves the output
// file untouched. All sources come in through read_lines, which skips blank lines and lines
// starting with '#'. It appends to *out without clearing it, so main must empty its shared line
// buffer between tables.
bool read_lines(const std::string& path, std::vector<std::string>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "personc: cannot read %s\n", path.c_str());
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    out->push_back(line);
  }
  return true;
}

// Names are measured in bytes and must be shorter than GM_PERSON_NAME_LEN, which leaves room for a
// closing zero; a UTF-8 umlaut counts as two. On failure *out keeps what was read.
bool names(const std::string& path, size_t max, std::vector<std::string>* out) {
  if (!read_lines(path, out)) return false;
  for (const std::string& n : *out)
    if (n.size() >= GM_PERSON_NAME_LEN) {
      std::fprintf(stderr, "personc: name too long: %s\n", n.c_str());
      return false;
    }
  if (out->size() > max) {
    std::fprintf(stderr, "personc: %s holds %zu names, at most %zu\n", path.c_str(), out->size(), max);
    return false;
  }
  return true;
}

// A space as separator means any run of whitespace, so no field is empty. Any other separator
// keeps empty fields in the middle but drops an empty last one: with tabs, "a", nothing, "b" gives
// three fields, while "a" and a closing tab gives one.
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> f;
  std::stringstream ss(line);
  std::string x;
  if (sep == ' ') {
    while (ss >> x) f.push_back(x);
  } else {
    while (std::getline(ss, x, sep)) f.push_back(x);
  }
  return f;
}

// Clearing the whole array first leaves no stray bytes behind the text. Text longer than size - 1
// is cut, and the last byte stays zero; size must be at least 1.
void copy_text(char* dst, size_t size, const std::string& s) {
  std::memset(dst, 0, size);
  std::strncpy(dst, s.c_str(), size - 1);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vobra_personc <source folder> <output file>\n");
    return 2;
  }
  std::string src = argv[1];
  static fx_PersonData data;
  if (!names(src + "/vornamen_m.txt", GM_MAX_VORNAMEN_M, &data.male) ||
      !names(src + "/vornamen_w.txt", GM_MAX_VORNAMEN_W, &data.female) ||
      !names(src + "/familiennamen.txt", GM_MAX_FAMILIENNAMEN, &data.family))
    return 1;
  std::vector<std::string> lines;
  if (!read_lines(src + "/wuensche.txt", &lines)) return 1;
  for (const std::string& l : lines) {
    auto f = split(l, ' ');
    // A wrong field count becomes -1 and fails the range check, before f[2] and f[3] are touched.
    int g = f.size() == 4 ? std::atoi(f[0].c_str()) : -1, d = f.size() == 4 ? std::atoi(f[1].c_str()) : -1;
    if (g < 0 || g >= GM_WUNSCH_GRUPPEN || d < 0 || d >= GM_WUENSCHE) {
      std::fprintf(stderr, "personc: bad desire row: %s\n", l.c_str());
      return 1;
    }
    // A repeated pair overwrites the earlier one, and a pair the source leaves out is not an
    // error.
    data.wuensche[g][d] = {std::strtof(f[2].c_str(), nullptr), std::strtof(f[3].c_str(), nullptr)};
  }
  lines.clear();
  if (!read_lines(src + "/berufe.txt", &lines)) return 1;
  for (const std::string& l : lines) {
    auto f = split(l, ' ');
    int id = f.size() == 7 ? std::atoi(f[0].c_str()) : -1;
    // Ids start at 1, so row 0 is never filled from the source. The six values after the id go to
    // columns 0 to 5.
    if (id < 1 || id >= GM_BERUF_ROWS) {
      std::fprintf(stderr, "personc: bad profession row: %s\n", l.c_str());
      return 1;
    }
    for (int k = 0; k < 6; ++k) data.berufe[id][k] = uint8_t(std::atoi(f[size_t(k + 1)].c_str()));
  }
  lines.clear();
  if (!read_lines(src + "/avatare.txt", &lines)) return 1;
  // The exact count keeps the index into data.avatare in range; avatars are stored in the order of
  // their lines.
  if (lines.size() != GM_AVATARE) {
    std::fprintf(stderr, "personc: %zu avatars, want %d\n", lines.size(), GM_AVATARE);
    return 1;
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    auto f = split(lines[i], '\t');
    // Fields 0 to 7 describe the avatar, 8 to 12 are the talents, and one value per desire follows
    // from 13 on. The id must be exactly 4 bytes, since memcpy takes four and adds no closing
    // zero.
    if (f.size() != 8 + 5 + GM_WUENSCHE || f[0].size() != 4) {
      std::fprintf(stderr, "personc: bad avatar row %zu\n", i + 1);
      return 1;
    }
    gm_Avatar& a = data.avatare[i];
    std::memcpy(a.id, f[0].data(), 4);
    copy_text(a.vorname, sizeof a.vorname, f[1]);
    copy_text(a.nachname, sizeof a.nachname, f[2]);
    a.beruf = uint8_t(std::atoi(f[3].c_str()));
    a.sex = uint8_t(std::atoi(f[4].c_str()));
    a.klasse = uint8_t(std::atoi(f[5].c_str()));
    copy_text(a.modell, sizeof a.modell, f[6]);
    a.portrait = std::atoi(f[7].c_str());
    for (int k = 0; k < 5; ++k) a.talente[k] = uint8_t(std::atoi(f[size_t(8 + k)].c_str()));
    // Only the first of the three numbers comes from the source; the other two are the same for
    // every avatar and desire.
    for (int w = 0; w < GM_WUENSCHE; ++w)
      a.wuensche[w] = {std::strtof(f[size_t(13 + w)].c_str(), nullptr), 0.0f, 900.0f};
  }
  if (!fx_WritePersonData(&data, argv[2])) {
    std::fprintf(stderr, "personc: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
