// msxc: writes the demo data set's music from a score file (data/msx/tracks.txt): each track
// a repeated line of plucked notes over a drone (or soft noise for an atmosphere), encoded
// to MP3 through the fixtures' MP3 writer.
//   vobra_msxc <tracks.txt> <out dir>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/snd_writer.h"

namespace {

// Synthesises each score line into samples at 22050 Hz, encodes them and writes the result under
// the output folder. main cuts a line at '|' into file name, seconds and notes, score turns the
// last two into one float per frame, and the encoder's bytes go straight to disk. Tracks are
// handled one by one, so an error leaves the earlier ones written, while an empty encoder result
// ends the run with exit code 0.
constexpr int kRate = 22050;
constexpr double kNoteSeconds = 0.4;

std::string trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  return s.substr(a, s.find_last_not_of(" \t\r") - a + 1);
}

std::vector<float> score(int seconds, const std::string& notes) {
  const size_t frames = size_t(kRate) * size_t(seconds);
  std::vector<float> out(frames, 0.0f);
  if (notes == "noise") {
    // The fixed seed gives the same noise on every run; the multiplication relies on unsigned
    // wrap-around.
    uint32_t n = 4711u;
    float low = 0.0f;
    for (float& v : out) {
      n = n * 1103515245u + 12345u;
      // Fifteen bits of n become a value from -1 to just below 1. Keeping 97% of the previous
      // value and adding 3% of the new one is a low-pass filter, which softens the hiss.
      low = 0.97f * low + 0.03f * float((int32_t(n >> 16 & 0x7fff) - 16384) / 16384.0);
      v = 0.6f * low;
    }
    return out;
  }
  std::vector<int> steps;
  std::istringstream in(notes);
  for (int s; in >> s;) steps.push_back(s);
  // Reading stops at the first word that is not a number. With no steps at all, step 0 is played,
  // which also keeps the modulo below from dividing by zero.
  if (steps.empty()) steps.push_back(0);
  // 0.4 s at 22050 Hz is 8820 frames a note.
  const size_t note_frames = size_t(kNoteSeconds * kRate);
  for (size_t i = 0; i < frames; ++i) {
    const size_t k = i / note_frames;
    const double t = double(i % note_frames) / kRate;
    // Steps are semitones from 220 Hz: 12 gives 440 Hz, -12 gives 110 Hz. The line starts again
    // after its last step.
    const double f = 220.0 * std::pow(2.0, steps[k % steps.size()] / 12.0);
    // t restarts with each note, so every note is struck anew and has decayed to about a fifth
    // after 0.4 s. The drone runs on i instead and carries on unbroken across notes.
    const double pluck = std::exp(-4.0 * t) * std::sin(2.0 * M_PI * f * t);
    const double drone = 0.15 * std::sin(2.0 * M_PI * 110.0 * double(i) / kRate);
    // Fades in and out over half a second, 11025 frames. Pluck and drone together stay within
    // 1.15, so the output stays within about 0.4.
    const double fade = std::min(1.0, std::min(double(i), double(frames - i)) / (0.5 * kRate));
    out[i] = float(0.35 * fade * (pluck + drone));
  }
  return out;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s <tracks.txt> <out dir>\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    fprintf(stderr, "%s: cannot read\n", argv[1]);
    return 1;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    line = trim(line);
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f;
    std::stringstream fields(line);
    for (std::string s; std::getline(fields, s, '|');) f.push_back(trim(s));
    // Any field count but three gives 0 seconds, which the next check refuses. A line ending in
    // '|' has only two fields, because getline yields no empty last one.
    const int seconds = f.size() == 3 ? atoi(f[1].c_str()) : 0;
    if (f.size() != 3 || f[0].empty() || seconds <= 0 || seconds > 600) {
      fprintf(stderr, "%s:%d: bad track line\n", argv[1], number);
      return 1;
    }
    const std::string mp3 = fx_Mp3FromSamples(score(seconds, f[2]), 1, kRate);
    if (mp3.empty()) { // the data set then has no music, and the program runs without it
      fprintf(stderr, "%s: warning: this libsndfile cannot write MP3; no music written\n", argv[0]);
      return 0;
    }
    const std::string path = std::string(argv[2]) + "/" + f[0];
    if (!ftree_WriteFile(path, mp3)) {
      fprintf(stderr, "%s: cannot write\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
