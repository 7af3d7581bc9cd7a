// Scheduled actions of a person's life and death: the lover (111) and the illness sweep
// (112), healing (108) and a business start (110), dying (113) and the killing with its
// succession (114).
#pragma once
#include <cstdint>

struct HE;
struct gm_Character;
struct gm_GebaeudeInst;

void he_AllocGeliebte(HE* action);
void he_RunGeliebte(HE* action);
void he_AllocSimKrankheiten(HE* action);
void RunSimKrankheiten(HE* action);
void he_AllocHeilen(HE* action);
void he_RunHeilen(HE* action);
void he_AllocInitBetrieb(HE* action);
void he_RunInitBetrieb(HE* action);
void he_AllocDiePlayer(HE* action);
void he_RunDiePlayer(HE* action);
void he_AllocKillPlayer(HE* action);
void he_RunKillPlayer(HE* action);

// The lover's mark in his flag word, set while a lover action holds him.
constexpr uint32_t HE_FLAG_GELIEBTE = 0x800000;
// The sweep's strides through the 768 person slots.
constexpr int32_t HE_ILLNESS_STRIDES[16] = {1, 3, 5, 7, 11, 13, 17, 19, 749, 751, 755, 757, 761, 763, 765, 767};

// Whether the sweep may make the person ill: a used, active slot of kind below 10 that this
// machine simulates.
bool he_SimKrankheitCanHappen(const gm_Character* person);
// The chance in percent below which a person with a base b falls ill: b less the reduction
// of his home (none without one).
float he_IllnessChance(float base, const gm_GebaeudeInst* home);

// The texts and speeches of an injury step's three outcomes, the message icon, a text id
// the hurt and sent-home texts name last (-1 none), and whether a dying victim's action and
// figure script end first.
struct he_HurtTexts {
  int32_t hurt, sent_home, dead;
  const char* speech_hurt;
  const char* speech_sent_home;
  const char* speech_dead;
  int32_t icon;
  int32_t extra;
  bool stop_dying;
};
// The shared injury step for a person hurt at his workplace, with his vitality after it
// (he_disaster.cpp): dead at 0 (the dying action for him), sent to the staff's place below
// half his top, else told. A human owner hears of it unless suppressed.
void he_HurtStep(HE* action, gm_Character* person, gm_Character* op, gm_GebaeudeInst* workplace, float vitality,
                 const he_HurtTexts& texts, bool suppress);
// The step for a person who fell ill at his workplace, with the illness's texts.
void he_IllnessHurt(HE* action, gm_Character* person, gm_Character* op, gm_GebaeudeInst* workplace, int32_t kind,
                    float vitality);

// The grim reaper (120): this machine's figure over the town during a plague. Creation and
// the run of every frame; the steps: the figure made (at the stored pose when there is one),
// one movement step (0 failed, 1 moved or turning, 2 arrived), the pose stored, the turn
// towards the target building. The steps that take no scene switch to the town themselves;
// the turn and the store expect it current.
struct d3_Object;
struct d3_Vec3;
void he_AllocSensenmann(HE* action);
void EvtSensenmann(HE* action);
bool he_SensenmannCreate(HE* action);
int32_t he_SensenmannWalk(HE* action);
bool he_SensenmannTarget(HE* action);
bool he_SensenmannEnd(HE* action);
// The reaper's figures forgotten (a new or loaded game has none) and its music flag cleared.
void he_ResetSensenmann();
// Whether this machine's reaper music plays; an action's figure, null none.
bool he_SensenmannMusic();
d3_Object* he_SensenmannFigure(const HE* action);

// The reaper's 3D operations (the engine's by default; tests put their own).
struct he_SensenmannOps {
  // The stock figure at the pose, set up and animated; null when it does not load.
  d3_Object* (*create)(const d3_Vec3* pos, const d3_Vec3* angles);
  void (*destroy)(d3_Object* obj);
  bool (*alive)(d3_Object* obj);
  void (*pose)(d3_Object* obj, d3_Vec3* pos, d3_Vec3* angles);
  void (*place)(d3_Object* obj, const d3_Vec3* pos, const d3_Vec3* angles);
  // A turn's flight still runs.
  bool (*turning)(d3_Object* obj);
  // A building's world position and mesh height; false without a scene object or mesh.
  bool (*building)(const gm_GebaeudeInst* geb, d3_Vec3* pos, float* height);
  // The town floor's height under a point.
  float (*ground)(float x, float z);
  int32_t (*enter_town)();
  void (*leave_town)(int32_t previous);
  // A music track plays.
  bool (*music)();
};
extern he_SensenmannOps he_Sensenmann;
void he_ResetSensenmannOps();
