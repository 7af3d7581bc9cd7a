// sfxc: writes the demo data set's sample banks from a recipe file (data/sfx/banks.txt):
// each entry a short synthesised sound (a tone, noise or a sweep), a variation set of such
// members, or one per speaker suffix; speech banks go into each language's folder.
//   vobra_sfxc <banks.txt> <out dir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/snd_writer.h"

namespace {

// Turns recipe lines of five '|' fields (bank path, entry name, wave, milliseconds, member count)
// into sample banks. main gathers the entries by bank path, with synth making the samples, and
// starts writing only after the whole recipe is read. So the languages line may stand anywhere,
// lines of one bank need not be adjacent, and a bad line ends the run before any bank is written.
constexpr int kRate = 22050;
constexpr const char* kSpeakers[] = {"_M1", "_M2", "_M3", "_W1", "_W2"};
constexpr const char* kSpeechFolder = "sprache/";

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::vector<std::string> split(const std::string& line) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, '|')) out.push_back(trim(field));
  return out;
}

// A sound of ms milliseconds; member shifts its pitch so that the members differ.
std::string synth(const std::string& wave, int ms, int member) {
  // The int product holds because main caps ms at 60000: 22050 * 60000 is 1323000000, below the
  // 32-bit limit.
  const int frames = kRate * ms / 1000;
  std::vector<float> s(size_t(frames), 0.0f);
  std::istringstream w(wave);
  std::string kind;
  w >> kind;
  double f1 = 440.0, f2 = 440.0;
  if (kind == "tone") {
    w >> f1;
    f2 = f1;
  } else if (kind == "sweep") {
    std::string range;
    w >> range;
    const size_t dash = range.find('-');
    f1 = atof(range.substr(0, dash).c_str());
    // "200-800" runs from 200 to 800 Hz; without a dash the pitch stays constant.
    f2 = dash == std::string::npos ? f1 : atof(range.substr(dash + 1).c_str());
  }
  // Member 0 keeps the written pitch and member 2 plays at 1.12 times it. Noise has no pitch, so
  // its members differ by seed instead.
  const double shift = 1.0 + 0.06 * member;
  uint32_t noise = 22222u + uint32_t(member) * 7919u;
  double phase = 0.0;
  for (int i = 0; i < frames; ++i) {
    const double t = double(i) / frames;
    // Fades in over the first twentieth and out over the last, 50 ms each for a one-second sound,
    // so that it does not start or stop with a click.
    const double envelope = std::min(1.0, std::min(t * 20.0, (1.0 - t) * 20.0));
    float v;
    if (kind == "noise") {
      noise = noise * 1103515245u + 12345u;
      // Takes 15 bits, 0 to 32767, and maps them to -1 up to just under 1.
      v = float((int32_t(noise >> 16 & 0x7fff) - 16384) / 16384.0);
    } else {
      // The phase is summed step by step so that the wave stays continuous while a sweep changes
      // its frequency.
      phase += 2.0 * M_PI * (f1 + (f2 - f1) * t) * shift / kRate;
      v = float(std::sin(phase));
    }
    s[size_t(i)] = float(0.3 * envelope) * v;
  }
  return fx_WavFromSamples(s, 1, kRate);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <banks.txt> <out dir>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  std::vector<std::string> languages;
  std::map<std::string, std::vector<fx_SbfEntry>> banks;
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("languages", 0) == 0) {
      std::istringstream l(line.substr(9));
      for (std::string lang; l >> lang;) languages.push_back(lang);
      continue;
    }
    const std::vector<std::string> f = split(line);
    // Stays 0 when the field count is wrong, and atoi gives 0 for text without a number; the check
    // below refuses both.
    const int ms = f.size() == 5 ? atoi(f[3].c_str()) : 0;
    const int members = f.size() == 5 ? atoi(f[4].c_str()) : 0;
    if (f.size() != 5 || ms <= 0 || ms > 60000 || members < 1 || members > 16 || f[1].empty()) {
      fprintf(stderr, "%s:%d: bad recipe\n", argv[1], number);
      return 1;
    }
    std::vector<std::string> names;
    const size_t star = f[1].find('*');
    if (star == std::string::npos) {
      names.push_back(f[1]);
    } else {
      // The suffix replaces the first star: "ja*" becomes five entries, "ja_M1" to "ja_W2".
      for (const char* s : kSpeakers) names.push_back(f[1].substr(0, star) + s + f[1].substr(star + 1));
    }
    std::vector<fx_SbfEntry>& bank = banks[f[0]];
    for (const std::string& name : names) {
      // Checked after the suffix is in, since that adds three characters.
      if (name.size() > 50) {
        fprintf(stderr, "%s:%d: entry name over 50 characters\n", argv[1], number);
        return 1;
      }
      if (members == 1) {
        bank.push_back({name, 1, 1, synth(f[2], ms, 0), {}});
      } else {
        // A set leaves its own sample string empty and carries the sounds in its members.
        fx_SbfEntry e{name, 2, 0, "", {}};
        for (int m = 0; m < members; ++m) e.members.push_back({1, synth(f[2], ms, m)});
        bank.push_back(e);
      }
    }
  }
  const std::string out = argv[2];
  for (const auto& [name, entries] : banks) {
    std::vector<std::string> paths;
    if (name.rfind(kSpeechFolder, 0) == 0) {
      // 8 is the length of "sprache/": with language "de", "sprache/a.sbf" goes to
      // "sprache_de/a.sbf". Each language gets the same entries, and with no languages listed a
      // speech bank is not written.
      for (const std::string& lang : languages) paths.push_back("sprache_" + lang + "/" + name.substr(8));
    } else {
      paths.push_back(name);
    }
    // Without a slash, npos + 1 wraps to 0 and the whole name is kept. The bank is then named by
    // the part before the first dot.
    const std::string stem = name.substr(name.find_last_of('/') + 1);
    for (const std::string& p : paths) {
      if (!ftree_WriteFile(out + "/" + p, fx_SbfBuild(stem.substr(0, stem.find('.')), entries))) {
        fprintf(stderr, "%s/%s: cannot write\n", out.c_str(), p.c_str());
        return 1;
      }
    }
  }
  return 0;
}
