// The demo town's start view at 1024 x 768, one frame as each program draws it: the 3D view,
// two translucent 2D windows (a panel at the right, a dialog over the view) and the present.
// game-ddraw's path is the engine on the rasteriser's device and the memory back end, one row
// band; game-d3d8's is its own engine layer on the Direct3D 8 stand-in over llvmpipe without a
// surface, one llvmpipe thread. Both take the process's processor time (every thread), and the
// line at the end sets game-d3d8's frame over game-ddraw's, with game-d3d8's draws, GL calls and
// bytes uploaded a frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/ddraw_engine.h"
#include "bench/ratio.h"
#include "d3d8/d8_d2.h"
#include "d3d8/d8_d3d.h"
#include "d3d8/d8_scene.h"
#include "d3d8/d8_shp.h"
#include "d3d8/d8_vesa.h"
#include "display/io_hooks.h"
#include "engine3d/d3.h"
#include "engine3d/d3_frame.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_universe.h"
#include "host/d3d.h"
#include "host/d3d8/d8.h"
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
#include "shell/sv_ops.h"
#include "units/d3_tools/d3t.h"
#include "units/dd_vesa/dd_vesa.h"

namespace {

constexpr int32_t W = 1024, H = 768;
const char* const SCENE = "stadt_Augsburg";

void exit_proc() {}
void crash_proc(int) {}

bool load_town() {
  const std::string file = std::string("scenes/") + SCENE + ".ed3";
  if (!d3_LoadScene(file.c_str(), nullptr, nullptr, SCENE) || !d3_MainCamera) return false;
  d3_Hook.d3_SetOutdoorLightParams();
  // The new game's town view: the scene's camera at the start zoom over the ground.
  sv_ResetCamera();
  sv_SetCameraZoom(INIT_TOWN_ZOOM);
  return true;
}

// game-ddraw: its engine start (shell/start.cpp) on the rasteriser.
class DDrawSession {
 public:
  DDrawSession() {
    host_DDSetBackend(HOST_DD_BACKEND_MEMORY);
    window_ = host_WindowOpen("d3d8_frame", W, H, uint32_t(HOST_WINDOW_HEADLESS));
    if (!window_ || !vfs_init(VOBRA_GAMEDATA, VFS_MODE_UPPER)) return;
    r3_InstallHooks();
    d3t_InstallHooks();
    rnd_LocalSeed(1);
    host_D3DSetRowBands(1);
    if (!bench_OpenDDrawEngine(window_, W, H) || !load_town()) return;
    black_ = d3_LoadTexture2D("BLACK", 1);
    ok_ = black_ != nullptr;
  }
  ~DDrawSession() {
    if (black_) d3_ReleaseTexture2D(black_);
    d3_DisposeAllUniverses();
    d3_ResetHooks();
    vfs_exit(0);
    dd_Reset();
    host_DDReset();
    if (window_) host_WindowClose(window_);
  }
  bool ok() const { return ok_; }
  void frame() {
    tb_Ticks = tb_Ticks + 1;
    d3_DrawFrame();
    const float size = float(black_->size);
    d3_DrawTexture2D(black_, W - 90, H / 2, 0.0f, 180.0f / size, float(H) / size, 0.6f);
    d3_DrawTexture2D(black_, W / 3, H * 2 / 3, 0.0f, 320.0f / size, 140.0f / size, 0.65f);
    dd_Flip();
  }

 private:
  host_Window* window_ = nullptr;
  d3_ts_Texture* black_ = nullptr;
  bool ok_ = false;
};

// game-d3d8: its device on the stand-in's adapter, its engine start (d3d8/d8_scene.cpp) and the
// configuration the program installs.
class D3D8Session {
 public:
  D3D8Session() {
    d8::dd_ResetLayer();
    d8::d3d_ResetWrappers();
    d8::dd_ConfiguredWidth = W;
    d8::dd_ConfiguredHeight = H;
    if (d8::dd_EnumAdapters(W, H, 1) < 1) return;
    const int32_t made = d8::dd_CreateDevice(nullptr, d8::dd_ChooseMode, 1, 1);
    d8::dd_FreeAdapters();
    if (made != 1 || !d8::dd_Device || !vfs_init(VOBRA_GAMEDATA, VFS_MODE_UPPER)) return;
    d8::d8_ResetDraw();
    d3_ResetHooks();
    r3_InstallHooks();
    d3t_InstallHooks();
    d8::d8_InstallHooks();
    rnd_LocalSeed(1);
    const d3_Settings s = d8::d8_EngineSettings(W, H, 1, 0);
    if (!d8::d3_Open(&s)) return;
    d3_CreateEditorCameras();
    if (!d8::shp_CreateQuadBuffer() || !load_town()) return;
    d8::d3d_LoadTextureKeyed("textures/BLACK.bmp", HOST_D8FMT_A8R8G8B8, &black_, 1, 256, 256, 0xFFFF00FFu);
    ok_ = black_ != nullptr;
  }
  ~D3D8Session() {
    if (black_) host_D8TextureRelease(black_);
    d8::shp_ReleaseQuadBuffer();
    d8::d3_DisposeAllUniverses();
    vfs_exit(0);
    d8::dd_ResetLayer();
    d8::d3d_ResetWrappers();
    d8::d8_ResetDraw();
    d3_ResetHooks();
    io_ResetHooks();
    sv_ResetOps();
  }
  bool ok() const { return ok_; }
  void frame() {
    tb_Ticks = tb_Ticks + 1;
    d8::d3_RenderScene(0, true);
    d8::shp_DrawTextureStretched(W - 180, 0, 180, H, black_, 0.6f, true);
    d8::shp_DrawTextureStretched(W / 3 - 160, H * 2 / 3 - 70, 320, 140, black_, 0.65f, true);
    d8::d2_Present();
  }
  host_D8Counts counts() const { return host_D8TestCounts(d8::dd_Device); }

 private:
  host_D8Texture* black_ = nullptr;
  bool ok_ = false;
};

void BM_DDrawFrame(benchmark::State& state) {
  DDrawSession s;
  if (!s.ok()) {
    state.SkipWithError("cannot open game-ddraw's engine or the town of the demo data set");
    return;
  }
  for (int32_t i = 0; i < 3; i++) s.frame(); // textures and lights settle
  for (auto _ : state) s.frame();
}

void BM_D3D8Frame(benchmark::State& state) {
  D3D8Session s;
  if (!s.ok()) {
    state.SkipWithError("cannot open game-d3d8's device, engine or the town of the demo data set");
    return;
  }
  for (int32_t i = 0; i < 3; i++) s.frame();
  const host_D8Counts before = s.counts();
  for (auto _ : state) s.frame();
  const host_D8Counts after = s.counts();
  const double n = double(std::max<int64_t>(1, state.iterations()));
  state.counters["draws"] = double(after.draws - before.draws) / n;
  state.counters["gl_calls"] = double(after.gl_calls - before.gl_calls) / n;
  state.counters["upload_kb"] = double(after.upload_bytes - before.upload_bytes) / n / 1024.0;
}

// The counters of game-d3d8's last run, for the closing lines.
class Reporter : public bench_RatioReporter {
 public:
  Reporter() : bench_RatioReporter("BM_D3D8Frame", "BM_DDrawFrame") {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs)
      if (r.run_name.function_name == "BM_D3D8Frame" && !r.error_occurred && r.run_type != Run::RT_Aggregate)
        for (const char* k : {"draws", "gl_calls", "upload_kb"}) {
          const auto c = r.counters.find(k);
          if (c != r.counters.end()) last[k] = c->second;
        }
    bench_RatioReporter::ReportRuns(runs);
  }
  std::map<std::string, double> last;
};

} // namespace

int main(int argc, char** argv) {
  // One llvmpipe thread, as the rasteriser draws on one band; taken when the first context is made.
  setenv("LP_NUM_THREADS", "1", 0);
  setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
  // The Direct3D 8 layer keeps its mode choice in the settings folder: a fresh one.
  char config[] = "/tmp/bench_d3d8_frame.XXXXXX";
  if (mkdtemp(config)) setenv("XDG_CONFIG_HOME", config, 1);
  host_SetHeadless(true);
  err_Start(exit_proc, crash_proc, nullptr, 0);
  m_init(65536);
  benchmark::RegisterBenchmark("BM_DDrawFrame", BM_DDrawFrame)
      ->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime()
      ->MinTime(0.5)
      ->Repetitions(3);
  benchmark::RegisterBenchmark("BM_D3D8Frame", BM_D3D8Frame)
      ->Unit(benchmark::kMillisecond)
      ->MeasureProcessCPUTime()
      ->MinTime(0.5)
      ->Repetitions(3);
  benchmark::Initialize(&argc, argv);
  Reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  if (!reporter.last.empty())
    printf("game-d3d8 a frame: %.0f draws, %.0f GL calls, %.1f KB uploaded\n", reporter.last["draws"],
           reporter.last["gl_calls"], reporter.last["upload_kb"]);
  if (reporter.CpuRatio() > 0)
    bench_GoalLine("game-d3d8's frame / game-ddraw's at 1024x768", reporter.CpuRatio(), reporter.Ratio(), 1.0, true);
  m_shutdown();
  err_Stop();
  std::error_code ec;
  std::filesystem::remove_all(config, ec);
  return 0;
}
