// The placement mode and the build menu.
#include "panels/lc_bauen.h"

#include <cstdio>
#include <cstring>

#include "actions/he_types.h"
#include "engine3d/d3_groups.h"
#include "engine3d/d3_hooks.h"
#include "engine3d/d3_town_scene.h"
#include "engine3d/d3sm.h"
#include "gamestate/commands/cm_ex_persons.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_preis.h"
#include "gamestate/gm_beruf.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "locations/lc_bauplatz.h"
#include "panels/ob_frame.h"
#include "panels/ob_handel.h"
#include "panels/ob_karte.h"
#include "platform/err.h"
#include "platform/inp.h"
#include "platform/vfs.h"
#include "shell/ingame/sv_boxes.h"
#include "shell/ingame/sv_camera.h"
#include "shell/master.h"
#include "units/d2.v1/d2_font.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_input.h"
#include "units/d2.v1/d2_obj.h"
#include "units/d2.v1/d2_prop.h"
#include "units/d2.v1/d2_widget.h"
#include "units/d2.v1/d2_win.h"
#include "units/d3_tools/d3t.h"

// The kind picked last. The menu sets it only to a kind from kArten and leaves it when closing, so
// the next opening starts there.
uint8_t lc_BauKategorie = 6;
// 1 while the menu shows the kind built with the town's money; Menu::fill sets it, Menu::build
// picks the payer by it, and closing the menu clears it.
uint8_t lc_StadtGeldBau = 0;
// -1 means nothing is filled in yet; it can never equal the unsigned lc_BauKategorie, so it forces
// a fill.
int lc_BauShownKind = -1;
int lc_BauShownCount = 0;
// Only the first lc_BauShownCount entries are valid.
lc_BauEintrag lc_BauShown[LC_BAU_PROTOTYPEN];

namespace {

constexpr int32_t kWord = SV_WORD_PANEL; // 0x657C7
constexpr uint8_t kKlasseWohnen = 2;
constexpr int kAemter[] = {10, 15};
// The order is that of the buttons, two to a row. A new kind must stay below 10, the size of
// Menu::kind_button.
constexpr int kArten[LC_BAU_ARTEN] = {1, 3, 4, 6, 7, 8};
constexpr int kStadtArt = 3;
constexpr int kSonderRathaus = 1;
constexpr uint32_t kSeeThrough = 0x10000;
constexpr uint8_t kGruen[3] = {64, 192, 64}, kRot[3] = {192, 64, 64}, kWimpel[3] = {192, 160, 128};

int32_t box(io_TextRef text, int32_t flags, std::span<const io_Arg> args) { return sv_MessageBox(text, flags, args); }
void status_line(io_TextRef text) {
  char line[256] = {};
  // A reference with its own string is copied as it is; otherwise the text is looked up by its id.
  if (text.s)
    std::snprintf(line, sizeof line, "%s", text.s);
  else
    io_TextBuffer(line, sizeof line, text);
  gm_Hook.sv_SetStatusLine(line);
}
bool mouse_ground(d3_Vec3* out) {
  const d3sm_SuperMap* map = d3sm_TownGrid;
  int32_t x = 0, z = 0;
  // The tests run left to right: without a map nothing is converted, and the grid cell from the
  // first conversion feeds the second. False means the pointer has no ground under it.
  return map && d3_Hook.d3sm_Screen2SuperMap(map, float(inp_Frame.x), float(inp_Frame.y), &x, &z) &&
         d3sm_SuperMap2_3D(map, x, z, out);
}
void tint(d3_Object* obj, uint8_t r, uint8_t g, uint8_t b) { d3t_SetSubtreeColor(obj, r, g, b); }
int32_t request(const HE_request* r) { return cm_RequestAllocHE(r); }
// The construction runs only once its action does more than free itself again.
bool construction_runs() {
  const he_TypeEntry& t = he_Types[LC_HE_GEBAEUDE_BAUEN];
  // Both handlers must be set, and neither may be he_FreeAtOnce.
  return t.alloc && t.run && t.run != he_FreeAtOnce && t.alloc != he_FreeAtOnce;
}
const char* g_site_prefix = nullptr; // the sites of the building being placed

// The town map in its site mode, offering the free sites of the building being placed: the
// picked site, null when the map was closed.
d3_Object* choose_site(int32_t title) {
  // Set before the map opens, because the map call itself takes no prefix.
  ob_SetKartenSitePrefix(g_site_prefix);
  return ob_ChooseGebaeudeOnMap(OB_KARTE_SITE, nullptr, io_TextRef(title), nullptr).object;
}

// Initialised by position, so the entries must follow the member order of lc_BauOps.
constexpr lc_BauOps kDefaults = {MASTER,           box,     status_line,           mouse_ground, tint,
                                 sv_CheckGeld,     sv_CheckGeldLager, request,     lc_GebaeudeAusrichten,
                                 choose_site,      sv_FlyToObject, construction_runs};


void put32(uint8_t* at, uint32_t v) {
  // Lowest byte first on any machine: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) at[i] = uint8_t(v >> (8 * i));
}
void put_float(uint8_t* at, float f) {
  uint32_t v = 0;
  // Copies the bit pattern, not the rounded value: 1.0f becomes 0x3F800000 and is stored as 00 00
  // 80 3F.
  std::memcpy(&v, &f, 4);
  put32(at, v);
}
void put_vector(uint8_t* at, const d3_Vec3& v) {
  put_float(at, v.x);
  put_float(at + 4, v.y);
  put_float(at + 8, v.z);
}

// A variant drawn on this machine's own stream: the shared stream stays as every machine has it.
int local_draw(int n) { return n > 1 ? int(uint32_t(cm_LocalSeed()) % uint32_t(n)) : 0; }

bool runs_one_of(const gm_Character* player, int prototype) {
  // The loop condition also tests the player and the building array, so a null in either gives
  // false.
  for (int g = 0; player && lpGebaeudeINST && g < GM_MAX_GEBAEUDE; ++g) {
    const gm_GebaeudeInst& geb = lpGebaeudeINST[g];
    if (geb.prototype == prototype && gm_GebKlasse(&geb) == kKlasseWohnen && geb.betreiber == player->slot) return true;
  }
  return false;
}

void set_tint(d3_Object* obj, const uint8_t* c) { lc_BauOp.tint(obj, c[0], c[1], c[2]); }

// The preview's state near a site: the status line and the tint.
void show_state(d3_Object* preview, bool on_site) {
  // The single space overwrites the "too far" message once a site is near.
  lc_BauOp.status_line(on_site ? io_TextRef(" ") : io_TextRef(LC_TXT_BAU_ZU_WEIT));
  set_tint(preview, on_site ? kGruen : kRot);
}

void onto_site(d3_Object* preview, d3_Object* site) {
  d3_Vec3 pos{};
  lc_GetObjektPos(&pos, site);
  // Only the yaw comes from the site; the other two angles are set to 0.
  const d3_Vec3 facing = {0.0f, lc_GetObjektYaw(site), 0.0f};
  d3_SetObjectAngles(preview, &facing);
  lc_PlaceOnGround(preview, &pos);
}

int32_t ask(io_TextRef text, std::initializer_list<io_Arg> args) {
  // The span points into the caller's argument list, which lives until the call ends, so the box
  // must not keep it. Callers take 1 as yes and anything else as no.
  return lc_BauOp.box(text, OB_BOX_FRAGE, std::span<const io_Arg>(args.begin(), args.size()));
}

} // namespace

// The placement and the menu call the game through this table, so single entries can be replaced.
// choose_site and can_build may be null and are tested before use; the other entries are called
// untested.
lc_BauOps lc_BauOp = kDefaults;

void lc_ResetBauOps() { lc_BauOp = kDefaults; }

// Collects the group files of a prototype, the plain name first and then the lettered variants, up
// to max paths. 0 means bad arguments, no file system, no group name or no file.
int lc_GebaeudeGruppen(int prototype, char (*out)[LC_BAU_PFAD], int max) {
  char name[CM_GROUP_NAME_SIZE] = {};
  if (!out || max <= 0 || !vfs_Root || !cm_GebGroupName(prototype, name)) return 0;
  int n = 0;
  auto found = [&](const char* path) {
    if (!vfs_FindPath(path, vfs_Root, nullptr)) return false;
    if (n < max) std::snprintf(out[n++], LC_BAU_PFAD, "%s", path);
    return true;
  };
  char path[LC_BAU_PFAD];
  std::snprintf(path, sizeof path, "gebaeude/*%s.ogr", name);
  found(path); // the plain name may be missing
  for (char letter = 'A'; letter <= 'Z' && n < max; ++letter) {
    std::snprintf(path, sizeof path, "gebaeude/*%s_%c.ogr", name, letter);
    // The letters must run without a gap: with _A, _B and _D present the search ends at _C and _D
    // is not found.
    if (!found(path)) break;
  }
  return n;
}

// Lets the player place a building and returns the chosen site, or null. It draws a variant, marks
// the free sites with pennants, then loops over map, preview and clicks until the site is
// confirmed or the mode is left. path gets the group only together with a site and is empty
// otherwise.
d3_Object* lc_GebaeudeAusrichten(int prototype, char* path) {
  if (path) path[0] = 0;
  const gm_GebaeudeProt* prot = gm_GebProt(prototype);
  gm_Character* player = gm_CurrentPlayer;
  if (!path || !prot || !player) return nullptr;
  const int32_t name_text = IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * prototype;
  // A second residence of the same prototype needs a yes from the player before anything is
  // loaded.
  if (prot->klasse == kKlasseWohnen && runs_one_of(player, prototype) &&
      ask(LC_TXT_BAU_NOCHMAL, {io_Id(name_text)}) != 1)
    return nullptr;

  // Static, so the next call overwrites it; the drawn path is copied into chosen.
  static char variants[LC_BAU_VARIANTEN][LC_BAU_PFAD];
  const int n_variants = lc_GebaeudeGruppen(prototype, variants, LC_BAU_VARIANTEN);
  if (n_variants == 0) {
    err_Message("lc_GebaeudeAusrichten(): Could not find any 3D-Object-Group fitting this building...");
    return nullptr;
  }
  // One draw: the preview shows the group that is built.
  char chosen[LC_BAU_PFAD];
  std::snprintf(chosen, sizeof chosen, "%s", variants[local_draw(n_variants)]);

  const char* prefix = lc_BauplatzPrefix(prototype);
  if (!prefix) return nullptr;
  // choose_site receives only a title and reads the prefix from here.
  g_site_prefix = prefix;
  d3_TownScene town;
  d3_Object* sites[LC_BAUPLATZ_LISTE] = {};
  const int n_sites = lc_FindFreeBauplaetze(prefix, sites, LC_BAUPLATZ_LISTE);
  d3_Object* pennants[LC_BAUPLATZ_LISTE] = {};
  int n_pennants = 0;
  d3_Vec3 start{};
  bool any_site = false;
  for (int i = 0; i < n_sites; ++i) {
    if (!sites[i]) continue;
    any_site = true;
    // After the loop this holds the position of the last free site, where the preview is first set
    // down.
    lc_GetObjektPos(&start, sites[i]);
    d3_Object* p = d3_LoadGroup(LC_WIMPEL_GRUPPE, nullptr, nullptr);
    // A pennant that fails to load does not cost the site, which is already counted.
    if (!p) continue;
    pennants[n_pennants++] = p;
    d3_Hook.d3t_InflateSubtree(p);
    d3_SetObjectPos(p, &start);
    d3_SetTreeTransparency(p, 128 | kSeeThrough);
    set_tint(p, kWimpel);
    d3t_AttachObjectAnim(p, LC_WIMPEL_ANIM, 0x01);
  }
  auto remove_pennants = [&] {
    for (int i = 0; i < n_pennants; ++i) d3_KillObject(pennants[i]);
  };
  // Without a site no pennant was loaded, so this exit has none to remove.
  if (!any_site) {
    lc_BauOp.box(LC_TXT_BAU_KEIN_PLATZ, 0, {});
    return nullptr;
  }

  d3_Hook.d3_LightCalc(1);
  // Drops a right click left over from before the mode, which the loop would take as cancelling.
  inp_Frame.right_released = inp_Frame.right_held = inp_Frame.right_drag = inp_Frame.right_pressed = 0;
  d3_Object* preview = d3_LoadGroup(chosen, nullptr, nullptr);
  if (!preview) {
    err_Messagef("lc_GebaeudeAusrichten(): Could not load 3D-Object-Group '%s'...", chosen);
    remove_pennants();
    return nullptr;
  }
  lc_PlaceOnGround(preview, &start);
  d3_Object* current = lc_FindNearestBauplatz(&start, sites, n_sites);
  if (current) onto_site(preview, current);
  // Called once here because the loop calls it only on a change between near a site and near none.
  show_state(preview, current != nullptr);

  d3_Object* result = nullptr;
  bool first = true, first_map = true;
  // After a pick on the map the preview rests on that site until the pointer moves.
  bool resting = false;
  // The pointer position at the pick, compared each frame to notice a movement.
  int32_t rest_x = 0, rest_y = 0;
  bool open_map = lc_BauOp.choose_site != nullptr; // the first frame opens the map
  const sv_ScreenId self = sv_ScreenIdOf(lc_GebaeudeAusrichten);
  // The mode closes through the frame driver, which takes it off the stack of screens: a loop
  // left with its entry on top would refuse the menu's next frame.
  auto close = [] { sv_CloseTopScreens(1); };
  // Each way out calls close() and continues, so the loop ends through its own condition and the
  // cleanup below it always runs.
  while (lc_BauOp.master(self, kWord)) {
    if (lc_BauOp.choose_site && (open_map || inp_LastKey == LC_KEY_KARTE)) {
      open_map = false;
      d3_Object* picked = lc_BauOp.choose_site(LC_TXT_BAU_KARTE);
      inp_Frame.left_released = inp_Frame.right_released = 0; // the map's own clicks
      if (picked) {
        lc_BauOp.fly_to(picked);
        d3_Vec3 pos{};
        lc_GetObjektPos(&pos, picked);
        lc_PlaceOnGround(preview, &pos);
        resting = true;
        rest_x = inp_Frame.x, rest_y = inp_Frame.y;
      } else if (first_map) {
        close(); // backed out of the first map
        continue;
      }
      // From now on a map closed without a pick just returns to the preview.
      first_map = false;
    }
    // Measured from where the preview was left by the frame before, not from the pointer's present
    // position.
    d3_Vec3 at = preview->pos;
    d3_Object* nearest = lc_FindNearestBauplatz(&at, sites, n_sites);
    if (nearest != current) {
      // Runs only when another site becomes the nearest. The pointer step further down may move
      // the preview again in the same frame, but the turn to the site's yaw is not repeated.
      if (nearest) onto_site(preview, nearest);
      // A direct change from one site to another leaves text and tint as they are.
      if ((nearest != nullptr) != (current != nullptr)) show_state(preview, nearest != nullptr);
      current = nearest;
    }
    if (inp_Frame.right_released) {
      close();
      continue;
    }
    if (first) {
      d3_SetTreeTransparency(preview, 221 | kSeeThrough);
      first = false;
    }
    if (resting && (inp_Frame.x != rest_x || inp_Frame.y != rest_y)) resting = false;
    // During a camera flight a still pointer would hit different ground each frame, so the preview
    // waits for the flight to end.
    if (!d3t_CameraFlightRunning && !resting) {
      d3_Vec3 ground{};
      if (lc_BauOp.mouse_ground(&ground)) {
        lc_PlaceOnGround(preview, &ground);
        d3_RelightSubtree(preview);
      }
    }
    // A click away from the sites does nothing. current was settled earlier in this frame, so the
    // click confirms the site the state was shown for.
    if (inp_Frame.left_released && current) {
      // The cost as the menu shows it: in the town's currency, with its sign.
      char cost[EVAL_GELD_TEXT_MAX] = {};
      eval_Geld2Text(eval_GetBaukosten(player, prototype), sv_CurrentStadt, cost, sizeof cost);
      // Any answer but 1 leaves result null, and the mode closes either way.
      if (ask(LC_TXT_BAU_FRAGE, {io_Str(cost), io_Id(name_text), io_Int(prot->basis_wert)}) == 1) result = current;
      close();
      continue;
    }
  }
  if (result) std::snprintf(path, LC_BAU_PFAD, "%s", chosen);
  d3_KillObject(preview);
  remove_pennants();
  return result;
}

bool lc_BauArtErlaubt(int kind, const gm_Character* player) {
  // A missing player is refused only for this kind and kind 7; the other kinds are open to anyone.
  if (kind == kStadtArt) {
    if (!player) return false;
    for (int amt : kAemter)
      if (player->amt == amt) return true;
    return false;
  }
  if (kind == 7) return player && player->beruf >= 52 && player->beruf <= 57;
  return true;
}

// Writes the entries in prototype order and returns their number. out needs room for
// LC_BAU_PROTOTYPEN entries, as no size is passed.
int lc_BauListe(int kind, const gm_Character* player, lc_BauEintrag* out) {
  if (!player || !out) return 0;
  int n = 0;
  for (int p = 0; p < LC_BAU_PROTOTYPEN; ++p) {
    const gm_GebaeudeProt* prot = gm_GebProt(p);
    if (!prot || gm_GetGebaeudeArt(p) != kind) continue;
    const int state = gm_CheckBerufGebaeude(p, player->slot);
    // State 1 can be built, state 2 is shown locked, and any other state leaves the building out.
    // Classes 6 and 15 are left out in state 1.
    if (state == 1 && prot->klasse != 15 && prot->klasse != 6)
      out[n++] = {p, 1};
    else if (state == 2)
      out[n++] = {p, 2};
  }
  return n;
}

bool lc_BauRequest(HE_request* r, const gm_Character* player, int32_t payer, int prototype, int32_t cost,
                   const d3_Vec3& pos, const d3_Vec3& angles, const char* path) {
  // Cleared first, so the unused bytes of data, 12 to 39 and 52 to 55, go out as 0. A refused
  // request is left zeroed as well.
  std::memset(r, 0, sizeof *r);
  // The length must be below the field size, since the copy at the end takes the closing zero too.
  if (!player || !path || std::strlen(path) >= size_t(LC_BAU_PFAD_FELD)) return false;
  r->type = LC_HE_GEBAEUDE_BAUEN;
  r->person_id = player->id;
  r->owner = player->id;
  r->start_date = gm_CurrentDate;
  r->flags = 2;
  put32(r->data + 0, uint32_t(payer));
  put32(r->data + 4, uint32_t(prototype));
  put32(r->data + 8, uint32_t(cost));
  // Three floats fill bytes 40 to 51, and the angles 56 to 67, so the path can begin at 68.
  // Whoever reads the request depends on these offsets.
  put_vector(r->data + 40, pos);
  put_vector(r->data + 56, angles);
  std::memcpy(r->data + 68, path, std::strlen(path) + 1);
  return true;
}

namespace {

// One opening of the build menu: open() creates the form and the kind buttons, fill() shows the
// buildings of the current kind, build() takes one from the money check to the request. The list
// itself lies in the lc_BauShown globals, which icon is parallel to.
struct Menu {
  ob_Panel panel;
  // Indexed by the kind itself, not by the button's place; -1 where a kind has no button.
  int32_t kind_button[10];
  // Indexed like lc_BauShown; -1 for a locked entry.
  int32_t icon[LC_BAU_PROTOTYPEN];
  int32_t last_icon = -1;
  // The object whose stock pays for the town's kind, null for the other kinds or when none is
  // found.
  gm_ObjektInst* kasse = nullptr;

  int32_t win(int n) const { return panel.form >= 0 ? d2_GetFormWin(panel.form, n) : -1; }

  // A graphic the player clicks: its archive entry is its click id.
  static int32_t button(int32_t handle) {
    if (d2_Obj* o = d2_GetObj(handle)) o->button = 1;
    return handle;
  }
  // The state as well: the draw pass lights an object whose state is set, so a kind picked
  // before would stay lit with the highlight alone cleared.
  static void highlight(int32_t handle, bool on) {
    d2_Obj* o = d2_GetObj(handle);
    if (!o) return;
    o->highlighted = on ? 1 : 0;
    d2_SetObjValue(handle, on ? 1 : 0);
  }
  static void tooltip(int32_t handle, io_TextRef text) {
    d2_Obj* o = d2_GetObj(handle);
    if (!o) return;
    // Emptied first, so a reference with neither id nor string removes the tooltip.
    o->hover_text[0] = 0;
    if (text.id >= 0 || text.s) io_TextBuffer(o->hover_text, D2_HOVER_SIZE, text);
  }

  // The form with the objects placed into its windows, which the form's own switch misses:
  // hidden, none of them takes the placement's clicks.
  void show(bool shown) const {
    d2_ShowForm(panel.form, shown ? 1 : 0);
    for (int n = 0; n < 4; ++n)
      if (const d2_Win* w = d2_GetWin(win(n)))
        for (int32_t i = 0; i < w->object_count; ++i) d2_ShowObj(w->objects[i], shown ? 1 : 0);
  }

  void open(const gm_Character* player) {
    for (int32_t& h : kind_button) h = -1;
    for (int32_t& h : icon) h = -1;
    ob_OpenForm(&panel, LC_FORM_BAUEN);
    if (d2_Win* w0 = d2_GetWin(win(0)))
      for (int16_t& m : w0->margins) m = 24;
    if (win(1) >= 0) ob_Text(&panel, 1, LC_TXT_BAU_TITEL);
    for (int i = 0; i < LC_BAU_ARTEN; ++i) {
      const int kind = kArten[i];
      // Two columns 70 apart and rows 90 apart: i = 3 is kind 6 and lands at x 118, y 105. The
      // graphic number doubles as the click id, from which lc_GebBauen gets the kind back.
      const int32_t h =
          win(2) >= 0 ? button(d2_AddObj(48 + (i % 2) * 70, 15 + (i / 2) * 90, LC_GFX_BAU_ART + kind, win(2))) : -1;
      kind_button[kind] = h;
      // Every kind is named, the ones the player may not open too.
      tooltip(h, LC_TXT_BAU_ART + kind);
      if (!lc_BauArtErlaubt(kind, player)) d2_EnableObj(h, 0);
    }
    // The remainder keeps the index inside the ten handles.
    highlight(kind_button[lc_BauKategorie % 10], true);
    char line[256];
    int at = std::snprintf(line, sizeof line, "build menu kinds at");
    for (int i = 0; i < LC_BAU_ARTEN && at > 0 && at < int(sizeof line) - 40; ++i)
      if (const d2_Obj* o = d2_GetObj(kind_button[kArten[i]]))
        at += std::snprintf(line + at, sizeof line - size_t(at), " %i: %i %i;", kArten[i], int(o->x + o->width / 2),
                            int(o->y + o->height / 2));
    err_Log("lc_GebBauen", __LINE__, line, ERR_CH_ERROR);
  }

  // The log names what the menu offers: kind, then each building with its state.
  static void log_offer(int kind) {
    char line[1024];
    int at = std::snprintf(line, sizeof line, "build menu kind %i offers", kind);
    // snprintf returns the length it wanted to write, so the offset is checked before each use;
    // past the end of the buffer the remaining size would wrap to a huge number.
    for (int n = 0; n < lc_BauShownCount && at > 0 && at < int(sizeof line) - 80; ++n) {
      char name[64] = {};
      io_TextBuffer(name, sizeof name, IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * lc_BauShown[n].prototype, {});
      at += std::snprintf(line + at, sizeof line - size_t(at), "%s %s (%i%s)", n ? "," : ":", name,
                          lc_BauShown[n].prototype, lc_BauShown[n].state == 1 ? "" : ", locked");
    }
    if (lc_BauShownCount == 0) std::snprintf(line + at, sizeof line - size_t(at), ": nothing");
    err_Log("lc_GebBauen", __LINE__, line, ERR_CH_ERROR);
  }

  void fill(const gm_Character* player) {
    const int kind = lc_BauKategorie;
    if (win(3) >= 0) d2_ClearWin(win(3), 1);
    // The handles of the kind shown before must not be used again after the window is cleared.
    for (int32_t& h : icon) h = -1;
    last_icon = -1;
    lc_StadtGeldBau = kind == kStadtArt ? 1 : 0;
    kasse = kind == kStadtArt ? gm_FindSonderGebObjekt(kSonderRathaus) : nullptr;
    lc_BauShownKind = kind;
    lc_BauShownCount = lc_BauListe(kind, player, lc_BauShown);
    log_offer(kind);
    // Without window 3 the list is still filled and logged, only nothing is drawn.
    for (int n = 0; n < lc_BauShownCount && win(3) >= 0; ++n) {
      const lc_BauEintrag& e = lc_BauShown[n];
      // Three columns: n = 4 lands at x 70, y 90.
      const int32_t x = (n % 3) * 70, y = (n / 3) * 90;
      if (e.state == 2) {
        // A locked building says what it is and why the player may not build it.
        const int32_t lock = d2_AddObj(48 + x, 15 + y, LC_GFX_GESPERRT, win(3));
        if (d2_Obj* o = d2_GetObj(lock)) {
          const io_Arg name = io_Id(IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * e.prototype);
          io_TextBuffer(o->hover_text, D2_HOVER_SIZE, LC_TXT_BAU_GESPERRT, {name});
        }
        continue;
      }
      icon[n] = button(d2_AddObj(48 + x, 15 + y, LC_GFX_GEB_ICON + e.prototype, win(3)));
      tooltip(icon[n], LC_TXT_GEB_INFO + IO_TXT_GEB_STEP * e.prototype);
      // The cost centred in a line of 140 below the icon.
      char cost[64] = {};
      eval_Geld2Text(eval_GetBaukosten(player, e.prototype), sv_CurrentStadt, cost, sizeof cost);
      const d2_Win* w3 = d2_GetWin(win(3));
      const int32_t width = d2_GetTextWidth(cost, w3 ? w3->font : 0);
      // A cost 100 wide is moved in by (140 - 100) / 2 = 20; one of 140 or more starts at the left
      // edge.
      d2_AddText(2 + x + (width < 140 ? (140 - width) / 2 : 0), 63 + y, cost, win(3));
    }
  }

  // The shown entry a click id names, when it is one the player may build; -1 otherwise.
  static int buildable(int32_t id) {
    for (int n = 0; n < lc_BauShownCount; ++n)
      if (lc_BauShown[n].state == 1 && LC_GFX_GEB_ICON + lc_BauShown[n].prototype == id) return n;
    return -1;
  }

  // Checks the money, runs the placement and requests the building: true when requested.
  bool build(gm_Character* player, int prototype) {
    // Worked out once, so the amount checked is the amount requested.
    const int32_t cost = eval_GetBaukosten(player, prototype);
    // The check's box stands alone: its see-through ground would mix its text with the icons.
    show(false);
    // With a till found, the money is looked for in that object's list, otherwise with the player.
    const bool paid = kasse ? lc_BauOp.check_geld_lager(kasse, gm_ObjListe(kasse), cost, sv_CurrentStadt)
                            : lc_BauOp.check_geld(player, cost, sv_CurrentStadt);
    if (!paid) {
      show(true);
      return false;
    }
    char path[LC_BAU_PFAD] = {};
    d3_Object* site = lc_BauOp.ausrichten(prototype, path);
    // Asked only after a site was confirmed; a null can_build counts as yes.
    if (site && lc_BauOp.can_build && !lc_BauOp.can_build()) {
      // Nobody could put it up: the player hears so, and nothing is requested or paid.
      ask(LC_TXT_BAU_NOCH_NICHT, {io_Id(IO_TXT_GEB_NAME + IO_TXT_GEB_STEP * prototype)});
      char line[96];
      std::snprintf(line, sizeof line, "build refused: building %i, no construction yet, nothing paid", prototype);
      err_Log("lc_GebBauen", __LINE__, line, ERR_CH_ERROR);
      // From here it goes on like a cancelled placement: no request, and the form comes back.
      site = nullptr;
    }
    if (site) {
      d3_Vec3 pos{};
      lc_GetObjektPos(&pos, site);
      // The same yaw the preview took from the site.
      const d3_Vec3 angles = {0.0f, lc_GetObjektYaw(site), 0.0f};
      // The town's character pays for the town's kind, with -1 when there is none; otherwise the
      // player pays.
      const int32_t payer = kasse || lc_StadtGeldBau ? (gm_StadtCharacter ? gm_StadtCharacter->id : -1) : player->id;
      HE_request r;
      if (lc_BauRequest(&r, player, payer, prototype, cost, pos, angles, path)) {
        lc_BauOp.request(&r);
        char line[128];
        std::snprintf(line, sizeof line, "build requested: building %i on %s for %i", prototype, site->name,
                      int(cost));
        err_Log("lc_GebBauen", __LINE__, line, ERR_CH_ERROR);
        // The form stays hidden, because the caller closes the menu on true.
        return true;
      }
      err_Messagef("lc_GebBauen(): the group path '%s' is too long for the request...", path);
    }
    // Reached after a cancelled placement, a refused construction or an overlong path: the menu is
    // shown again for another choice.
    show(true);
    return false;
  }
};

} // namespace

// Runs the build menu. Each frame handles a click on a kind, refills the list if the kind changed,
// then handles a click on a building and last the right click that closes. The order lets a new
// kind appear in the frame of its click.
void lc_GebBauen() {
  if (!gm_Hook.FTIsWindowAllowed(LC_WINDOW_BIT_BAUEN)) return;
  gm_Hook.FTReportEvent(LC_FT_BAUEN, nullptr, 0, 0);
  gm_Character* player = gm_CurrentPlayer;
  Menu m;
  m.panel.self = sv_ScreenIdOf(lc_GebBauen);
  m.panel.word = kWord;
  m.open(player);
  lc_BauShownKind = -1;
  lc_BauShownCount = 0;
  while (lc_BauOp.master(m.panel.self, m.panel.word)) {
    // Read once, so both range tests below judge the same click.
    const int32_t id = d2_ClickId;
    if (id >= LC_GFX_BAU_ART && id <= LC_GFX_BAU_ART + 8) {
      const int kind = id - LC_GFX_BAU_ART;
      bool known = false;
      for (int k : kArten) known |= k == kind;
      // The range above also covers 0, 2 and 5, which are not kinds of this menu.
      if (known) {
        Menu::highlight(m.kind_button[lc_BauKategorie % 10], false);
        Menu::highlight(m.kind_button[kind], true);
        lc_BauKategorie = uint8_t(kind);
      }
    }
    // A click on the kind already shown changes nothing here and costs no refill.
    if (lc_BauShownKind != lc_BauKategorie) m.fill(player);
    if (id >= LC_GFX_GEB_ICON && id <= LC_GFX_GEB_ICON + LC_BAU_PROTOTYPEN) {
      const int n = Menu::buildable(id);
      if (n >= 0 && player) {
        if (m.last_icon >= 0) Menu::highlight(m.last_icon, false);
        // Remembered so that the next pick can clear this highlight; fill() resets it along with
        // the icons.
        m.last_icon = m.icon[n];
        Menu::highlight(m.last_icon, true);
        if (m.build(player, lc_BauShown[n].prototype)) {
          sv_CloseTopScreens(1);
        }
        continue; // the placement's own right click does not close the menu
      }
    }
    if (inp_Frame.right_released) sv_CloseTopScreens(1);
  }
  ob_CloseForm(&m.panel, false);
  // Cleared so that the town's money is not used beyond this menu.
  lc_StadtGeldBau = 0;
  gm_Hook.FTReportEvent(LC_FT_BAUEN, nullptr, 1, 0);
}
