/*
 * Builds the small world that the command tests run in and takes it down again. SetUp resets the
 * global state of the host, network, command and model layers, writes a prototype set into a
 * temporary directory, loads it from there and adds one town with its market. The helpers then
 * place persons, buildings and goods directly in the model, without commands. Run takes a request
 * that is already queued, pumps the layer and hands back the state of its slot. Since the model is
 * global, a test may rely only on what SetUp and its own calls have made.
 */
#include "tests/gamestate/commands/cm_ex_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "engine3d/d3.h"
#include "gamestate/commands/cm_command.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "host/system.h"
#include "platform/err.h"
#include "platform/mem.h"
#include "gamestate/gm_hooks.h"
#include "tests/fixtures/model_records.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "units/net/net.h"

namespace cmx {

void Model::SetUp() {
  host_SetHeadless(true);
  err_Start([] {}, nullptr, nullptr, ERR_FLAG_MSGBOX);
  host_ClearMessageBoxes();
  d3_StartCore(); // objects of the last test go while their blocks are still tracked
  m_init(4096);
  nt_Reset();
  cm_Start();
  cm_ResetRequests();
  main_QuitGame = 0;
  sv_CurrentStadt = 0;
  gm_Reset();
  gm_ClearCharacters();
  gm_ResetMarkt();
  // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char tmpl[] = "/tmp/cm_exXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  dir = std::string(tmpl) + "/";

  auto set = std::make_unique<fx_ProtoSet>();
  fx_ClearProtos(set.get());
  fx_ProtoSet* s = set.get();
  fx_SetObjekt(s, kGulden, 9, "Gulden");
  fx_SetObjekt(s, kRaum, 2, "Stube");
  fx_SetObjekt(s, kWerkstatt, 2, "Werkstatt");
  fx_SetObjekt(s, kStandRaum, 2, "Marktstand");
  fx_SetObjekt(s, kLager, 12, "Warenlager");
  fx_SetObjekt(s, kStand, 12, "Lagerflaeche");
  fx_SetObjekt(s, kFeld, 12, "Feld");
  fx_SetObjekt(s, kKiste, 12, "Kiste");
  fx_SetObjekt(s, kRoute, 13, "Route");
  fx_SetObjekt(s, kEcke, 13, "DunkleEcke");
  fx_SetObjekt(s, kStammtisch, 13, "Stammtisch");
  fx_SetObjekt(s, kHalle, 2, "Aussen_Raum");
  fx_SetObjekt(s, kRatsRaum, 2, "Ratsraum");
  fx_SetObjekt(s, kSchatz, 13, "Stadtkasse");
  fx_SetObjekt(s, kSonder, 13, "Holzstapel");
  fx_SetObjekt(s, kKarren, 29, "Karren");
  fx_SetObjekt(s, kZugtier, 30, "Zugtier");
  fx_SetObjekt(s, kHolz, 1, "Holz")->preis = 1;
  fx_SetObjekt(s, kKraut, 1, "Kraeuter")->preis = 1;
  fx_SetObjekt(s, kProdukt, 23, "Produkt")->preis = 2;
  gm_ObjektProt* stuhl = fx_SetObjekt(s, kStuhl, 1, "Stuhl");
  // A chair takes 2 wood. The table below takes 3 wood and 1 herb, so a store with nothing but
  // wood can make chairs and no tables.
  stuhl->inputs[0] = kHolz;
  stuhl->mengen[0] = 2;
  stuhl->ausstoss = 1;
  stuhl->preis = 4;
  gm_ObjektProt* tisch = fx_SetObjekt(s, kTisch, 1, "Tisch");
  tisch->inputs[0] = kHolz;
  tisch->mengen[0] = 3;
  tisch->inputs[1] = kKraut;
  tisch->mengen[1] = 1;
  tisch->ausstoss = 1;
  tisch->preis = 6;
  gm_GebaeudeProt* w = fx_SetGebaeude(s, kGebWerkstatt, 4, "Schreinerei");
  // The slots give a new building its rooms and stores; Store depends on the kLager slot here and
  // on the kStand slot of the market.
  fx_AddSlot(w, kWerkstatt, true);
  fx_AddSlot(w, kLager, true);
  w->lager1 = 3;
  w->lager2 = 3;
  gm_GebaeudeProt* m = fx_SetGebaeude(s, kGebMarkt, 10, "Markt");
  fx_AddSlot(m, kStandRaum, true);
  fx_AddSlot(m, kStand, true);
  m->lager3 = 4;
  fx_SetGebaeude(s, kGebGarten, 7, "Garten");
  fx_SetGebaeude(s, kGebHuette, 1, "Huette");
  // One prototype for each class in the list: kGebSonder, which is 60, gets class 6, and 66 gets
  // class 30.
  for (int i = 0; i < kSonderKlassen; ++i) fx_SetGebaeude(s, kGebSonder + i, kSonderKlasse[i], "Sonder");
  // gm_Open reads the prototypes back from the directory, so the set has to be complete and
  // written before it.
  ASSERT_TRUE(fx_WriteProtos(s, dir.c_str()));
  ASSERT_EQ(gm_Open(dir.c_str()), 0);

  gm_KurvenPunkt kurve[2] = {{1400, 1000}, {1420, 2000}};
  fx_MakeStadt(&gm_Staedte[0], "Testburg", kGulden, kurve, 2, kurve, 2);
  gm_InitMaerkte();
}

void Model::TearDown() {
  cm_Close();
  nt_Reset();
  gm_Reset();
  d3_StartCore();
  gm_ClearCharacters();
  err_Stop();
  std::filesystem::remove_all(dir);
}

gm_Character* Model::Person(uint16_t slot, uint8_t kind) { return fx_Person(slot, kind); }

gm_GebaeudeInst* Model::Building(int prototype, gm_Character* op) { return fx_Building(prototype, op); }

gm_ObjektInst* Model::Store(gm_GebaeudeInst* geb, int prototype) { return fx_Store(geb, prototype); }

gm_ObjektInst* Model::Put(int32_t holder_id, int prototype, int32_t amount) { return fx_Put(holder_id, prototype, amount); }

void Model::Money(gm_Character* p, int32_t amount) { Put(p->id, kGulden, amount); }

// The cast is needed only because gm_CharListe takes a non-const person. The money is counted in
// the currency of town 0.
int32_t Model::MoneyOf(const gm_Character* p) { return gm_GetGeld(gm_CharListe(const_cast<gm_Character*>(p)), 0); }

int32_t Model::AmountIn(int32_t holder_id, int prototype) {
  // An unknown holder and a holder without the object both give -1, so a test can tell them from
  // an object that is there with amount 0.
  gm_ListHead head = gm_FindParentListe(holder_id);
  gm_ObjektInst* o = head ? gm_FindInListe(gm_ListFirst(head), prototype) : nullptr;
  return o ? o->amount : -1;
}

int Model::Run(int32_t request) {
  // A negative number is no slot, and reading its state would be meaningless.
  EXPECT_GE(request, 0);
  // The number of pumps is fixed, so a request that never finishes shows up as a wrong state and
  // not as a hang. Requests queued before this one are carried along, which lets a test read their
  // states afterwards.
  for (int i = 0; i < 8; ++i) cmt::pump();
  return cm_GetRequestState(request);
}

} // namespace cmx
