// Sample banks and voices. A bank (.sbf) packs WAV and MP3 file images under short names;
// banks are shared by file name with a reference count, entry data is loaded on first use and
// the least recently used entries are unloaded over a memory budget. Entries play on a fixed
// set of voices, each with one sample handle of the sound output layer, with fades, loops,
// repeats and variation sets. While the library is not started the operations hand out
// static dummy records and do nothing with them. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/mem.h"

constexpr int32_t SB_DEFAULT_BUDGET = 2097100;
constexpr int SB_NAME_SIZE = 50;  // names fill the field, terminated or not
constexpr int SB_PATH_SIZE = 256; // directory + file name: at most 255 characters
constexpr int32_t SB_HEADER_SIZE = 324;
constexpr int32_t SB_ENTRY_SIZE = 64;
constexpr int32_t SB_DATA_HEADER_SIZE = 12;
constexpr int32_t SB_FADE_MS = 3000;
constexpr int64_t SB_MAX_BLOCK = INT32_MAX - M_BLOCK_EXTRA; // m_alloc_debug's largest block

enum : uint8_t { SB_KIND_SAMPLE = 1, SB_KIND_VARSET = 2 };
enum : uint8_t { SB_FORMAT_WAV = 1, SB_FORMAT_MP3 = 2 };
enum : uint8_t {
  SB_FLAG_FADE_IN = 1,
  SB_FLAG_FADE_OUT = 2,
  SB_FLAG_FIXED = 4, // fixed member of a variation set
  SB_FLAG_STOPPED = 8,
  SB_FLAG_KEPT = 16,
};

// The bank file: header, entry table, then the entry data at the entries' offsets.
#pragma pack(push, 1)
struct sb_FileHeader {
  char name[SB_NAME_SIZE];
  uint8_t unused[258];
  int32_t count;
  uint8_t runtime[12];
};
static_assert(sizeof(sb_FileHeader) == SB_HEADER_SIZE && offsetof(sb_FileHeader, count) == 308);

struct sb_FileEntry {
  int32_t offset; // of the entry data, from the start of the file
  char name[SB_NAME_SIZE];
  uint8_t kind;
  uint8_t pad;
  uint32_t data;     // 0 in the file
  int32_t last_use;  // 0 in the file
};
static_assert(sizeof(sb_FileEntry) == SB_ENTRY_SIZE && offsetof(sb_FileEntry, kind) == 54);

// 12 bytes before the data. Kind 1: format, size of the image. Kind 2: member count and the
// size of the rest (member headers of this layout, with format and size, then the images).
struct sb_FileData {
  uint8_t format_or_count[4]; // kind 1: byte 0 the format; kind 2: the member count
  int32_t size;               // kind 1: the image size; a member header: its size
  int32_t rest;               // kind 2: the size of everything after this header
};
static_assert(sizeof(sb_FileData) == SB_DATA_HEADER_SIZE);
#pragma pack(pop)

// Loaded data of a single sample, and a member of a variation set.
struct tp_sb_sample {
  uint8_t format;
  int32_t size;
  const uint8_t* image;
};

struct tp_sb_varset {
  int32_t count;
  tp_sb_sample* members;
  int32_t size; // of everything after the file's 12-byte header
};

struct tp_sb_entry {
  int32_t offset;
  char name[SB_NAME_SIZE];
  uint8_t kind;
  void* data; // tp_sb_sample or tp_sb_varset; null while not loaded
  int32_t last_use;
};

struct tp_sb_bank {
  char name[SB_NAME_SIZE];
  char path[SB_PATH_SIZE];
  int32_t count;
  tp_sb_entry* entries;
  tp_sb_bank* next;
  int32_t refs;
};

struct tp_sb_voice;
using sb_EndProc = void (*)(tp_sb_voice* voice);

struct tp_sb_voice {
  uint32_t handle;
  tp_sb_entry* entry; // null while free
  int32_t start_time;
  int32_t loop_count;
  int32_t fade_start;
  uint8_t flags;
  int32_t repeat;
  int32_t repeat_base;
  int32_t member;
  int32_t volume;
  int32_t pan;
  sb_EndProc end_proc; // never set
};

int32_t sb_Init(int32_t budget, int32_t voices, int32_t channels, int32_t bits, int32_t rate);
void sb_Exit();
// Exits if started and forgets the directory, the budget and the dummy records' state (tests).
void sb_Reset();
int32_t sb_IsActive();
void sb_SetPath(const char* directory);

tp_sb_bank* sb_LoadSampleBank(const char* name, int32_t preload);
int32_t sb_KillSampleBank(tp_sb_bank* bank);
void sb_KillAllSampleBanks();
tp_sb_bank* sb_GetSampleBankHandle(const char* name);
tp_sb_entry* sb_FindEntry(tp_sb_bank* bank, const char* name);
tp_sb_bank* sb_GetBankOfEntry(const tp_sb_entry* entry);
int32_t sb_IsVariationSet(tp_sb_bank* bank, const char* name);

tp_sb_voice* sb_GetSampleHandle(tp_sb_bank* bank, const char* name);
tp_sb_voice* sb_GetVariationHandle(tp_sb_bank* bank, const char* name, int32_t member);
tp_sb_voice* sb_PlaySample(tp_sb_bank* bank, const char* name, int32_t loop_count, int32_t pan, int32_t volume,
                           int32_t fade_in, int32_t repeat_ms);
int32_t sb_StartVoice(tp_sb_voice* voice, int32_t fade_in, int32_t repeat_ms);
void sb_StopSample(tp_sb_voice* voice, int32_t fade);
void sb_ResumeSample(tp_sb_voice* voice);
int32_t sb_IsPlaying(const tp_sb_voice* voice); // -1 playing, 0 not, 1 library not started
void sb_KeepVoice(tp_sb_voice* voice, int32_t flag);
void sb_SetVolume(tp_sb_voice* voice, int32_t volume);
void sb_SetPan(tp_sb_voice* voice, int32_t pan);
void sb_SetLoopCount(tp_sb_voice* voice, int32_t count);
void sb_SetMasterVolume(int32_t volume);
void sb_Update();

// Internal steps, public for the tests.
tp_sb_voice* sb_AllocVoice();
int32_t sb_LoadEntry(tp_sb_bank* bank, tp_sb_entry* entry);
// Bytes of the block that holds an entry's loaded data (records, images and one spare byte);
// a block over SB_MAX_BLOCK (the most the tagged allocator gives) is refused.
int64_t sb_EntryBlockSize(uint8_t kind, int32_t members, int32_t size);
int32_t sb_FreeMemory(int32_t bytes);
tp_sb_entry* sb_GetOldestEntry();
int32_t sb_FindVoiceOfEntry(const tp_sb_entry* entry, int32_t from); // voice index, or -1
tp_sb_bank* sb_FindBank(const char* name);
tp_sb_bank* sb_GetLastBank();

// The memory account and the voices.
int32_t sb_BytesInUse();
int32_t sb_Budget();
int32_t sb_VoiceCount();
tp_sb_voice* sb_Voice(int32_t index);
