// Decoders of the sound stand-in: WAV images (PCM, IMA ADPCM) through libsndfile's virtual
// I/O from memory, MP3 images and files through libmpg123. Every decoder runs at its file's
// own rate and hands float stereo to one converter, which resamples with libsamplerate's
// band-limited sinc and gives 16-bit stereo at the mixer's rate. Small sounds are decoded
// whole when set; streams as they play.
#include "host/sound_backend.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mpg123.h>
#include <mutex>
#include <samplerate.h>
#include <sndfile.h>

#include "host/sound.h"

namespace {

constexpr int64_t MAX_DECODED_FRAMES = int64_t(HOST_SND_RATE) * 60 * 10; // ten minutes

uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

// ---- the one path from a decoder at its own rate to the mixer's rate ----

constexpr int64_t CHUNK = 4096; // frames pulled from a decoder at a time
constexpr int QUALITY = SRC_SINC_MEDIUM_QUALITY; // band-limited sinc, about 97 dB

// Up to frames stereo float frames of a source at its own rate; fewer only at its end.
using PullProc = int64_t (*)(void* source, float* out, int64_t frames);

struct Converter {
  PullProc pull;
  void* source;
  double ratio;
  SRC_STATE* src; // null at the mixer's rate: the frames pass as they are
  int64_t in_have, in_used;
  bool ended;
  float in[CHUNK * 2];
  float out[CHUNK * 2];
};

bool rate_usable(int64_t rate) {
  return rate > 0 && rate <= 1000000 && src_is_valid_ratio(double(HOST_SND_RATE) / double(rate));
}

// Frames at the mixer's rate for frames at rate, as the converter gives them.
int64_t mixer_frames(int64_t frames, int64_t rate) { return (frames * HOST_SND_RATE + rate / 2) / rate; }

Converter* converter_new(PullProc pull, void* source, int64_t rate) {
  if (!rate_usable(rate)) return nullptr;
  Converter* c = static_cast<Converter*>(calloc(1, sizeof(Converter)));
  if (!c) return nullptr;
  c->pull = pull;
  c->source = source;
  c->ratio = double(HOST_SND_RATE) / double(rate);
  if (rate != HOST_SND_RATE) {
    int err = 0;
    c->src = src_new(QUALITY, 2, &err);
    if (!c->src) {
      free(c);
      return nullptr;
    }
  }
  return c;
}

void converter_free(Converter* c) {
  if (!c) return;
  if (c->src) src_delete(c->src);
  free(c);
}

// After the source was moved: no frames of the old place stay in the filter.
void converter_restart(Converter* c) {
  c->in_have = c->in_used = 0;
  c->ended = false;
  if (c->src) src_reset(c->src);
}

void to_s16(const float* in, int16_t* out, int64_t values) {
  for (int64_t i = 0; i < values; ++i) {
    float v = in[i] * 32768.0f;
    if (v != v) v = 0.0f; // NaN from a damaged frame: silence
    out[i] = int16_t(v >= 32767.0f ? 32767 : v <= -32768.0f ? -32768 : lrintf(v));
  }
}

// Up to frames stereo frames at the mixer's rate into out; fewer only at the end.
int64_t converter_read(Converter* c, int16_t* out, int64_t frames) {
  int64_t got = 0;
  while (got < frames) {
    if (c->in_used == c->in_have && !c->ended) {
      int64_t n = c->pull(c->source, c->in, CHUNK);
      if (n < CHUNK) c->ended = true;
      c->in_have = n > 0 ? n : 0;
      c->in_used = 0;
    }
    int64_t want = frames - got < CHUNK ? frames - got : CHUNK;
    if (!c->src) {
      int64_t n = c->in_have - c->in_used;
      if (n > want) n = want;
      if (n == 0) break;
      to_s16(c->in + c->in_used * 2, out + got * 2, n * 2);
      c->in_used += n;
      got += n;
      continue;
    }
    SRC_DATA d{};
    d.data_in = c->in + c->in_used * 2;
    d.input_frames = long(c->in_have - c->in_used);
    d.data_out = c->out;
    d.output_frames = long(want);
    d.src_ratio = c->ratio;
    d.end_of_input = c->ended ? 1 : 0;
    if (src_process(c->src, &d) != 0) break;
    c->in_used += d.input_frames_used;
    to_s16(c->out, out + got * 2, int64_t(d.output_frames_gen) * 2);
    got += d.output_frames_gen;
    bool moved = d.output_frames_gen > 0 || d.input_frames_used > 0;
    bool more_input = c->in_used == c->in_have && !c->ended;
    if (!moved && !more_input) break; // the end, with the filter emptied
  }
  return got;
}

// ---- WAV through libsndfile ----

struct MemFile {
  const unsigned char* data;
  sf_count_t size;
  sf_count_t pos;
};

sf_count_t mem_length(void* user) { return static_cast<MemFile*>(user)->size; }

sf_count_t mem_seek(sf_count_t offset, int whence, void* user) {
  MemFile* f = static_cast<MemFile*>(user);
  sf_count_t base = whence == SEEK_CUR ? f->pos : whence == SEEK_END ? f->size : 0;
  sf_count_t to = base + offset;
  if (to < 0 || to > f->size) return -1;
  f->pos = to;
  return to;
}

sf_count_t mem_read(void* ptr, sf_count_t count, void* user) {
  MemFile* f = static_cast<MemFile*>(user);
  sf_count_t left = f->size - f->pos;
  if (count > left) count = left;
  if (count <= 0) return 0;
  memcpy(ptr, f->data + f->pos, size_t(count));
  f->pos += count;
  return count;
}

sf_count_t mem_write(const void*, sf_count_t, void*) { return 0; }
sf_count_t mem_tell(void* user) { return static_cast<MemFile*>(user)->pos; }

struct WavSource {
  SNDFILE* sf;
  int channels;
  sf_count_t left; // frames the header promises
};

int64_t pull_wav(void* user, float* out, int64_t frames) {
  WavSource* w = static_cast<WavSource*>(user);
  if (frames > w->left) frames = w->left;
  if (frames <= 0) return 0;
  sf_count_t got = sf_readf_float(w->sf, out, frames);
  if (got <= 0) return 0;
  w->left -= got;
  if (w->channels == 1) // mono to both sides, from the back so nothing is overwritten unread
    for (sf_count_t i = got - 1; i >= 0; --i) out[i * 2] = out[i * 2 + 1] = out[i];
  return got;
}

// ---- MP3 through libmpg123, at the file's own rate ----

std::once_flag mpg123_once;
bool mpg123_ready = false;

mpg123_handle* new_decoder() {
  std::call_once(mpg123_once, [] { mpg123_ready = mpg123_init() == MPG123_OK; });
  if (!mpg123_ready) return nullptr;
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return nullptr;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Every rate the format has, at that rate; float stereo (mono is doubled, not mixed).
  // Rate changes are left to our resampler: mpg123's own is a poor one.
  bool ok = mpg123_format_none(mh) == MPG123_OK;
  const long* rates = nullptr;
  size_t count = 0;
  mpg123_rates(&rates, &count);
  for (size_t i = 0; ok && i < count; ++i)
    ok = mpg123_format(mh, rates[i], MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK;
  if (!ok) {
    mpg123_delete(mh);
    return nullptr;
  }
  return mh;
}

struct Mp3Source {
  mpg123_handle* mh;
  long rate;
  bool done;
  bool failed; // a decoding error, not the end of the data
};

// The rate the stream starts with; false when the data holds no frame.
bool mp3_start(Mp3Source* s) {
  int channels = 0, encoding = 0;
  if (mpg123_getformat(s->mh, &s->rate, &channels, &encoding) != MPG123_OK) return false;
  return channels == 2 && encoding == MPG123_ENC_FLOAT_32 && rate_usable(s->rate);
}

int64_t pull_mp3(void* user, float* out, int64_t frames) {
  Mp3Source* s = static_cast<Mp3Source*>(user);
  int64_t got = 0;
  while (got < frames && !s->done) {
    size_t done = 0;
    int r = mpg123_read(s->mh, reinterpret_cast<unsigned char*>(out + got * 2), size_t(frames - got) * 8, &done);
    got += int64_t(done / 8);
    if (r == MPG123_NEW_FORMAT) {
      long rate = 0;
      int channels = 0, encoding = 0;
      // A stream that changes its rate midway ends there.
      if (mpg123_getformat(s->mh, &rate, &channels, &encoding) != MPG123_OK || rate != s->rate) s->done = true;
      continue;
    }
    if (r == MPG123_OK && done > 0) continue;
    s->done = true;
    s->failed = r != MPG123_OK && r != MPG123_DONE && r != MPG123_NEED_MORE;
  }
  return got;
}

// Reads a converter to its end into a new PCM block; false past the limit or on no frames.
bool read_whole(Converter* c, snd_Pcm* out) {
  int64_t cap = 0, frames = 0;
  int16_t* data = nullptr;
  for (;;) {
    if (frames + CHUNK > cap) {
      cap = cap ? cap * 2 : 65536;
      if (cap > MAX_DECODED_FRAMES + CHUNK) cap = MAX_DECODED_FRAMES + CHUNK;
      if (frames + CHUNK > cap) break; // past ten minutes
      int16_t* grown = static_cast<int16_t*>(realloc(data, size_t(cap) * 4));
      if (!grown) break;
      data = grown;
    }
    int64_t n = converter_read(c, data + frames * 2, CHUNK);
    frames += n;
    if (n < CHUNK) {
      if (frames == 0) break;
      out->data = data;
      out->frames = frames;
      return true;
    }
  }
  free(data);
  return false;
}

} // namespace

void snd_PcmFree(snd_Pcm* pcm) {
  free(pcm->data);
  pcm->data = nullptr;
  pcm->frames = 0;
}

bool snd_DecodeWav(const void* image, int32_t size, snd_Pcm* out) {
  out->data = nullptr;
  out->frames = 0;
  if (!image || size <= 0) return false;
  MemFile file{static_cast<const unsigned char*>(image), size, 0};
  SF_VIRTUAL_IO io{mem_length, mem_seek, mem_read, mem_write, mem_tell};
  SF_INFO info{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) return false;
  bool ok = false;
  if (info.channels >= 1 && info.channels <= 2 && info.frames >= 0 && info.frames <= MAX_DECODED_FRAMES * 1000 &&
      rate_usable(info.samplerate) &&
      mixer_frames(info.frames, info.samplerate) <= MAX_DECODED_FRAMES) {
    WavSource source{sf, info.channels, info.frames};
    if (Converter* c = converter_new(pull_wav, &source, info.samplerate)) {
      ok = read_whole(c, out);
      converter_free(c);
    }
  }
  sf_close(sf);
  return ok;
}

bool snd_DecodeMp3(const void* image, int32_t size, snd_Pcm* out) {
  out->data = nullptr;
  out->frames = 0;
  if (!image || size <= 0) return false;
  mpg123_handle* mh = new_decoder();
  if (!mh) return false;
  Mp3Source source{mh, 0, false, false};
  bool ok = mpg123_open_feed(mh) == MPG123_OK &&
            mpg123_feed(mh, static_cast<const unsigned char*>(image), size_t(size)) == MPG123_OK && mp3_start(&source);
  if (ok) {
    Converter* c = converter_new(pull_mp3, &source, source.rate);
    ok = c && read_whole(c, out);
    converter_free(c);
    if (ok && source.failed) {
      snd_PcmFree(out);
      ok = false;
    }
  }
  mpg123_delete(mh);
  return ok;
}

bool snd_WavFrames(const void* image, int32_t size, int64_t* frames) {
  const unsigned char* p = static_cast<const unsigned char*>(image);
  if (!p || size < 12 || memcmp(p, "RIFF", 4) != 0 || memcmp(p + 8, "WAVE", 4) != 0) return false;
  uint16_t tag = 0, channels = 0, bits = 0;
  uint32_t rate = 0, byte_rate = 0, fact = 0, data = 0;
  bool have_fmt = false, have_fact = false, have_data = false;
  int64_t at = 12;
  while (at + 8 <= size) {
    uint32_t len = le32(p + at + 4);
    const unsigned char* body = p + at + 8;
    int64_t avail = size - (at + 8);
    if (memcmp(p + at, "fmt ", 4) == 0 && len >= 16 && avail >= 16) {
      tag = le16(body), channels = le16(body + 2), rate = le32(body + 4), byte_rate = le32(body + 8);
      bits = le16(body + 14);
      have_fmt = true;
    } else if (memcmp(p + at, "fact", 4) == 0 && len >= 4 && avail >= 4) {
      fact = le32(body);
      have_fact = true;
    } else if (memcmp(p + at, "data", 4) == 0) {
      data = uint32_t(len < avail ? len : avail);
      have_data = true;
    }
    at += 8 + int64_t(len) + (len & 1);
  }
  if (!have_fmt || !have_data || channels < 1 || channels > 2 || !rate_usable(rate)) return false;
  int64_t source_frames;
  if (tag == 1 && (bits == 8 || bits == 16)) {
    source_frames = data / (channels * (bits / 8));
  } else if (tag == 0x11) {
    if (have_fact) source_frames = fact;
    else if (byte_rate) source_frames = int64_t(data) * rate / byte_rate;
    else return false;
  } else {
    return false;
  }
  *frames = source_frames * HOST_SND_RATE / rate;
  return true;
}

bool snd_LooksLikeMp3(const void* image, int32_t size) {
  const unsigned char* p = static_cast<const unsigned char*>(image);
  if (!p || size < 4) return false;
  if (memcmp(p, "ID3", 3) == 0) return true;
  return p[0] == 0xFF && (p[1] & 0xE0) == 0xE0;
}

struct snd_Mp3Stream {
  Mp3Source source;
  Converter* converter;
};

snd_Mp3Stream* snd_Mp3Open(const char* path, int64_t* frames) {
  mpg123_handle* mh = new_decoder();
  if (!mh) return nullptr;
  if (mpg123_open(mh, path) != MPG123_OK) {
    mpg123_delete(mh);
    return nullptr;
  }
  mpg123_scan(mh);
  snd_Mp3Stream* s = static_cast<snd_Mp3Stream*>(calloc(1, sizeof(snd_Mp3Stream)));
  off_t length = mpg123_length(mh);
  if (s) s->source = Mp3Source{mh, 0, false, false};
  if (!s || length <= 0 || !mp3_start(&s->source) ||
      !(s->converter = converter_new(pull_mp3, &s->source, s->source.rate))) {
    free(s);
    mpg123_close(mh);
    mpg123_delete(mh);
    return nullptr;
  }
  *frames = mixer_frames(int64_t(length), s->source.rate);
  return s;
}

int64_t snd_Mp3Read(snd_Mp3Stream* s, int16_t* out, int64_t frames) { return converter_read(s->converter, out, frames); }

bool snd_Mp3Seek(snd_Mp3Stream* s, int64_t frame) {
  // The frame at the mixer's rate to the file's own.
  int64_t at = (frame * s->source.rate + HOST_SND_RATE / 2) / HOST_SND_RATE;
  s->source.done = s->source.failed = false;
  converter_restart(s->converter);
  return mpg123_seek(s->source.mh, off_t(at), SEEK_SET) >= 0;
}

int32_t snd_Mp3Rate(const snd_Mp3Stream* s) { return int32_t(s->source.rate); }

void snd_Mp3Close(snd_Mp3Stream* s) {
  if (!s) return;
  converter_free(s->converter);
  mpg123_close(s->source.mh);
  mpg123_delete(s->source.mh);
  free(s);
}
