// The game's frame on the demo data set: the engine opened with game-ddraw's start values on
// the rasteriser's device and the memory back end, the town scene with its floor, the camera
// at the new game's start view (the scene's camera at the start zoom) or inside a workshop,
// and every frame the 3D view, two translucent 2D windows through the device and the present,
// on one, two and four row bands of the rasteriser (the game takes one a processor). Each case prints its median frame next to the frame driver's 14 ms clock, and its passes
// (floor, objects, effects, the draw list, the 2D windows, the present) as counters in ms. The
// fourfold town adds three copies of every building outside the view.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/ddraw_engine.h"
#include "bench/ratio.h"
#include "engine3d/d3.h"
#include "engine3d/d3_drawdata.h"
#include "engine3d/d3_drawlist.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_universe.h"
#include "engine3d/d3_walk.h"
#include "host/d3d.h"
#include "host/ddraw.h"
#include "host/system.h"
#include "host/window.h"
#include "locations/init_scene.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "platform/rnd.h"
#include "platform/tb.h"
#include "platform/vfs.h"
#include "render3d/d3_ts.h"
#include "shell/ingame/sv_camera.h"
#include "units/d3_tools/d3t.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

constexpr double CLOCK_MS = 14.0; // the frame driver's tick
constexpr float TOWN_COPY_OFFSET = 6000.0f; // copies beside and behind the town, out of the view

enum class View { Start, Interior, Fourfold };

struct Case {
  View view;
  int32_t width, height, threads;
};

void exit_proc() {}
void crash_proc(int) {}

int64_t now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A copy of the mesh and its mesh children from their stock geometry, moved by offset.
bool copy_mesh(const d3_Object* src, d3_Object* parent, const d3_Vec3& offset) {
  if (src->type != D3_TYPE_MESH || !src->lod || !src->lod->geometry) return true;
  const d3_Vec3 pos = {src->pos.x + offset.x, src->pos.y + offset.y, src->pos.z + offset.z};
  d3_Object* copy = d3_CreateObjectFromStock(parent, &pos, &src->angles, src->lod->geometry->name);
  if (!copy) return false;
  for (const d3_Object* c = src->child; c; c = c->next)
    if (!copy_mesh(c, copy, {0.0f, 0.0f, 0.0f})) return false;
  return true;
}

// Three more of every building of the town: to the left, the right and behind the camera. A
// root without a model of its own (the market place) gives its children's models, as roots
// moved by its position (such roots stand unturned).
bool quadruple_town() {
  struct Copy {
    const d3_Object* mesh;
    d3_Vec3 shift;
  };
  std::vector<Copy> copies;
  for (d3_Object* o = d3_RootHead.next; o && o != &d3_RootEnd; o = o->next) {
    if (o->type != D3_TYPE_MESH) continue;
    if (o->lod && o->lod->geometry) {
      copies.push_back({o, {0, 0, 0}});
      continue;
    }
    for (const d3_Object* c = o->child; c; c = c->next)
      if (c->type == D3_TYPE_MESH && c->lod && c->lod->geometry) copies.push_back({c, o->pos});
  }
  const d3_Vec3 offsets[3] = {{-TOWN_COPY_OFFSET, 0, 0}, {TOWN_COPY_OFFSET, 0, 0}, {0, 0, -TOWN_COPY_OFFSET}};
  for (const d3_Vec3& off : offsets)
    for (const Copy& c : copies)
      if (!copy_mesh(c.mesh, nullptr, {off.x + c.shift.x, off.y + c.shift.y, off.z + c.shift.z})) return false;
  return !copies.empty();
}

int32_t count_meshes(d3_Object* obj, void* count) {
  if (obj->type == D3_TYPE_MESH) ++*static_cast<int32_t*>(count);
  return 1;
}

// The engine, the scene and the camera of one case; null where something is missing.
class Session {
 public:
  explicit Session(const Case& c) {
    host_DDSetBackend(HOST_DD_BACKEND_MEMORY);
    window_ = host_WindowOpen("game_frame", c.width, c.height, uint32_t(HOST_WINDOW_HEADLESS));
    if (!window_ || !vfs_init(VOBRA_GAMEDATA, VFS_MODE_UPPER)) return;
    r3_InstallHooks();
    d3t_InstallHooks();
    rnd_LocalSeed(1);
    host_D3DSetRowBands(c.threads);
    if (!bench_OpenDDrawEngine(window_, c.width, c.height)) return;
    const char* scene = c.view == View::Interior ? "ob_ob_TISCHLEREI" : "stadt_Augsburg";
    const std::string file = std::string("scenes/") + scene + ".ed3";
    if (!d3_LoadScene(file.c_str(), nullptr, nullptr, scene) || !d3_MainCamera) return;
    if (c.view == View::Fourfold && !quadruple_town()) return;
    d3_Hook.d3_LightCalc(2);
    if (c.view != View::Interior) {
      // The new game's town view: the scene's camera at the start zoom over the ground.
      sv_ResetCamera();
      sv_SetCameraZoom(INIT_TOWN_ZOOM);
    }
    black_ = d3_LoadTexture2D("BLACK", 1);
    width_ = c.width, height_ = c.height;
    d3_WalkObjects(d3_CurrentUniversePtr, nullptr, D3_WALK_ALL, count_meshes, &meshes_);
    ok_ = black_ != nullptr;
  }
  ~Session() {
    if (black_) d3_ReleaseTexture2D(black_);
    d3_DisposeAllUniverses();
    d3_ResetHooks();
    vfs_exit(0);
    dd_Reset();
    host_DDReset();
    if (window_) host_WindowClose(window_);
  }
  bool ok() const { return ok_; }
  int32_t meshes() const { return meshes_; }

  // One frame; the 2D and present times in ns.
  void frame(int64_t* two_d, int64_t* present) {
    tb_Ticks = tb_Ticks + 1;
    d3_DrawFrame();
    int64_t t = now_ns();
    // The 2D layer's translucent windows: a panel at the right, a dialog over the view.
    const int32_t size = black_->size;
    d3_DrawTexture2D(black_, width_ - 90, height_ / 2, 0.0f, 180.0f / float(size), float(height_) / float(size), 0.6f);
    d3_DrawTexture2D(black_, width_ / 3, height_ * 2 / 3, 0.0f, 320.0f / float(size), 140.0f / float(size), 0.65f);
    int64_t u = now_ns();
    *two_d = u - t;
    dd_Flip();
    *present = now_ns() - u;
  }

 private:
  host_Window* window_ = nullptr;
  d3_ts_Texture* black_ = nullptr;
  int32_t width_ = 0, height_ = 0, meshes_ = 0;
  bool ok_ = false;
};

void BM_GameFrame(benchmark::State& state, Case c) {
  Session s(c);
  if (!s.ok()) {
    state.SkipWithError("cannot open the engine or the scene of the demo data set");
    return;
  }
  int64_t two_d = 0, present = 0;
  for (int32_t i = 0; i < 3; i++) s.frame(&two_d, &present); // textures and lights settle
  double sum[6] = {};
  for (auto _ : state) {
    s.frame(&two_d, &present);
    const d3_PassTimes& p = d3_LastPassTimes;
    const int64_t passes[6] = {p.floor, p.objects, p.effects, p.draw, two_d, present};
    for (int32_t k = 0; k < 6; k++) sum[k] += double(passes[k]) * 1e-6;
  }
  static const char* const names[6] = {"floor_ms", "objects_ms", "effects_ms", "draw_ms", "2d_ms", "present_ms"};
  const double n = double(std::max<int64_t>(1, state.iterations()));
  for (int32_t k = 0; k < 6; k++) state.counters[names[k]] = sum[k] / n;
  state.counters["meshes"] = s.meshes();
  state.counters["visible"] = d3_LastStats.visible_objects; // of the meshes, after the view's culling
}

// Every case's median frame, then its ratio to the clock's tick.
class FrameReporter : public benchmark::ConsoleReporter {
 public:
  FrameReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const double unit = 1e3 / benchmark::GetTimeUnitMultiplier(r.time_unit);
      const double ms = r.GetAdjustedRealTime() * unit, cpu = r.GetAdjustedCPUTime() * unit;
      const std::string name = r.run_name.function_name + r.run_name.args;
      if (r.run_type == Run::RT_Aggregate) {
        if (r.aggregate_name == "median") median_[name] = ms, cpu_median_[name] = cpu;
      } else {
        times_[name].push_back(ms);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Median(const std::string& name) const {
    const auto m = median_.find(name);
    if (m != median_.end()) return m->second;
    const auto t = times_.find(name);
    if (t == times_.end() || t->second.empty()) return 0;
    std::vector<double> v = t->second;
    std::sort(v.begin(), v.end());
    const size_t k = v.size();
    return k % 2 ? v[k / 2] : (v[k / 2 - 1] + v[k / 2]) / 2;
  }
  // The calling thread's processor time of the median row: the frame on a core of its own
  // when the machine is busy.
  double CpuMedian(const std::string& name) const {
    const auto m = cpu_median_.find(name);
    return m != cpu_median_.end() ? m->second : 0;
  }

 private:
  std::map<std::string, double> median_, cpu_median_;
  std::map<std::string, std::vector<double>> times_;
};

std::string case_name(const Case& c) {
  const char* view = c.view == View::Start ? "Start" : c.view == View::Interior ? "Interior" : "Fourfold";
  return std::string("BM_GameFrame/") + view + "/" + std::to_string(c.width) + "x" + std::to_string(c.height) +
         "/threads:" + std::to_string(c.threads);
}

} // namespace

int main(int argc, char** argv) {
  host_SetHeadless(true);
  err_Start(exit_proc, crash_proc, nullptr, 0);
  m_init(65536);
  std::vector<Case> cases;
  for (View v : {View::Start, View::Interior, View::Fourfold})
    for (const int32_t* size : {(const int32_t[]){800, 600}, (const int32_t[]){1024, 768}})
      for (int32_t threads : {1, 2, 4}) cases.push_back({v, size[0], size[1], threads});
  for (const Case& c : cases)
    benchmark::RegisterBenchmark(case_name(c).c_str(), BM_GameFrame, c)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.3)
        ->Repetitions(5)
        ->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  FrameReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  printf("frame median / the 14 ms clock (wall time; the drawing thread's processor time):\n");
  for (const Case& c : cases) {
    const std::string name = case_name(c);
    const double ms = reporter.Median(name), cpu = reporter.CpuMedian(name);
    if (ms > 0)
      printf("  %-40s %7.2f ms  %.3f   %7.2f ms  %.3f\n", name.c_str(), ms, ms / CLOCK_MS, cpu, cpu / CLOCK_MS);
  }
  for (int32_t w : {800, 1024})
    for (int32_t t : {1, 2, 4}) {
      const int32_t h = w == 800 ? 600 : 768;
      const std::string town = case_name({View::Start, w, h, t}), four = case_name({View::Fourfold, w, h, t});
      const double a = reporter.Median(town), b = reporter.Median(four);
      const double ca = reporter.CpuMedian(town), cb = reporter.CpuMedian(four);
      if (a > 0 && b > 0 && ca > 0)
        printf("  fourfold town / demo town at %dx%d, %d thread%s: %.3f   %.3f\n", int(w), int(h), int(t),
               t == 1 ? "" : "s", b / a, cb / ca);
    }
  // The goal: every view at 1024x768 on one band within 0.8 of the clock.
  for (View v : {View::Start, View::Interior, View::Fourfold}) {
    const std::string name = case_name({v, 1024, 768, 1});
    const double ms = reporter.Median(name), cpu = reporter.CpuMedian(name);
    if (ms > 0) bench_GoalLine((name + " / 14 ms clock").c_str(), cpu / CLOCK_MS, ms / CLOCK_MS, 0.8, true);
  }
  m_shutdown();
  err_Stop();
  return 0;
}
