// Privileges: who holds which right (a table of person fixtures), what a use answers and which
// dialog it opens (recording fakes of the dialog entries and of the message form), the
// descriptions written for a human head only, and records a computer caller may get wrong.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "actions/he.h"
#include "actions/he_types.h"
#include "gamestate/gm.h"
#include "gamestate/gm_hooks.h"
#include "platform/txt.h"
#include "platform/vfs.h"
#include "tests/fixtures/file_tree.h"
#include "tests/fixtures/res_writer.h"
#include "tests/town/town_fixture.h"
#include "town/prv.h"
#include "town/stadt_abrechnung.h"

namespace {

// What the fakes saw: the dialog's name, the user, the record's event, victim, number, variant.
struct Opened {
  std::string dialog;
  const gm_Character* user;
  uint8_t event;
  const gm_Character* victim;
  int32_t number, variant;
};
std::vector<Opened> g_opened;
uint8_t g_answer = 0; // every fake dialog's status byte
struct Shown {
  std::string form, text;
  int32_t word;
};
std::vector<Shown> g_shown;

// Installs a fake under the hook's own name: #name turns the token into the string the tests
// compare with. The lambda captures nothing and so works through the globals. It copies the
// record's fields at the moment of the call and reads g_answer only then, so a test may set
// another answer after SetUp.
#define PRV_FAKE(name)                                                                          \
  gm_Hook.name = [](gm_Character* user, PrvEvent* e) {                                          \
    g_opened.push_back({#name, user, e->event, e->victim, e->number, e->variant});              \
    return g_answer;                                                                            \
  }

// A town with three persons in fixed slots: person in slot 1, other in slot 2, spouse in slot 3.
// The fixture marries nobody; a test links two of them with Marry, asks through Ask and then reads
// e, g_opened and g_shown.
class Privileges : public twt::Town {
 protected:
  void SetUp() override {
    twt::Town::SetUp();
    // A fatal assertion in the base only leaves the base's SetUp. Without this return the body
    // would go on and place persons in a town that was not built.
    if (HasFatalFailure()) return;
    g_opened.clear();
    g_shown.clear();
    g_answer = 0x10;
    PRV_FAKE(ob_PrvWerbung);
    PRV_FAKE(ob_PrvMedicus);
    PRV_FAKE(ob_PrvBeweise);
    PRV_FAKE(ob_PrvErpressung);
    PRV_FAKE(ob_PrvBerufwechsel);
    PRV_FAKE(ob_PrvFurcht);
    PRV_FAKE(ob_PrvBeleidigung);
    PRV_FAKE(ob_PrvScheidung);
    PRV_FAKE(ob_PrvAbsetzen);
    PRV_FAKE(ob_PrvGesetz);
    PRV_FAKE(ob_PrvBecircen);
    PRV_FAKE(ob_PrvGegenspionage);
    PRV_FAKE(ob_PrvUnterschlagung);
    PRV_FAKE(ob_PrvSesselTausch);
    PRV_FAKE(ob_PrvHassErzeugen);
    PRV_FAKE(ob_PrvVerhoer);
    PRV_FAKE(ob_PrvArbeiterAusweisen);
    PRV_FAKE(ob_PrvBekehren);
    PRV_FAKE(ob_PrvFriedenStiften);
    PRV_FAKE(ob_PrvAbbitte);
    PRV_FAKE(ob_PrvBeweise2);
    PRV_FAKE(ob_PrvWunder);
    gm_Hook.prv_RunMessageForm = [](const char* form, const char* text, int32_t word) {
      g_shown.push_back({form, text, word});
    };
    person = Living(1, 5);
    other = Living(2, 3);
    spouse = Living(3, 3);
  }
  void TearDown() override {
    if (he_started) he_Exit();
    if (texts) {
      txt_Reset();
      vfs_exit(0);
    }
    twt::Town::TearDown();
  }
  // Every question starts from a cleared record, so a number, variant or description of an earlier
  // answer can't be mistaken for the new one. The filled record stays in e for the test to read. A
  // null who means person, so a null user has to be given to prv_Dispatch directly.
  uint8_t Ask(int n, uint8_t event, gm_Character* victim = nullptr, gm_Character* who = nullptr) {
    e = PrvEvent{};
    e.event = event;
    e.victim = victim;
    return prv_Dispatch(n, who ? who : person, &e);
  }
  // A person of the slot from a cleared record.
  gm_Character* Fresh(uint16_t slot, uint8_t kind) {
    // Clearing the whole record removes the flags, offices and links the last case left. The
    // slot's address stays the same, so person still points at the new person of slot 1 and Ask
    // needs no other argument.
    gm_Characters[slot] = gm_Character{};
    return Living(slot, kind);
  }
  void Marry(gm_Character* a, gm_Character* b) {
    a->verwandte[0] = b->id;
    b->verwandte[0] = a->id;
  }
  // A live action of the type whose first data word is the person's id, second the other's.
  void Action(uint8_t type, const gm_Character* first, const gm_Character* second) {
    if (!he_started) {
      ASSERT_EQ(he_Init(), 0);
      he_started = true;
    }
    he_Register(type, he_Nothing, he_Nothing);
    HE_request r = he_NewRequest(type, first->id, 0x01);
    std::memcpy(r.data, &first->id, 4);
    std::memcpy(r.data + 4, &second->id, 4);
    ASSERT_NE(he_Create(&r), nullptr);
  }
  // Text files of consecutive ids, one per (first id, texts).
  void Texts(const std::vector<std::pair<int32_t, std::vector<std::string>>>& files) {
    std::string folder = dir + "textbin_german";
    ASSERT_TRUE(ftree_MakeDirs(folder));
    std::vector<std::string> names;
    for (const auto& [first, lines] : files) {
      std::vector<resw_Text> t;
      for (const std::string& s : lines) t.push_back({"", 255, s});
      // The names follow from how many there are so far: prva, prvb, prvc. The size is read before
      // the new name is added, so the first file gets the letter a.
      names.push_back("prv" + std::string(1, char('a' + names.size())));
      ASSERT_TRUE(resw_WriteFile((folder + "/" + names.back() + ".res").c_str(), resw_Build(first, t)));
    }
    ASSERT_EQ(vfs_init(dir.c_str(), VFS_MODE_UPPER), 1);
    txt_Reset();
    for (const std::string& name : names) ASSERT_EQ(txt_LoadTextFile(name.c_str()), 1) << name;
    txt_EngineOpen = true;
    texts = true;
  }
  gm_Character* person = nullptr;
  gm_Character* other = nullptr;
  gm_Character* spouse = nullptr;
  PrvEvent e{};
  bool he_started = false;
  bool texts = false;
};

// A person of the holding table: kind 5, title, offices, flag word, vitality modifier,
// afflictions and the state of the spouse.
enum Spouse : uint8_t { LIVING, DEAD, REMOVED, UNKNOWN, NONE };
// The defaults describe a living, married person without title or office, so a row names only what
// differs. Rows use designated initialisers, which must follow the order of the members: flags
// before zustand, titel before spouse.
struct Fixture {
  uint8_t kind = 5;
  uint8_t titel = 0;
  uint8_t amt = 0;
  uint8_t zunft = 0;
  uint32_t flags = 0;
  int32_t vitality = 0;
  uint32_t zustand = 0;
  Spouse spouse = LIVING;
};

// Each row builds person and spouse anew and asks for one right with PRV_BESCHREIBEN, which must
// only answer. Limits come in pairs: a vitality modifier of -21 gives the right to healing and -20
// does not; zustand 0x10 does and 0x0f does not, so the low four bits do not count. Title 3 finds
// right 1 outgrown, right 5 held and right 9 not yet reached.
TEST_F(Privileges, WhoHoldsWhat) {
  struct Case {
    const char* what;
    Fixture f;
    int n;
    uint8_t want;
  };
  const Case cases[] = {
      {"title 3 has outgrown the first title right", {.titel = 3}, 1, PRV_UEBERHOLT},
      {"title 3 holds its own", {.titel = 3}, 5, PRV_GEHALTEN},
      {"title 3 lies below the fourth", {.titel = 3}, 9, PRV_NICHT},
      {"title 3 instils fear", {.titel = 3}, 7, PRV_GEHALTEN},
      {"title 3 insults", {.titel = 3}, 8, PRV_GEHALTEN},
      {"not while in an insult exchange", {.titel = 3, .flags = PRV_BIT_BELEIDIGUNG}, 8, PRV_NICHT},
      {"title 6 has outgrown 4 and 5", {.titel = 6}, 11, PRV_UEBERHOLT},
      {"title 6: 12", {.titel = 6}, 12, PRV_GEHALTEN},
      {"title 6: 13", {.titel = 6}, 13, PRV_GEHALTEN},
      {"title 6: 15", {.titel = 6}, 15, PRV_GEHALTEN},
      {"title 6: 16", {.titel = 6}, 16, PRV_GEHALTEN},
      {"title 0 holds the first", {}, 1, PRV_GEHALTEN},
      {"title 0 nothing of title 6", {}, 16, PRV_NICHT},
      {"a blackmailed office 14 is blocked", {.amt = 14, .flags = PRV_BIT_ERPRESST}, 33, PRV_GESPERRT},
      {"office 14 embezzles", {.amt = 14}, 33, PRV_GEHALTEN},
      {"once", {.amt = 14, .flags = PRV_BIT_UNTERSCHLAGUNG}, 33, PRV_NICHT},
      {"office 14 looks after the buildings", {.amt = 14}, 32, PRV_GEHALTEN},
      {"office 14 draws a salary", {.amt = 14}, 17, PRV_GEHALTEN},
      {"office 14 moves a dismissal", {.amt = 14}, 18, PRV_GEHALTEN},
      {"the motion once", {.amt = 14, .flags = PRV_BIT_ABSETZUNG}, 18, PRV_NICHT},
      {"office 14 charms nobody", {.amt = 14}, 28, PRV_NICHT},
      {"office 18 its first law", {.amt = 18}, 19, PRV_GEHALTEN},
      {"office 18 has no second law", {.amt = 18}, 20, PRV_NICHT},
      {"the first law once", {.amt = 18, .flags = PRV_BIT_GESETZ1}, 19, PRV_NICHT},
      {"office 24 its second law", {.amt = 24}, 20, PRV_GEHALTEN},
      {"a blackmailed law holder", {.amt = 24, .flags = PRV_BIT_ERPRESST}, 20, PRV_GESPERRT},
      {"no office, no law", {}, 19, PRV_NICHT},
      {"corporation chair 33", {.zunft = 33}, 26, PRV_GEHALTEN},
      {"a corporation office's salary", {.zunft = 28}, 17, PRV_GEHALTEN},
      {"no office, no salary", {}, 17, PRV_NICHT},
      {"office 27 makes peace", {.amt = 27}, 42, PRV_GEHALTEN},
      {"office 13 may not accuse", {.amt = 13}, 3, PRV_NICHT},
      {"anybody else may", {}, 3, PRV_GEHALTEN},
      {"no blackmail while blackmailing", {.flags = PRV_BIT_ERPRESSER}, 4, PRV_NICHT},
      {"a widower courts", {.spouse = DEAD}, 0, PRV_GEHALTEN},
      {"a married person does not", {}, 0, PRV_NICHT},
      {"a removed wife frees him", {.spouse = REMOVED}, 0, PRV_GEHALTEN},
      {"a spouse nobody finds", {.spouse = UNKNOWN}, 0, PRV_NICHT},
      {"nobody married", {.spouse = NONE}, 0, PRV_GEHALTEN},
      {"nobody to divorce below title 5", {.titel = 4}, 14, PRV_NICHT},
      {"title 5 divorces a living spouse", {.titel = 5}, 14, PRV_GEHALTEN},
      {"but not a dead one", {.titel = 5, .spouse = DEAD}, 14, PRV_NICHT},
      {"nor one nobody finds", {.titel = 5, .spouse = UNKNOWN}, 14, PRV_NICHT},
      {"healing: below -20", {.vitality = -21}, 2, PRV_GEHALTEN},
      {"healing: -20 is well", {.vitality = -20}, 2, PRV_NICHT},
      {"healing: a second affliction", {.zustand = 0x10}, 2, PRV_GEHALTEN},
      {"healing: the first alone", {.zustand = 0x0f}, 2, PRV_NICHT},
      {"healing once", {.flags = PRV_BIT_MEDICUS, .zustand = 0x10}, 2, PRV_NICHT},
      {"kind 5 changes profession", {}, 6, PRV_GEHALTEN},
      {"kind 3 does not", {.kind = 3}, 6, PRV_NICHT},
      {"kind 15 holds nothing", {.kind = 15}, 1, PRV_NICHT},
      {"nor the town", {.kind = 10}, 3, PRV_NICHT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gm_Character* p = Fresh(1, c.f.kind);
    gm_Character* s = Fresh(3, 3);
    Marry(p, s);
    p->titel = c.f.titel;
    p->amt = c.f.amt;
    p->amt_extra[2] = c.f.zunft;
    p->flags = c.f.flags;
    std::memcpy(reinterpret_cast<uint8_t*>(p) + GM_CHR_VITALITY_MOD, &c.f.vitality, 4);
    p->zustand = c.f.zustand;
    // The spouse's state is set after Marry, because it alters a marriage that already exists. A
    // dead or removed spouse keeps the link and changes in the spouse's own record; unknown and
    // none change only the link on the person's side, 999999 being an id that leads to nobody.
    if (c.f.spouse == DEAD) s->active = 0;
    if (c.f.spouse == REMOVED) s->kind = 15;
    if (c.f.spouse == UNKNOWN) p->verwandte[0] = 999999;
    if (c.f.spouse == NONE) p->verwandte[0] = -1;
    EXPECT_EQ(Ask(c.n, PRV_BESCHREIBEN), c.want);
  }
  EXPECT_TRUE(g_opened.empty());
  EXPECT_TRUE(g_shown.empty());
  EXPECT_TRUE(twt::sent().empty()) << "asking sends nothing";
}

// Both rights lead to the same dialog and differ in the record: number gets the law of the
// holder's office, variant is 1 for right 19 and 2 for right 20. Office 18 gives law 3 as its
// first and has no second; office 24 gives law 1 as its second. The dialog's 0x80 comes back
// joined with 0x02 for the holder and with 0x0A through a victim.
TEST_F(Privileges, TheLawPrivilegesNameTheirLaw) {
  person->amt = 18;
  ASSERT_EQ(Ask(19, PRV_BESCHREIBEN), PRV_GEHALTEN);
  EXPECT_EQ(e.number, 3);
  EXPECT_EQ(Ask(20, PRV_NUTZEN), PRV_NICHT);
  EXPECT_TRUE(g_opened.empty());
  g_answer = 0x80;
  ASSERT_EQ(Ask(19, PRV_NUTZEN), 0x82);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0].dialog, "ob_PrvGesetz");
  EXPECT_EQ(g_opened[0].number, 3);
  EXPECT_EQ(g_opened[0].variant, 1);
  // The blackmailer changes the victim's second law.
  other->amt = 24;
  // Without an office of his own, person can get a law only from the victim. The test sets no
  // PRV_BIT_ERPRESST on the victim: the bit on the blackmailer is enough for the use.
  person->amt = 0;
  person->flags = PRV_BIT_ERPRESSER;
  g_opened.clear();
  ASSERT_EQ(Ask(20, PRV_NUTZEN_OPFER, other), 0x8A);
  ASSERT_EQ(g_opened.size(), 1u);
  EXPECT_EQ(g_opened[0].victim, other);
  EXPECT_EQ(g_opened[0].number, 1);
  EXPECT_EQ(g_opened[0].variant, 2);
  other->flags = PRV_BIT_GESETZ2;
  EXPECT_EQ(Ask(20, PRV_BESCHREIBEN_OPFER, other), PRV_NICHT);
}

// The holder and his blackmailer ask about the same office. The holder is answered PRV_GESPERRT
// even for a use, while the blackmailer gets through with the victim's events and is refused with
// the plain one, as he has no office himself.
TEST_F(Privileges, ABlackmailerUsesHisVictimsOffice) {
  other->amt = 14;
  other->flags = PRV_BIT_ERPRESST;
  person->flags = PRV_BIT_ERPRESSER;
  EXPECT_EQ(Ask(33, PRV_BESCHREIBEN, nullptr, other), PRV_GESPERRT);
  EXPECT_EQ(Ask(33, PRV_NUTZEN, nullptr, other), PRV_GESPERRT);
  EXPECT_TRUE(g_opened.empty()) << "the blocked holder opens nothing";
  EXPECT_EQ(Ask(33, PRV_BESCHREIBEN_OPFER, other), PRV_DURCH_OPFER);
  EXPECT_EQ(Ask(33, PRV_BESCHREIBEN), PRV_NICHT) << "not his own office";
  g_answer = 0x90;
  // 0x90 joined with 0x0A gives 0x9A. Right 44 below gets the same 0x90 from its dialog and yet
  // answers with PRV_DURCH_OPFER alone.
  EXPECT_EQ(Ask(33, PRV_NUTZEN_OPFER, other), 0x9A);
  EXPECT_EQ(Ask(44, PRV_NUTZEN_OPFER, other), PRV_NICHT) << "office 14 has no inquisitor";
  other->amt = 18;
  EXPECT_EQ(Ask(44, PRV_NUTZEN_OPFER, other), PRV_DURCH_OPFER) << "the dialog's answer is not passed";
  ASSERT_EQ(g_opened.size(), 2u);
  EXPECT_EQ(g_opened[0].dialog, "ob_PrvUnterschlagung");
  EXPECT_EQ(g_opened[1].dialog, "ob_PrvBeweise2");
  for (const Opened& o : g_opened) {
    EXPECT_EQ(o.user, person);
    EXPECT_EQ(o.victim, other);
    EXPECT_EQ(o.event, PRV_NUTZEN_OPFER);
  }
  // The use bit lives on the victim; without blackmail nothing goes through him.
  other->amt = 14;
  // Added to the flags and not assigned, so the blackmail stays in force and the refusal comes
  // from the used right. The assignment after it takes the use bit away again, which leaves the
  // missing PRV_BIT_ERPRESSER as the reason for the last refusal.
  other->flags |= PRV_BIT_UNTERSCHLAGUNG;
  EXPECT_EQ(Ask(33, PRV_BESCHREIBEN_OPFER, other), PRV_NICHT);
  other->flags = PRV_BIT_ERPRESST;
  person->flags = 0;
  EXPECT_EQ(Ask(33, PRV_BESCHREIBEN_OPFER, other), PRV_NICHT);
}

// A victim must be a filled slot of the table before his office counts. The copy and the removed
// person both hold office 14, which would give right 33, so their refusal comes from the pointer
// or the kind and not from a lacking office.
TEST_F(Privileges, AComputerCallersVictimIsCheckedBeforeUse) {
  person->flags = PRV_BIT_ERPRESSER;
  gm_Character outside = *other; // a copy, no slot of the table
  outside.amt = 14;
  // An address inside the table but four bytes into a record: a check of the table's two ends
  // alone would let it through.
  gm_Character* half = reinterpret_cast<gm_Character*>(reinterpret_cast<uint8_t*>(other) + 4);
  gm_Character* past = &gm_Characters[GM_MAX_CHARACTERS];
  other->amt = 14;
  gm_Character* removed = Living(4, 15);
  removed->amt = 14;
  gm_Character* free_slot = &gm_Characters[5];
  for (gm_Character* v : {static_cast<gm_Character*>(nullptr), &outside, half, past, removed, free_slot}) {
    for (int n : {33, 19, 18}) {
      EXPECT_EQ(Ask(n, PRV_NUTZEN_OPFER, v), PRV_NICHT) << n;
      EXPECT_EQ(Ask(n, PRV_BESCHREIBEN_OPFER, v), PRV_NICHT) << n;
    }
  }
  EXPECT_TRUE(g_opened.empty());
}

TEST_F(Privileges, BadNumbersPersonsAndEvents) {
  for (int n : {-1, 46, 255, INT_MAX, INT_MIN}) EXPECT_EQ(Ask(n, PRV_BESCHREIBEN), PRV_FEHLER) << n;
  PrvEvent rec{};
  rec.event = PRV_BESCHREIBEN;
  EXPECT_EQ(prv_Dispatch(1, nullptr, &rec), PRV_FEHLER);
  EXPECT_EQ(prv_Dispatch(1, person, nullptr), PRV_FEHLER);
  // An event a handler does not know, and the victim's events on a right of one's own.
  person->amt = 14;
  // Title, office and spouse are given so that a number of the rights are really held: what the
  // next loop sees refused is the event, not the person.
  person->titel = 5;
  Marry(person, spouse);
  for (uint8_t ev : {uint8_t(0), uint8_t(5), uint8_t(255)})
    for (int n = 0; n < PRV_COUNT; ++n) EXPECT_EQ(Ask(n, ev), PRV_NICHT) << n << " event " << int(ev);
  for (int n : {1, 2, 12, 14, 17, 32})
    for (uint8_t ev : {PRV_BESCHREIBEN_OPFER, PRV_NUTZEN_OPFER}) EXPECT_EQ(Ask(n, ev, other), PRV_NICHT) << n;
  EXPECT_TRUE(g_opened.empty());
}

// The rows show three ways of treating the dialog's status byte. Rights 0, 6, 18 and 33 join it
// with 0x02, so 0x81 becomes 0x83 and 0x60 becomes 0x62. Rights 2 and 14 hand it on unchanged,
// right 2 even a 0x00. The other rights with a dialog drop it and answer 0x02.
TEST_F(Privileges, AUseOpensItsDialogAndAnswersAsTheRowSays) {
  using Setup = std::function<void(gm_Character* p)>;
  struct Case {
    int n;
    Setup setup;
    uint8_t answer; // the dialog's
    uint8_t want;
    const char* dialog; // null: none opened
  };
  const Setup none = [](gm_Character*) {};
  const Case cases[] = {
      {0, [](gm_Character* p) { p->verwandte[0] = -1; }, 0x81, 0x83, "ob_PrvWerbung"},
      {2, [](gm_Character* p) { p->zustand = 0x100; }, 0x81, 0x81, "ob_PrvMedicus"},
      {2, [](gm_Character* p) { p->zustand = 0x100; }, 0x00, 0x00, "ob_PrvMedicus"},
      {3, none, 0x20, 0x02, "ob_PrvBeweise"},
      {4, none, 0x90, 0x02, "ob_PrvErpressung"},
      {6, [](gm_Character* p) { p->kind = 6; }, 0x10, 0x12, "ob_PrvBerufwechsel"},
      {6, none, 0x10, 0x02, nullptr}, // a computer's head changes no profession here
      {7, [](gm_Character* p) { p->titel = 3; }, 0x01, 0x02, "ob_PrvFurcht"},
      {8, [](gm_Character* p) { p->titel = 4; }, 0x81, 0x02, "ob_PrvBeleidigung"},
      {14, [](gm_Character* p) { p->titel = 5; }, 0x11, 0x11, "ob_PrvScheidung"},
      {18, [](gm_Character* p) { p->amt = 5; }, 0x90, 0x92, "ob_PrvAbsetzen"},
      {18, [](gm_Character* p) { p->amt = 5; }, 0x60, 0x62, "ob_PrvAbsetzen"},
      {28, [](gm_Character* p) { p->amt = 22; }, 0x60, 0x02, "ob_PrvBecircen"},
      {29, [](gm_Character* p) { p->amt = 26; }, 0x10, 0x02, "ob_PrvGegenspionage"},
      {33, [](gm_Character* p) { p->amt = 14; }, 0x90, 0x92, "ob_PrvUnterschlagung"},
      {36, [](gm_Character* p) { p->amt = 27; }, 0x10, 0x02, "ob_PrvSesselTausch"},
      {37, [](gm_Character* p) { p->amt = 24; }, 0x10, 0x02, "ob_PrvHassErzeugen"},
      {39, [](gm_Character* p) { p->amt = 23; }, 0x10, 0x02, "ob_PrvVerhoer"},
      {40, [](gm_Character* p) { p->amt = 25; }, 0x10, 0x02, "ob_PrvArbeiterAusweisen"},
      {41, [](gm_Character* p) { p->amt = 21; }, 0x10, 0x02, "ob_PrvBekehren"},
      {42, [](gm_Character* p) { p->amt = 27; }, 0x10, 0x02, "ob_PrvFriedenStiften"},
      {43, [](gm_Character* p) { p->amt = 24; }, 0x10, 0x02, "ob_PrvAbbitte"},
      {44, [](gm_Character* p) { p->amt = 22; }, 0x10, 0x02, "ob_PrvBeweise2"},
      {45, [](gm_Character* p) { p->amt = 26; }, 0x10, 0x02, "ob_PrvWunder"},
      {1, none, 0x10, 0x02, nullptr}, // a right shown to nobody: a computer's head
      {35, [](gm_Character* p) { p->amt = 15; }, 0x10, 0x02, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    gm_Character* p = Fresh(1, 5);
    // The marriage is made before the row's setup, because a setup may undo it: the row for right
    // 0 puts -1 over the link.
    Marry(p, spouse);
    c.setup(p);
    g_opened.clear();
    g_answer = c.answer;
    EXPECT_EQ(Ask(c.n, PRV_NUTZEN), c.want);
    if (!c.dialog) {
      EXPECT_TRUE(g_opened.empty());
      continue;
    }
    ASSERT_EQ(g_opened.size(), 1u);
    EXPECT_EQ(g_opened[0].dialog, c.dialog);
    EXPECT_EQ(g_opened[0].user, p);
    EXPECT_EQ(g_opened[0].event, PRV_NUTZEN);
  }
  EXPECT_TRUE(g_shown.empty()) << "a computer's person sees no message";
}

// Right 3 depends on the live actions and not only on the person's record: the action names person
// first and other second, and only the first loses the right to accuse.
TEST_F(Privileges, ATrialOrACourtshipOfTheHeadChangesWhatHeHolds) {
  Action(44, person, other); // he accuses
  EXPECT_EQ(Ask(3, PRV_BESCHREIBEN), PRV_NICHT);
  EXPECT_EQ(Ask(3, PRV_BESCHREIBEN, nullptr, other), PRV_GEHALTEN) << "the accused may";
}

TEST_F(Privileges, AHumanHeadReadsDescriptionsAndMessages) {
  std::vector<std::string> titles, offices;
  // The numbers in the texts show which id was read: T7 is id 272 + 7 and O45 is 525 + 45. The
  // head's sex of 1 shifts both lists by half their length, titles by 7 and offices by 35, so
  // title 0 reads T7, and offices 10 and 30 read O45 and O65.
  for (int i = 0; i < 14; ++i) titles.push_back("T" + std::to_string(i));
  for (int i = 0; i < 70; ++i) offices.push_back("O" + std::to_string(i));
  Texts({{272, titles},
         {525, offices},
         {6369, {"free to court", "courting %0N0"}},
         {6451, {"a simple house", "as %s a simple house"}},
         {6550, {"salaries", "%s %i;"}}});
  person->kind = 7;
  ASSERT_EQ(Ask(1, PRV_BESCHREIBEN), PRV_GEHALTEN);
  EXPECT_STREQ(e.description, "") << "nothing written for a computer's head";
  gm_Character* head = Living(6, 6);
  head->sex = 1;
  ASSERT_EQ(Ask(1, PRV_BESCHREIBEN, nullptr, head), PRV_GEHALTEN);
  EXPECT_STREQ(e.description, "a simple house");
  // For a human head the use of right 1 opens no dialog but shows the second text of its pair in a
  // message form, with the title put in for %s.
  ASSERT_EQ(Ask(1, PRV_NUTZEN, nullptr, head), PRV_GEHALTEN);
  ASSERT_EQ(g_shown.size(), 1u);
  EXPECT_EQ(g_shown[0].form, "privillegien\\prv_small");
  EXPECT_EQ(g_shown[0].text, "as T7 a simple house") << "a woman's title";
  EXPECT_EQ(g_shown[0].word, PRV_PANEL_WORD);
  EXPECT_TRUE(g_opened.empty());
  // The office income: a line per office, the salary asked and not paid.
  head->amt = 10;
  head->amt_extra[2] = 30;
  stadt_AmtsGehalt pay{};
  ASSERT_EQ(stadt_CalcAmtsGehalt(head->slot, 0, &pay), 1);
  twt::sent().clear();
  ASSERT_EQ(Ask(17, PRV_NUTZEN, nullptr, head), PRV_GEHALTEN);
  Drain();
  ASSERT_EQ(g_shown.size(), 2u);
  EXPECT_EQ(g_shown[1].text, "O45 " + std::to_string(pay.gehaltAmt) + ";O65 " + std::to_string(pay.gehaltZunft) + ";");
  EXPECT_TRUE(twt::sent().empty());
  // The message form by size: 11 big, 34 very big.
  head->titel = 4;
  ASSERT_EQ(Ask(11, PRV_NUTZEN, nullptr, head), PRV_GEHALTEN);
  ASSERT_EQ(Ask(34, PRV_NUTZEN, nullptr, head), PRV_GEHALTEN);
  ASSERT_EQ(g_shown.size(), 4u);
  EXPECT_EQ(g_shown[2].form, "privillegien\\prv_big");
  EXPECT_EQ(g_shown[3].form, "privillegien\\prv_very_big");
  // A courtship of the head's own names the courted person.
  head->verwandte[0] = -1;
  ASSERT_EQ(Ask(0, PRV_BESCHREIBEN, nullptr, head), PRV_GEHALTEN);
  EXPECT_STREQ(e.description, "free to court");
  Action(65, head, other);
  ASSERT_EQ(Ask(0, PRV_BESCHREIBEN, nullptr, head), PRV_GEHALTEN);
  // rfind with position 0 can match only at the start, so this tests the prefix. The rest is the
  // name put in for the placeholder and is left open.
  EXPECT_EQ(std::string(e.description).rfind("courting ", 0), 0u) << e.description;
}

} // namespace
