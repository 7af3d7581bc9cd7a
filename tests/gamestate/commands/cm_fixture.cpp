/*
 * Gives command tests a fresh command layer, hand-built commands and a log of what was executed,
 * and plays games between several processes over a real server. In one process, a test queues
 * requests or builds arrived records, pump drives the layer, and record_exec logs each command it
 * is registered for in ran. For network tests run_machines forks the server and the machines: one
 * pipe brings back the port, and closing the other ends the server once the machines have been
 * waited for.
 */
#include "tests/gamestate/commands/cm_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "engine3d/d3.h"
#include "platform/mem.h"
#include "gamestate/gm_hooks.h"
#include "units/net/net.h"
#include "units/net/netserver.h"

namespace cmt {

std::vector<Ran>& ran() {
  static std::vector<Ran> log;
  return log;
}

int32_t record_exec(cm_Command* cmd, cm_RequestSlot* slot) {
  // The long payload's length is a global of the layer, so it is copied while the command is being
  // executed.
  ran().push_back({cmd->type, cmd->sender, cmd->Count, cm_Get32(cmd, CM_PAYLOAD), cm_LongPayloadLength, slot != nullptr});
  cm_SlotDone(slot, CM_RESULT_NONE, 0);
  return 0;
}

cm_Command make(uint8_t type, int32_t word) {
  cm_Command c;
  cm_ClearCommand(&c, type);
  cm_Put32(&c, CM_PAYLOAD, word);
  return c;
}

cm_Command arrived(uint8_t type, uint8_t sender, int32_t count, int32_t next_part, int32_t word) {
  cm_Command c = make(type, word);
  c.sender = sender;
  // No request of this machine belongs to the record; a test that wants one sets the slot
  // afterwards.
  c.slot = -1;
  c.Count = count;
  c.next_part = next_part;
  return c;
}

cm_Command part(uint8_t sender, int32_t count, int32_t next_part, int32_t total) {
  cm_Command c = arrived(7, sender, count, next_part);
  // A negative total leaves the payload as arrived wrote it, for parts that do not announce the
  // chain's length.
  if (total >= 0) cm_Put16(&c, CM_PAYLOAD, uint16_t(total));
  return c;
}

void pump() {
  // Sending, receiving and executing in this order lets a local request complete within one call.
  cm_SendQueue();
  cm_ReceiveCommands();
  cm_ExecCommand();
  // A machine of a network test waits for its socket instead of spinning (a loaded machine
  // runs the server and the others meanwhile); without a connection this returns at once.
  nt_WaitIo(1);
}

void Layer::SetUp() {
  d3_StartCore(); // objects of the last test go while their blocks are still tracked
  m_init(1024);
  nt_Reset();
  cm_Start();
  main_QuitGame = 0;
  ran().clear();
  // Types outside 40 to 59, 38 and 28 get no recorder here; a test that wants to see type 32, for
  // example, registers it itself.
  for (int t = 40; t < 60; ++t) cm_RegisterExecutor(t, record_exec);
  cm_RegisterExecutor(38, record_exec);
  cm_RegisterExecutor(28, record_exec);
}

void Layer::TearDown() {
  cm_Close();
  nt_Reset();
  d3_StartCore();
}

namespace {

// The server's process: starts the library, tells the port, and runs until the pipe closes.
[[noreturn]] void serve(const char* game, int players, int port_fd, int stop_fd) {
  nt_Reset();
  uint8_t params[SRV_PARAMS_SIZE] = {};
  params[SRV_PARAM_MAGIC] = 1;
  params[SRV_PARAM_KIND] = uint8_t(SRV_KIND_NEW);
  params[SRV_PARAM_SIZE] = SRV_PARAMS_SIZE;
  strncpy(reinterpret_cast<char*>(params + SRV_PARAM_NAME), game, 15);
  params[SRV_PARAM_PLAYERS] = uint8_t(players);
  nt_ServerSettings settings = {"127.0.0.1", 0, 0};
  uint16_t port = 0;
  if (nt_StartServer("Server\\Server.dll", VOBRA_BUILD_DIR, SRV_ENTRY_DDRAW, params, &settings) == 1)
    port = nt_ServerPort();
  // A port of 0 is written as well, which tells the waiting parent that the start failed.
  bool told = write(port_fd, &port, sizeof port) == sizeof port;
  char c;
  // The read blocks until the last writing end of the pipe is closed and then returns 0, which
  // ends the loop.
  while (told && port && read(stop_fd, &c, 1) > 0) {
  }
  if (port) nt_StopServer();
  // _exit skips the exit handlers and buffered output that the fork copied from the test process.
  _exit(port ? 0 : 1);
}

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace

std::vector<std::string> run_machines(const char* game, int count, Machine machine) {
  std::vector<std::string> logs;
  int port_pipe[2], stop_pipe[2];
  if (pipe(port_pipe) != 0 || pipe(stop_pipe) != 0) {
    ADD_FAILURE() << "pipe";
    return logs;
  }
  pid_t server = fork();
  if (server == 0) {
    close(port_pipe[0]);
    close(stop_pipe[1]);
    serve(game, count, port_pipe[1], stop_pipe[0]);
  }
  // Without closing its own writing end, the parent would wait forever below if the server died
  // before reporting a port.
  close(port_pipe[1]);
  close(stop_pipe[0]);
  uint16_t port = 0;
  if (server < 0 || read(port_pipe[0], &port, sizeof port) != sizeof port || port == 0) {
    ADD_FAILURE() << "the game server did not start";
    close(port_pipe[0]);
    close(stop_pipe[1]);
    if (server > 0) waitpid(server, nullptr, 0);
    return logs;
  }
  close(port_pipe[0]);

  char dir[] = "/tmp/cm_machines_XXXXXX";
  if (!mkdtemp(dir)) {
    ADD_FAILURE() << "mkdtemp";
    close(stop_pipe[1]);
    waitpid(server, nullptr, 0);
    return logs;
  }
  std::vector<std::string> paths;
  std::vector<pid_t> pids;
  for (int i = 0; i < count; ++i) {
    paths.push_back(std::string(dir) + "/" + std::to_string(i + 1) + ".log");
    pid_t pid = fork();
    if (pid == 0) {
      // An inherited writing end would keep the stop pipe open for as long as this machine runs.
      close(stop_pipe[1]);
      _exit(machine(port, i + 1, paths.back()));
    }
    if (pid < 0) ADD_FAILURE() << "fork";
    else pids.push_back(pid);
  }
  for (size_t i = 0; i < pids.size(); ++i) {
    int status = 0;
    EXPECT_EQ(waitpid(pids[i], &status, 0), pids[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "machine " << i + 1 << " status " << status;
  }
  close(stop_pipe[1]);
  int status = 0;
  waitpid(server, &status, 0);
  // Every machine has exited by now, so the logs are complete; they are returned in machine order.
  for (const std::string& path : paths) {
    logs.push_back(read_all(path));
    remove(path.c_str());
  }
  rmdir(dir);
  return logs;
}

} // namespace cmt
