// Two machines through the game server: the first machine's head produces chairs in his
// workshop (an action on his machine only, acting by commands) and sends his cart to the
// market (a shared transport that his machine decides); the first machine moves the clock.
// Both end with the chairs in the store, the cart in the road building's list and the same
// shared state.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "actions/handlers/he_prod.h"
#include "actions/he.h"
#include "actions/he_persons.h"
#include "actions/he_types.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_checksum.h"
#include "gamestate/gm_gebaeude.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/gm_markt.h"
#include "gamestate/gm_objekt.h"
#include "shell/ingame/sv_workers.h"
#include "tests/fixtures/net_machine.h"
#include "tests/fixtures/proto_writer.h"
#include "tests/gamestate/commands/cm_fixture.h"
#include "units/net/net.h"

namespace {

// A prototype set is written to a temporary directory, then machine() runs twice under
// cmt::run_machines and builds the same model locally before it joins the server. Machine 1 alone
// files the transport, the production and the clock ticks. Both copies pump commands until the
// clock has reached its end and a transport has been seen and is gone. Each then writes its final
// state to a log, and the test compares the two logs as text, so a value that differs by machine
// must stay out of the log.
constexpr int kGulden = 1, kRaum = 84, kLager = 42, kStand = 278, kStandRaum = 146, kKarren = 308, kZugtier = 477;
constexpr int kWerkstatt = 41, kMarkt = 10, kHolz = 468, kStuhl = 341;
constexpr uint8_t kJob = 5;
constexpr int32_t kMinutes = 70; // the clock runs from 08:00 to 09:10
using netm::Clock;
using netm::idle;

// Set by the test before the machines start, since machine() has no parameter for it.
std::string g_dir;

// he_fn_Handlung() takes no argument and goes on from the last he_FindFirst, so the loop body must
// not begin another search.
int transports() {
  int n = 0;
  for (HE* a = he_FindFirst(1, HE_KEY_TYPE, int32_t(HE_TRANSPORT)); a; a = he_fn_Handlung()) ++n;
  return n;
} // the prototype set, written before the machines start

bool write_protos(const std::string& dir) {
  fx_ProtoSet s;
  fx_ClearProtos(&s);
  fx_SetObjekt(&s, kGulden, 9, "Gulden");
  fx_SetObjekt(&s, kRaum, 2, "Werkstatt");
  fx_SetObjekt(&s, kStandRaum, 2, "Marktstand");
  fx_SetObjekt(&s, kLager, 12, "Warenlager");
  fx_SetObjekt(&s, kStand, 12, "Lagerflaeche");
  fx_SetObjekt(&s, kKarren, 29, "Karren");
  fx_SetObjekt(&s, kZugtier, 30, "Zugtier");
  fx_SetObjekt(&s, kHolz, 1, "Holz")->preis = 1;
  gm_ObjektProt* stuhl = fx_SetObjekt(&s, kStuhl, 1, "Stuhl");
  stuhl->zeit = 10;
  // inputs and mengen pair by index: one kHolz goes into a kStuhl.
  stuhl->inputs[0] = kHolz;
  stuhl->mengen[0] = 1;
  stuhl->ausstoss = 1;
  gm_GebaeudeProt* w = fx_SetGebaeude(&s, kWerkstatt, 4, "Schreinerei");
  // Must equal the worker's job in machine(), who is bound to this workshop.
  w->arbeiter[0] = kJob;
  fx_AddSlot(w, kRaum, true);
  // machine() looks this store up inside the created workshop and returns 12 when it is not there.
  fx_AddSlot(w, kLager, true);
  w->lager1 = 3;
  gm_GebaeudeProt* m = fx_SetGebaeude(&s, kMarkt, 10, "Markt");
  fx_AddSlot(m, kStandRaum, true);
  fx_AddSlot(m, kStand, true);
  fx_SetGebaeude(&s, HE_PROT_STRASSE, 27, "Stadtlager");
  fx_SetGebaeude(&s, HE_PROT_SCHEUNE, 27, "Stadtscheune");
  return fx_WriteProtos(&s, dir.c_str());
}

// Ids follow from the slot alone (slot 1 gives 1001), so a request that names a person means the
// same one on both machines.
gm_Character* person(uint16_t slot, uint8_t kind) {
  gm_Character& c = gm_Characters[slot];
  c.slot = slot;
  c.id = 1000 + slot;
  c.kind = kind;
  c.rivale = -1;
  return &c;
}

// One machine: the same model built locally, then the game through the server.
int machine(uint16_t port, int id, const std::string& log) {
  if (int rc = netm::open(g_dir, kGulden); rc != 0) return rc;
  gm_StadtCharacter = person(0, 10);
  // The head's kind is the one part of the model that depends on the machine: 6 on the first, 7 on
  // the second.
  gm_Character* head = person(1, id == 1 ? 6 : 7);
  // Requests carry ids of buildings and objects, so both machines create them in the same order.
  gm_GebaeudeInst* werkstatt = gm_CreateGebaeude(kWerkstatt, head->slot);
  gm_GebaeudeInst* markt = gm_CreateGebaeude(kMarkt, 0);
  gm_GebaeudeInst* strasse = gm_CreateGebaeude(HE_PROT_STRASSE, 0);
  if (!werkstatt || !markt || !strasse || !gm_CreateGebaeude(HE_PROT_SCHEUNE, 0)) return 11;
  gm_SetMarktGebaeude(markt);
  gm_ObjektInst* cart = gm_CreateObjekt(werkstatt->id, kKarren, 1);
  gm_ObjektInst* lager = gm_FindInTree(gm_FirstObjekt(werkstatt), kLager);
  if (!cart || !lager || !gm_CreateObjekt(lager->id, kHolz, 21)) return 12;
  gm_Character* worker = person(2, 1);
  worker->job = kJob;
  gm_SetArbeitsplatz(worker, werkstatt);
  sv_InstallWorkerHooks();
  gm_CurrentDate = {0, 8, 0, 0};
  cart->condition = 100;
  if (int rc = netm::begin(0); rc != 0) return rc;

  const auto deadline = netm::deadline();
  if (int rc = netm::join(port, deadline); rc != 0) return rc;

  if (id == 1) {
    HE_request r;
    memset(&r, 0, sizeof r);
    r.type = HE_TRANSPORT;
    r.person_id = head->id;
    r.owner = -1;
    r.flags = HE_FLAG_DECIDING;
    r.start_date = gm_CurrentDate;
    // An unused participant word is -1; the 0 left by memset would not mark it as free.
    for (int32_t& p : r.participant) p = -1;
    int32_t words[3] = {cart->id, werkstatt->id, markt->id};
    memcpy(r.data, words, sizeof words);
    if (cm_RequestAllocHE(&r) < 0) return 5;
    // Person, owner, start date and participants carry over; the data is cleared because the
    // transport's three ids mean nothing to a production.
    HE_request p = r;
    memset(p.data, 0, sizeof p.data);
    p.type = HE_PRODUKTION;
    p.flags = HE_FLAG_RESTRICTED;
    int16_t product = kStuhl;
    memcpy(p.data + he_prod::PRODUCT, &product, 2);
    // One copy fills two neighbouring words, the workshop at WORKSHOP and the store right after
    // it.
    int32_t ids[2] = {werkstatt->id, lager->id};
    memcpy(p.data + he_prod::WORKSHOP, ids, sizeof ids);
    int32_t made = cm_RequestAllocHE(&p);
    while (made >= 0 && cm_GetRequestState(made) == CM_STATE_PENDING && Clock::now() < deadline) cmt::pump();
    HE* production = he_FromRef(cm_GetRequestResult(made));
    if (!production) return 6;
    // The hook needs the action itself, so the worker can be bound only after the request has come
    // back.
    sv_ChangePlayerHE(werkstatt, nullptr, worker->slot, production);
  }
  // The minute within hour 9: 70 - 60 = 10, so kMinutes has to stay between 60 and 119.
  gm_Date end = {0, 9, kMinutes - 60, 0};
  int32_t tick = -1;
  bool seen = false;
  while (Clock::now() < deadline && !nt_ConnLost) {
    cmt::pump();
    // Sticky, because a count of zero also holds before the transport has arrived; without it the
    // loop could not tell "not yet" from "over".
    seen |= transports() > 0;
    bool done = gm_CompareDate(&gm_CurrentDate, &end) >= 0;
    if (done && seen && transports() == 0) break;
    // At most one tick is under way: the next is built from gm_CurrentDate, which moves only when
    // the last one has run. At one minute a tick, 08:00 to 09:10 takes 70 of them.
    if (id == 1 && !done && (tick < 0 || cm_GetRequestState(tick) != CM_STATE_PENDING)) {
      gm_Date next = gm_CurrentDate;
      gm_AddTime(&next, 0, 1, 0);
      tick = cm_RequestClockTick(&next);
    }
  }
  // Written after a timeout too, so a run that got stuck shows its state in the failed comparison.
  FILE* f = fopen(log.c_str(), "w");
  if (!f) return 7;
  fprintf(f, "seen %d live %d\n", int(seen), transports());
  fprintf(f, "cart parent %s flag %d condition %d link %d\n", cart->parent_id == strasse->id ? "road" : "other",
          int(cart->flag), int(cart->condition), int(gm_GetInt32(cart->class_data, 8)));
  gm_ObjektInst* chairs = gm_FindInListe(gm_Children(lager), kStuhl);
  fprintf(f, "chairs %d worker %d\n", chairs ? int(chairs->amount) : -1, int(gm_HandlungTyp(worker)));
  fprintf(f, "clock %d:%02d\n", int(gm_CurrentDate.hour), int(gm_CurrentDate.minute));
  fprintf(f, "state %08x actions %08x\n", gm_StateCrc(), he_StateCrc());
  fclose(f);
  cm_Close();
  return 0;
}

TEST(TransportNet, TheFollowerCopyEndsWhereTheDecidingCopyDoes) {
  char tmpl[] = "/tmp/he_trans_netXXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  g_dir = std::string(tmpl) + "/";
  ASSERT_TRUE(write_protos(g_dir));
  std::vector<std::string> logs = cmt::run_machines("he", 2, machine);
  std::filesystem::remove_all(tmpl);
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_NE(logs[0].find("seen 1 live 0"), std::string::npos) << logs[0];
  EXPECT_NE(logs[0].find("cart parent road flag 0"), std::string::npos) << logs[0];
  EXPECT_NE(logs[0].find("link 0"), std::string::npos) << logs[0];
  EXPECT_NE(logs[0].find("worker 4"), std::string::npos) << logs[0]; // his action type, by packet
  EXPECT_EQ(logs[0].find("chairs -1"), std::string::npos) << logs[0];
  EXPECT_EQ(logs[0], logs[1]);
}

} // namespace
