// Building sites: the "bk_" dummies of the town scene a new building stands on, the table of
// which building prototypes go on which kind of site, the searches for free sites and for the
// site a standing building occupies, the decorations ("vg_" objects) shown on free sites, and
// the small geometric operations that put a building onto a site. Every search works in the
// town scene (universe 0) and gives the caller's universe back before it returns.
#pragma once
#include <cstdint>

#include "engine3d/d3.h"
#include "locations/lc_commands.h"

constexpr int LC_BAUPLATZ_ROWS = 12;
constexpr int LC_BAUPLATZ_PROTS = 12;
constexpr int LC_BAUPLATZ_PREFIX = 32;
constexpr int LC_BAUPLATZ_LISTE = 256; // entries of a free-site list
constexpr int LC_BAUPLATZ_DEKO = 32;   // decorations of one site
constexpr float LC_BAUPLATZ_NAHE = 100.0f;
// The object types a site search walks: hidden objects and dummies.
constexpr uint32_t LC_BAUPLATZ_MASK = D3_WALK_HIDDEN | D3_WALK_DUMMY;

// A kind of site: its name prefix and the building prototypes it takes (0 free places).
struct lc_BauplatzArt {
  char prefix[LC_BAUPLATZ_PREFIX];
  uint8_t prototypes[LC_BAUPLATZ_PROTS];
};
extern const lc_BauplatzArt lc_Bauplatz[LC_BAUPLATZ_ROWS];

// The [Gfx] option "details" as the settings last applied it: 0 no decorations, 1 the first
// of each site, 2 all.
extern uint8_t lc_GfxDetails;

// The prefix of a prototype's site kind (the first row that lists it), null when none.
const char* lc_BauplatzPrefix(int prototype);
// The listed site nearest to the position by distance, when below 100; null when none.
d3_Object* lc_FindNearestBauplatz(const d3_Vec3* pos, d3_Object* const* list, int count);
// World position of the object's origin.
void lc_GetObjektPos(d3_Vec3* out, d3_Object* obj);
// A site's decorations: hidden when a building stands near one of its child sites, else
// shown when no building stands near its parent.
void lc_ShowFreeBauplatz(d3_Object* site);
// Shows the site's decorations (each with its children) as the details option says, or hides
// them all.
void lc_ShowBauplatzDeko(d3_Object* site, bool show);
// The decorations below a site: the objects whose names contain "vg_", in walk order, at most
// LC_BAUPLATZ_DEKO, leaving out those whose parent is hidden. Their number.
int lc_GetBauplatzDeko(d3_Object* site, d3_Object** out);
