// Rich tooltips of the game screen: when the pointer rests on a window object that stands for a
// building kind, a goods object, a person or a contact, a small form opens beside the object
// with details; it closes when the pointer leaves. What an object stands for is its link (a
// kind and an index its builder sets) or, without one, its graphic's id. Local display only.
#pragma once
#include <cstdint>

struct d2_Obj;
struct gm_Character;
struct sv_Contact;

// Kinds of a window object's link (d2_Obj::link = kind << 24 | index).
enum sv_LinkKind : uint8_t {
  SV_LINK_NONE = 0,
  SV_LINK_PERSON = 1,   // a person slot
  SV_LINK_GEBAEUDE = 2, // a building slot
  SV_LINK_GEB_PROT = 3, // a building prototype
  SV_LINK_OBJEKT = 4,   // an object slot
  SV_LINK_OBJ_PROT = 5, // an object prototype
};
void sv_SetObjLink(int32_t handle, sv_LinkKind kind, int32_t index);

// What a hovered object decodes to.
enum sv_TipKind : int32_t {
  SV_TIP_NONE = 0,
  SV_TIP_PERSON,   // index: person slot
  SV_TIP_GEB_PROT, // index: building prototype
  SV_TIP_OBJ_PROT, // index: object prototype
  SV_TIP_CONTACT,  // index: contact row
};
struct sv_TipTarget {
  sv_TipTarget() = default;
  sv_TipTarget(sv_TipKind k, int32_t i) : kind(k), index(i) {}
  sv_TipKind kind = SV_TIP_NONE;
  int32_t index = -1;
  bool operator==(const sv_TipTarget&) const = default;
};
// Building prototypes above 71, object prototypes of 731 and more and person slots of 768 and
// more decode as none, and so do links to free slots.
sv_TipTarget sv_DecodeTipObj(const d2_Obj* obj);

enum : int32_t {
  SV_GFX_TIP_WARE = 206,     // + object prototype, to 1009
  SV_GFX_TIP_WARE_END = 1009,
  SV_GFX_TIP_GEB = 1010,     // + building prototype, to 1081
  SV_GFX_TIP_GEB_END = 1081,
  SV_GFX_TIP_OTHER = 1039,
  SV_GFX_TIP_TALENT = 1162,
  SV_TXT_TIP_PRICE = 31, SV_TXT_TIP_WORK = 32, SV_TXT_TIP_FIXED = 33, SV_TXT_TIP_TIME = 34,
  SV_TXT_TIP_UPGRADE_PRICE = 35, SV_TXT_TIP_INPUTS = 37, SV_TXT_TIP_MADE_BY = 38, SV_TXT_TIP_GEB = 39,
  SV_TXT_TIP_COST = 40, SV_TXT_TIP_VALUE = 41, SV_TXT_TIP_LEVEL = 42, SV_TXT_TIP_AGE = 43,
  SV_TXT_TIP_BERUF = 44, SV_TXT_TIP_AEMTER = 45, SV_TXT_TIP_WEALTH = 46, SV_TXT_TIP_SPOUSE = 47,
  SV_TXT_TIP_MARRIED = 48, SV_TXT_TIP_SUITOR = 49, SV_TXT_TIP_SINGLE = 50, SV_TXT_TIP_FAITH = 51,
  SV_TXT_TIP_CHILDREN = 52, SV_TXT_TIP_NO_CHILDREN = 53, SV_TXT_TIP_SLOT = 54, SV_TXT_TIP_CLASS = 55,
  SV_TXT_TIP_OTHER_GOODS = 1484, SV_TXT_TIP_NONE = 36, SV_TXT_TIP_OFFICES_END = 525,
  SV_TXT_TIP_TALENT = 4810,
};
constexpr char SV_FORM_TIP_GEBAEUDE[] = "ToolTip\\ToolTip_Gebaeude";
constexpr char SV_FORM_TIP_WAFFEN[] = "ToolTip\\ToolTip_Objekte_Waffen";
constexpr char SV_FORM_TIP_HANDELSGUT[] = "ToolTip\\ToolTip_Objekte_Handelsgut";
constexpr char SV_FORM_TIP_UPGRADES[] = "ToolTip\\ToolTip_Objekte_Upgrades";
constexpr char SV_FORM_TIP_CONTACT[] = "ToolTip\\ToolTip_Contact";
constexpr char SV_FORM_TIP_PERSONEN[] = "ToolTip\\ToolTip_Personen";
constexpr uint32_t SV_TIP_MODAL_WORD = 0x677C7;

// The Roman numeral of a building level, "" for 0 and for levels outside 0 to 6.
const char* sv_RomanNumeral(int32_t level);

// The building classes and the goods they make (the demo data's production lists).
constexpr int32_t SV_GEB_KLASSEN = 23;
constexpr int32_t SV_KLASSE_PRODUKTE = 8;
struct sv_KlassenProdukte {
  uint8_t klasse;
  uint8_t prototype; // the class's first building, whose name is shown
  int16_t produkte[SV_KLASSE_PRODUKTE]; // 0 ends
};
extern const sv_KlassenProdukte sv_GebProdukte[SV_GEB_KLASSEN];
// The building prototypes that make the good, at most max; their count.
int32_t sv_ProducersOf(int32_t goods, int32_t* out, int32_t max);

struct sv_TooltipRec {
  int32_t form;       // -1 none
  int32_t obj;        // the window object it belongs to, -1 none
  sv_TipTarget shown; // what it shows
  int32_t hovered;    // the object under the pointer last frame
  int32_t contact;    // the contact row last shown, -1 none
};
extern sv_TooltipRec sv_Tooltip;

void sv_UpdateTooltip();
int32_t sv_TooltipGebaeude(int32_t prototype);
int32_t sv_TooltipObjekt(int32_t prototype);
int32_t sv_TooltipUpgrade(int32_t prototype);
int32_t sv_TooltipContact(const sv_Contact* contact);
int32_t sv_TooltipPersonSheet(const gm_Character* person);
// The person sheet as a modal window with the talents, until a right click.
void sv_TooltipPerson(const gm_Character* person);
void sv_CloseTooltip();
void sv_ResetTooltip();
