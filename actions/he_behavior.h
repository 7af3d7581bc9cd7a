// Idle behaviour of an action's participants: while the town is shown, each participant whose
// figure stands idle gestures or strolls to a few free cells near a point. Presentation only:
// the draws come from a stream of this machine's own, so the shared generator (and with it the
// state every machine compares) stays as it was.
#pragma once
#include "engine3d/d3_types.h"

struct HE;

// The gesture animations, one of which each gesture plays.
constexpr const char* HE_GESTURES[3] = {"gestik/durch_haar_fahr", "gestik/kopf_kratzen", "gestik/mit_faust_droh"};
// The label of the walks queued here.
constexpr const char* HE_BEHAVIOR_LABEL = "he_CharacterBehavior";

// With the town scene (slot 0) current: for every participant id of the action that names a
// person whose figure has an empty queue, 59 in 100 times two gestures (each of the three,
// played one to three times), else walks to one to three free walk-grid cells near the point.
void he_CharacterBehavior(const HE* action, const d3_Vec3* near);
// The draws come from this machine's local stream (platform/rnd); this sets its start (tests).
void he_SeedBehavior(uint32_t seed);
