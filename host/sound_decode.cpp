// Decoders of the sound stand-in: WAV images (PCM, IMA ADPCM) through libsndfile's virtual
// I/O from memory, MP3 images and files through libmpg123, all converted to 16-bit stereo at
// the mixer's rate. Small sounds are decoded whole when set; streams as they play.
#include "host/sound_backend.h"

#include <cstdlib>
#include <cstring>
#include <mpg123.h>
#include <mutex>
#include <sndfile.h>

#include "host/sound.h"

namespace {

constexpr int64_t MAX_DECODED_FRAMES = int64_t(HOST_SND_RATE) * 60 * 10; // ten minutes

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

// Mono or stereo interleaved input at any rate to stereo at the mixer's rate (linear).
bool convert(const int16_t* in, int64_t in_frames, int channels, int32_t rate, snd_Pcm* out) {
  out->data = nullptr;
  out->frames = 0;
  if (channels < 1 || channels > 2 || rate <= 0) return false;
  int64_t frames = rate == HOST_SND_RATE ? in_frames : in_frames * HOST_SND_RATE / rate;
  if (frames > MAX_DECODED_FRAMES) return false;
  out->data = static_cast<int16_t*>(malloc(size_t(frames > 0 ? frames : 1) * 4));
  if (!out->data) return false;
  out->frames = frames;
  for (int64_t i = 0; i < frames; ++i) {
    int64_t num = i * rate; // source position i * rate / HOST_SND_RATE, as a fraction
    int64_t j = num / HOST_SND_RATE;
    int64_t frac = num % HOST_SND_RATE;
    int64_t k = j + 1 < in_frames ? j + 1 : j;
    for (int c = 0; c < 2; ++c) {
      int src = channels == 2 ? c : 0;
      int64_t a = in[j * channels + src], b = in[k * channels + src];
      out->data[i * 2 + c] = int16_t(a + (b - a) * frac / HOST_SND_RATE);
    }
  }
  return true;
}

uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | p[1] << 8); }

std::once_flag mpg123_once;
bool mpg123_ready = false;

mpg123_handle* new_decoder() {
  std::call_once(mpg123_once, [] { mpg123_ready = mpg123_init() == MPG123_OK; });
  if (!mpg123_ready) return nullptr;
  int err = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &err);
  if (!mh) return nullptr;
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  // Every rate comes out at the mixer's, in stereo (mpg123 resamples and duplicates mono).
  mpg123_param(mh, MPG123_FORCE_RATE, HOST_SND_RATE, 0);
  if (mpg123_format_none(mh) != MPG123_OK ||
      mpg123_format(mh, HOST_SND_RATE, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK) {
    mpg123_delete(mh);
    return nullptr;
  }
  return mh;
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
  if (info.channels >= 1 && info.channels <= 2 && info.frames >= 0 && info.frames <= MAX_DECODED_FRAMES) {
    int16_t* raw = static_cast<int16_t*>(malloc(size_t(info.frames > 0 ? info.frames : 1) * info.channels * 2));
    if (raw) {
      sf_count_t got = sf_readf_short(sf, raw, info.frames);
      if (got >= 0) ok = convert(raw, got, info.channels, info.samplerate, out);
      free(raw);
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
  bool ok = mpg123_open_feed(mh) == MPG123_OK &&
            mpg123_feed(mh, static_cast<const unsigned char*>(image), size_t(size)) == MPG123_OK;
  int64_t cap = 0, frames = 0;
  int16_t* data = nullptr;
  while (ok) {
    if (frames + 4096 > cap) {
      cap = cap ? cap * 2 : 65536;
      if (cap > MAX_DECODED_FRAMES) { ok = false; break; }
      int16_t* grown = static_cast<int16_t*>(realloc(data, size_t(cap) * 4));
      if (!grown) { ok = false; break; }
      data = grown;
    }
    size_t done = 0;
    int r = mpg123_read(mh, reinterpret_cast<unsigned char*>(data + frames * 2), 4096 * 4, &done);
    frames += int64_t(done / 4);
    if (r == MPG123_NEED_MORE || r == MPG123_DONE) break; // the whole image was fed
    if (r != MPG123_OK && r != MPG123_NEW_FORMAT) ok = false;
  }
  mpg123_delete(mh);
  if (!ok || frames == 0) {
    free(data);
    return false;
  }
  out->data = data;
  out->frames = frames;
  return true;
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
  if (!have_fmt || !have_data || channels < 1 || channels > 2 || rate == 0) return false;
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
  mpg123_handle* mh;
};

snd_Mp3Stream* snd_Mp3Open(const char* path, int64_t* frames) {
  mpg123_handle* mh = new_decoder();
  if (!mh) return nullptr;
  if (mpg123_open(mh, path) != MPG123_OK) {
    mpg123_delete(mh);
    return nullptr;
  }
  mpg123_scan(mh);
  off_t length = mpg123_length(mh);
  if (length <= 0) {
    mpg123_close(mh);
    mpg123_delete(mh);
    return nullptr;
  }
  snd_Mp3Stream* s = static_cast<snd_Mp3Stream*>(calloc(1, sizeof(snd_Mp3Stream)));
  if (!s) {
    mpg123_close(mh);
    mpg123_delete(mh);
    return nullptr;
  }
  s->mh = mh;
  *frames = int64_t(length);
  return s;
}

int64_t snd_Mp3Read(snd_Mp3Stream* s, int16_t* out, int64_t frames) {
  int64_t got = 0;
  while (got < frames) {
    size_t done = 0;
    int r = mpg123_read(s->mh, reinterpret_cast<unsigned char*>(out + got * 2), size_t(frames - got) * 4, &done);
    got += int64_t(done / 4);
    if (r == MPG123_NEW_FORMAT) continue;
    if (r != MPG123_OK || done == 0) break;
  }
  return got;
}

bool snd_Mp3Seek(snd_Mp3Stream* s, int64_t frame) { return mpg123_seek(s->mh, off_t(frame), SEEK_SET) >= 0; }

void snd_Mp3Close(snd_Mp3Stream* s) {
  if (!s) return;
  mpg123_close(s->mh);
  mpg123_delete(s->mh);
  free(s);
}
