// pf_FindPath next to Boost Graph's astar_search on seeded town grids of 128 and 256 cells, for
// cost sets 0 and 4, over 1000 start and goal pairs on walkable cells. Boost runs on an
// adjacency list of the 8 neighbours built once (edge weight: step times the cost of the
// entered cell, no edges into impassable cells), with the same heuristic (7 × Manhattan),
// property maps allocated once and the search stopped at the goal by a visitor exception, as
// Boost documents. Printed per grid and set: microseconds per search of both and their ratio,
// cells expanded, the mean path costs of both and the optimal mean cost (Dijkstra, outside the
// timed loops), and a checksum of our paths against the reference run.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/astar_search.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>

#include "bench/ratio.h"
#include "engine3d/d3_universe.h"
#include "engine3d/pf.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "tests/fixtures/grid_writer.h"

namespace {

using Graph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                    boost::property<boost::edge_weight_t, float>>;
using Vertex = boost::graph_traits<Graph>::vertex_descriptor;

constexpr int kPairs = 1000;

struct FoundGoal {};

struct Heuristic : boost::astar_heuristic<Graph, float> {
  int n, gx, gy;
  Heuristic(int side, Vertex goal) : n(side), gx(int(goal) % side), gy(int(goal) / side) {}
  float operator()(Vertex v) const {
    return float(std::abs(int(v) % n - gx) + std::abs(int(v) / n - gy)) * PF_HEURISTIC;
  }
};

struct GoalVisitor : boost::default_astar_visitor {
  Vertex goal;
  long* examined;
  GoalVisitor(Vertex g, long* e) : goal(g), examined(e) {}
  void examine_vertex(Vertex u, const Graph&) {
    ++*examined;
    if (u == goal) throw FoundGoal();
  }
};

struct DijkstraGoal : boost::default_dijkstra_visitor {
  Vertex goal;
  explicit DijkstraGoal(Vertex g) : goal(g) {}
  void examine_vertex(Vertex u, const Graph&) {
    if (u == goal) throw FoundGoal();
  }
};

// One grid and cost set with everything the two searches share.
struct Setup {
  std::string name;
  int side = 0, set = 0;
  d3sm_SuperMap* map = nullptr;
  Graph graph;
  std::vector<std::pair<int, int>> pairs; // cell indices
  std::vector<Vertex> pred;
  std::vector<float> dist, rank;
  std::vector<boost::default_color_type> color;
  std::vector<uint8_t> cells;
  double ours_cost = 0, boost_cost = 0, optimal_cost = 0;
  long ours_expanded = 0, boost_expanded = 0;
  uint32_t checksum = 2166136261u;
};

float cost(const Setup& s, int k) {
  const uint8_t t = s.map->cells[k].terrain;
  return t < D3SM_TERRAIN_CLASSES ? pf_CostSets[s.set][t] : -1.0f;
}

bool walkable(const Setup& s, int k) {
  const uint8_t t = s.map->cells[k].terrain;
  return t != 0 && t != 13 && cost(s, k) >= 0.0f;
}

float dijkstra(Setup& s, int from, int to) {
  try {
    boost::dijkstra_shortest_paths(s.graph, Vertex(from),
                                   boost::predecessor_map(s.pred.data()).distance_map(s.dist.data()).visitor(
                                       DijkstraGoal(Vertex(to))));
  } catch (const FoundGoal&) {
  }
  return s.dist[size_t(to)];
}

void prepare(Setup& s, int side, int set, uint32_t seed) {
  s.side = side;
  s.set = set;
  s.name = std::to_string(side) + "_set" + std::to_string(set);
  const GridText g = gw_SeededTown(side, seed);
  s.map = d3sm_Create(nullptr, side, D3SM_WALK_GRID);
  for (size_t k = 0; k < g.terrain.size(); ++k) s.map->cells[k].terrain = g.terrain[k];
  const int nn = side * side;
  s.graph = Graph(size_t(nn));
  for (int k = 0; k < nn; ++k) {
    if (cost(s, k) < 0.0f) continue;
    const int x = k % side, y = k / side;
    for (const pf_Step& st : pf_Neighbours) {
      const int nx = x + st.dx, ny = y + st.dy;
      if (nx < 0 || ny < 0 || nx >= side || ny >= side) continue;
      const int m = nx + ny * side;
      if (cost(s, m) < 0.0f) continue;
      boost::add_edge(Vertex(k), Vertex(m), st.length * cost(s, m), s.graph);
    }
  }
  s.pred.resize(size_t(nn));
  s.dist.resize(size_t(nn));
  s.rank.resize(size_t(nn));
  s.color.resize(size_t(nn));
  s.cells.resize(2 * 4096);
  // Pairs of walkable cells that reach each other, with their optimal cost.
  uint32_t r = seed * 7919u + uint32_t(set);
  auto next = [&] {
    r = r * 1103515245u + 12345u;
    return int((r >> 8) % uint32_t(nn));
  };
  double optimal = 0;
  while (int(s.pairs.size()) < kPairs) {
    const int a = next(), b = next();
    if (!walkable(s, a) || !walkable(s, b) || a == b) continue;
    const float d = dijkstra(s, a, b);
    if (!(d < 1e30f)) continue;
    s.pairs.push_back({a, b});
    optimal += d;
  }
  s.optimal_cost = optimal / kPairs;
}

// Ours: the path's cost summed as the search weighs it; the checksum of its cells.
void run_ours(Setup& s, bool record) {
  pf_Path path{0, 4096, s.cells.data()};
  double total = 0;
  long expanded = 0;
  for (const auto& [a, b] : s.pairs) {
    pf_FindPath(&path, s.map, a % s.side, a / s.side, b % s.side, b / s.side, s.set);
    if (!record) continue;
    expanded += pf_LastExpanded();
    for (int i = 0; i < path.length; ++i) {
      const int x = s.cells[size_t(i * 2)], y = s.cells[size_t(i * 2 + 1)];
      s.checksum = (s.checksum ^ uint32_t(x | (y << 8))) * 16777619u;
      if (i == 0) continue;
      const bool diagonal = x != s.cells[size_t(i * 2 - 2)] && y != s.cells[size_t(i * 2 - 1)];
      total += (diagonal ? 1.41421f : 1.0f) * cost(s, x + y * s.side);
    }
  }
  if (record) {
    s.ours_cost = total / kPairs;
    s.ours_expanded = expanded / kPairs;
  }
}

void run_boost(Setup& s, bool record) {
  double total = 0;
  long examined = 0;
  for (const auto& [a, b] : s.pairs) {
    try {
      boost::astar_search(s.graph, Vertex(a), Heuristic(s.side, Vertex(b)),
                          boost::predecessor_map(s.pred.data())
                              .distance_map(s.dist.data())
                              .rank_map(s.rank.data())
                              .color_map(s.color.data())
                              .visitor(GoalVisitor(Vertex(b), &examined)));
    } catch (const FoundGoal&) {
    }
    total += s.dist[size_t(b)];
  }
  if (record) {
    s.boost_cost = total / kPairs;
    s.boost_expanded = examined / kPairs;
  }
}

// The checksums of the reference run, per setup in the order below.
constexpr uint32_t kReference[4] = {0xa0a8e437u, 0x30788c94u, 0x606aa3f9u, 0xd1a57cedu};

void no_exit() {}

} // namespace

int main(int argc, char** argv) {
  host_SetHeadless(true);
  err_Start(no_exit, nullptr, nullptr, 0);
  m_init(65536);
  d3_StartCore();
  std::vector<Setup> setups(4);
  prepare(setups[0], 128, 0, 11);
  prepare(setups[1], 128, 4, 11);
  prepare(setups[2], 256, 0, 12);
  prepare(setups[3], 256, 4, 12);
  benchmark::Initialize(&argc, argv);
  int status = 0;
  for (size_t i = 0; i < setups.size(); ++i) {
    Setup& s = setups[i];
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    run_ours(s, true);
    const auto t1 = clock::now();
    run_boost(s, true);
    const auto t2 = clock::now();
    const double us_ours = std::chrono::duration<double, std::micro>(t1 - t0).count() / kPairs;
    const double us_boost = std::chrono::duration<double, std::micro>(t2 - t1).count() / kPairs;
    const std::string ours = "pf_FindPath_" + s.name, peer = "boost_astar_" + s.name;
    benchmark::RegisterBenchmark(ours.c_str(), [&s](benchmark::State& st) {
      for (auto _ : st) run_ours(s, false);
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(peer.c_str(), [&s](benchmark::State& st) {
      for (auto _ : st) run_boost(s, false);
    })->Unit(benchmark::kMillisecond);
    bench_RatioReporter r(ours, peer);
    benchmark::RunSpecifiedBenchmarks(&r, "^(" + ours + "|" + peer + ")$");
    benchmark::ClearRegisteredBenchmarks();
    std::printf("grid %d, cost set %d: %d searches\n", s.side, s.set, kPairs);
    std::printf("  microseconds per search (first pass): ours %.2f, boost %.2f\n", us_ours, us_boost);
    std::printf("  pf_FindPath / boost astar_search time per search (medians): %.3f\n", r.Ratio());
    std::printf("  cells expanded per search: ours %ld, boost %ld\n", s.ours_expanded, s.boost_expanded);
    std::printf("  mean path cost: ours %.2f (%.3f of optimal), boost %.2f (%.3f of optimal), optimal %.2f\n",
                s.ours_cost, s.ours_cost / s.optimal_cost, s.boost_cost, s.boost_cost / s.optimal_cost,
                s.optimal_cost);
    const bool same = kReference[i] == 0 || kReference[i] == s.checksum;
    std::printf("  path checksum 0x%08x %s\n", s.checksum, kReference[i] == 0 ? "(no reference)" : same ? "matches the reference run" : "DIFFERS from the reference run");
    if (!same) status = 1;
  }
  benchmark::Shutdown();
  for (Setup& s : setups) d3sm_Free(s.map);
  d3_StartCore();
  m_shutdown();
  err_Stop();
  return status;
}
