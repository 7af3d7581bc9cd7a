// Sample banks and voices. Keeps the list of loaded banks (load order), the voice array with
// one sample handle each on the bank output, the memory account and the bank directory.
// Banks are read with the C library through the path helper and checked whole before use:
// table, offsets, sizes, kinds, formats and the members of variation sets.
#include "platform/sb.h"

#include <cstdio>
#include <cstring>

#include "host/timer.h"
#include "platform/mem.h"
#include "platform/path.h"
#include "platform/rnd.h"
#include "platform/sfx.h"
#include "platform/tb.h"

namespace {

constexpr int DIR_SIZE = SB_PATH_SIZE * 2;

bool started = false;
tp_sfx_output* output = nullptr;
tp_sb_voice* voices = nullptr;
int32_t voice_count = 0;
tp_sb_bank* banks = nullptr;
int32_t budget = SB_DEFAULT_BUDGET;
int32_t in_use = 0;
char directory[DIR_SIZE];

tp_sb_entry dummy_entry;
tp_sb_voice dummy_voice{0, &dummy_entry, 0, 1, 0, 0, 0, 0, 0, 127, 63, nullptr};
tp_sb_bank dummy_bank;

void reset_dummies() {
  dummy_entry = tp_sb_entry{};
  dummy_voice = tp_sb_voice{};
  dummy_voice.entry = &dummy_entry;
  dummy_voice.volume = 127;
  dummy_voice.pan = 63;
  dummy_voice.loop_count = 1;
  dummy_bank = tp_sb_bank{};
}

int32_t now() { return int32_t(13u * tb_Ticks.load()); }

char fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// A 50-byte field against a name: equal over the field's length, without letter case.
bool name_equal(const char* field, const char* name) {
  size_t n = strnlen(field, SB_NAME_SIZE);
  if (strnlen(name, n + 1) != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (fold(field[i]) != fold(name[i])) return false;
  return true;
}

int32_t data_size(const tp_sb_entry* e) {
  if (!e->data) return 0;
  if (e->kind == SB_KIND_VARSET) return static_cast<const tp_sb_varset*>(e->data)->size;
  return static_cast<const tp_sb_sample*>(e->data)->size;
}

bool playing(const tp_sb_voice* v) { return sfx_SampleStatus(v->handle) == SFX_STATUS_PLAYING; }

long file_size(FILE* f) {
  if (fseek(f, 0, SEEK_END) != 0) return -1;
  long size = ftell(f);
  return fseek(f, 0, SEEK_SET) == 0 ? size : -1;
}

// Reads and checks the data header of an entry: inside the file, a known kind and format,
// and for a variation set at least one member whose table and sizes fit the rest. The size
// that follows the header is written to size.
bool check_entry(FILE* f, long size_of_file, int32_t offset, uint8_t kind, sb_FileData* header, int32_t* size) {
  if (offset < 0 || int64_t(offset) + SB_DATA_HEADER_SIZE > size_of_file) return false;
  if (fseek(f, offset, SEEK_SET) != 0 || fread(header, sizeof *header, 1, f) != 1) return false;
  int64_t end = int64_t(offset) + SB_DATA_HEADER_SIZE;
  if (kind == SB_KIND_SAMPLE) {
    uint8_t format = header->format_or_count[0];
    if ((format != SB_FORMAT_WAV && format != SB_FORMAT_MP3) || header->size < 0) return false;
    if (end + header->size > size_of_file) return false;
    *size = header->size;
    return true;
  }
  if (kind != SB_KIND_VARSET) return false;
  int32_t count;
  memcpy(&count, header->format_or_count, 4);
  int32_t rest = header->rest;
  if (count < 1 || rest < 0 || end + rest > size_of_file || int64_t(count) * SB_DATA_HEADER_SIZE > rest) return false;
  int64_t sum = 0;
  for (int32_t i = 0; i < count; ++i) {
    sb_FileData member;
    if (fread(&member, sizeof member, 1, f) != 1) return false;
    uint8_t format = member.format_or_count[0];
    if ((format != SB_FORMAT_WAV && format != SB_FORMAT_MP3) || member.size < 0) return false;
    sum += member.size;
  }
  if (sum != int64_t(rest) - int64_t(count) * SB_DATA_HEADER_SIZE) return false;
  *size = rest;
  return true;
}

// Stops and detaches every voice bound to one of the bank's entries, frees their data.
void unload(tp_sb_bank* bank) {
  for (int32_t i = 0; i < voice_count; ++i) {
    tp_sb_voice* v = &voices[i];
    if (v->entry && sb_GetBankOfEntry(v->entry) == bank) {
      sb_StopSample(v, 0);
      v->entry = nullptr;
    }
  }
  for (int32_t i = 0; i < bank->count; ++i) {
    tp_sb_entry* e = &bank->entries[i];
    if (!e->data) continue;
    in_use -= SB_DATA_HEADER_SIZE + data_size(e);
    m_free_debug(e->data);
    e->data = nullptr;
  }
  tp_sb_bank** link = &banks;
  while (*link && *link != bank) link = &(*link)->next;
  if (*link) *link = bank->next;
  in_use -= SB_HEADER_SIZE + SB_ENTRY_SIZE * bank->count;
  m_free_debug(bank);
}

bool is_loaded(const tp_sb_bank* bank) {
  for (const tp_sb_bank* b = banks; b; b = b->next)
    if (b == bank) return true;
  return false;
}

// Binds an entry to a voice with the defaults of a fresh handle.
void bind(tp_sb_voice* v, tp_sb_entry* e) {
  v->entry = e;
  v->loop_count = 1;
  v->volume = 127;
  v->pan = 63;
  sfx_SetSampleLoopCount(v->handle, 1);
  sfx_SetSampleVolume(v->handle, 127);
  sfx_SetSamplePan(v->handle, 63);
}

} // namespace

int32_t sb_Init(int32_t budget_bytes, int32_t count, int32_t channels, int32_t bits, int32_t rate) {
  if (started || count < 0) return -1;
  if (sfx_OpenDigOutput(&output, channels, bits, rate) != 0) return -1;
  started = true;
  budget = budget_bytes ? budget_bytes : SB_DEFAULT_BUDGET;
  in_use = 0;
  banks = nullptr;
  voice_count = 0;
  voices = count > 0 ? static_cast<tp_sb_voice*>(m_alloc_debug(uint32_t(count) * sizeof(tp_sb_voice), "sb_Init")) : nullptr;
  int32_t result = 0;
  if (count > 0 && !voices) return -1;
  voice_count = count;
  for (int32_t i = 0; i < count; ++i) {
    voices[i].volume = 127;
    voices[i].pan = 63;
    voices[i].loop_count = 1;
    if (sfx_AllocSample(output, &voices[i].handle) != 0) {
      voices[i].handle = 0;
      result = -1;
    }
  }
  return result;
}

void sb_Exit() {
  if (!started) return;
  sb_KillAllSampleBanks();
  for (int32_t i = 0; i < voice_count; ++i)
    if (voices[i].handle) sfx_ReleaseSample(voices[i].handle);
  m_free_debug(voices);
  voices = nullptr;
  voice_count = 0;
  sfx_CloseDigOutput(output);
  output = nullptr;
  started = false;
}

void sb_Reset() {
  sb_Exit();
  budget = SB_DEFAULT_BUDGET;
  in_use = 0;
  directory[0] = 0;
  reset_dummies();
}

int32_t sb_IsActive() { return started ? 1 : 0; }

void sb_SetPath(const char* dir) {
  if (!dir) return;
  size_t n = strlen(dir);
  if (n + 2 > sizeof directory) return; // too long for any bank path; the old one stays
  memcpy(directory, dir, n + 1);
  if (n == 0 || directory[n - 1] != '\\') memcpy(directory + n, "\\", 2);
}

tp_sb_bank* sb_FindBank(const char* name) {
  if (!name || !name[0]) return nullptr;
  size_t n = strlen(name);
  for (tp_sb_bank* b = banks; b; b = b->next) {
    size_t len = strnlen(b->path, SB_PATH_SIZE);
    if (len < n || strcmp(b->path + len - n, name) != 0) continue;
    if (len == n || b->path[len - n - 1] == '\\' || b->path[len - n - 1] == '/') return b;
  }
  return nullptr;
}

tp_sb_bank* sb_GetLastBank() {
  tp_sb_bank* b = banks;
  while (b && b->next) b = b->next;
  return b;
}

tp_sb_bank* sb_LoadSampleBank(const char* name, int32_t preload) {
  if (!started) return &dummy_bank;
  if (!name) return nullptr;
  if (tp_sb_bank* found = sb_FindBank(name)) {
    ++found->refs;
    return found;
  }
  char path[SB_PATH_SIZE];
  size_t dir_len = strlen(directory), name_len = strlen(name);
  if (dir_len + name_len >= sizeof path) return nullptr; // the stored path is always whole
  memcpy(path, directory, dir_len);
  memcpy(path + dir_len, name, name_len + 1);
  FILE* f = path_fopen(path, "rb");
  if (!f) return nullptr;
  long size = file_size(f);
  sb_FileHeader header;
  if (size < SB_HEADER_SIZE || fread(&header, sizeof header, 1, f) != 1 || header.count < 0 ||
      header.count > (size - SB_HEADER_SIZE) / SB_ENTRY_SIZE) {
    fclose(f);
    return nullptr;
  }
  int32_t count = header.count;
  int64_t block_size = int64_t(sizeof(tp_sb_bank)) + int64_t(count) * int64_t(sizeof(tp_sb_entry));
  int64_t account = int64_t(in_use) + SB_HEADER_SIZE + int64_t(SB_ENTRY_SIZE) * count;
  tp_sb_bank* bank = block_size <= SB_MAX_BLOCK && account <= INT32_MAX
                         ? static_cast<tp_sb_bank*>(m_alloc_debug(uint32_t(block_size), "sb_LoadSampleBank"))
                         : nullptr;
  if (!bank) {
    fclose(f);
    return nullptr;
  }
  memcpy(bank->name, header.name, SB_NAME_SIZE);
  memcpy(bank->path, path, strlen(path) + 1);
  bank->count = count;
  bank->entries = reinterpret_cast<tp_sb_entry*>(bank + 1);
  bool ok = true;
  for (int32_t i = 0; i < count && ok; ++i) {
    sb_FileEntry fe;
    ok = fseek(f, SB_HEADER_SIZE + SB_ENTRY_SIZE * i, SEEK_SET) == 0 && fread(&fe, sizeof fe, 1, f) == 1;
    tp_sb_entry& e = bank->entries[i];
    if (ok) {
      e.offset = fe.offset;
      memcpy(e.name, fe.name, SB_NAME_SIZE);
      e.kind = fe.kind;
      sb_FileData data;
      int32_t data_bytes;
      ok = check_entry(f, size, e.offset, e.kind, &data, &data_bytes);
    }
  }
  fclose(f);
  if (!ok) {
    m_free_debug(bank);
    return nullptr;
  }
  if (tp_sb_bank* last = sb_GetLastBank()) last->next = bank;
  else banks = bank;
  in_use += SB_HEADER_SIZE + SB_ENTRY_SIZE * count;
  bank->refs = 1;
  if (preload)
    for (int32_t i = 0; i < count; ++i) sb_LoadEntry(bank, &bank->entries[i]);
  return bank;
}

int32_t sb_LoadEntry(tp_sb_bank* bank, tp_sb_entry* entry) {
  if (!started || !bank || !entry || entry->data) return -1;
  FILE* f = path_fopen(bank->path, "rb");
  if (!f) return -1;
  long size_of_file = file_size(f);
  sb_FileData header;
  int32_t size = 0;
  if (!check_entry(f, size_of_file, entry->offset, entry->kind, &header, &size) ||
      fseek(f, entry->offset + SB_DATA_HEADER_SIZE, SEEK_SET) != 0) {
    fclose(f);
    return -1;
  }
  int32_t members = 0;
  if (entry->kind == SB_KIND_VARSET) memcpy(&members, header.format_or_count, 4);
  // A block the allocator cannot give, or data the account cannot count, is refused before
  // anything is unloaded for it.
  int64_t block_size = sb_EntryBlockSize(entry->kind, members, size);
  if (block_size > SB_MAX_BLOCK || int64_t(in_use) + SB_DATA_HEADER_SIZE + size > INT32_MAX) {
    fclose(f);
    return -1;
  }
  int32_t room = 0;
  if (int64_t(budget) - in_use < int64_t(size) + SB_DATA_HEADER_SIZE) room = sb_FreeMemory(size + SB_DATA_HEADER_SIZE);
  size_t head = size_t(block_size) - size_t(size) - 1;
  uint8_t* block = static_cast<uint8_t*>(m_alloc_debug(uint32_t(block_size), "sb_LoadEntry"));
  if (!block) {
    fclose(f);
    return -1;
  }
  uint8_t* bytes = block + head;
  if (size > 0 && fread(bytes, size_t(size), 1, f) != 1) {
    m_free_debug(block);
    fclose(f);
    return -1;
  }
  fclose(f);
  if (entry->kind == SB_KIND_SAMPLE) {
    tp_sb_sample* s = reinterpret_cast<tp_sb_sample*>(block);
    s->format = header.format_or_count[0];
    s->size = size;
    s->image = bytes;
  } else {
    tp_sb_varset* set = reinterpret_cast<tp_sb_varset*>(block);
    set->count = members;
    set->members = reinterpret_cast<tp_sb_sample*>(set + 1);
    set->size = size;
    int64_t at = int64_t(members) * SB_DATA_HEADER_SIZE;
    for (int32_t i = 0; i < members; ++i) {
      sb_FileData m;
      memcpy(&m, bytes + i * SB_DATA_HEADER_SIZE, sizeof m);
      set->members[i].format = m.format_or_count[0];
      set->members[i].size = m.size;
      set->members[i].image = bytes + at;
      at += m.size;
    }
  }
  entry->last_use = now();
  in_use += SB_DATA_HEADER_SIZE + size;
  entry->data = block;
  return entry->kind == SB_KIND_VARSET && room != 0 ? -1 : 0;
}

int64_t sb_EntryBlockSize(uint8_t kind, int32_t members, int32_t size) {
  int64_t head = kind == SB_KIND_VARSET ? int64_t(sizeof(tp_sb_varset)) + int64_t(members) * int64_t(sizeof(tp_sb_sample))
                                        : int64_t(sizeof(tp_sb_sample));
  return head + int64_t(size) + 1;
}

int32_t sb_FreeMemory(int32_t bytes) {
  while (int64_t(budget) - in_use < bytes) {
    tp_sb_entry* e = sb_GetOldestEntry();
    if (!e) return -1;
    in_use -= SB_DATA_HEADER_SIZE + data_size(e);
    m_free_debug(e->data);
    e->data = nullptr;
  }
  return 0;
}

tp_sb_entry* sb_GetOldestEntry() {
  tp_sb_entry* oldest = nullptr;
  for (tp_sb_bank* b = banks; b; b = b->next)
    for (int32_t i = 0; i < b->count; ++i) {
      tp_sb_entry* e = &b->entries[i];
      if (e->data && (!oldest || e->last_use < oldest->last_use)) oldest = e;
    }
  if (!oldest) return nullptr;
  for (int32_t i = sb_FindVoiceOfEntry(oldest, 0); i >= 0; i = sb_FindVoiceOfEntry(oldest, i + 1))
    if ((voices[i].flags & SB_FLAG_KEPT) || playing(&voices[i])) return nullptr;
  for (int32_t i = sb_FindVoiceOfEntry(oldest, 0); i >= 0; i = sb_FindVoiceOfEntry(oldest, i + 1))
    voices[i].entry = nullptr;
  return oldest;
}

int32_t sb_FindVoiceOfEntry(const tp_sb_entry* entry, int32_t from) {
  if (!entry) return -1;
  for (int32_t i = from < 0 ? 0 : from; i < voice_count; ++i)
    if (voices[i].entry == entry) return i;
  return -1;
}

int32_t sb_KillSampleBank(tp_sb_bank* bank) {
  if (!started) return 1;
  if (!banks || !bank || !is_loaded(bank)) return -1;
  if (--bank->refs <= 0) unload(bank);
  return 0;
}

void sb_KillAllSampleBanks() {
  if (!started) return;
  while (banks) unload(banks);
}

tp_sb_bank* sb_GetSampleBankHandle(const char* name) {
  if (!started) return &dummy_bank;
  if (!name) return nullptr;
  for (tp_sb_bank* b = banks; b; b = b->next)
    if (name_equal(b->name, name)) return b;
  return nullptr;
}

tp_sb_entry* sb_FindEntry(tp_sb_bank* bank, const char* name) {
  if (!started) return &dummy_entry;
  if (!name) return nullptr;
  for (tp_sb_bank* b = bank ? bank : banks; b; b = bank ? nullptr : b->next)
    for (int32_t i = 0; i < b->count; ++i)
      if (name_equal(b->entries[i].name, name)) return &b->entries[i];
  return nullptr;
}

tp_sb_bank* sb_GetBankOfEntry(const tp_sb_entry* entry) {
  if (!started) return &dummy_bank;
  if (!entry) return nullptr;
  for (tp_sb_bank* b = banks; b; b = b->next)
    if (entry >= b->entries && entry < b->entries + b->count) return b;
  return nullptr;
}

int32_t sb_IsVariationSet(tp_sb_bank* bank, const char* name) {
  if (!started) return 1;
  tp_sb_entry* e = sb_FindEntry(bank, name);
  return e && e->kind == SB_KIND_VARSET ? 1 : 0;
}

tp_sb_voice* sb_AllocVoice() {
  if (!started) return &dummy_voice;
  tp_sb_voice* best = nullptr;
  for (int32_t i = 0; i < voice_count; ++i) {
    tp_sb_voice* v = &voices[i];
    if ((v->flags & SB_FLAG_KEPT) || playing(v)) continue;
    if (!best || v->start_time < best->start_time) best = v;
  }
  if (!best) return nullptr;
  sfx_InitSample(best->handle);
  best->flags = 0;
  return best;
}

tp_sb_voice* sb_GetSampleHandle(tp_sb_bank* bank, const char* name) {
  if (!started) return &dummy_voice;
  tp_sb_entry* e = sb_FindEntry(bank, name);
  if (!e) return nullptr;
  tp_sb_voice* v = sb_AllocVoice();
  if (!v) return nullptr;
  bind(v, e);
  return v;
}

tp_sb_voice* sb_GetVariationHandle(tp_sb_bank* bank, const char* name, int32_t member) {
  if (!started) return &dummy_voice;
  tp_sb_entry* e = sb_FindEntry(bank, name);
  if (!e || e->kind != SB_KIND_VARSET) return nullptr;
  if (!e->data) sb_LoadEntry(sb_GetBankOfEntry(e), e);
  const tp_sb_varset* set = static_cast<const tp_sb_varset*>(e->data);
  if (!set || member < 0 || member >= set->count) return nullptr;
  tp_sb_voice* v = sb_AllocVoice();
  if (!v) return nullptr;
  bind(v, e);
  v->flags |= SB_FLAG_FIXED;
  v->member = member;
  return v;
}

tp_sb_voice* sb_PlaySample(tp_sb_bank* bank, const char* name, int32_t loop_count, int32_t pan, int32_t volume,
                           int32_t fade_in, int32_t repeat_ms) {
  if (!started) return &dummy_voice;
  tp_sb_entry* e = sb_FindEntry(bank, name);
  if (!e) return nullptr;
  tp_sb_voice* v = sb_AllocVoice();
  if (!v) return nullptr;
  v->entry = e;
  v->pan = pan;
  v->volume = volume;
  v->loop_count = loop_count;
  sb_StartVoice(v, fade_in, repeat_ms);
  return v;
}

int32_t sb_StartVoice(tp_sb_voice* v, int32_t fade_in, int32_t repeat_ms) {
  if (!started || !v || v == &dummy_voice || !v->entry) return -1;
  tp_sb_entry* e = v->entry;
  if (!e->data) {
    tp_sb_bank* bank = sb_GetBankOfEntry(e);
    if (!bank) return -1;
    int32_t r = sb_LoadEntry(bank, e);
    if (r != 0) return r;
    if (!e->data) return -1;
  }
  const tp_sb_sample* s = nullptr;
  if (e->kind == SB_KIND_SAMPLE) {
    s = static_cast<const tp_sb_sample*>(e->data);
  } else if (e->kind == SB_KIND_VARSET) {
    const tp_sb_varset* set = static_cast<const tp_sb_varset*>(e->data);
    int32_t i = (v->flags & SB_FLAG_FIXED) ? v->member : rnd_LocalRand() % set->count;
    if (i < 0 || i >= set->count) return -1;
    s = &set->members[i];
  } else {
    return -1;
  }
  const char* suffix = s->format == SB_FORMAT_WAV ? ".wav" : s->format == SB_FORMAT_MP3 ? ".mp3" : nullptr;
  if (!suffix || sfx_SetNamedSampleFile(v->handle, suffix, s->image, s->size) != 0) return -1;
  int32_t t = now();
  if (fade_in) {
    v->fade_start = t;
    v->flags |= SB_FLAG_FADE_IN;
    sfx_SetSampleVolume(v->handle, 0);
  } else {
    sfx_SetSampleVolume(v->handle, v->volume);
  }
  sfx_SetSamplePan(v->handle, v->pan);
  if ((v->flags & SB_FLAG_FIXED) || repeat_ms == 0) {
    sfx_SetSampleLoopCount(v->handle, v->loop_count);
    v->repeat = 0; // a voice taken again forgets an earlier interval
  } else {
    sfx_SetSampleLoopCount(v->handle, 1);
    v->repeat_base = 0;
    v->repeat = repeat_ms;
  }
  v->start_time = t;
  e->last_use = t;
  v->flags &= uint8_t(~SB_FLAG_STOPPED);
  sfx_StartSample(v->handle);
  return 0;
}

void sb_StopSample(tp_sb_voice* v, int32_t fade) {
  if (!started || !v || v == &dummy_voice) return;
  if (!fade) {
    sfx_EndSample(v->handle);
    v->flags |= SB_FLAG_STOPPED;
    return;
  }
  v->flags = uint8_t((v->flags & ~SB_FLAG_FADE_IN) | SB_FLAG_FADE_OUT);
  v->fade_start = now();
}

void sb_ResumeSample(tp_sb_voice* v) {
  if (!started || !v || v == &dummy_voice || !v->entry) return;
  if (v->entry->data) sfx_ResumeSample(v->handle);
  else sb_StartVoice(v, 0, 0);
}

int32_t sb_IsPlaying(const tp_sb_voice* v) {
  if (!started) return 1;
  if (!v || !v->handle || !v->entry) return 0;
  return playing(v) ? -1 : 0;
}

void sb_KeepVoice(tp_sb_voice* v, int32_t flag) {
  if (!v) return;
  if (flag) v->flags |= SB_FLAG_KEPT;
  else v->flags &= uint8_t(~SB_FLAG_KEPT);
}

void sb_SetVolume(tp_sb_voice* v, int32_t volume) {
  if (!started || !v || v == &dummy_voice || volume < 0 || volume > 127 || volume == v->volume) return;
  v->volume = volume;
  sfx_SetSampleVolume(v->handle, volume);
}

void sb_SetPan(tp_sb_voice* v, int32_t pan) {
  if (!started || !v || v == &dummy_voice || pan < 0 || pan > 127 || pan == v->pan) return;
  v->pan = pan;
  sfx_SetSamplePan(v->handle, pan);
}

void sb_SetLoopCount(tp_sb_voice* v, int32_t count) {
  if (!started || !v || v == &dummy_voice) return;
  v->loop_count = count;
  sfx_SetSampleLoopCount(v->handle, count);
}

void sb_SetMasterVolume(int32_t volume) {
  if (started) sfx_SetMasterVolume(output, volume);
}

void sb_Update() {
  if (!started) return;
  for (int32_t i = 0; i < voice_count; ++i) {
    tp_sb_voice* v = &voices[i];
    if (!v->entry) continue;
    int32_t t = now();
    if (v->flags & SB_FLAG_KEPT) {
      v->start_time = t;
      v->entry->last_use = t;
    }
    if (!playing(v)) {
      if (v->repeat && v->loop_count != 1 && !(v->flags & (SB_FLAG_FADE_OUT | SB_FLAG_FIXED | SB_FLAG_STOPPED))) {
        if (v->repeat_base == 0) {
          v->repeat_base = t;
        } else if (t > v->repeat_base + v->repeat) {
          if (v->loop_count != 0) --v->loop_count;
          sb_StartVoice(v, 0, v->repeat);
        }
      }
      continue;
    }
    if (!(v->flags & (SB_FLAG_FADE_IN | SB_FLAG_FADE_OUT))) continue;
    uint32_t elapsed = uint32_t(t - v->fade_start);
    if (elapsed < uint32_t(SB_FADE_MS)) {
      int64_t part = (v->flags & SB_FLAG_FADE_IN) ? elapsed : SB_FADE_MS - elapsed;
      sfx_SetSampleVolume(v->handle, int32_t(int64_t(v->volume) * part / SB_FADE_MS));
      continue;
    }
    if (v->flags & SB_FLAG_FADE_OUT) {
      sfx_EndSample(v->handle);
      v->flags |= SB_FLAG_STOPPED;
    } else {
      sfx_SetSampleVolume(v->handle, v->volume);
    }
    v->fade_start = 0;
    v->flags &= uint8_t(~(SB_FLAG_FADE_IN | SB_FLAG_FADE_OUT));
  }
}

int32_t sb_BytesInUse() { return in_use; }
int32_t sb_Budget() { return budget; }
int32_t sb_VoiceCount() { return voice_count; }
tp_sb_voice* sb_Voice(int32_t index) { return index >= 0 && index < voice_count ? &voices[index] : nullptr; }
