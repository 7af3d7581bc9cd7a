// The headless driver: opens the demo data set, begins its game from the demo town's city
// template (the town record, the town's person, a few traders, a workshop and a market, set
// up by drv_WriteTemplates as the town set-up will) and lets a seeded scripted player trade,
// produce and change fields for N rounds. Every executed command goes into a log with its long payload
// and the fields its executor wrote; a replay runs a log into a fresh state. Used by the
// vobra_driver program, its tests and the benchmark.
#pragma once
#include <cstdint>
#include <cstdio>

struct drv_Options {
  const char* data_dir = nullptr; // holds A_Geb.dat and A_Obj.dat (and persons.dat); the
                                  // templates are in its parent's cities/ and network/
  int32_t rounds = 4;
  uint32_t seed = 1;
  int32_t actions = 6;            // requests of the scripted player per clock step
  // The player's worker produces by a production action and his cart takes the goods to the
  // market by transports (false: neither, so no action of the workshop is ever under way).
  bool workshop_actions = true;
  const char* log_path = nullptr; // write the log here
  const char* replay_path = nullptr; // run this log instead of the player
  // A new game of this town (read from the game data's cities/<town>.ini and its scene) set
  // up in place instead of loading the template; a replay of such a run names it again.
  const char* new_game = nullptr;
  FILE* out = nullptr;            // round lines and the checksum; null: none
  // Network game: the host starts the game server for `players` machines (on `port`, 0 any
  // free one; it prints "port N") and plays as the first; a joiner connects to join:port.
  // Every machine prints "round R checksum XXXXXXXX" after each round.
  bool host = false;
  const char* join = nullptr;     // the server's address
  uint16_t port = 0;
  int32_t players = 2;
  const char* server_dir = nullptr; // host: the folder holding Server/
  // Network game: test handlers over two stub action types, and each machine's requests of
  // every flag value; every round line is followed by "round R actions shared S restricted X
  // foreign Y" (Y: restricted actions held where the rule does not put them).
  bool he_test = false;
  // The staff's day and the night watchman requested at each day's start, as the round loop
  // does; each game hour prints "day D HH:00 work W placed P home H tavern T" (persons sent
  // to work, placed at it, sent home, sent to a tavern), and 07:00 and 23:00 print each
  // hired worker's building and room. In a new game also the day's accident and tavern
  // simulations, immigration and the bard, and after each round "round R town accidents A sales
  // S arrivals X departures Y lease L bard B".
  bool staff = false;
  // A town office slot (0 to 29) the master opens in the first round by an office change
  // (no holder, open, unchecked), -1 none; with it the applicants and the office table are
  // printed at each round's end.
  int32_t vacate = -1;
  // Every work on buildings requested once in the first round for this machine's head on his
  // workshop, and each work's state printed after every round.
  bool works = false;
  // In round 4 each computer person's law choices and one tavern dice game are printed.
  bool ai_answers = false;
  // A building prototype the scripted player has built in the first round on the free site
  // nearest to his home, and the construction's state after every round; 0 none.
  int32_t build = 0;
  // "fire", "storm" or "plague": the town person requests a great fire, a storm or a plague
  // (severity 3) in round 1; each hour prints the disasters' actions and each house fire's
  // building and its condition, and the end of each. Null: none.
  const char* disaster = nullptr;
  // "court": the scripted player requests the court and pressure actions in the first round
  // and their events are printed (a replay prints them too); "guards": the guards, the patrol,
  // the spy and the saboteur (tools/driver/drv_guards.h). Null: none.
  const char* crime_test = nullptr;
  // The score broadcast requested for the town's person (the host's in a network game); each
  // datagram it sends is printed ("broadcast day D HH:MM header|row ...").
  bool broadcast = false;
  // --event TYPE[:ARG...]: one town event in round 1 (tools/driver/drv_event.h).
  const char* event = nullptr;
  // --mission TYPE: a new game's head gets that mission and what meets a money goal; the
  // first success prints "mission T met round R pending ID" (tools/driver/drv_mission.h). 0 none.
  int32_t mission = 0;
  // After every round the computer persons' methods carried out, with their commands
  // (tools/driver/drv_aireport.h).
  bool ai_report = false;
  // The day's market supervisor requested at 06:00 by the machine that decides, and each
  // game hour a line with the market's goods (tools/driver/drv_markt.h).
  bool market = false;
  // The regulars' table asked for with two citizens seated and the players' sermons readied
  // each morning; each evening's payments and favour and each service's collection printed
  // (tools/driver/drv_gather.h).
  bool gatherings = false;
  // --feast: the head's feast for two computer persons and an informant at the first tavern
  // with a dark corner asked for in the first round; after every round the feast's list and
  // the dark corner's crimes with the evidence found (tools/driver/drv_fest.h).
  bool feast = false;
  // Network game: each sync message follows this machine's checksum of the round before;
  // a machine that meets another machine's differing checksum prints "round R differs:
  // machine M XXXXXXXX" and, with a folder here, writes its state of that round there as
  // round-R-machine-M.dump (tools/driver/drv_dump.h; vobra_statediff compares two).
  const char* dump_dir = nullptr;
};

struct drv_Result {
  int32_t rounds;    // round ends run
  int64_t commands;  // commands executed
  uint32_t checksum; // the state checksum at the end
  uint32_t logged_checksum; // replay: the checksum the log's run ended with
  int32_t diverged;  // replay: commands whose executor wrote other fields than logged
  int32_t differing; // network game: rounds another machine's checksum differed from ours
  char why[256];     // a failure: what happened, one line ("" on success)
};

enum : int {
  DRV_OK = 0,
  DRV_ERR_DATA = 1,   // the data set could not be opened
  DRV_ERR_SETUP = 2,  // a set-up command failed
  DRV_ERR_LOG = 3,    // the log could not be written
  DRV_ERR_REPLAY = 4, // the replay log is missing or damaged
  DRV_ERR_NET = 6,    // the network game failed: refused, time-out, peer lost or data error
};

// The demo town set up as the town set-up does (the town record written directly, then the
// town's person, traders, workshop and market by commands), the clock at round 0, 06:00,
// written as the city template cities/Vobra.CTY and the network template network/Vobra.NET
// (flags 2, description "city") in the data directory's parent (the game's gamedata/),
// with cities/standard.scr beside them. DRV_OK or an error code.
int drv_WriteTemplates(const char* data_dir);
// A town of the data set set up from its definition file and town scene, the clock at round 0,
// 06:00, written as the city template cities/TOWN.CTY and the network template
// network/TOWN.NET beside them. DRV_OK or an error code.
int drv_WriteTownTemplate(const char* data_dir, const char* town);

// Runs the scenario (or the replay) from a fresh state. DRV_OK or an error code, with the
// failure told in result->why.
int drv_Run(const drv_Options* options, drv_Result* result);

// The game's services up and down around drv_Run (once per process, or per test).
// "buildings by operator: town T, none N, kind K: C ..." without an end of line.
void drv_PrintBuildingsByOperator(FILE* out);
void drv_StartServices();
void drv_StopServices();
