// The ddraw program's movies: the binding of the movie library at start and by the first
// outro, the intro's and the outro's calls and the exit call at shut-down, through a
// recording stand-in for the library; and the library itself (moveolvit.so, loaded as the
// program loads it) playing a fixture clip headless and refusing files it cannot read.
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/input_script.h"
#include "host/movie/movlib.h"
#include "host/window.h"
#include "shell/movie.h"
#include "tests/fixtures/movie/movie_writer.h"
#include "tests/shell/shell_fixture.h"

namespace {

// The recording library: every call as a line, the opens with their paths, the closes.
struct Library {
  std::vector<std::string> calls;
  std::vector<std::string> opened;
  int32_t closes = 0;
  int32_t symbols = 0;
  bool missing = false;
};
Library g_lib;
alignas(8) char g_token[8];

std::string Base(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash ? slash + 1 : path;
}

void* FakeSymbol(void*, const char* name) {
  ++g_lib.symbols;
  const std::string n = name;
  if (n == "mov_Init_") return reinterpret_cast<void*>(+[]() -> int32_t {
    g_lib.calls.push_back("init");
    return 1;
  });
  if (n == "mov_Exit_") return reinterpret_cast<void*>(+[]() -> int32_t {
    g_lib.calls.push_back("exit");
    return 1;
  });
  if (n == "mov_Prepare_")
    return reinterpret_cast<void*>(
        +[](const char* file, int32_t, void*, int32_t x, int32_t y, int32_t w, int32_t h, int32_t options) -> int32_t {
          g_lib.calls.push_back("prepare " + Base(file) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                                std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(options));
          return 7;
        });
  if (n == "mov_Play_") return reinterpret_cast<void*>(+[](int32_t movie) -> int32_t {
    g_lib.calls.push_back("play " + std::to_string(movie));
    return 1;
  });
  return reinterpret_cast<void*>(+[]() -> int32_t {
    g_lib.calls.push_back("unexpected");
    return 0;
  });
}

const mov_LoaderOps kFakeLoader = {
    .open = [](const char* path) -> void* {
      g_lib.opened.push_back(path);
      return g_lib.missing ? nullptr : g_token;
    },
    .symbol = FakeSymbol,
    .close = [](void*) { ++g_lib.closes; },
};

int32_t g_frames = 0;

// The program started as far as its display, with the movie switch as the settings give it;
// the movie folder holds the four movie files (the stand-in reads none of them).
class MovieBinding : public ::testing::Test {
 protected:
  void Start(int32_t movie_switch, bool missing) {
    dir = ftree_MakeTemp("movie_binding");
    ASSERT_FALSE(dir.empty());
    for (const char* name : {"kavune.mpg", "tolmo.mpg", "intro.mpg", "outro.mpg"})
      ASSERT_TRUE(ftree_WriteFile(dir + "/movie/" + name, "x"));
    g_lib = {};
    g_lib.missing = missing;
    g_frames = 0;
    mov_Loader = kFakeLoader;
    shellt_ResetProgram(dir.c_str(), VOBRA_GAMEDATA_BASE, VOBRA_GAMEDATA_BASE);
    ls_Start.movies = movie_switch;
    snprintf(ls_Start.movie_path, sizeof ls_Start.movie_path, "%s/movie/", dir.c_str());
    ASSERT_EQ(main_CreateWindow(LS_WINDOWED), 1);
    ASSERT_EQ(main_StartServices(), 1);
    ASSERT_EQ(main_OpenGraphics(LS_WINDOWED), 1) << main_FailedStep();
    sv_SetFrameProc([] {
      ++g_frames;
      tb_TimerProc();
    });
    started = true;
  }
  void TearDown() override {
    if (started) main_Shutdown();
    sv_SetFrameProc(nullptr);
    sv_ResetOps();
    mov_ResetLoader();
    host_SetProgramDir(nullptr);
    if (!dir.empty()) ftree_Remove(dir);
  }
  std::string dir;
  bool started = false;
};

TEST_F(MovieBinding, WithTheSwitchOffTheStartLoadsNothingAndTheFirstOutroLoadsTheLibrary) {
  Start(0, false);
  EXPECT_TRUE(g_lib.opened.empty());
  sv_Op.main_PlayIntro();
  EXPECT_TRUE(g_lib.calls.empty()) << "no intro without the switch";
  ASSERT_NE(host_WindowMain(), nullptr);
  const int32_t focuses = host_WindowRecord()->focuses;
  sv_Op.main_PlayOutro();
  EXPECT_EQ(host_WindowRecord()->focuses, focuses + 1) << "the main window takes the focus back";
  sv_Op.main_PlayOutro();
  ASSERT_EQ(g_lib.opened.size(), 1u) << "the first outro loads it, the second finds it";
  EXPECT_EQ(g_lib.opened[0], std::string(host_ProgramDir()) + "/moveolvit.so");
  EXPECT_EQ(g_lib.symbols, MOV_ENTRIES);
  EXPECT_EQ(ls_Start.movies, 1);
  main_Shutdown();
  const std::vector<std::string> calls = {"init", "prepare outro.mpg 0 0 0 0 138", "play 7",
                                          "prepare outro.mpg 0 0 0 0 138", "play 7", "exit"};
  EXPECT_EQ(g_lib.calls, calls);
  EXPECT_EQ(g_lib.closes, 1);
}

TEST_F(MovieBinding, WithTheSwitchSetTheStartBindsAndTheShutDownCallsTheExitOnce) {
  Start(1, false);
  ASSERT_EQ(g_lib.opened.size(), 1u);
  EXPECT_EQ(g_lib.symbols, MOV_ENTRIES);
  sv_Op.main_PlayIntro();
  main_Shutdown();
  main_Shutdown(); // the error handler's exit may come again: nothing more
  const std::vector<std::string> calls = {"init",
                                          "prepare kavune.mpg 10 10 220 220 138", "play 7",
                                          "prepare tolmo.mpg 10 10 220 220 138", "play 7",
                                          "prepare intro.mpg 10 10 220 220 138", "play 7",
                                          "exit"};
  EXPECT_EQ(g_lib.calls, calls);
  EXPECT_EQ(g_lib.closes, 1);
}

TEST_F(MovieBinding, AMissingLibraryPlaysNoMovieButTheSetSwitchStillFades) {
  struct Case {
    int32_t movie_switch;
    size_t opens; // at the start and by the outro together
    bool fades;
  };
  for (const Case c : {Case{1, 1, true}, Case{0, 1, false}}) {
    SCOPED_TRACE(c.movie_switch);
    Start(c.movie_switch, true);
    sv_Op.main_PlayIntro();
    sv_Op.main_PlayOutro();
    EXPECT_EQ(g_lib.opened.size(), c.opens);
    EXPECT_TRUE(g_lib.calls.empty());
    if (c.fades)
      EXPECT_GE(g_frames, MOV_BLACK_TICKS) << "the black fade ran its 90 ticks";
    else
      EXPECT_EQ(g_frames, 0);
    main_Shutdown();
    EXPECT_EQ(g_lib.closes, 0);
    TearDown();
    started = false;
    dir.clear();
  }
}

// The library as the program loads it: its entry points by name.
class MovieLibrary : public Shell {
 protected:
  void SetUp() override {
    Shell::SetUp();
    if (HasFatalFailure()) return;
    host_SetHeadless(true);
    library = dlopen(VOBRA_MOVIE_LIB, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    init = reinterpret_cast<mov_InitProc>(dlsym(library, "mov_Init_"));
    exit = reinterpret_cast<mov_ExitProc>(dlsym(library, "mov_Exit_"));
    prepare = reinterpret_cast<mov_PrepareProc>(dlsym(library, "mov_Prepare_"));
    play = reinterpret_cast<mov_PlayProc>(dlsym(library, "mov_Play_"));
    for (const char* name : {"mov_Stop_", "mov_SetVisible_", "mov_GetEvent_", "mov_PrepareDD_", "mov_Dispose_"})
      EXPECT_NE(dlsym(library, name), nullptr) << name;
    ASSERT_TRUE(init && exit && prepare && play);
    ASSERT_EQ(init(), 1);
  }
  void TearDown() override {
    if (exit) exit();
    if (library) dlclose(library);
    host_ScriptClose();
    host_SetHeadless(false);
    Shell::TearDown();
  }
  std::string Clip(const char* name, int32_t frames) {
    fxm_Clip c;
    c.width = 160, c.height = 90, c.frames = frames, c.background = 0x336699;
    std::string error;
    EXPECT_EQ(fxm_WriteClip(dir + "/" + name, c, &error), 1) << error;
    return dir + "/" + name;
  }
  // The passes of one play: each takes a line of the input script.
  int32_t Passes(int32_t movie) {
    const int32_t before = host_ScriptFrames();
    EXPECT_EQ(play(movie), 1);
    return host_ScriptFrames() - before;
  }
  void* library = nullptr;
  mov_InitProc init = nullptr;
  mov_ExitProc exit = nullptr;
  mov_PrepareProc prepare = nullptr;
  mov_PlayProc play = nullptr;
};

TEST_F(MovieLibrary, PlaysAFixtureClipToItsEndHeadlessAndRefusesACutFile) {
  std::string lines;
  for (int i = 0; i < 200; ++i) lines += "none 1\n";
  ASSERT_TRUE(ftree_WriteFile(dir + "/input.txt", lines));
  ASSERT_EQ(host_ScriptOpen((dir + "/input.txt").c_str()), 1) << host_ScriptError();
  // 20 pictures at 25 a second: 800 ms, at 100 ms a pass.
  const std::string clip = Clip("clip.mpg", 20);
  const int32_t movie = prepare(clip.c_str(), 0, nullptr, 0, 0, 0, 0, 138);
  ASSERT_GT(movie, 0);
  const int32_t passes = Passes(movie);
  EXPECT_GE(passes, 7);
  EXPECT_LE(passes, 10);
  EXPECT_EQ(play(movie), 0) << "a played movie is freed";
  // Files it cannot read: nothing prepared, nothing played.
  const std::string whole = ftree_ReadFile(clip);
  ASSERT_GT(whole.size(), 64u);
  ASSERT_TRUE(ftree_WriteFile(dir + "/cut.mpg", whole.substr(0, 40)));
  ASSERT_TRUE(ftree_WriteFile(dir + "/empty.mpg", ""));
  for (const std::string& bad : {dir + "/cut.mpg", dir + "/empty.mpg", dir + "/none.mpg"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(prepare(bad.c_str(), 0, nullptr, 10, 10, 220, 220, 138), 0);
  }
  EXPECT_EQ(play(0), 0);
  // A file cut in its middle plays what it holds and ends.
  ASSERT_TRUE(ftree_WriteFile(dir + "/half.mpg", whole.substr(0, whole.size() / 2)));
  const int32_t half = prepare((dir + "/half.mpg").c_str(), 0, nullptr, 10, 10, 220, 220, 138);
  if (half) {
    EXPECT_LE(Passes(half), 10);
  }
}

} // namespace
