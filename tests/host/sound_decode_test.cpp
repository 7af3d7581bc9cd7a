// The sound stand-in's decoders: every file decodes at its own rate and is resampled to the
// mixer's. WAV tones are held against the tone itself; MP3 against a reference: mpg123 at
// the file's rate, resampled here by a long windowed sinc in double precision. Closeness is
// a signal-to-noise ratio, away from the first and last frames.
#include <gtest/gtest.h>
#include <mpg123.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "host/sound.h"
#include "host/sound_backend.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/snd_writer.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kEdge = 4096; // frames left out at each end

// Decoded stereo frames as doubles scaled to 16 bits.
using Pcm = std::vector<std::vector<double>>; // [channel][frame]

Pcm from_s16(const int16_t* data, int64_t frames) {
  Pcm out(2, std::vector<double>(size_t(frames)));
  for (int64_t i = 0; i < frames; ++i)
    for (int c = 0; c < 2; ++c) out[c][size_t(i)] = data[i * 2 + c];
  return out;
}

// dB of the reference's power over the difference's, over the frames both have.
double snr(const std::vector<double>& ref, const std::vector<double>& got, size_t from = kEdge) {
  size_t n = ref.size() < got.size() ? ref.size() : got.size();
  double signal = 0, noise = 0;
  for (size_t i = from; i + kEdge < n; ++i) {
    double d = ref[i] - got[i];
    signal += ref[i] * ref[i];
    noise += d * d;
  }
  if (signal == 0) return 0;
  return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

// The reference resampler: sinc at the lower Nyquist, Blackman-Harris window, 128 taps a
// side, in double precision. Output frame i stands at input time i * rate / mixer rate; its
// fraction repeats, so the kernel is made once per distinct fraction.
std::vector<double> reference_resample(const std::vector<double>& in, int rate) {
  const int half = 128;
  const int64_t mixer = HOST_SND_RATE;
  const double cutoff = (rate < mixer ? 1.0 : double(mixer) / rate) * 0.5;
  const int64_t phases = mixer / std::gcd(int64_t(rate), mixer);
  std::vector<double> kernel(size_t(phases) * 2 * half);
  for (int64_t p = 0; p < phases; ++p) {
    double frac = double(p * rate % mixer) / double(mixer);
    for (int j = 0; j < 2 * half; ++j) {
      double d = frac + double(half - 1 - j); // distance from tap centre - half + 1 + j
      double x = d / half;
      double w = 0.35875 + 0.48829 * std::cos(kPi * x) + 0.14128 * std::cos(2 * kPi * x) +
                 0.01168 * std::cos(3 * kPi * x);
      double h = d == 0 ? 2 * cutoff : std::sin(2 * kPi * cutoff * d) / (kPi * d);
      kernel[size_t(p) * 2 * half + j] = h * w;
    }
  }
  size_t frames = size_t((int64_t(in.size()) * mixer + rate / 2) / rate);
  std::vector<double> out(frames);
  for (size_t i = 0; i < frames; ++i) {
    int64_t centre = int64_t(i) * rate / mixer;
    const double* k = &kernel[size_t(int64_t(i) % phases) * 2 * half];
    double sum = 0;
    for (int j = 0; j < 2 * half; ++j) {
      int64_t at = centre - half + 1 + j;
      if (at >= 0 && at < int64_t(in.size())) sum += in[size_t(at)] * k[j];
    }
    out[i] = sum;
  }
  return out;
}

// The reference decoder: mpg123 at the file's own rate, float stereo.
Pcm reference_decode(const std::string& image, long* rate) {
  Pcm out(2);
  mpg123_init();
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(mh);
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; i < count; ++i) mpg123_format(mh, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32);
  mpg123_open_feed(mh);
  mpg123_feed(mh, reinterpret_cast<const unsigned char*>(image.data()), image.size());
  int channels = 0, encoding = 0;
  *rate = 0;
  mpg123_getformat(mh, rate, &channels, &encoding);
  float buf[4096];
  for (;;) {
    size_t done = 0;
    int r = mpg123_read(mh, reinterpret_cast<unsigned char*>(buf), sizeof buf, &done);
    for (size_t i = 0; i < done / 8; ++i)
      for (int c = 0; c < 2; ++c) out[c].push_back(double(buf[i * 2 + c]) * 32768.0);
    if (r == MPG123_NEW_FORMAT) continue;
    if (r != MPG123_OK || done == 0) break;
  }
  mpg123_delete(mh);
  return out;
}

struct Mp3Reference {
  std::string image;
  long rate = 0;
  Pcm mixer; // at the mixer's rate
};

Mp3Reference make_mp3(int channels, int rate, int frames) {
  Mp3Reference r;
  r.image = fx_Mp3FromSamples(fx_ToneSamples(channels, rate, frames), channels, rate);
  if (r.image.empty()) return r;
  Pcm native = reference_decode(r.image, &r.rate);
  for (int c = 0; c < 2; ++c) r.mixer.push_back(reference_resample(native[c], int(r.rate)));
  return r;
}

const int kRates[] = {8000, 11025, 16000, 22050, 24000, 32000, 44100, 48000};

class SoundDecode : public ::testing::TestWithParam<int> {};

// PCM through the resampling stage: against the tone itself.
TEST_P(SoundDecode, WavToneAtAnyRateMatchesTheTone) {
  const int rate = GetParam();
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    const int frames = rate; // one second
    std::string wav = fx_WavFromSamples(fx_ToneSamples(channels, rate, frames), channels, rate);
    snd_Pcm pcm{};
    ASSERT_TRUE(snd_DecodeWav(wav.data(), int32_t(wav.size()), &pcm));
    EXPECT_NEAR(double(pcm.frames), double(HOST_SND_RATE), 2);
    Pcm got = from_s16(pcm.data, pcm.frames);
    snd_PcmFree(&pcm);
    for (int c = 0; c < 2; ++c) {
      std::vector<double> tone(got[c].size());
      for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = fx_ToneAt(channels == 2 ? c : 0, double(i) / HOST_SND_RATE) * 32768.0;
      EXPECT_GT(snr(tone, got[c]), 75.0) << "channel " << c;
    }
  }
}

TEST_P(SoundDecode, Mp3ImageAtAnyRateMatchesTheReference) {
  const int rate = GetParam();
  for (int channels : {1, 2}) {
    SCOPED_TRACE(channels);
    Mp3Reference ref = make_mp3(channels, rate, rate);
    ASSERT_FALSE(ref.image.empty());
    ASSERT_EQ(ref.rate, rate);
    snd_Pcm pcm{};
    ASSERT_TRUE(snd_DecodeMp3(ref.image.data(), int32_t(ref.image.size()), &pcm));
    EXPECT_NEAR(double(pcm.frames), double(ref.mixer[0].size()), 2);
    Pcm got = from_s16(pcm.data, pcm.frames);
    snd_PcmFree(&pcm);
    for (int c = 0; c < 2; ++c) EXPECT_GT(snr(ref.mixer[c], got[c]), 70.0) << "channel " << c;
  }
}

// A stream decodes at the file's rate, read in the mixer's pieces and after a seek.
TEST_P(SoundDecode, Mp3StreamAtAnyRateMatchesTheReference) {
  const int rate = GetParam();
  Mp3Reference ref = make_mp3(2, rate, rate * 2);
  ASSERT_FALSE(ref.image.empty());
  std::string dir = ftree_MakeTemp("sound_decode");
  std::string path = dir + "/tone.mp3";
  ASSERT_TRUE(ftree_WriteFile(path, ref.image));
  int64_t length = 0;
  snd_Mp3Stream* s = snd_Mp3Open(path.c_str(), &length);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(snd_Mp3Rate(s), rate);
  EXPECT_NEAR(double(length), double(ref.mixer[0].size()), 2);
  std::vector<int16_t> all;
  std::vector<int16_t> piece(1024 * 2);
  for (int64_t want : {512, 333, 1024, 1}) { // odd pieces too, then the rest by 512
    int64_t got = snd_Mp3Read(s, piece.data(), want);
    ASSERT_EQ(got, want);
    all.insert(all.end(), piece.begin(), piece.begin() + got * 2);
  }
  for (int64_t got; (got = snd_Mp3Read(s, piece.data(), 512)) > 0;) all.insert(all.end(), piece.begin(), piece.begin() + got * 2);
  Pcm whole = from_s16(all.data(), int64_t(all.size() / 2));
  EXPECT_NEAR(double(whole[0].size()), double(ref.mixer[0].size()), 2);
  for (int c = 0; c < 2; ++c) EXPECT_GT(snr(ref.mixer[c], whole[c]), 70.0) << "channel " << c;
  // About half a second in, at a frame that falls on a frame of the file at every rate
  // (a seek lands on the file's nearest frame): the same frames as the reference from there.
  const int64_t at = 1764 * 12;
  ASSERT_TRUE(snd_Mp3Seek(s, at));
  std::vector<int16_t> after(size_t(HOST_SND_RATE) * 2);
  ASSERT_EQ(snd_Mp3Read(s, after.data(), HOST_SND_RATE), HOST_SND_RATE);
  Pcm moved = from_s16(after.data(), HOST_SND_RATE);
  for (int c = 0; c < 2; ++c) {
    std::vector<double> tail(ref.mixer[c].begin() + at, ref.mixer[c].end());
    EXPECT_GT(snr(tail, moved[c], 1024), 60.0) << "channel " << c;
  }
  snd_Mp3Close(s);
  ftree_Remove(dir);
}

INSTANTIATE_TEST_SUITE_P(Rates, SoundDecode, ::testing::ValuesIn(kRates),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

// A VBR file with its Xing/LAME tag starts where its source starts: the encoder's delay and
// padding come off, no more. A sweep has no period, so the best lag is unambiguous (a steady
// tone repeats every few milliseconds, and its best lag can land whole periods away).
std::vector<float> sweep(int rate, int frames) {
  std::vector<float> out(size_t(frames) * 2);
  for (int i = 0; i < frames; ++i) {
    const double t = double(i) / rate;
    out[size_t(i) * 2] = out[size_t(i) * 2 + 1] = float(0.5 * std::sin(2 * kPi * (100.0 * t + 400.0 * t * t)));
  }
  return out;
}

// The lag (in mixer frames) at which got best matches the sweep, over its first second.
int best_lag(const std::vector<double>& got) {
  std::vector<double> want(static_cast<size_t>(HOST_SND_RATE));
  for (size_t i = 0; i < want.size(); ++i) {
    const double t = double(i) / HOST_SND_RATE;
    want[i] = std::sin(2 * kPi * (100.0 * t + 400.0 * t * t));
  }
  int best = 0;
  double most = -1e300;
  for (int lag = -2500; lag <= 2500; ++lag) {
    double c = 0;
    for (int i = kEdge; i < HOST_SND_RATE - kEdge; i += 4) {
      const int j = i + lag;
      if (j >= 0 && j < int(got.size())) c += got[size_t(j)] * want[size_t(i)];
    }
    if (c > most) most = c, best = lag;
  }
  return best;
}

TEST(SoundDecodeAlign, AVbrFileWithItsTagStartsWithItsSource) {
  for (int rate : {22050, 44100}) {
    SCOPED_TRACE(rate);
    const int frames = rate * 2;
    std::string image = fx_Mp3FromSamples(sweep(rate, frames), 2, rate);
    ASSERT_FALSE(image.empty());
    ASSERT_NE(image.find("Xing"), std::string::npos); // a VBR stream's tag frame
    ASSERT_NE(image.find("LAME"), std::string::npos);
    snd_Pcm pcm{};
    ASSERT_TRUE(snd_DecodeMp3(image.data(), int32_t(image.size()), &pcm));
    EXPECT_NEAR(double(pcm.frames), double(HOST_SND_RATE) * 2, 2);
    Pcm got = from_s16(pcm.data, pcm.frames);
    snd_PcmFree(&pcm);
    EXPECT_EQ(best_lag(got[0]), 0);
    std::string dir = ftree_MakeTemp("sound_align");
    std::string path = dir + "/sweep.mp3";
    ASSERT_TRUE(ftree_WriteFile(path, image));
    int64_t length = 0;
    snd_Mp3Stream* s = snd_Mp3Open(path.c_str(), &length);
    ASSERT_NE(s, nullptr);
    std::vector<int16_t> all, piece(1024 * 2);
    for (int64_t n; (n = snd_Mp3Read(s, piece.data(), 1024)) > 0;) all.insert(all.end(), piece.begin(), piece.begin() + n * 2);
    snd_Mp3Close(s);
    ftree_Remove(dir);
    EXPECT_EQ(best_lag(from_s16(all.data(), int64_t(all.size() / 2))[0]), 0);
  }
}

// Damaged and odd files: refused, or read as far as they go, never past their bytes.
TEST(SoundDecodeHostile, DamagedFilesAreRefusedOrCut) {
  std::string mp3 = fx_Mp3FromSamples(fx_ToneSamples(1, 22050, 22050), 1, 22050);
  ASSERT_FALSE(mp3.empty());
  snd_Pcm whole{};
  ASSERT_TRUE(snd_DecodeMp3(mp3.data(), int32_t(mp3.size()), &whole));
  struct Case {
    const char* what;
    std::string image;
    bool mp3;
    bool ok;
  };
  std::string wav = fx_WavFromSamples(fx_ToneSamples(1, 22050, 2205), 1, 22050);
  std::string slow = wav, fast = wav, zero = wav, three = wav;
  fx_PutLe32(slow, 24, 100);        // 100 Hz: past what the resampler takes
  fx_PutLe32(fast, 24, 50000000);   // 50 MHz
  fx_PutLe32(zero, 24, 0);
  three[22] = 3;                    // three channels
  std::string garbled = mp3;
  for (size_t i = garbled.size() / 3; i < garbled.size() / 3 + 400; ++i) garbled[i] = char(i * 37);
  const Case cases[] = {
      {"a cut MP3", mp3.substr(0, mp3.size() / 2), true, true},
      {"an MP3 with garbage inside", garbled, true, true},
      {"an MP3 of one byte past its sync", mp3.substr(0, 5), true, false},
      {"a WAV at 100 Hz", slow, false, false},
      {"a WAV at 50 MHz", fast, false, false},
      {"a WAV at 0 Hz", zero, false, false},
      {"a WAV of three channels", three, false, false},
      {"a cut WAV", wav.substr(0, wav.size() / 2), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    snd_Pcm pcm{};
    bool ok = c.mp3 ? snd_DecodeMp3(c.image.data(), int32_t(c.image.size()), &pcm)
                    : snd_DecodeWav(c.image.data(), int32_t(c.image.size()), &pcm);
    EXPECT_EQ(ok, c.ok);
    if (ok) {
      EXPECT_GT(pcm.frames, 0);
      if (c.mp3) {
        EXPECT_LE(pcm.frames, whole.frames + 2);
      }
    } else {
      EXPECT_EQ(pcm.data, nullptr);
    }
    snd_PcmFree(&pcm);
  }
  // Streams from files: junk does not open, a cut file reads to where it ends.
  std::string dir = ftree_MakeTemp("sound_decode");
  ASSERT_TRUE(ftree_WriteFile(dir + "/junk.mp3", std::string(4000, 'j')));
  ASSERT_TRUE(ftree_WriteFile(dir + "/cut.mp3", mp3.substr(0, mp3.size() / 2)));
  int64_t length = 0;
  EXPECT_EQ(snd_Mp3Open((dir + "/junk.mp3").c_str(), &length), nullptr);
  snd_Mp3Stream* s = snd_Mp3Open((dir + "/cut.mp3").c_str(), &length);
  ASSERT_NE(s, nullptr);
  std::vector<int16_t> piece(512 * 2);
  int64_t total = 0;
  for (int64_t got; (got = snd_Mp3Read(s, piece.data(), 512)) > 0;) total += got;
  EXPECT_GT(total, 0);
  EXPECT_LE(total, whole.frames / 2 + 4096);
  snd_Mp3Close(s);
  ftree_Remove(dir);
  snd_PcmFree(&whole);
}

} // namespace
