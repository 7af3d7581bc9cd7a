// Commands through the game server with two machines on loopback, next to a plain TCP echo
// over the same kind of socket that, as the server does, sends every record back to its
// sender and to a second connection: records of one size, two connections each. Both
// ratios are the relay's time over the echo's for the same records (above 1 the relay is
// slower).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "tests/units/net/loopback.h"
#include "units/net/netserver.h"

namespace {

constexpr int kRecord = 30;
constexpr int kBurst = 1000;
constexpr int kWindow = 64;

int g_host = -1, g_other = -1, g_echo = -1, g_echo_other = -1;
std::thread g_echo_thread;

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

bool start_relay() {
  uint8_t p[SRV_PARAMS_SIZE] = {};
  lb::put16(p + SRV_PARAM_MAGIC, 1);
  lb::put16(p + SRV_PARAM_KIND, SRV_KIND_NEW);
  lb::put16(p + SRV_PARAM_SIZE, SRV_PARAMS_SIZE);
  p[SRV_PARAM_PLAYERS] = 2;
  nt_ServerSettings s = {"127.0.0.1", lb::free_udp_port(), 0};
  if (!nt_StartServer("Server\\Server.dll", VOBRA_BUILD_DIR, SRV_ENTRY_DDRAW, p, &s)) return false;
  uint8_t rec[145];
  for (int* fd : {&g_host, &g_other}) {
    *fd = lb::connect_tcp(nt_ServerPort());
    lb::make_record(rec, 3, 20, 1, 1);
    if (*fd < 0 || !lb::send_all(*fd, rec, 20) || lb::recv_record(*fd, rec) != 20) return false;
  }
  // The role messages: three for the host, two for the other machine.
  for (int i = 0; i < 3; ++i) lb::recv_record(g_host, rec);
  for (int i = 0; i < 2; ++i) lb::recv_record(g_other, rec);
  return true;
}

bool start_echo() {
  uint16_t port = 0;
  int listen_fd = lb::listen_tcp(&port);
  if (listen_fd < 0) return false;
  g_echo_thread = std::thread([listen_fd] {
    int from = lb::accept_one(listen_fd);
    int other = lb::accept_one(listen_fd);
    close(listen_fd);
    uint8_t buf[4096];
    for (;;) {
      ssize_t n = recv(from, buf, sizeof buf, 0);
      if (n <= 0 || !lb::send_all(from, buf, size_t(n)) || !lb::send_all(other, buf, size_t(n))) break;
    }
    close(from);
    close(other);
  });
  g_echo = lb::connect_tcp(port);
  g_echo_other = g_echo >= 0 ? lb::connect_tcp(port) : -1;
  return g_echo >= 0 && g_echo_other >= 0;
}

void record(uint8_t* rec) { lb::make_record(rec, 30, kRecord, 1, 1); }

// One command out and back to the sender, and to the other machine.
void relay_round_trip() {
  uint8_t rec[145];
  record(rec);
  lb::send_all(g_host, rec, kRecord);
  lb::recv_record(g_host, rec);
  lb::recv_record(g_other, rec);
}

void echo_round_trip() {
  uint8_t rec[145];
  record(rec);
  lb::send_all(g_echo, rec, kRecord);
  lb::recv_exact(g_echo, rec, kRecord);
  lb::recv_exact(g_echo_other, rec, kRecord);
}

// A burst with at most kWindow records in flight.
void relay_burst() {
  uint8_t rec[145];
  record(rec);
  int back = 0;
  for (int sent = 0; sent < kBurst; ++sent) {
    lb::send_all(g_host, rec, kRecord);
    while (sent - back >= kWindow) {
      lb::recv_record(g_host, rec);
      lb::recv_record(g_other, rec);
      ++back;
    }
  }
  for (; back < kBurst; ++back) {
    lb::recv_record(g_host, rec);
    lb::recv_record(g_other, rec);
  }
}

void echo_burst() {
  uint8_t rec[145];
  record(rec);
  int back = 0;
  for (int sent = 0; sent < kBurst; ++sent) {
    lb::send_all(g_echo, rec, kRecord);
    while (sent - back >= kWindow) {
      lb::recv_exact(g_echo, rec, kRecord);
      lb::recv_exact(g_echo_other, rec, kRecord);
      ++back;
    }
  }
  for (; back < kBurst; ++back) {
    lb::recv_exact(g_echo, rec, kRecord);
    lb::recv_exact(g_echo_other, rec, kRecord);
  }
}

void BM_RoundTrip(benchmark::State& state) {
  double relay = 0, echo = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    relay_round_trip();
    relay += seconds_since(t);
    t = Clock::now();
    echo_round_trip();
    echo += seconds_since(t);
  }
  double n = double(state.iterations());
  state.counters["relay_us"] = relay / n * 1e6;
  state.counters["echo_us"] = echo / n * 1e6;
  state.counters["relay_time_over_echo"] = echo > 0 ? relay / echo : 0;
}
BENCHMARK(BM_RoundTrip)->Unit(benchmark::kMicrosecond);

void BM_Throughput(benchmark::State& state) {
  double relay = 0, echo = 0;
  for (auto _ : state) {
    auto t = Clock::now();
    relay_burst();
    relay += seconds_since(t);
    t = Clock::now();
    echo_burst();
    echo += seconds_since(t);
  }
  double records = double(state.iterations()) * kBurst;
  state.counters["relay_per_s"] = relay > 0 ? records / relay : 0;
  state.counters["echo_per_s"] = echo > 0 ? records / echo : 0;
  state.counters["relay_time_over_echo"] = echo > 0 ? relay / echo : 0;
}
BENCHMARK(BM_Throughput)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  if (!start_relay() || !start_echo()) {
    fprintf(stderr, "bench_net: could not start the server or the echo\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  close(g_host);
  close(g_other);
  close(g_echo);
  close(g_echo_other);
  g_echo_thread.join();
  nt_StopServer();
  return 0;
}
