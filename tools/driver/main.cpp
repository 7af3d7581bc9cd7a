// vobra_driver: runs the scripted scenario (or replays a log) on the demo data headless.
//   vobra_driver [--data DIR] [--rounds N] [--seed S] [--actions K] [--log FILE] [--replay LOG]
//                [--new-game TOWN] [--staff] [--vacate SLOT] [--works] [--ai-answers] [--build PROT]
//                [--disaster fire|storm|plague] [--broadcast] [--event TYPE[:ARG...]] [--mission TYPE]
//                [--market] [--gatherings] [--feast] [--quiet]
// --new-game sets the town's template up in place and its new game under the seed, prints a
// summary of the town and then plays its rounds. --staff runs the staff's day and the night
// watchman and prints what they moved at each game hour. --vacate opens a town office slot
// (0 to 29) in the first round and prints the offices after every round. --works requests
// every work on buildings once for the head on his workshop and prints their states.
// --crime-test court has the head request the court and pressure actions and prints their events;
// --crime-test guards has him hire guards, send a patrol, a spy and a saboteur and prints theirs.
// --crime-test thieves has him send pickpockets, spies, a burglary and a protection demand.
// --crime-test bands has him kidnap a computer worker and demand his ransom, then send robbers
// to lie in wait for carts and a band to attack a workshop.
// --ai-answers prints in round 4 each computer person's law choices and one tavern dice game
// of the head against a generated opponent.
// --market requests the day's market supervisor at 06:00 and prints each game hour the stall
// stock, demand, price and base price of the market's goods.
// --gatherings asks for the taverns' regulars' tables, seats two citizens at the first and
// readies the players' sermons each morning; it prints each evening's payments and favour and
// each service's collection.
// --feast has the head give a feast for two computer persons and hire an informant at the
// first tavern with a dark corner; it prints the feast's list and the dark corner's crimes.
// --broadcast requests the score broadcast for the town's person and prints its datagrams.
// --event requests one town event in round 1 and prints its effects (tools/driver/drv_event.h).
// --mission gives the new game's head a mission of that type (1 to 49) and what meets a money
// goal, and prints the round in which its success was reported; not with --log or --replay.
// --build has the head build the prototype on the free site nearest to his home, as the build
// menu does.
//   vobra_driver (--host [--port P] | --join ADDR:PORT) [--players N] [--he-test] [--works] [--new-game TOWN] ...
//                [--dump DIR] (every machine the same N)
// Prints one line per round and the state checksum. Exit code 0; 1 to 4 and 6 for the
// driver's errors, each told on stderr in one line (a network game's as refused, time-out,
// peer lost or data error); 5 when a replay ends with another checksum than its log's run,
// or one of its commands comes out of its executor unlike the log. A network game's host
// starts the game server, prints "port N" once it is connected, and every machine prints
// "round R checksum XXXXXXXX" after each round. Every machine is started for the same player
// count; the server refuses one started for another. Ahead of each sync message a machine
// sends its checksum of the round before: a machine that meets a differing one prints "round R differs:
// machine M XXXXXXXX", and with --dump writes its state of that round to
// DIR/round-R-machine-M.dump (vobra_statediff compares two).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gamestate/gm_date.h"
#include "tools/driver/drv.h"
#include "tools/driver/drv_event.h"
#include "tools/driver/drv_mission.h"

#ifndef VOBRA_BUILD_DIR
#define VOBRA_BUILD_DIR "."
#endif

#ifndef VOBRA_GAMEDATA_DIR
#define VOBRA_GAMEDATA_DIR "gamedata/data/"
#endif

namespace {

int usage() {
  fprintf(stderr,
          "usage: vobra_driver [--data DIR] [--rounds N] [--seed S] [--actions K] [--log FILE] [--replay LOG] "
          "[--new-game TOWN] [--staff] [--vacate SLOT] [--works] [--ai-answers] [--ai-report] [--build PROT] "
          "[--disaster fire|storm|plague] [--crime-test court|guards|thieves|bands] [--broadcast] [--event TYPE[:ARG...]] "
          "[--mission TYPE] [--market] [--gatherings] [--feast] [--quiet]\n"
          "       vobra_driver (--host [--port P] | --join ADDR:PORT) [--players N] [--data DIR] [--rounds N] "
          "[--seed S] [--actions K] [--he-test] [--staff] [--works] [--crime-test court|guards|thieves|bands] [--broadcast] "
          "[--market] [--gatherings] [--feast] [--dump DIR]\n");
  return 64;
}

bool number(const char* text, long lo, long hi, long* out) {
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (!end || *end || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// "ADDR:PORT" into the address (at most 15 characters) and the port.
bool address_port(const char* text, char* address, size_t size, long* port) {
  const char* colon = strrchr(text, ':');
  if (!colon || colon == text || size_t(colon - text) >= size) return false;
  memcpy(address, text, size_t(colon - text));
  address[colon - text] = 0;
  return number(colon + 1, 1, 65535, port);
}

} // namespace

int main(int argc, char** argv) {
  drv_Options o;
  o.data_dir = VOBRA_GAMEDATA_DIR;
  o.out = stdout;
  o.server_dir = VOBRA_BUILD_DIR;
  char address[16] = {};
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    long n = 0;
    if (!strcmp(a, "--quiet")) {
      o.out = nullptr;
      continue;
    }
    if (!strcmp(a, "--host")) {
      o.host = true;
      continue;
    }
    if (!strcmp(a, "--he-test")) {
      o.he_test = true;
      continue;
    }
    if (!strcmp(a, "--staff")) {
      o.staff = true;
      continue;
    }
    if (!strcmp(a, "--broadcast")) {
      o.broadcast = true;
      continue;
    }
    if (!strcmp(a, "--works")) {
      o.works = true;
      continue;
    }
    if (!strcmp(a, "--ai-report")) {
      o.ai_report = true;
      continue;
    }
    if (!strcmp(a, "--market")) {
      o.market = true;
      continue;
    }
    if (!strcmp(a, "--gatherings")) {
      o.gatherings = true;
      continue;
    }
    if (!strcmp(a, "--ai-answers")) {
      o.ai_answers = true;
      continue;
    }
    if (!strcmp(a, "--feast")) {
      o.feast = true;
      continue;
    }
    if (!v) return usage();
    ++i;
    if (!strcmp(a, "--data")) o.data_dir = v;
    else if (!strcmp(a, "--log")) o.log_path = v;
    else if (!strcmp(a, "--replay")) o.replay_path = v;
    else if (!strcmp(a, "--new-game")) o.new_game = v;
    else if (!strcmp(a, "--dump")) o.dump_dir = v;
    // The clock passes no round past the game's last: a longer run would wait for ever.
    else if (!strcmp(a, "--rounds") && number(v, 0, GM_MAX_ROUNDS - 1, &n)) o.rounds = int32_t(n);
    else if (!strcmp(a, "--seed") && number(v, 0, 0x7fffffffL, &n)) o.seed = uint32_t(n);
    else if (!strcmp(a, "--actions") && number(v, 0, 1000, &n)) o.actions = int32_t(n);
    else if (!strcmp(a, "--build") && number(v, 1, 255, &n)) o.build = int32_t(n);
    else if (!strcmp(a, "--players") && number(v, 2, 8, &n)) o.players = int32_t(n);
    else if (!strcmp(a, "--port") && number(v, 0, 65535, &n)) o.port = uint16_t(n);
    else if (!strcmp(a, "--vacate") && number(v, 0, 29, &n)) o.vacate = int32_t(n);
    else if (!strcmp(a, "--disaster") && (!strcmp(v, "fire") || !strcmp(v, "storm") || !strcmp(v, "plague")))
      o.disaster = v;
    else if (!strcmp(a, "--crime-test") && (!strcmp(v, "court") || !strcmp(v, "guards") || !strcmp(v, "thieves") ||
                                                  !strcmp(v, "bands")))
      o.crime_test = v;
    else if (!strcmp(a, "--mission") && number(v, 1, 49, &n) && drv_MissionValid(int32_t(n)))
      o.mission = int32_t(n);
    else if (!strcmp(a, "--event") && drv_EventValid(v))
      o.event = v;
    else if (!strcmp(a, "--join") && address_port(v, address, sizeof address, &n)) {
      o.join = address;
      o.port = uint16_t(n);
    } else return usage();
  }
  if (o.he_test && !o.host && !o.join) return usage();
  // The mission is this machine's and its success no logged command alone: a single new game.
  if (o.mission && (!o.new_game || o.host || o.join || o.log_path || o.replay_path)) return usage();
  if ((o.host || o.join) && (o.log_path || o.replay_path || (o.host && o.join))) return usage();
  drv_StartServices();
  drv_Result r;
  int rc = drv_Run(&o, &r);
  if (rc != DRV_OK) fprintf(stderr, "vobra_driver: %s\n", r.why[0] ? r.why : "failed");
  if (rc == DRV_OK && o.replay_path && r.diverged) {
    fprintf(stderr, "vobra_driver: %d replayed commands came out unlike the log\n", int(r.diverged));
    rc = 5;
  }
  if (rc == DRV_OK && o.replay_path && r.logged_checksum != r.checksum) {
    fprintf(stderr, "vobra_driver: replay checksum %08X differs from the log's %08X\n", unsigned(r.checksum),
            unsigned(r.logged_checksum));
    rc = 5;
  }
  drv_StopServices();
  return rc;
}
