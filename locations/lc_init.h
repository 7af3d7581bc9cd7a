// The town template and the game start: the town definition file read into the town records,
// the template set up from the town scene, the new game's population and businesses, the
// network start, and the local data every machine derives after the set-up. The game run
// calls these in its order.
#pragma once
#include <cstdint>

struct gm_Character;

// Reads a town's definition file into town record `nr`; record 0 first clears all four and
// then reads the neighbour towns as well. Returns 1.
int32_t init_ReadStadtIni(const char* stadt, int32_t nr);
// The resolved path of the town's definition file; 0 for a refused name or a short buffer.
int init_GetStadtIniPath(const char* stadt, char* out, int32_t size);
// Builds the town template from the definition and the town scene: 0, or 1 when the scene
// did not load.
int32_t init_SetupStadt(const char* stadt);
// Requests the first stock of a town's market stalls.
void init_SetupMarkt(int32_t stadt_nr);
// The items the market's stalls hold from the start of a new game.
void init_StockStartItems(int32_t stadt_nr);
// The new-game population and businesses of a town; returns 1.
int32_t init_SetupNewGame(int32_t stadt_nr);
// The player this machine brings into a network game, as the character choice gives him,
// and what the game runner adds: the start-money switch and (master) the number of players.
struct init_NetPlayerChoice {
  uint8_t beruf, glauben, geschlecht;
  uint16_t alter;
  int32_t wappen;
  char vorname[16], nachname[16];
  uint8_t mo_money;
  int32_t players;
};
extern init_NetPlayerChoice init_NetPlayer;
// The choice's defaults: age 16, "Der Wichtelmann" of the "Wichtelsippe".
constexpr char INIT_NET_DEFAULT_NAME[] = "Der Wichtelmann";
constexpr char INIT_NET_DEFAULT_FAMILY[] = "Wichtelsippe";
void init_ResetNetPlayer();
// The network start's first steps: the role, the game file sent by the master through the
// stream and loaded by every machine, then a sync point. 0, 1 or 2 as below.
int32_t init_ReceiveNetworkTemplate(const char* name);
// Network start on the template: the role, the game file through the stream, this machine's
// player and his start money, the new game's set-up by the master and the local data between
// two sync points, the master's markets and the game speed. 0 done, 1 the master failed to
// send, 2 receiving failed (or the connection or the game ended during the start).
int32_t init_SetupNetworkGame(const char* name);
// Network load of a saved game: 0, or 1 when the master failed to send the server file.
int32_t init_LoadNetworkGame(const char* name);
// Markets, prices and judges every machine derives after the set-up.
int32_t init_LocalData();
// Every piece of game state that no set-up writes back to a fresh program's: the day's weather
// plan, the random events' draw, the laws, the citizens' cursor, the combat tables, the
// cutscenes and the next serials of actions and cutscenes. Each game start (new, loaded,
// network) calls it first, so a game plays alike whatever the process played before it.
void init_ResetGameState();
// The scene slot of the first building of class 11, or -1.
int32_t init_GetFirstKlasse11Universe();
// The seed the next init_SetupNewGame draws with; 0 takes the millisecond clock.
void init_SetSetupSeed(uint32_t seed);

// ---- the town definition file ----

struct d3_Object;

constexpr int INIT_KONTOR_PROT = 71;  // the trading post
constexpr int INIT_LAGER_ROH = 255;   // a raw-material site's two storages
constexpr int INIT_LAGER_ROH_B = 254;

// The graphics root the town files lie below ("%sgamedata\cities\%s.ini"); "" by default.
void init_SetGfxPath(const char* path);
const char* init_GetGfxPath();
// The folder of the town files when the game data folder is not named "gamedata" (a tool on
// a copy of it): "%s%s.ini" below it; "" (the default) keeps the graphics root's folder.
void init_SetStadtDir(const char* dir);
// A town name that may become a file name: not empty, no separator, no drive colon, not "."
// or "..", shorter than 64 characters.
bool init_IsPlainName(const char* name);
// Splits at ',' and converts each piece (at most 255 characters) as a decimal with leading
// blanks and an optional sign; at most n values. The number stored.
int32_t init_ParseIntList(const char* text, int32_t* out, int32_t n);
// The label "_STADTAUSWAHL_<NAME>_INFO+0"'s text, or the town name itself, cut to size - 1.
void init_GetStadtInfoText(const char* stadt, char* out, int32_t size);

// ---- the template set-up ----

// Loads the town scene into the current scene slot: 1, or 0 when it did not load. The default
// reads "scenes\stadt_<town>.ed3"; tests and the headless driver may put their own in place
// (null: the default again).
using init_SceneLoader = int32_t (*)(const char* stadt);
void init_SetStadtSceneLoader(init_SceneLoader loader);
int32_t init_LoadStadtScene(const char* stadt);
// The link a scene object's name gives: (1 << 24 | object prototype), (2 << 24 | building
// prototype) or 0.
uint32_t init_SceneLink(const d3_Object* obj);
// Scene-walk callbacks of the town scene (1: go on).
int32_t init_LinkSceneObject(d3_Object* obj);
int32_t init_BindCityObject(d3_Object* obj, void* user);
int32_t init_InheritGameRecord(d3_Object* obj, void* user);
// The site objects of a name replaced by empty dummies; a "bk_" name adds its site type.
void init_SetupBauplatz(const char* name);
void init_StockRohstoffe();
void init_SetupKontore();
// Names every building but those of class 28 from its prototype's candidates, no name twice.
void init_NameGebaeude();
// The side of the town's walk grid that the last template set-up made (128 or 256).
int32_t init_GetSuperMapSide();

// Waiting on the command loop: a request slot done (1) or not (0, also for -1); the marked
// range done (1) or not; everything queued run.
int init_Await(int32_t slot);
// The person a person request made, awaited: that request's own, whatever else the pass made
// after it; null when it failed.
gm_Character* init_AwaitPerson(int32_t slot);
// One pass of the window messages (a close sets main_QuitGame) and of the command loop: send,
// receive, execute (the pass ending behind the request slot stop_after, -1 none). Over a
// connection a pass that moved nothing waits up to INIT_NET_IDLE_MS on the socket.
constexpr int INIT_NET_IDLE_MS = 20;
void init_PumpOnce(int32_t stop_after = -1);
int init_AwaitMarked();
void init_AwaitAll();

// ---- the new game ----

// Summary counts of the last new-game set-up, for the driver and the tests.
struct init_NeueSpielInfo {
  int32_t dynastien;     // computer dynasties created
  int32_t meister;       // computer masters hired
  int32_t amtsinhaber;   // office holders collected
  int32_t ehen;          // marriages
};
extern init_NeueSpielInfo init_Info;
uint32_t init_GetSetupSeed();

struct gm_GebaeudeInst;
struct gm_Character;
// The kind-11 townspeople, listed by init_LocalData.
extern gm_Character* init_Stadtvolk[768];
extern int32_t init_StadtvolkCount;
// A dynasty head's new business equipped: cart, workers, first stock.
void init_EquipGebaeude(gm_GebaeudeInst* geb);
// A business's first stock of inputs for its first product.
void init_Betrieb(gm_GebaeudeInst* geb);
// n computer dynasty heads with professions drawn from the list (entries taken become 0).
void init_CreateComputerDynastien(int n, int count, uint8_t* berufe);
