// The tutorial's step machine: reports, gates, the per-frame update, start and stop.
#include "shell/tutorial/ft.h"

#include <cstdio>
#include <cstring>

#include "actions/he_event.h"
#include "platform/tb.h"

// Runs the tutorial as a chain of steps, all on this one shared state. FTStart has the builders
// fill the step list, FTSetEventHE then supplies the action whose window shows the texts, and
// FTUpdate, called every frame, carries the current step from start to end. The field goal holds
// how far the step has got, exec what is being carried out now: they part while the window is open
// and meet again when it closes. FTReportEvent moves the goal on game events, the gate functions
// tell the game what is permitted, and FTStop clears the run.
FTState ft_State;
// Only the value 1 selects a chapter. Chapter c is built by ft_Builders[c + 1], since entry 0
// belongs to the opening steps.
int32_t ft_ChapterFlags[FT_CHAPTERS];

namespace {

FTState& S = ft_State;

uint32_t now() { return tb_Ticks.load(); }
// The unsigned difference read as signed survives a wrap of the tick counter: from 0xFFFFFFF0 to
// 0x10 gives 32. A start time lying ahead of now gives a negative result.
int64_t elapsed(uint32_t since) { return int64_t(int32_t(now() - since)); }

const char* tag_of(const FTStep* step) { return step ? step->tag : "----"; }

void dump(const char* name) {
  char line[64];
  std::snprintf(line, sizeof line, "FT '%s' %s", tag_of(S.step), name);
  ft_View.log(line);
}

void set_exec(uint8_t state) {
  // Logging only real changes lets FTUpdate call this every frame without flooding the log.
  if (S.exec == state) return;
  S.exec = state;
  dump(ft_StateName(state));
}
void set_both(uint8_t state) {
  // The clock is left alone here; a caller whose new state is timed must also call restart_clock.
  S.goal = state;
  set_exec(state);
}
void set_anim(uint8_t state) {
  if (S.anim_state == state) return;
  S.anim_state = state;
  dump(ft_AnimStateName(state));
}
void restart_clock() { S.state_clock = now(); }

void speak(const std::string& sample) {
  // An empty sample leaves the running speech playing, while a named one cuts it off.
  if (sample.empty()) return;
  ft_View.stop_speech();
  ft_View.speak(sample.c_str());
}

void hide_reminder() {
  if (!S.reminder_shown) return;
  ft_View.reminder(0);
  S.reminder_shown = false;
}
void hide_aux() {
  if (S.aux_shown) ft_View.aux(0);
  S.aux_shown = false;
}

// Pointer animation: 0 start, 1 step, 2 stop.
void pointer_anim(int32_t phase) {
  const FTStep* step = S.step;
  if (!step || step->anims.empty()) return;
  // The selector can override the phase: a negative index turns the call into a stop, and during a
  // step another valid index restarts the animation with that curve. An index past the end is
  // ignored.
  if (step->anim_selector) {
    int32_t index = step->anim_selector(phase);
    if (index < 0) phase = 2;
    else if (size_t(index) < step->anims.size() && index != S.anim_index) S.anim_index = index, phase = 0;
  }
  // Keeps the lookup below in range; the list itself is known not to be empty.
  if (S.anim_index < 0 || size_t(S.anim_index) >= step->anims.size()) S.anim_index = 0;
  const FTAnim& a = step->anims[size_t(S.anim_index)];
  // The pointer is visible only at the screen depth it was started on, so a screen opened above
  // hides it while its animation runs on.
  bool visible = ft_View.screen_depth() == S.pointer_depth;
  if (phase == 2) {
    if (S.pointer) ft_View.pointer(false, 0, 0, false);
    S.pointer = false;
    set_anim(FT_BEZIER_ANIM_OFF);
    return;
  }
  if (phase == 0) {
    S.pointer_depth = ft_View.screen_depth();
    set_anim(FT_BEZIER_START_DELAY);
    S.anim_clock = now();
    S.pointer = true;
    ft_View.pointer(true, a.x0, a.y0, true);
    return;
  }
  // After a stop, step calls do nothing until a new start.
  if (!S.pointer) return;
  int64_t t = elapsed(S.anim_clock);
  switch (S.anim_state) {
    case FT_BEZIER_START_DELAY:
      if (t > int64_t(a.start_delay)) set_anim(FT_BEZIER_ANIMATING), S.anim_clock = now();
      ft_View.pointer(true, a.x0, a.y0, visible);
      break;
    case FT_BEZIER_ANIMATING: {
      // A move time of 0 jumps straight to the end point. With 30 of 120 ticks gone u is 0.25.
      float u = a.move_time > 0 ? float(t) / a.move_time : 1.0f;
      float x, y;
      if (u >= 1.0f) {
        // A late frame can overshoot; the clamp draws exactly the end point.
        u = 1.0f;
        set_anim(FT_BEZIER_END_DELAY);
        S.anim_clock = now();
      }
      ft_Bezier(a, u, &x, &y);
      ft_View.pointer(true, x, y, visible);
      break;
    }
    case FT_BEZIER_END_DELAY:
      if (t > int64_t(a.end_delay)) {
        // Back to the first delay, so the movement repeats until it is stopped.
        set_anim(FT_BEZIER_START_DELAY);
        S.anim_clock = now();
        ft_View.pointer(true, a.x0, a.y0, visible);
      } else {
        ft_View.pointer(true, a.x3, a.y3, visible);
      }
      break;
    default:
      break;
  }
}

// The step's text in the main window; -4 without a step or window.
int32_t show_step_text() {
  const FTStep* step = S.step;
  if (!step || !S.action || !ft_View.has_window(S.action)) return -4;
  // Only steps that ask the player to do something switch to the done texts; the others keep their
  // own text.
  bool done = (step->kind == FT_KIND_ACTION || step->kind == FT_KIND_PARTIAL) &&
              (S.goal == FT_BEGIN_SUCCESS || S.goal == FT_SUCCESS);
  if (done) ft_View.show_text(FT_TXT_DONE_1, FT_TXT_DONE_2);
  else ft_View.show_text(step->main_text, step->main_text ? step->main_text + 1 : 0);
  speak(step->main_sample);
  return 0;
}

// Shows the script entry at the index; past the last the script ends and its form closes.
void show_script_entry() {
  const FTStep* step = S.step;
  if (size_t(S.script_index) >= step->script.size()) {
    // The callback receives the entry count as its index, one past the last entry, as the sign
    // that the script is over.
    if (step->script_cb) step->script_cb(int32_t(step->script.size()));
    ft_View.script_form(-1, 0);
    S.script_position = -1;
    return;
  }
  const FTScriptEntry& e = step->script[size_t(S.script_index)];
  S.script_position = e.position;
  ft_View.script_form(e.position, e.text);
  // The button stays off until FTUpdate finds that the entry's ticks have passed.
  ft_View.next_enabled(false);
  speak(e.sample);
  if (step->script_cb) step->script_cb(S.script_index);
}

void update_progress() {
  if (S.exec != FT_BEGIN_SUCCESS) {
    ft_View.progress(-1);
    return;
  }
  int32_t d = S.step->duration;
  int64_t e = elapsed(S.state_clock);
  if (e < 0) e = 0;
  if (e > d) e = d;
  // The bar shows the time left: 50 of 200 ticks gone leave three quarters of FT_PROGRESS_LENGTH.
  // The elapsed time is 64 bits wide, so the product does not overflow 32 bits.
  ft_View.progress(d > 0 ? int32_t((d - e) * FT_PROGRESS_LENGTH / d) : 0);
}

void free_steps() {
  // The list owns the steps, so the pointer into it is cleared before they are destroyed.
  S.step = nullptr;
  S.list.steps.clear();
}

void start_step() {
  FTStep* step = S.step;
  set_exec(FT_VIEWING);
  S.scratch = 0;
  S.script_phase = 0;
  // Action and partial steps wait in FT_IDLE for the player. Other kinds have their goal reached
  // at once, so confirming the window leaves only the success delay. For a partial step, phase 1
  // means the script is still to be triggered.
  if (step->kind == FT_KIND_ACTION || step->kind == FT_KIND_PARTIAL) {
    S.goal = FT_IDLE;
    S.done_shown = false;
    if (step->kind == FT_KIND_PARTIAL) S.script_phase = 1;
  } else {
    S.goal = FT_SUCCESS;
    S.done_shown = true;
  }
  // Sent after the goal is set because FTReportEvent filters by it: a step whose goal is already
  // FT_SUCCESS does not get this event.
  if (step->event_cb) FTReportEvent(FT_EVENT_STARTED, nullptr, 0, 0);
  S.script_data = nullptr;
  set_anim(step->anims.empty() ? FT_NO_BEZIER_ANIM : FT_BEZIER_ANIM_OFF);
  S.anim_index = 0;
  S.anim_clock = 0;
  S.pointer = false;
  if (step->step_cb) step->step_cb(0);
  ft_View.select(S.action, true);
}

} // namespace

FTStep* FTStepList::add(int32_t chapter, const char* tag, uint8_t kind) {
  auto step = std::make_unique<FTStep>();
  step->chapter = chapter;
  // Copies at most four characters and adds no terminator to a tag that long, so the byte after
  // them must already be zero for the log's %s.
  std::strncpy(step->tag, tag, 4);
  step->kind = kind;
  FTStep* raw = step.get();
  // Steps are chained in the order they are added. The plain pointers stay valid while the list
  // grows, since each step has its own allocation.
  if (!steps.empty()) steps.back()->next = raw;
  steps.push_back(std::move(step));
  return raw;
}

void ft_SetGoal(uint8_t state) {
  set_both(state);
  restart_clock();
}

int32_t FTEventWord(const FTEvent* event) {
  // The answer -1 is ambiguous: it also comes from data whose first two bytes are all ones.
  if (!event || !event->data) return -1;
  int16_t w;
  std::memcpy(&w, event->data, sizeof w);
  return w;
}

const char* ft_StateName(uint8_t state) {
  static const char* const names[] = {"FTDisabled",   "FTStart",       "FTViewing",         "FTReviewing", "FTIdle",
                                      "FTBeginScript", "FTIdleScript", "FTEndScript",       "FTRemind",    "FTPartialSuccsess",
                                      "FTBeginSuccsess", "FTSuccsess", "FTEndSuccsess"};
  return state < sizeof names / sizeof names[0] ? names[state] : "?";
}

const char* ft_AnimStateName(uint8_t state) {
  static const char* const names[] = {"FTNoBezierAnim", "FTBezierAnimOff", "FTBezierStartDelay", "FTBezierAnimating",
                                      "FTBezierEndDelay"};
  return state < sizeof names / sizeof names[0] ? names[state] : "?";
}

void ft_Bezier(const FTAnim& a, float t, float* x, float* y) {
  // At t = 0 the result is the first point, at t = 1 the last; at 0.5 the four weights are 1/8,
  // 3/8, 3/8 and 1/8.
  float u = 1 - t;
  float b0 = u * u * u, b1 = 3 * t * u * u, b2 = 3 * t * t * u, b3 = t * t * t;
  *x = b0 * a.x0 + b1 * a.x1 + b2 * a.x2 + b3 * a.x3;
  *y = b0 * a.y0 + b1 * a.y1 + b2 * a.y2 + b3 * a.y3;
}

void FTReportEvent(int32_t event, const void* data, int32_t phase, int32_t value) {
  if (!S.running || !S.step) return;
  FTStep* step = S.step;
  FTEvent ev{event, data, phase, value};
  if (step->kind != FT_KIND_PARTIAL) {
    if (S.goal != FT_IDLE && S.goal != FT_BEGIN_SUCCESS) return;
    // A callback replaces the built-in check completely, so the step moves on only if the callback
    // changes the state, for example with ft_SetGoal.
    if (step->event_cb) {
      step->event_cb(&ev);
      ++S.event_count;
    } else if (step->expected_event == FT_EVENT_TIMER) {
      // Any event triggers this check, whatever its number; FTUpdate sends one each idle frame.
      // The comparison is strict: a duration of 100 ends at tick 101.
      if (elapsed(S.state_clock) > step->duration) {
        set_both(step->next_state);
        S.done_shown = true;
        restart_clock();
      }
    } else {
      if (event == step->expected_event) {
        // Phase 0 leads to the step's next state, any other phase directly to FT_SUCCESS.
        set_both(phase == 0 ? step->next_state : FT_SUCCESS);
        restart_clock();
      }
      ++S.event_count;
    }
    return;
  }
  if (S.goal != FT_IDLE && S.goal != FT_PARTIAL_SUCCESS && S.goal != FT_BEGIN_SUCCESS) return;
  if (step->event_cb) {
    step->event_cb(&ev);
    return;
  }
  bool expected = event == step->expected_event;
  if (S.script_phase == 1) {
    if (expected && phase == 0) {
      S.goal = FT_BEGIN_SCRIPT;
      restart_clock();
      // Only the pointer is kept, so the data must outlive the script for anyone who reads it;
      // FT_END_SCRIPT clears it.
      S.script_data = data;
    } else if (expected && phase == 1) {
      S.goal = FT_IDLE;
      restart_clock();
      hide_aux();
      pointer_anim(2);
    }
    set_exec(S.goal);
  } else if (S.script_phase == 3) {
    // After the script the goal can move both ways: the partial event completes the step, the
    // expected event with phase 1 takes it back to idle, and with phase 0 it returns to partial
    // success without replaying the script.
    if (S.goal == FT_PARTIAL_SUCCESS && step->partial_event && event == step->partial_event) {
      set_both(FT_BEGIN_SUCCESS);
      restart_clock();
    } else if (S.goal == FT_PARTIAL_SUCCESS && expected && phase == 1) {
      set_both(FT_IDLE);
      restart_clock();
      hide_aux();
      pointer_anim(2);
    } else if (S.goal == FT_BEGIN_SUCCESS && expected && phase == 1) {
      set_both(FT_SUCCESS);
      restart_clock();
    } else if (S.goal == FT_IDLE && expected && phase == 0) {
      set_both(FT_PARTIAL_SUCCESS);
      restart_clock();
    }
  }
  ++S.event_count;
}

int32_t FTIsActionAllowed(int32_t event, const void* data, int32_t phase, int32_t value) {
  if (!S.running || !S.step) return 1;
  // A pause refuses every action before the step's own filter is asked.
  if (he_GamePaused) return 0;
  if (!S.step->action_filter) return 1;
  FTEvent ev{event, data, phase, value};
  return S.step->action_filter(&ev) ? 1 : 0;
}

namespace {
int32_t mask_gate(uint32_t mask, int32_t bit) {
  if (!S.running) return 1;
  // The script lock comes first, so it holds even for bits the mask permits. Otherwise one common
  // bit is enough: mask 0x0A permits 0x08 but not 0x04.
  if (S.script_phase == 2 || S.exec == FT_BEGIN_SCRIPT) return 0;
  if (!S.step) return 1;
  if (he_GamePaused) return 0;
  return (mask & uint32_t(bit)) ? 1 : 0;
}
} // namespace

int32_t FTIsWindowAllowed(int32_t bit) { return mask_gate(S.step ? S.step->window_mask : 0, bit); }
int32_t FTIsContactAllowed(int32_t bit) { return mask_gate(S.step ? S.step->contact_mask : 0, bit & 0xffff); }
int32_t FTIsInputFree() { return S.running && (S.script_phase == 2 || S.exec == FT_BEGIN_SCRIPT) ? 0 : 1; }
int32_t FTInScriptPhase() { return S.running && S.script_phase == 2 ? 1 : 0; }
int32_t FTIsOff() { return S.running ? 0 : 1; }
void FTUpdateOn() { S.update_on = true; }
void FTUpdateOff() { S.update_on = false; }

int32_t FTUpdate() {
  if (!S.running || !S.step || !S.action || !ft_View.has_window(S.action)) return -4;
  FTStep* step = S.step;
  if (ft_View.window_open(S.action)) {
    // A first viewing keeps its state; a window opened later makes it a review. During a camera
    // flight the window is closed again instead.
    if (S.exec != FT_VIEWING) {
      if (ft_View.camera_busy()) {
        ft_View.select(S.action, false);
        return 0;
      }
      set_exec(FT_REVIEWING);
    }
  } else {
    set_exec(S.goal);
  }
  // Opening the window for a review hides the extra text too; it reappears once the step is back
  // in partial success.
  if (S.aux_shown && S.exec != FT_PARTIAL_SUCCESS) {
    hide_aux();
    pointer_anim(2);
  }
  // Switched off, the update still matches exec to the window above but advances no step.
  if (!S.update_on) return 0;
  update_progress();
  if (ft_View.camera_busy()) return 0;
  switch (S.exec) {
    case FT_START:
      if (show_step_text() != 0) return -4;
      start_step();
      break;
    case FT_VIEWING:
    case FT_REVIEWING:
      if (ft_View.window_open(S.action) && ft_View.ok_pressed()) {
        ft_View.stop_speech();
        // Remembered before set_exec overwrites the state. Only the first confirmation starts the
        // clocks, so reading time does not count, while a later review leaves them running.
        bool viewing = S.exec == FT_VIEWING;
        set_exec(S.goal);
        if (viewing) {
          S.reminder_ref = now();
          restart_clock();
          S.event_count = 0;
        }
        ft_View.select(S.action, false);
      }
      break;
    case FT_IDLE:
      if (step->expected_event == FT_EVENT_TIMER && !step->event_cb) {
        // A negative interval turns reminders off. The reference time is set again on showing and
        // on hiding, so the next wait starts when the reminder disappears.
        FTReportEvent(FT_EVENT_FRAME, nullptr, 0, 0);
      } else if (step->reminder_interval >= 0 && elapsed(S.reminder_ref) > step->reminder_interval) {
        S.reminder_ref = now();
        if (!S.reminder_shown && step->reminder_text) {
          ft_View.reminder(step->reminder_text);
          speak(step->reminder_sample);
          S.reminder_shown = true;
        }
      } else if (S.reminder_shown && elapsed(S.reminder_ref) > FT_REMINDER_SHOWN) {
        hide_reminder();
        S.reminder_ref = now();
      }
      break;
    case FT_BEGIN_SCRIPT:
      S.reminder_ref = now();
      hide_reminder();
      // Phase 2 closes the gates for the length of the script. The clock is not restarted here, so
      // the first entry's wait counts from the trigger.
      S.script_phase = 2;
      if (!step->script.empty()) {
        S.script_index = 0;
        set_both(FT_IDLE_SCRIPT);
        show_script_entry();
      } else {
        set_both(FT_END_SCRIPT);
      }
      break;
    case FT_IDLE_SCRIPT: {
      if (size_t(S.script_index) >= step->script.size()) {
        set_both(FT_END_SCRIPT);
        break;
      }
      bool ready = elapsed(S.state_clock) > step->script[size_t(S.script_index)].ticks;
      ft_View.next_enabled(ready);
      // The game runs on while an entry waits and pauses only once the next button is enabled.
      he_GamePaused = ready ? 1 : 0;
      if (ready && ft_View.next_clicked()) {
        ++S.script_index;
        S.reminder_ref = now();
        if (size_t(S.script_index) >= step->script.size()) {
          set_both(FT_END_SCRIPT);
        } else {
          restart_clock();
          show_script_entry();
        }
      }
      break;
    }
    case FT_END_SCRIPT:
      S.script_phase = 3;
      restart_clock();
      S.script_data = nullptr;
      // An index past the end makes show_script_entry take its closing branch, which removes the
      // form and tells the callback.
      S.script_index = int32_t(step->script.size());
      if (!step->script.empty()) show_script_entry();
      he_GamePaused = 0;
      if (step->partial_event) {
        set_both(FT_PARTIAL_SUCCESS);
      } else {
        set_both(FT_BEGIN_SUCCESS);
        S.done_shown = step->done_text == 0;
      }
      break;
    case FT_PARTIAL_SUCCESS:
      hide_reminder();
      if (!S.aux_shown && step->aux_text) {
        ft_View.aux(step->aux_text);
        speak(step->aux_sample);
        S.aux_shown = true;
        pointer_anim(0);
      }
      pointer_anim(1);
      break;
    case FT_BEGIN_SUCCESS:
    case FT_SUCCESS: {
      hide_reminder();
      // Two waits follow each other: with a duration of 100 and a delay of 40, FT_SUCCESS begins
      // after more than 100 ticks and FT_END_SUCCESS more than 40 ticks later.
      int32_t limit = S.exec == FT_BEGIN_SUCCESS ? step->duration : step->success_delay;
      if (elapsed(S.state_clock) > limit) {
        ft_View.restore_camera();
        set_both(S.exec == FT_BEGIN_SUCCESS ? FT_SUCCESS : FT_END_SUCCESS);
        ft_View.close_top_screens();
        restart_clock();
      }
      if (!S.done_shown && step->done_text) {
        ft_View.status_line(step->done_text);
        ft_View.stop_speech();
        if (!step->done_sample.empty()) ft_View.speak(step->done_sample.c_str());
        S.done_shown = true;
        show_step_text();
      }
      break;
    }
    case FT_END_SUCCESS:
      hide_reminder();
      if (step->step_cb) step->step_cb(1);
      S.goal = FT_START;
      // The step changes before set_exec, so the log names the new step. After the last one it is
      // null and FTUpdate answers -4 until FTStop is called.
      S.step = step->next;
      set_exec(FT_START);
      ft_View.status_line(0);
      break;
    default:
      break;
  }
  return 0;
}

int32_t FTSetEventHE(HE* action) {
  // FTStart clears the action, so this must be called after it; the pointer is stored without
  // taking ownership.
  if (!S.running) return -4;
  S.action = action;
  return 0;
}

void FTClearEventHE() { S.action = nullptr; }

int32_t FTOpenMainWindow() {
  // A window that already exists also counts as -4, while -1 means that opening failed.
  if (!S.action || ft_View.has_window(S.action)) return -4;
  return ft_View.open_main(S.action) == 0 ? 0 : -1;
}

void FTCloseMainWindow() {
  if (S.action) ft_View.close_main(S.action);
}

int32_t FTStart() {
  if (S.running) return -3;
  int chosen = 0;
  for (int32_t f : ft_ChapterFlags) chosen += f == 1;
  if (!chosen) return -2;
  free_steps();
  // A missing builder counts as success and the first failure skips the rest. With chapters 0 and
  // 2 chosen, builders 0, 1, 3 and the last run in that order.
  bool ok = !ft_Builders[0] || ft_Builders[0](&S.list) == 0;
  for (int c = 0; ok && c < FT_CHAPTERS; ++c)
    if (ft_ChapterFlags[c] == 1 && ft_Builders[c + 1]) ok = ft_Builders[c + 1](&S.list) == 0;
  if (ok && ft_Builders[FT_BUILDERS - 1]) ok = ft_Builders[FT_BUILDERS - 1](&S.list) == 0;
  if (!ok) {
    ft_View.unload_banks();
    free_steps();
    return -1;
  }
  S.step = S.list.steps.empty() ? nullptr : S.list.steps.front().get();
  S.goal = FT_START;
  set_exec(FT_START);
  S.reminder_ref = S.state_clock = now();
  S.event_count = 0;
  S.action = nullptr;
  ft_View.forms(true);
  S.reminder_shown = S.done_shown = S.aux_shown = false;
  S.script_phase = 0;
  S.script_index = 0;
  S.script_position = -1;
  S.script_data = nullptr;
  S.anim_state = FT_NO_BEZIER_ANIM;
  S.anim_index = 0;
  S.anim_clock = 0;
  S.pointer = false;
  // Set only near the end, so events reported while the steps are being built are ignored.
  S.running = true;
  S.update_on = true;
  return 0;
}

void FTStop() {
  ft_View.unload_banks();
  // The displays are closed while the state still says which are open; the resets below erase that
  // knowledge.
  if (S.pointer) ft_View.pointer(false, 0, 0, false);
  ft_View.progress(-1);
  if (S.script_position >= 0) ft_View.script_form(-1, 0);
  // Precedes free_steps so that the log line still carries the step's tag.
  set_exec(FT_DISABLED);
  S.goal = FT_DISABLED;
  free_steps();
  S.reminder_ref = S.state_clock = 0;
  S.event_count = 0;
  S.action = nullptr;
  ft_View.forms(false);
  S.reminder_shown = S.done_shown = S.aux_shown = false;
  S.script_phase = 0;
  S.script_position = -1;
  S.anim_state = FT_NO_BEZIER_ANIM;
  S.pointer = false;
  // The pause is lifted only if a tutorial was running, so a stop without one leaves another pause
  // in force.
  if (S.running && he_GamePaused) he_GamePaused = 0;
  S.running = false;
  S.update_on = false;
}
