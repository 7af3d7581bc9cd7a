// The evaluation tests' model: the small prototype set with goods of the classes the rules
// name, a town with its currency, no persons, and ids above the persons' own.
#pragma once
#include "display/io_hooks.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/eval_gunst.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_objekt.h"
#include "gamestate/gm_hooks.h"
#include "tests/gamestate/gm_fixture.h"
#include "units/net/net.h"

#include <vector>

namespace evt {

constexpr int kGeld = 1;       // the town's currency (class 9)
constexpr int kTuch = 600;     // a product (class 23)
constexpr int kTuch37 = 601;   // a product of class 37
constexpr int kApfel = 602;    // goods a person carries (classes 8, 12, 18, 25, 32, 34)
constexpr int kGeraet = 620;   // a good no person carries (class 1)
constexpr int kBank = 50;      // building prototype: a bank (class 7, value 1)
constexpr int kRathaus = 51;   // class 15, special building 1
constexpr int kZunft = 52;     // class 24, special building 3
constexpr int kKerker = 53;    // class 4
constexpr int kWohnhaus = 54;  // class 2 with a standing slot (kind 4, value 10)

class Model : public GmModel {
protected:
  void SetUp() override {
    GmModel::SetUp();
    fx_ProtoSet* s = set.get();
    fx_SetObjekt(s, kTuch, 23, "Tuch");
    fx_SetObjekt(s, kTuch37, 37, "Seide");
    const uint8_t tragbar[] = {8, 12, 18, 25, 32, 34, 8, 12};
    for (int i = 0; i < 8; ++i) fx_SetObjekt(s, kApfel + i, tragbar[i], "Apfel");
    fx_SetObjekt(s, kGeraet, 1, "Geraet");
    fx_SetObjekt(s, 277, 9, "Stadtkasse");
    fx_SetObjekt(s, 377, 8, "Brief");
    fx_SetGebaeude(s, kBank, 7, "Bank")->basis_wert = 1;
    fx_AddSlot(fx_SetGebaeude(s, kRathaus, 15, "Rathaus"), 253, true);
    fx_SetGebaeude(s, kZunft, 24, "Zunft");
    fx_SetGebaeude(s, kKerker, 4, "Kerker");
    gm_GebaeudeProt* w = fx_SetGebaeude(s, kWohnhaus, 2, "Wohnhaus");
    fx_AddSlot(w, 2, true);
    w->slot_art[0] = EVAL_GUNST_SLOTART;
    w->slot_wert[0] = 10;
    Prototypes(s);
    ASSERT_EQ(Open(), 0);
    gm_ClearCharacters();
    gm_ResetDate();
    eval_ResetGunst();
    sv_CurrentStadt = 0;
    gm_InstallIoHooks(); // names through the text engine
    const gm_KurvenPunkt a[] = {{1400, 1000}};
    fx_MakeStadt(&gm_Staedte[0], "Augsburg", kGeld, a, 1, a, 1);
    gm_IdCounter = 1000;
  }
  // More prototypes of one test suite, before the set is opened.
  virtual void Prototypes(fx_ProtoSet*) {}

  gm_Character* Mensch(uint16_t slot, uint8_t kind = 3) {
    gm_Character* c = Person(slot, 100 + slot, kind);
    c->vitalitaet[2] = 1000.0f;
    c->vitalitaet[3] = 1000.0f;
    return c;
  }
  // The command layer in single-player mode, for the tests that look at requests.
  void StartLayer() {
    nt_Reset();
    cm_Start();
    main_QuitGame = 0;
    ASSERT_EQ(cm_Init(), 1);
    cm_ResetRequests();
    layer = true;
  }
  void TearDown() override {
    if (layer) {
      cm_Close();
      nt_Reset();
    }
    io_ResetHooks();
    GmModel::TearDown();
  }
  // The requests queued since the last call, as they come back.
  std::vector<cm_Command> Requests() {
    cm_SendQueue();
    cm_ReceiveCommands();
    std::vector<cm_Command> out;
    while (cm_Command* c = cm_FirstReceived()) {
      out.push_back(*c);
      cm_FreeReceived(c);
    }
    return out;
  }
  bool layer = false;

  gm_ObjektInst* Obj(int32_t parent_id, int prototype, int32_t amount) {
    gm_ObjektInst* o = gm_CreateObjekt(parent_id, prototype, amount);
    EXPECT_NE(o, nullptr);
    return o;
  }
};

} // namespace evt
