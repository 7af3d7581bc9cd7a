// Cutscenes: the cutscene id counter, the instance table, the players' information blocks,
// the cutscene that is running now and the persons' cutscene fields.
#pragma once
#include <atomic>
#include <cstdint>
#include <initializer_list>

extern int32_t cut_NextId; // the id the next cutscene takes (saved with the game)

// The id of the running cutscene, -1 when none runs.
int32_t cut_GetRunningId();

// Set while a cutscene runs on this machine without being shown (nothing sounds then).
extern int32_t cut_Silent;
// The delayed sound queue emptied and the track played as event music in place of the
// current one; the music given back.
void cut_PlayMusic(const char* track);
void cut_StopMusic();

// The live cutscene of an id (one with participants), the reference that names one (slot
// index + 1, 0 none) and back, its id.
struct cut_Cutscene;
cut_Cutscene* cut_FindCutscene(int32_t id);
uint32_t cut_GetRef(const cut_Cutscene* cutscene);
cut_Cutscene* cut_FromRef(uint32_t ref);
int32_t cut_GetId(const cut_Cutscene* cutscene);

// What a cutscene message asks of its cutscene (the last two least bodies still): its
// start date (null none), whether it has begun and must be attended in person, and setting
// its confirmation.
struct gm_Date;
struct gm_Character;
const gm_Date* cut_GetStartDate(const cut_Cutscene* cutscene);
int cut_HasBegun(const cut_Cutscene* cutscene);
int cut_InPerson(const cut_Cutscene* cutscene);
void cut_SetConfirmed(cut_Cutscene* cutscene);

// The cutscene instances. An instance travels whole as the long payload of the cutscene
// command, so its layout is fixed; run, ready, form and the started flag are this machine's
// own. A slot is free while its id is -1; a search finds only instances with participants.
#include <cstddef>

#include "gamestate/gm_date.h"

constexpr int CUT_INSTANZEN = 96;
constexpr int CUT_TEILNEHMER = 16;
constexpr int CUT_INSTANZ_SIZE = 276;
constexpr int CUT_DATEN_SIZE = 152;
enum : uint8_t {
  CUT_FLAG_RUNDE = 0x01,     // played at the next round begin, never by the scheduler
  CUT_FLAG_MASTER = 0x02,    // the master's machine plays it without its player (silently)
  CUT_FLAG_GESTARTET = 0x04, // set where this machine plays it
  CUT_FLAG_SPRUNG = 0x10,    // its announcements jump to the subject building
  CUT_FLAG_BREIT = 0x20,     // wide-screen
  CUT_FLAG_KLICKS = 0x40,    // no 3D clicks; after wide-screen the panels stay hidden
  CUT_FLAG_NETZ = 0x80,      // a cutscene of a network game
};
#pragma pack(push, 1)
struct cut_Cutscene {
  int32_t id;   // -1 free
  int32_t run;  // this machine is to execute it
  uint8_t type; // 0 to 11
  uint8_t reserved1[3];
  int32_t master;  // person id of the master
  int32_t reserved2;
  int32_t subject; // what it is about, -1 none
  gm_Date start;
  uint8_t flags;
  uint8_t reserved3;
  int32_t ready; // the master's handshake succeeded here
  int32_t form;  // the text form while it runs here
  uint8_t count; // participant slots in use
  uint8_t extra;
  uint8_t reserved4[2];
  int32_t teilnehmer[CUT_TEILNEHMER]; // person ids, -1 a removed one
  uint8_t reserved5[4];
  int32_t seed; // of the cutscene generator, from the command
  uint8_t daten[CUT_DATEN_SIZE];
};
#pragma pack(pop)
static_assert(sizeof(cut_Cutscene) == CUT_INSTANZ_SIZE);
static_assert(offsetof(cut_Cutscene, master) == 12 && offsetof(cut_Cutscene, flags) == 38);
static_assert(offsetof(cut_Cutscene, count) == 48 && offsetof(cut_Cutscene, teilnehmer) == 52);
static_assert(offsetof(cut_Cutscene, seed) == 120 && offsetof(cut_Cutscene, daten) == 124);
extern cut_Cutscene cut_Cutscenes[CUT_INSTANZEN];

// The players' information blocks: one per participant slot of the running cutscene, the
// same bytes as the long payload of the information command.
constexpr int CUT_INFOS = 16;
constexpr int CUT_INFO_SIZE = 860;
constexpr int CUT_INFO_TEXT = 128;
constexpr int CUT_INFO_ANTWORT = 712;
#pragma pack(push, 1)
struct cut_Info {
  int32_t expected;
  int32_t ready;
  int32_t valid;
  int32_t shown;     // 0: a received answer waits to be shown
  int32_t player_id; // -1 none
  char text[CUT_INFO_TEXT];
  uint8_t antwort[CUT_INFO_ANTWORT]; // by type; a combat's 16 fighter records first
};
#pragma pack(pop)
static_assert(sizeof(cut_Info) == CUT_INFO_SIZE);
static_assert(offsetof(cut_Info, antwort) == 148);
extern cut_Info cut_Infos[CUT_INFOS];

// The instance this machine plays now, null when none.
extern cut_Cutscene* cut_Current;

// Every instance free, no cutscene running, the blocks without players.
void cut_Init();
// The first free instance takes the 276-byte request and the id cut_NextId (not counted up);
// null when all are in use.
cut_Cutscene* cut_AllocCutscene(const uint8_t* request);
// The instance cleared and freed; null when none has the id.
cut_Cutscene* cut_FreeCutscene(int32_t id);
// A participant appended (1), or 0 when the instance is missing, he takes part already or
// all 16 slots are used; taken off (his first slot becomes -1, 1), or 0 when it is missing.
int cut_AddTeilnehmer(int32_t id, int32_t person_id);
int cut_RemoveTeilnehmer(int32_t id, int32_t person_id);
// The person takes part: his id in one of the first count slots and the person exists.
bool cut_IsTeilnehmer(const gm_Character* person, const cut_Cutscene* cutscene);
// A person's cutscene field: the id of the cutscene he is bound to (-1 none) is read with
// cut_GetCharacterCutscene; setting it (-1 unbinds).
void cut_SetCharacterCutscene(const gm_Character* person, int32_t id);

// ---- types, generator, scheduling (cut_typ.cpp, cut_sched.cpp) ----

constexpr int CUT_TYPEN = 12;
using cut_MainFn = void (*)(cut_Cutscene* cutscene);
using cut_DecideFn = void (*)(cut_Info* info, const void* context);
using cut_PreFn = int32_t (*)(cut_Cutscene* cutscene);
struct cut_TypInfo {
  cut_MainFn main;
  cut_DecideFn human;
  cut_DecideFn computer;
  uint8_t masterOnly; // 1: the master answers for the computer first, then each player
  cut_PreFn preCheck; // 0 ends the instance after the handshake
};
// Filled by cut_Init; tests and the types' own modules may point entries elsewhere.
extern cut_TypInfo cut_Typ[CUT_TYPEN];
void cut_InitTypes();

// The shared cutscene generator: the same sequence on every machine from the same seed.
void cut_randseed(uint32_t seed);
uint32_t cut_getrandseed();
uint32_t cut_rnd(uint32_t n); // 0 for n = 0, the seed kept
float cut_rndfloat();

// Whether a person is the head of a human player, alike on every machine (the network start
// marks the machines' heads; this machine's own head, kind 6, always is).
bool cut_IsHumanHead(const gm_Character* person);
void cut_SetHumanHead(const gm_Character* person, bool on, int32_t machine = -1);
// The sender byte of the head's machine, -1 when not known; every mark cleared.
int32_t cut_MachineOf(const gm_Character* person);
void cut_ClearHumanHeads();

// This machine is the cutscene's master: its master is the local player, or it names none
// (-1) and this machine decides for everyone or holds the game's master role.
bool cut_IsMasterHere(const cut_Cutscene* cutscene);
// A cutscene request of a type with its participants in slot order (-1 leaves a slot empty;
// the first 16 count), its start, flags and what it is about (-1 none). The master is the
// first human dynasty head among the participants; without one it is -1, so that the machine
// that decides for everyone plays it (silently with CUT_FLAG_MASTER), alike in every game.
cut_Cutscene cut_NewRequest(uint8_t type, std::initializer_list<int32_t> persons, const gm_Date& start,
                            uint8_t flags, int32_t subject = -1);
cut_Cutscene cut_NewRequest(uint8_t type, const int32_t* persons, int count, const gm_Date& start, uint8_t flags,
                            int32_t subject = -1);
// The master a request names: the first human dynasty head among its participants, else -1.
int32_t cut_ChooseMaster(const cut_Cutscene* request);
// The living dynasty heads (kinds 6 and 7) in slot order, at most 16: a council's members.
int cut_CollectHeads(int32_t ids[CUT_TEILNEHMER]);

// Called once a frame by the frame driver's game step; 1 when a cutscene ran.
int32_t cut_Schedule();
int32_t cut_CutsceneReady(cut_Cutscene* cutscene); // 1 ready, 0 refused, -1 master changed
int32_t cut_CheckMaster(cut_Cutscene* cutscene);   // 1 kept, 0 changed
// The round-begin cutscenes played for a person slot (GM_SLOT_NONE: a machine without a
// player) and freed; 1 when one ran.
int32_t cut_RunQueued(uint16_t slot);
cut_Cutscene* cut_FindByTypeAndSubject(uint8_t type, int32_t subject);
// The bankruptcy cutscene of the round end, played at once from a record of its own.
void cut_RunBankruptcy(uint16_t slot);

// ---- execution, decisions, toolkit (cut_exec.cpp) ----

constexpr int32_t CUT_MASTER_FLAGS = 0x717C6;
constexpr int32_t CUT_MASTER_FLAGS_NO_CLICKS = 0x716C6;
constexpr int32_t CUT_WAIT_BIT = 0x8000; // the loops that wait for the player
extern int32_t cut_MasterFlags;
extern int32_t cut_Form;
extern int32_t cut_CurPerson;
extern int32_t cut_CurIndex;
extern std::atomic<int32_t> cut_Seconds;
extern std::atomic<int32_t> cut_TimeUp;
extern std::atomic<int32_t> cut_Deadline; // read by the time base too
extern int32_t cut_TimeLimit;
extern int32_t cut_DecisionCount;

void cut_ExecCutscene(cut_Cutscene* cutscene);
void cut_Decision(cut_Cutscene* cutscene, const void* context);
void cut_ResetAnswers(const cut_Cutscene* cutscene);
int32_t cut_AllAnswered(const cut_Cutscene* cutscene);
void cut_ShowAnswers(const cut_Cutscene* cutscene);
void cut_DecisionClock();
// A line under the cutscene's form (and in the cutscene log).
void cut_Print(const char* text);

// The toolkit: each does nothing in a silent run and gives the value shown there.
int32_t cut_RunScript(const char* file); // script id, 0 (silent: 0)
void cut_WaitScript(int32_t script_id);
int32_t cut_WaitScriptOrClick(int32_t script_id, int32_t (*callback)(void*), void* data);
void cut_WaitSeconds(int32_t n);
void cut_WaitTime(int32_t ms);
int32_t cut_WaitTimeOrClick(int32_t ms, int32_t (*callback)(void*), void* data);
void cut_FadeOut();
// One frame of the running cutscene with its flag word plus extra; false when its screen
// was closed.
bool cut_Frame(int32_t extra);
// One frame with a flag word of its own (the scene's end runs frames without drawing).
bool cut_FrameWord(int32_t word);
// No cutscene screen pushed or closed (a new game, a test).
void cut_ResetFrames();

// A sky of the texture made the current scene's (faded in), and the scene's sky removed;
// nothing in a silent run.
void cut_CreateSky(const char* texture);
void cut_FreeSky();
// The game clock's season given to every object of the current scene (also in a silent run).
void cut_ApplySeason();
// The rain of the running cutscene, drawn by the frame driver while it plays (null none): one
// the cutscene or its scripts made; made with drops (nothing in a silent run) and removed. A
// cutscene's end removes one that is left.
extern void* cut_Rain;
void cut_CreateRain(int32_t drops);
void cut_FreeRain();

// A message-box action for the person about the cutscene (text ids; second -1 none).
int32_t cut_Announce(const gm_Character* person, const cut_Cutscene* cutscene, int32_t text, int32_t second);
// The same with the first text already expanded.
int32_t cut_AnnounceText(const gm_Character* person, const cut_Cutscene* cutscene, const char* text, int32_t second);
// The same with the second text as it stands (null none), such as the speech of the message.
int32_t cut_AnnounceTexts(const gm_Character* person, const cut_Cutscene* cutscene, const char* text,
                          const char* second);
// The countdown bar: with start the clock starts and the bar is full; else its percent.
int32_t cut_TimerBar(int32_t object, int32_t duration, int32_t start);

// A cutscene's own scene: "scenes/*NAME" loaded into a free universe, made current and the
// room of the scripts started now (-2); its universe, -1 when silent or not loaded (at most
// four at a time). Every such scene cleared again, their scripts stopped (nothing when none
// is loaded).
int32_t cut_LoadScene(const char* name);
void cut_EndScene();
// The scene's scripts bound to the cutscene room stopped; frames without drawing run until
// none is left, at most CUT_SCENE_WAIT_FRAMES of them, so that a script that does not end
// cannot hold the game (1 when none is left).
constexpr int32_t CUT_SCENE_WAIT_FRAMES = 2000;
constexpr int32_t CUT_FRAMES_NO_DRAW = 0x79706;
void cut_StopSceneScripts();
int32_t cut_WaitSceneScripts();
// The cutscene plays on in the room of the building whose object has the prototype: loaded
// and set up the way entering it does when the building is not the one shown; its universe,
// -1 silent or without that room. The room left again (nothing when it was shown before or
// nothing was entered).
struct gm_GebaeudeInst;
int32_t cut_EnterRoomScene(gm_GebaeudeInst* building, int32_t room_prototype);
void cut_LeaveRoomScene();
