// The info panel at the right edge of the game screen: what the player has selected or where he
// is (a building, an object, a cart, one or several persons, or the standard panel). It is
// chosen from the selection every frame, rebuilt only when the selection changes, its contents
// updated every frame, and hidden while the player bar is open. Local display only: its
// buttons open panels, which send their own commands.
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_GebaeudeInst;
struct gm_ObjektInst;
struct HE;

enum : int32_t {
  SV_INFO_RIGHT = 104, // the panel stands at (W - 104, 262)
  SV_INFO_Y = 262,
  SV_INFO_CARGO = 4,
  SV_INFO_ICONS = 3,
};

// Which panel is open.
enum sv_InfoKind : int32_t {
  SV_INFO_NONE = 0,
  SV_INFO_GEBAEUDE,
  SV_INFO_OBJEKT,
  SV_INFO_TRANSPORTER,
  SV_INFO_PERSONEN,
  SV_INFO_STANDARD,
};

// Text ids and graphics of the panels.
enum : int32_t {
  SV_TXT_INFO_STANDARD = 6981,
  SV_TXT_INFO_OPTIONS = 6982,
  SV_TXT_INFO_EXTRA = 6983,
  SV_TXT_INFO_OPTIONS_OTHER = 6984,
  SV_TXT_INFO_OBJECT = 6985,
  SV_TXT_INFO_SECOND = 6986,
  SV_GFX_INFO_GEB = 1010,   // + building prototype
  SV_GFX_INFO_WARE = 206,   // + object prototype
  SV_GFX_INFO_NOBODY = 1222,
  SV_GFX_INFO_SLIDER = 100,
  SV_GFX_TALENT_A = 1400,
  SV_GFX_TALENT_B = 1401,
  SV_GFX_TALENT_BASE = 1180,
};
constexpr uint32_t SV_INFO_SLIDER_FLAGS = 1090;
constexpr char SV_FORM_INFO_GEBAEUDE[] = "panel\\infopanel_gebaeude";
constexpr char SV_FORM_INFO_TRANSPORTER[] = "panel\\infopanel_transporter";
constexpr char SV_FORM_INFO_PERSONEN[] = "panel\\infopanel_personen";
constexpr char SV_FORM_INFO_STANDARD[] = "panel\\infopanel_standard";
constexpr char SV_INFO_ARBEITER[] = "Arbeiter";

struct sv_InfoPanelRec {
  int32_t form;
  sv_InfoKind kind;
  // object handles, -1 none
  int32_t picture, slider, options, transport, second, extra;
  int32_t icons[SV_INFO_CARGO];
  int32_t amounts[SV_INFO_CARGO];
  int32_t talents[2][12];
  int32_t talent_count[2];
  // the selection the panel was built for (ids, -1 none)
  int32_t geb, priv, pub, room, cart, objekt, person, count;
  int32_t rebuild;
  int32_t hidden; // while the player bar is open
  float progress; // the work in progress shown, 0 none
  char title[512]; // what the title window shows
};
extern sv_InfoPanelRec sv_InfoPanel;

// The panels the buttons open; least bodies until their panels exist (the person chooser's
// callback always answers 0).
struct sv_InfoPanelCalls {
  void (*open_tech_tree)(gm_GebaeudeInst* geb);
  void (*open_options)(gm_GebaeudeInst* geb);
  void (*choose_person)(int32_t window, int32_t (*callback)(gm_Character*));
};
extern sv_InfoPanelCalls sv_InfoPanelCall;

// The per-frame step: button clicks, the panel chosen from the selection and rebuilt when it
// changed, the contents updated. Nothing while the player bar is open or outside a game.
void sv_UpdateInfoPanel();
// Deletes the icons, closes the form and forgets every handle.
void sv_CloseInfoPanel();
// The player bar hides the panel (1) and shows it again (0), then asks for a rebuild.
void sv_HideInfoPanel(int32_t hide);
void sv_RequestInfoPanel();

// A text button 180 wide at (x + 3, y) of the current window, its text centred, its object 96
// wide.
int32_t sv_AddCenteredButton(int32_t x, int32_t y, int32_t text);

// The builders, each only when no panel is open; 1 when built.
int32_t sv_InfoPanelGebaeude(gm_GebaeudeInst* geb);
int32_t sv_InfoPanelObjekt(gm_ObjektInst* obj);
int32_t sv_InfoPanelTransporter(gm_ObjektInst* cart);
int32_t sv_InfoPanelPersonen(gm_Character* person, int32_t count);
int32_t sv_InfoPanelStandard();
void sv_UpdateInfoPanelContent();

// The work in progress of a building (0 none) and of a person's current action at now.
float sv_GebaeudeProgress(const gm_GebaeudeInst* geb);
float sv_ActionProgress(const HE* action);
// The person's health 0..1 (current over full vitality).
float sv_Health(const gm_Character* person);

// Everything back to its start (tests, a new game).
void sv_ResetInfoPanel();
