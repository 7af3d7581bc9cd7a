// The movie decoder: one worker thread per running movie reads packets, decodes the video
// stream and converts each picture to 32-bit pixels, keeping at most HOST_MOVIE_QUEUE of them
// ahead of the clock; the player takes the newest due one. At the end of the stream the
// worker waits for the clock to pass the last picture and posts the completion event.
#include "host/movie/movie.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace {

using Clock = std::chrono::steady_clock;

// Decodes an MPEG file's pictures on a worker thread and hands them out by a clock, either real or
// moved by hand; its sound is turned into a WAV image separately. Opening sets up demuxer and
// decoder, and the first run starts the worker. Worker and player share a queue, a clock and an
// event list under one lock: the player signals wake when the clock or queue changes, and the
// worker signals caught before it sleeps. Stopping freezes the clock and keeps the thread; closing
// joins the thread before anything is freed.
constexpr int32_t DEFAULT_FRAME_MS = 40;
constexpr int32_t MAX_BAD_PACKETS = 64;      // broken packets in a row end the stream
// A real clock moves without signalling anyone, so this bounds how late the worker notices that a
// picture or the end has come due.
constexpr int32_t REAL_WAIT_MS = 10;         // the worker's look at a real clock

// Copied into a movie when it is opened; a later change leaves movies already open as they are.
bool g_manual_clock;

struct Picture {
  std::vector<uint32_t> pixels;
  int32_t ms = 0;
};

} // namespace

// The fields before the lock are set at open or belong to one thread at a time; those after it are
// shared and need the lock once the worker runs.
struct host_Movie {
  std::string url;
  std::vector<uint8_t> wav; // the sound as a WAV image, made on the first ask
  bool wav_tried = false;
  AVFormatContext* fmt = nullptr;
  AVCodecContext* dec = nullptr;
  SwsContext* sws = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  int stream = -1;
  AVRational time_base{1, 1000};
  int32_t width = 0, height = 0;
  // How long one picture lasts: used for pictures without a timestamp and to place the end after
  // the last one.
  int32_t frame_ms = DEFAULT_FRAME_MS;
  bool manual = false;

  // Worker side (decode state is touched by the worker only while it runs).
  bool draining = false;
  bool have_base = false;
  int64_t base_pts = 0;
  // Time of the last picture converted, -1 before the first.
  int32_t last_ms = -1;

  std::mutex lock;
  std::condition_variable wake;   // the worker: the clock moved, a picture was taken, stop
  std::condition_variable caught; // the player: the worker caught up with a manual clock
  std::thread worker;
  bool started = false, stop = false, running = false;
  int32_t manual_ms = 0;
  int32_t base_ms = 0; // real clock: the time run before the last start
  Clock::time_point since;
  // Times rise from front to back, which lets the player look at the front and the worker at the
  // back alone.
  std::deque<Picture> queue;
  // Owns the pixels handed to the player; they stay valid until a later take succeeds or the movie
  // is closed.
  Picture current;
  bool current_new = false;
  bool eof = false, complete_posted = false;
  int32_t end_ms = 0;
  int32_t decoded = 0;
  int32_t events[HOST_MOVIE_MAX_EVENTS] = {};
  int32_t event_count = 0;
  host_MovieNotifyProc notify = nullptr;
  void* notify_context = nullptr;

  // The caller holds the lock. With base_ms 500 and a start 120 ms ago the real clock reads 620;
  // stopped, it stays at base_ms.
  int32_t clock_locked() const {
    if (manual) return manual_ms;
    if (!running) return base_ms;
    const auto run = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
    const int64_t ms = int64_t(base_ms) + run;
    // The cap is applied in 64 bits, before the value is narrowed.
    return int32_t(ms > HOST_MOVIE_MAX_MS ? HOST_MOVIE_MAX_MS : ms);
  }
  void post_locked(int32_t code) {
    // When the list is full the new code is dropped, yet notify is still called. It runs with the
    // lock held, possibly on the worker thread, so it must not call a function that takes this
    // movie's lock.
    if (event_count < HOST_MOVIE_MAX_EVENTS) events[event_count++] = code;
    if (notify) notify(notify_context);
  }
  // The worker has done all that the clock asks for now.
  bool caught_up_locked() const {
    // A stopped or closing movie counts as caught up; otherwise a player waiting on caught could
    // hang.
    if (stop || !running) return true;
    const int32_t now = clock_locked();
    // Past the end, the worker still owes the completion event until it is posted.
    if (eof) return now < end_ms || complete_posted;
    // The exact opposite of the worker's need test; the two must change together, or a manual
    // clock waits for work the worker will not do. With pictures at 80 and 120 the worker is
    // caught up at 100, while at 120 it owes another if there is room.
    return int32_t(queue.size()) >= HOST_MOVIE_QUEUE || (!queue.empty() && queue.back().ms > now);
  }
};

namespace {

// The picture's time in ms from the first picture, never going back.
int32_t picture_ms(host_Movie* m, int64_t pts) {
  int32_t ms;
  if (pts == AV_NOPTS_VALUE) {
    ms = m->last_ms < 0 ? 0 : m->last_ms + m->frame_ms;
  } else {
    if (!m->have_base) {
      m->have_base = true;
      m->base_pts = pts;
    }
    // Example: with a time base of 1/90000, a first timestamp of 9000 and this one 12600, the
    // difference of 3600 gives 40 ms.
    const int64_t r = av_rescale_q(pts - m->base_pts, m->time_base, AVRational{1, 1000});
    ms = int32_t(r < 0 ? 0 : r > HOST_MOVIE_MAX_MS ? HOST_MOVIE_MAX_MS : r);
  }
  // Keeps the queue in order when timestamps jump back; such a picture gets the time of the one
  // before it.
  if (ms < m->last_ms) ms = m->last_ms;
  m->last_ms = ms;
  return ms;
}

bool convert(host_Movie* m, Picture* out) {
  AVFrame* f = m->frame;
  if (f->width != m->width || f->height != m->height || f->format < 0) return false; // a size change: skipped
  // Source and target sizes are equal, so only the pixel format changes. The context is reused as
  // long as the format stays the same.
  m->sws = sws_getCachedContext(m->sws, f->width, f->height, AVPixelFormat(f->format), m->width, m->height,
                                AV_PIX_FMT_RGB32, SWS_POINT, nullptr, nullptr, nullptr);
  if (!m->sws) return false;
  out->pixels.assign(size_t(m->width) * size_t(m->height), 0);
  uint8_t* planes[4] = {reinterpret_cast<uint8_t*>(out->pixels.data()), nullptr, nullptr, nullptr};
  int strides[4] = {m->width * 4, 0, 0, 0};
  if (sws_scale(m->sws, f->data, f->linesize, 0, f->height, planes, strides) != m->height) return false;
  // Sets the top byte, the alpha, so that each pixel is opaque.
  for (uint32_t& p : out->pixels) p |= 0xFF000000u;
  return true;
}

// The next picture of the stream; false at its end (or when broken packets end it).
bool decode_next(host_Movie* m, Picture* out) {
  // Runs without the lock and so may touch decode state only. The count is local: it starts again
  // with each picture delivered.
  int32_t bad = 0;
  for (;;) {
    int r = avcodec_receive_frame(m->dec, m->frame);
    if (r == 0) {
      // Read before the unref, which clears the frame. A picture that fails to convert is passed
      // over without moving last_ms.
      const int64_t pts = m->frame->best_effort_timestamp;
      const bool ok = convert(m, out);
      av_frame_unref(m->frame);
      if (!ok) continue;
      out->ms = picture_ms(m, pts);
      return true;
    }
    // EAGAIN means that the decoder wants another packet; anything else, or EAGAIN once draining,
    // ends the stream.
    if (r != AVERROR(EAGAIN) || m->draining) return false;
    r = av_read_frame(m->fmt, m->packet);
    if (r < 0) {
      m->draining = true;
      // A read error is treated like the end of the file. The null packet makes the decoder give
      // out the pictures it still holds back, and the loop goes on to collect them.
      if (avcodec_send_packet(m->dec, nullptr) < 0) return false;
      continue;
    }
    if (m->packet->stream_index != m->stream) {
      av_packet_unref(m->packet);
      continue;
    }
    r = avcodec_send_packet(m->dec, m->packet);
    av_packet_unref(m->packet);
    if (r < 0 && r != AVERROR(EAGAIN)) {
      if (++bad >= MAX_BAD_PACKETS) return false;
    } else {
      bad = 0;
    }
  }
}

void wait_worker(host_Movie* m, std::unique_lock<std::mutex>& lock) {
  // Signalled before sleeping, under the lock, so a player waiting on a manual clock tests its
  // condition again once the worker has nothing to do.
  m->caught.notify_all();
  // A manual or stopped clock changes only through calls that signal wake, so no timeout is
  // needed; the caller's loop checks everything again after any wakeup.
  if (m->manual || !m->running) m->wake.wait(lock);
  else m->wake.wait_for(lock, std::chrono::milliseconds(REAL_WAIT_MS));
}

// Holds the lock except while decoding, and decides afresh on each round what the clock asks for.
void worker_main(host_Movie* m) {
  std::unique_lock<std::mutex> lock(m->lock);
  while (!m->stop) {
    if (!m->running) {
      wait_worker(m, lock);
      continue;
    }
    const int32_t now = m->clock_locked();
    if (m->eof) {
      if (!m->complete_posted && now >= m->end_ms) {
        m->complete_posted = true;
        m->post_locked(HOST_MOVIE_EC_COMPLETE);
        continue;
      }
      wait_worker(m, lock);
      continue;
    }
    // Decodes ahead until one picture lies beyond the clock or the queue is full.
    const bool need = int32_t(m->queue.size()) < HOST_MOVIE_QUEUE && (m->queue.empty() || m->queue.back().ms <= now);
    if (!need) {
      wait_worker(m, lock);
      continue;
    }
    // Decoding may take long; without the lock the player can meanwhile take pictures, read the
    // clock or ask for a stop.
    lock.unlock();
    Picture p;
    const bool got = decode_next(m, &p);
    lock.lock();
    if (!got) {
      m->eof = true;
      // The last picture is shown for its full time: at 960 ms with 40 ms per picture the end is
      // 1000. A stream without pictures ends at 0 and completes at once.
      m->end_ms = m->last_ms < 0 ? 0 : m->last_ms + m->frame_ms;
      continue;
    }
    // Counts pictures dropped just below as well as those shown.
    ++m->decoded;
    // Pictures due before this one will never be shown: only the newest due one stays.
    const int32_t at = m->clock_locked();
    // At clock 130 with 80 queued, a new picture at 120 replaces it. A new one at 160 leaves 80 in
    // place, since that is still the one to show.
    if (p.ms <= at)
      while (!m->queue.empty() && m->queue.back().ms <= at) m->queue.pop_back();
    m->queue.push_back(std::move(p));
  }
  // Frees a player still waiting on a manual clock when the movie is being closed.
  m->caught.notify_all();
}

// The input of the movie's file with only the MPEG demuxers; nullptr on failure.
AVFormatContext* open_input(const std::string& url) {
  AVFormatContext* fmt = nullptr;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  av_dict_set(&options, "format_whitelist", "mpeg,mpegvideo", 0);
  av_dict_set(&options, "codec_whitelist", "mpeg1video,mpeg2video,mp1,mp2,mp3", 0);
  const int r = avformat_open_input(&fmt, url.c_str(), nullptr, &options);
  // FFmpeg leaves the options it did not use in the dictionary, so it is freed on success and
  // failure alike.
  av_dict_free(&options);
  if (r < 0) return nullptr;
  // From here on the input is open and must be closed on failure; a failed avformat_open_input has
  // already freed it.
  if (avformat_find_stream_info(fmt, nullptr) < 0) {
    avformat_close_input(&fmt);
    return nullptr;
  }
  return fmt;
}

constexpr int32_t SOUND_RATE = 44100;

// Writes the low byte first whatever the machine's own order, as WAV needs: 44100 (0xAC44) becomes
// 44 AC 00 00.
void put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Decodes the first audio stream into pcm (interleaved stereo at 44100 Hz).
void decode_sound(const std::string& url, std::vector<int16_t>* pcm) {
  // Opens the file a second time, because the movie's own demuxer may be in use by the worker. On
  // failure pcm simply stays empty.
  AVFormatContext* fmt = open_input(url);
  if (!fmt) return;
  const AVCodec* codec = nullptr;
  const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  AVCodecContext* dec = stream >= 0 && codec ? avcodec_alloc_context3(codec) : nullptr;
  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  SwrContext* swr = nullptr;
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  // Counts single values, two per stereo sample: 1000 ms would allow 88200. The product is formed
  // in 64 bits so that it cannot overflow on the way.
  const size_t most = size_t(int64_t(HOST_MOVIE_MAX_SOUND_MS) * SOUND_RATE / 1000) * 2;
  bool ok = dec && frame && packet && avcodec_parameters_to_context(dec, fmt->streams[stream]->codecpar) >= 0;
  if (ok) {
    dec->thread_count = 1;
    ok = avcodec_open2(dec, codec, nullptr) >= 0;
  }
  bool draining = false;
  std::vector<int16_t> chunk;
  while (ok && pcm->size() < most) {
    int r = avcodec_receive_frame(dec, frame);
    if (r == 0) {
      const int rate = frame->sample_rate, channels = frame->ch_layout.nb_channels;
      if (rate < 8000 || rate > 192000 || channels < 1 || channels > 8 || frame->nb_samples <= 0) {
        av_frame_unref(frame);
        continue;
      }
      // Made from the first accepted frame, since only a decoded frame tells the real format,
      // layout and rate.
      if (!swr) {
        if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, SOUND_RATE, &frame->ch_layout,
                                AVSampleFormat(frame->format), rate, 0, nullptr) < 0 ||
            swr_init(swr) < 0) {
          av_frame_unref(frame);
          break;
        }
      }
      // An upper bound that includes samples the resampler still holds; only the got samples
      // really written are appended, two values each.
      const int room = swr_get_out_samples(swr, frame->nb_samples);
      if (room > 0) {
        chunk.assign(size_t(room) * 2, 0);
        uint8_t* out[1] = {reinterpret_cast<uint8_t*>(chunk.data())};
        const int got = swr_convert(swr, out, room, const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
        if (got > 0) pcm->insert(pcm->end(), chunk.begin(), chunk.begin() + int64_t(got) * 2);
      }
      av_frame_unref(frame);
      continue;
    }
    if (r != AVERROR(EAGAIN) || draining) break;
    r = av_read_frame(fmt, packet);
    if (r < 0) {
      draining = true;
      // Flushes the decoder, so that its last frames still come out before the loop ends.
      avcodec_send_packet(dec, nullptr);
      continue;
    }
    if (packet->stream_index == stream) avcodec_send_packet(dec, packet); // a broken packet is passed over
    av_packet_unref(packet);
  }
  // The limit is tested between frames, so the last chunk may have gone past it.
  if (pcm->size() > most) pcm->resize(most);
  swr_free(&swr);
  avcodec_free_context(&dec);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avformat_close_input(&fmt);
}

// Also serves a movie whose opening failed halfway, since the FFmpeg frees accept null. No worker
// may be running any more.
void free_movie(host_Movie* m) {
  sws_freeContext(m->sws);
  avcodec_free_context(&m->dec);
  av_frame_free(&m->frame);
  av_packet_free(&m->packet);
  avformat_close_input(&m->fmt);
  delete m;
}

} // namespace

void host_MovieSetManualClock(int manual) { g_manual_clock = manual != 0; }
int host_MovieManualClock() { return g_manual_clock ? 1 : 0; }

host_Movie* host_MovieOpen(const char* path) {
  if (!path || !*path) return nullptr;
  av_log_set_level(AV_LOG_QUIET);
  auto* m = new host_Movie;
  m->manual = g_manual_clock;
  // Only local files and the MPEG demuxers and decoders: nothing else of FFmpeg's reads
  // these bytes, and a name with a colon stays a file name.
  m->url = std::string("file:") + path;
  m->fmt = open_input(m->url);
  if (!m->fmt) {
    free_movie(m);
    return nullptr;
  }
  const AVCodec* codec = nullptr;
  m->stream = av_find_best_stream(m->fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (m->stream < 0 || !codec || unsigned(m->stream) >= m->fmt->nb_streams) {
    free_movie(m);
    return nullptr;
  }
  AVStream* st = m->fmt->streams[m->stream];
  const AVCodecParameters* par = st->codecpar;
  // The size limit bounds the pixel buffer and the strides computed from it; a time base that is
  // not positive could not be rescaled to ms.
  if (par->width < 1 || par->height < 1 || par->width > HOST_MOVIE_MAX_SIZE || par->height > HOST_MOVIE_MAX_SIZE ||
      st->time_base.num <= 0 || st->time_base.den <= 0) {
    free_movie(m);
    return nullptr;
  }
  m->time_base = st->time_base;
  const AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) {
    // 25/1 gives 40 ms and 30000/1001 gives 33. A result outside 4 to 1000 ms is not believed, and
    // the default stays.
    const int64_t ms = av_rescale(1000, rate.den, rate.num);
    if (ms >= 4 && ms <= 1000) m->frame_ms = int32_t(ms);
  }
  m->dec = avcodec_alloc_context3(codec);
  m->frame = av_frame_alloc();
  m->packet = av_packet_alloc();
  if (!m->dec || !m->frame || !m->packet || avcodec_parameters_to_context(m->dec, par) < 0) {
    free_movie(m);
    return nullptr;
  }
  m->dec->thread_count = 1;
  AVDictionary* codec_options = nullptr;
  av_dict_set(&codec_options, "codec_whitelist", "mpeg1video,mpeg2video", 0);
  const int r = avcodec_open2(m->dec, codec, &codec_options);
  av_dict_free(&codec_options);
  if (r < 0) {
    free_movie(m);
    return nullptr;
  }
  m->width = par->width;
  m->height = par->height;
  return m;
}

void host_MovieClose(host_Movie* movie) {
  if (!movie) return;
  {
    std::lock_guard<std::mutex> g(movie->lock);
    // Set under the lock, so the worker cannot miss it between its test of stop and its going to
    // sleep.
    movie->stop = true;
  }
  movie->wake.notify_all();
  // A movie that was never run has no thread to join.
  if (movie->worker.joinable()) movie->worker.join();
  free_movie(movie);
}

void host_MovieSize(const host_Movie* movie, int32_t* width, int32_t* height) {
  if (width) *width = movie ? movie->width : 0;
  if (height) *height = movie ? movie->height : 0;
}

int host_MovieRun(host_Movie* movie) {
  if (!movie) return 0;
  std::unique_lock<std::mutex> lock(movie->lock);
  // Running again while already running leaves the start time alone; after a stop the clock goes
  // on from base_ms.
  if (!movie->running) {
    movie->since = Clock::now();
    movie->running = true;
  }
  if (!movie->started) {
    // The new worker first blocks on the lock held here. If no thread can be made, both flags go
    // back so that a later call may try again.
    movie->started = true;
    try {
      movie->worker = std::thread(worker_main, movie);
    } catch (...) {
      movie->running = false;
      movie->started = false;
      return 0;
    }
  }
  movie->wake.notify_all();
  // A manual clock starts with its first picture decoded.
  if (movie->manual) movie->caught.wait(lock, [movie] { return movie->caught_up_locked(); });
  return 1;
}

void host_MovieStop(host_Movie* movie) {
  if (!movie) return;
  std::lock_guard<std::mutex> g(movie->lock);
  if (!movie->running) return;
  // Must come before running is cleared: after that clock_locked returns the old base_ms, and the
  // time since the start would be lost.
  movie->base_ms = movie->clock_locked();
  movie->running = false;
  movie->wake.notify_all();
}

int32_t host_MovieClockMs(const host_Movie* movie) {
  if (!movie) return 0;
  std::lock_guard<std::mutex> g(const_cast<host_Movie*>(movie)->lock);
  return movie->clock_locked();
}

void host_MovieAdvance(host_Movie* movie, int32_t ms) {
  // Does nothing for a movie on the real clock or for a step that is not forward.
  if (!movie || !movie->manual || ms <= 0) return;
  std::unique_lock<std::mutex> lock(movie->lock);
  if (!movie->running) return;
  const int64_t next = int64_t(movie->manual_ms) + ms;
  movie->manual_ms = int32_t(next > HOST_MOVIE_MAX_MS ? HOST_MOVIE_MAX_MS : next);
  // The worker sees the new time and the call returns once it has caught up, so pictures due by
  // then are queued and a completion that has come due is posted. This makes manual runs
  // repeatable.
  movie->wake.notify_all();
  movie->caught.wait(lock, [movie] { return movie->caught_up_locked(); });
}

int32_t host_MovieMsToNextFrame(const host_Movie* movie) {
  if (!movie) return -1;
  std::lock_guard<std::mutex> g(const_cast<host_Movie*>(movie)->lock);
  // An empty queue gives -1, whether the worker is still decoding or the stream has ended; 0 means
  // a picture is due now.
  if (movie->queue.empty()) return -1;
  const int32_t wait = movie->queue.front().ms - movie->clock_locked();
  return wait > 0 ? wait : 0;
}

int host_MovieTakeFrame(host_Movie* movie, const uint32_t** pixels, int32_t* time_ms) {
  if (!movie) return 0;
  std::lock_guard<std::mutex> g(movie->lock);
  const int32_t now = movie->clock_locked();
  bool got = false;
  // At clock 130 with 80, 120 and 160 queued, 80 is skipped, 120 is returned and 160 stays.
  while (!movie->queue.empty() && movie->queue.front().ms <= now) {
    movie->current = std::move(movie->queue.front());
    movie->queue.pop_front();
    got = true;
  }
  if (!got) return 0;
  // The queue has room again, so the worker may decode further ahead.
  movie->wake.notify_all();
  if (pixels) *pixels = movie->current.pixels.data();
  if (time_ms) *time_ms = movie->current.ms;
  return 1;
}

int32_t host_MovieFramesDecoded(const host_Movie* movie) {
  if (!movie) return 0;
  std::lock_guard<std::mutex> g(const_cast<host_Movie*>(movie)->lock);
  return movie->decoded;
}

int host_MovieStreamEnded(const host_Movie* movie) {
  if (!movie) return 0;
  std::lock_guard<std::mutex> g(const_cast<host_Movie*>(movie)->lock);
  return movie->eof ? 1 : 0;
}

void host_MovieSetNotify(host_Movie* movie, host_MovieNotifyProc proc, void* context) {
  if (!movie) return;
  std::lock_guard<std::mutex> g(movie->lock);
  movie->notify = proc;
  movie->notify_context = context;
}

int host_MovieGetEvent(host_Movie* movie, int32_t* code) {
  if (!movie) return 0;
  std::lock_guard<std::mutex> g(movie->lock);
  if (movie->event_count == 0) return 0;
  if (code) *code = movie->events[0];
  // Oldest first: the rest move down one place, and memmove is needed because the ranges overlap.
  memmove(movie->events, movie->events + 1, sizeof(int32_t) * size_t(movie->event_count - 1));
  --movie->event_count;
  return 1;
}

void host_MoviePostEvent(host_Movie* movie, int32_t code) {
  if (!movie) return;
  std::lock_guard<std::mutex> g(movie->lock);
  movie->post_locked(code);
}

int host_MovieSoundImage(host_Movie* movie, const uint8_t** image, int32_t* size) {
  if (!movie) return 0;
  // Decoded once, on the calling thread; a movie without usable sound is remembered too and not
  // tried again. The lock is not taken, so calls for one movie must not overlap. The image belongs
  // to the movie and lasts until it is closed.
  if (!movie->wav_tried) {
    movie->wav_tried = true;
    std::vector<int16_t> pcm;
    decode_sound(movie->url, &pcm);
    if (!pcm.empty()) {
      const uint32_t bytes = uint32_t(pcm.size() * sizeof(int16_t));
      // 44 bytes of header, then the samples. The size field at byte 4 leaves out the first 8
      // bytes, hence 36 plus the data.
      movie->wav.assign(44 + size_t(bytes), 0);
      uint8_t* h = movie->wav.data();
      memcpy(h, "RIFF", 4), put32(h + 4, 36 + bytes), memcpy(h + 8, "WAVEfmt ", 8);
      // Two 16-bit fields go out in one write: the low half lands first, so format 1 comes before
      // channel count 2.
      put32(h + 16, 16), put32(h + 20, 1 | 2u << 16); // PCM, two channels
      // Sample rate, then bytes per second (44100 * 4 = 176400), then 4 bytes per stereo sample
      // and 16 bits per value.
      put32(h + 24, SOUND_RATE), put32(h + 28, SOUND_RATE * 4), put32(h + 32, 4 | 16u << 16);
      memcpy(h + 36, "data", 4), put32(h + 40, bytes);
      memcpy(h + 44, pcm.data(), bytes);
    }
  }
  if (movie->wav.empty()) return 0;
  if (image) *image = movie->wav.data();
  if (size) *size = int32_t(movie->wav.size());
  return 1;
}
