// The network menus: the list of a search built from tables of found servers (hostile
// announcements among them), the parameter blocks of a hosted game byte by byte, the player
// count's range, the network template written and offered by the city choice, and one search
// over loopback that finds the game the menu's host path started.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/gm.h"
#include "gamestate/savegame/ls_savegame.h"
#include "locations/lc_init.h"
#include "platform/vfs.h"
#include "server/server_api.h"
#include "shell/game_run.h"
#include "display/d2_archive.h"
#include "shell/menus/ls_menus.h"
#include "shell/menus/menu_aids.h"
#include "shell/menus/net_menu.h"
#include "shell/menus/new_game.h"
#include "shell/settings.h"
#include "tests/shell/menu_fixture.h"
#include "tests/shell/round_fixture.h"
#include "units/d2.v1/d2_field.h"
#include "units/d2.v1/d2_form.h"
#include "units/d2.v1/d2_win.h"
#include "units/d2.v1/d2_obj.h"
#include "units/net/net.h"
#include "units/net/netserver.h"

namespace {

namespace fs = std::filesystem;

// ---- the list ----

struct Announce {
  // The defaults describe a plain new game, so a case spells out just the fields it is about. The
  // address is a bare pointer and must outlive the record; the callers here pass string literals.
  int32_t kind = NT_ENTRY_NEW;
  const char* address = "10.0.0.2";
  std::string name = "Augsburg";
  uint8_t players = 2;
  uint16_t port = 7531;
  std::string save;            // kind 127
  std::vector<int32_t> ids;    // kind 127: the eight values, -1 behind
};

// Builds the raw bytes a server would have sent. The entry starts zeroed, so a name shorter than
// its field is ended by the zeros behind it, and for a new game the bytes from 42 on stay zero.
nt_ServerEntry Entry(const Announce& a) {
  nt_ServerEntry e{};
  snprintf(e.address, sizeof e.address, "%s", a.address);
  e.data[0] = 1;
  // The kind stands in the block as well as in the entry's own tag set at the end; the two are
  // kept in agreement here.
  e.data[2] = a.kind == NT_ENTRY_SAVED ? 4 : 1;
  e.data[4] = 106;
  // The name field is bytes 6 to 37. With 32 characters the player count at byte 38 follows
  // directly, so a reader that looks for a zero would run on into it.
  memcpy(e.data + 6, a.name.data(), std::min<size_t>(a.name.size(), 32)); // a full field has no end
  e.data[38] = a.players;
  // The port goes in low byte first: 7531 is 0x1D6B, so byte 40 holds 0x6B and byte 41 holds 0x1D.
  e.data[40] = uint8_t(a.port), e.data[41] = uint8_t(a.port >> 8);
  if (a.kind == NT_ENTRY_SAVED) {
    memcpy(e.data + 42, a.save.data(), std::min<size_t>(a.save.size(), 32));
    for (int i = 0; i < 8; ++i) {
      const int32_t v = i < int(a.ids.size()) ? a.ids[i] : -1;
      // Offset 74 is no multiple of 4, so the value is copied bytewise instead of stored through
      // an int32_t pointer. The eight values end at 74 + 8 * 4 = 106, the length written at byte
      // 4.
      memcpy(e.data + 74 + 4 * i, &v, 4);
    }
  }
  e.kind = a.kind;
  return e;
}

// The saves this machine holds: name -> the header's player count and values.
std::map<std::string, std::pair<int, std::vector<int32_t>>> g_saves;

// Takes the place of reading a save's header from disk and is handed to the list builder as its
// callback. An unknown name returns false and leaves the header untouched; values the table does
// not give become -1, as in an announcement.
bool FakeHeader(const char* save, ls_Header* h) {
  auto it = g_saves.find(save);
  if (it == g_saves.end()) return false;
  *h = ls_Header{};
  h->spieler_anzahl = uint8_t(it->second.first);
  for (int i = 0; i < 8; ++i) h->checks[i] = i < int(it->second.second.size()) ? it->second.second[i] : -1;
  return true;
}

// One announcement table with the rows expected from it. The expected names are compared in order,
// so a case checks the rows' sequence as well as which servers are kept.
struct ListCase {
  const char* what;
  int32_t mode;
  std::vector<Announce> entries;
  std::vector<std::string> listed; // the rows' names (a saved game: "name/save")
};

// GoogleTest finds this overload by argument lookup and prints the description when a case fails,
// instead of the bytes of the struct.
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.what; }

class NetMenuList : public ::testing::TestWithParam<ListCase> {
 protected:
  void SetUp() override {
    // "Nine" counts nine players although a header has room for eight values. Its announcement
    // matches on all eight, so the count alone must rule it out.
    g_saves = {{"Pair", {2, {11, 22}}},
               {"Full", {8, {1, 2, 3, 4, 5, 6, 7, 8}}},
               {"Nine", {9, {1, 2, 3, 4, 5, 6, 7, 8}}}};
  }
};

Announce Saved(const char* name, const char* save, std::vector<int32_t> ids) {
  Announce a;
  a.kind = NT_ENTRY_SAVED;
  a.name = name;
  a.save = save;
  a.ids = std::move(ids);
  return a;
}

Announce Named(std::string name, const char* address = "10.0.0.2") {
  Announce a;
  a.name = std::move(name);
  a.address = address;
  return a;
}

// One server more than the list shows. All nine are valid and differ by name, so the result tells
// which one was dropped.
std::vector<Announce> Nine() {
  std::vector<Announce> v;
  for (int i = 0; i < 9; ++i) v.push_back(Named("T" + std::to_string(i)));
  return v;
}

// Gives eight names, T0 to T7: servers are kept in table order and the last one, T8, falls away.
std::vector<std::string> NineNames() {
  std::vector<std::string> v;
  for (int i = 0; i < 8; ++i) v.push_back("T" + std::to_string(i));
  return v;
}

// Mode 0 lists new games and mode 1 saved ones. Values are compared position by position: {22, 11}
// against a header of {11, 22} fails, while {11, 22, 99, 98} passes because the header counts two
// players and the rest is not looked at. The long save name is 8 * 4 = 32 characters, so it has no
// end of its own and must not be taken for "Pair".
const ListCase kListCases[] = {
    {"mode 0 never lists a saved game", 0, {Named("Augsburg"), Saved("Augsburg", "Pair", {11, 22})}, {"Augsburg"}},
    {"mode 1 never lists a new game", 1, {Named("Augsburg"), Saved("Augsburg", "Pair", {11, 22})}, {"Augsburg/Pair"}},
    {"a save this machine lacks", 1, {Saved("Augsburg", "Elsewhere", {11, 22})}, {}},
    {"the header holds the players in another order", 1, {Saved("Augsburg", "Pair", {22, 11})}, {}},
    {"the first n values decide, n the header's count", 1, {Saved("Augsburg", "Pair", {11, 22, 99, 98})},
     {"Augsburg/Pair"}},
    {"all eight players", 1, {Saved("Augsburg", "Full", {1, 2, 3, 4, 5, 6, 7, 8})}, {"Augsburg/Full"}},
    {"a header counting 9 players is not offered", 1, {Saved("Augsburg", "Nine", {1, 2, 3, 4, 5, 6, 7, 8})}, {}},
    {"a ninth server is not listed", 0, Nine(), NineNames()},
    {"a save name that leaves the folder", 1, {Saved("Augsburg", "..\\x", {11, 22}), Saved("Bremen", "Pair", {11, 22})},
     {"Bremen/Pair"}},
    {"game names that are no plain names", 0,
     {Named(""), Named("a/b"), Named("C:town"), Named(".."), Named("back\\slash"), Named("Bremen")}, {"Bremen"}},
    {"a name filling its whole field stops at its end", 0, {Named(std::string(32, 'W'))}, {std::string(32, 'W')}},
    {"a save name filling its whole field names no save held here", 1, {Saved("Augsburg", "PairPairPairPairPairPairPairPair", {11, 22})},
     {}},
};

TEST_P(NetMenuList, GivesTheListedRows) {
  const ListCase& c = GetParam();
  std::vector<nt_ServerEntry> table;
  for (const Announce& a : c.entries) table.push_back(Entry(a));
  main_ServerRow rows[NET_MAX_SERVERS];
  const int32_t n = main_BuildServerList(table.data(), int32_t(table.size()), c.mode, rows, FakeHeader);
  std::vector<std::string> got;
  for (int32_t i = 0; i < n; ++i) {
    // An empty save name marks a row of a new game. Joining both names with a slash lets one
    // string comparison cover the two kinds of row.
    got.push_back(rows[i].save[0] ? std::string(rows[i].name) + "/" + rows[i].save : std::string(rows[i].name));
    // The archive is not open here: every row falls back to Berlin's arms.
    EXPECT_STREQ(rows[i].arms, NET_ARMS_FALLBACK);
  }
  EXPECT_EQ(got, c.listed);
}

// Test names may not hold spaces or punctuation, so the cases are named by their index and the
// description is left to PrintTo.
INSTANTIATE_TEST_SUITE_P(Cases, NetMenuList, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase>& i) { return "case" + std::to_string(i.index); });

TEST(NetMenuRow, CarriesTheSendersAddressThePortAndTheCount) {
  Announce a = Named("Augsburg", "192.168.1.7");
  a.players = 5;
  // 40123 is 0x9CBB: both bytes have their top bit set, so reading either byte, or the whole port,
  // as a signed number would give a wrong value.
  a.port = 40123;
  const nt_ServerEntry e = Entry(a);
  // The row is left uninitialised on purpose of the checks below: the empty save name must have
  // been written by the list builder. The entry number is the index into the table passed in, here
  // 0.
  main_ServerRow row;
  ASSERT_EQ(main_BuildServerList(&e, 1, 0, &row, FakeHeader), 1);
  EXPECT_STREQ(row.address, "192.168.1.7");
  EXPECT_EQ(row.players, 5);
  EXPECT_EQ(row.port, 40123);
  EXPECT_EQ(row.entry, 0);
  EXPECT_STREQ(row.save, "");
}

// ---- the blocks ----

std::vector<uint8_t> Expected(uint16_t kind, const char* name, uint8_t players, uint16_t port) {
  // Builds the wanted block by hand from fixed offsets, apart from the code under test. What is
  // not set stays zero, so for a new game the save name and the eight values must be zeros and not
  // -1.
  std::vector<uint8_t> b(106, 0);
  b[0] = 1, b[2] = uint8_t(kind), b[4] = 106;
  memcpy(b.data() + 6, name, strlen(name));
  b[38] = players;
  b[40] = uint8_t(port), b[41] = uint8_t(port >> 8);
  return b;
}

TEST(NetMenuBlock, KindOneCarriesTheCityThePlayersAndThePort) {
  uint8_t block[SRV_PARAMS_SIZE];
  // The filler byte makes a gap visible: a byte that main_FillNewGameParams does not write would
  // stay 0xEE and differ from the expected zero.
  memset(block, 0xEE, sizeof block);
  main_FillNewGameParams(block, "Augsburg", 3, 0x1D6B);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 106), Expected(1, "Augsburg", 3, 0x1D6B));
  // A name longer than its field keeps its end.
  main_FillNewGameParams(block, std::string(40, 'x').c_str(), 2, 0);
  // Of the 40 characters 31 fit, in bytes 6 to 36; byte 37, the last of the field, stays zero.
  EXPECT_EQ(block[37], 0);
  EXPECT_EQ(block[36], 'x');
}

TEST(NetMenuBlock, KindFourCarriesTheHeadersTownCountSaveAndPlayers) {
  ls_Header h{};
  snprintf(h.stadt, sizeof h.stadt, "%s", "Augsburg");
  h.spieler_anzahl = 2;
  // The count is 2, yet values behind the second are set too, so the test demands that all eight
  // are copied whatever the count says. 0x01020304 shows the byte order, and -1 and -2 show that
  // negative values keep their bits.
  const int32_t ids[8] = {0x01020304, -1, 7, 0, 0, 0, 0, -2};
  memcpy(h.checks, ids, sizeof ids);
  uint8_t block[SRV_PARAMS_SIZE];
  main_FillSavedGameParams(block, h, "VOBRA_SAVEGAME_4", 7531);
  std::vector<uint8_t> want = Expected(4, "Augsburg", 2, 7531);
  memcpy(want.data() + 42, "VOBRA_SAVEGAME_4", 16);
  // Each value lies low byte first: 0x01020304 becomes 4, 3, 2, 1, and -2 becomes FE FF FF FF.
  const uint8_t values[32] = {4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF, 7, 0, 0, 0, 0, 0, 0, 0,
                              0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF};
  memcpy(want.data() + 74, values, 32);
  EXPECT_EQ(std::vector<uint8_t>(block, block + 106), want);
}

// ---- the player count ----

using namespace menu_test;

// The scripted keys and probes name the screen they are meant for by an id made from the menu
// function itself.
const sv_ScreenId kCount = sv_ScreenIdOf(main_ChoosePlayerCount);
const sv_ScreenId kCity = sv_ScreenIdOf(main_ChooseStadt);
const sv_ScreenId kSearch = sv_ScreenIdOf(main_SearchServers);

const d2_InputIcon* NumberField() {
  for (const d2_InputIcon& f : d2_InputIcons)
    if (f.in_use && (f.flags & D2_FF_NUMBER)) return &f;
  return nullptr;
}

// The field exists while its menu is open. The probe copies its range and value here, and the test
// compares them after the menu has returned.
int32_t g_min = 0, g_max = 0, g_value = 0;
void ReadField() {
  const d2_InputIcon* f = NumberField();
  ASSERT_NE(f, nullptr);
  g_min = f->minimum, g_max = f->maximum, g_value = f->value;
}

class NetMenuCount : public MenuTest {};

TEST_F(NetMenuCount, StartsAtTheStoredCountWithinTwoToEightAndReturnTakesIt) {
  struct {
    // A stored count outside the range is moved to the nearer end: 0 and 1 start at 2, 200 starts
    // at 8. The field starts there, and Return stores that number.
    int stored, start;
  } cases[] = {{0, 2}, {1, 2}, {5, 5}, {8, 8}, {200, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The script is global and each round adds its own steps, so the steps and the position in
    // them are reset before each case.
    g_steps.clear();
    g_next = 0;
    sv_HumanPlayers = uint8_t(c.stored);
    // The probe has to come before Return, which closes the menu and with it the field.
    Probe(kCount, ReadField);
    Key(kCount, kReturn);
    EXPECT_EQ(main_ChoosePlayerCount(), 1);
    ExpectAllPlayed();
    EXPECT_EQ(g_min, 2);
    EXPECT_EQ(g_max, 8);
    EXPECT_EQ(g_value, c.start);
    EXPECT_EQ(sv_HumanPlayers, c.start);
  }
}

TEST_F(NetMenuCount, EscapeCancelsAndKeepsTheCount) {
  sv_HumanPlayers = 3;
  Key(kCount, kEscape);
  EXPECT_EQ(main_ChoosePlayerCount(), 0);
  ExpectAllPlayed();
  EXPECT_EQ(sv_HumanPlayers, 3);
}

// ---- the demo data ----

using NetMenuData = MenuTest;

TEST_F(NetMenuData, HoldsTheFormsTextsAndArmsTheMenusName) {
  struct Case {
    const char* name;
    int32_t windows;
    // The flags are tested as a mask, so a field may carry further flags.
    uint8_t input; // the field flags of window 0's first object, 0 none
  } cases[] = {{NET_FORM_CHOOSE, 2, 0}, {NET_FORM_COUNT, 3, D2_FF_NUMBER}, {NET_FORM_SEARCH, 4, 0},
               {NET_FORM_ADDRESS, 3, D2_FF_TEXT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t form = d2_LoadForm(0, 0, c.name);
    ASSERT_GT(form, 0);
    ASSERT_GE(d2_GetForm(form)->window_count, c.windows);
    for (int32_t i = 0; i < c.windows; ++i) EXPECT_NE(d2_GetWin(d2_GetFormWin(form, i)), nullptr) << i;
    if (c.input) {
      int32_t h = -1;
      // Window 0 must hold exactly one object at its start, and that object the input field; its
      // kind_value is then the index of the field's input record.
      ASSERT_EQ(menu_WinObjects(form, 0, 0, &h, 1), 1);
      const d2_Obj* o = d2_GetObj(h);
      ASSERT_EQ(o->kind, D2_OBJ_INPUT);
      EXPECT_EQ(d2_GetInputIcon(o->kind_value)->flags & c.input, c.input);
    }
    d2_CloseForm(form);
  }
  // The pointer is asserted before its first character is read, so a text that did not load ends
  // the test instead of crashing it.
  for (int32_t id : {int32_t(NET_TXT_OK), int32_t(NET_TXT_BACK), int32_t(NET_TXT_INFO), int32_t(NET_TXT_COUNT),
                     int32_t(NET_TXT_ADDRESS), int32_t(NET_TXT_ACCEPT), int32_t(NET_TXT_SEARCHING), int32_t(NET_TXT_ROW),
                     int32_t(NET_TXT_CONNECT), int32_t(NET_TXT_SEARCH_AGAIN), int32_t(NET_TXT_ENTER_ADDRESS)}) {
    ASSERT_NE(txt_Texts[id], nullptr) << id;
    EXPECT_NE(txt_Texts[id][0], 0) << id;
  }
  for (int32_t id = NET_TXT_TITLE; id <= NET_TXT_JOIN_SAVED; ++id) EXPECT_NE(txt_Texts[id][0], 0) << id;
  // With the archive open, a town with arms of its own shows them, any other Berlin's.
  const nt_ServerEntry table[2] = {Entry(Named("Augsburg")), Entry(Named("Bremen"))};
  main_ServerRow rows[2];
  ASSERT_EQ(main_BuildServerList(table, 2, 0, rows, FakeHeader), 2);
  EXPECT_STREQ(rows[0].arms, "_STADTWAPPEN_AUGSBURG");
  EXPECT_EQ(rows[0].arms_gfx, d2_FindGfx("_STADTWAPPEN_AUGSBURG"));
  EXPECT_STREQ(rows[1].arms, NET_ARMS_FALLBACK);
  // The comparison above just shows that two lookups agree; these two lines show that a picture
  // was really found.
  EXPECT_GE(rows[0].arms_gfx, 0);
  EXPECT_GE(rows[1].arms_gfx, 0);
}

// ---- a search over loopback ----

// A UDP port free now on 127.0.0.1, from the system.
uint16_t FreeUdpPort() {
  // The zeroed address leaves the port at 0, which makes the system choose one; getsockname then
  // tells which. The socket is closed again so that the search can bind the port itself. Any
  // failure gives 0, which the callers check for.
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  if (fd < 0) return 0;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  uint16_t port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

// -1 means the probe did not run, which differs from a search that ran and found 0 rows.
int32_t g_rows_seen = -1;
std::string g_row_name, g_row_address;
int32_t g_row_port = 0;
void ReadRows() {
  const main_ServerRow* rows = main_SearchRows(&g_rows_seen);
  if (g_rows_seen > 0) {
    g_row_name = rows[0].name;
    g_row_address = rows[0].address;
    g_row_port = rows[0].port;
  }
}
// Presses and releases the mouse in the middle of the search screen's button 0. The position is
// taken from the object, so the click follows the form's layout.
void ClickConnect() {
  const d2_Obj* o = d2_GetObj(main_SearchButton(0));
  ASSERT_NE(o, nullptr);
  host_Window* w = host_WindowMain();
  host_InputSetCursorPos(w, o->x + o->width / 2, o->y + o->height / 2);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
  g_wait = 3;
}

class NetMenuSearch : public MenuTest {
 protected:
  // GoogleTest also calls this after a failed assertion, so the client, the server and the
  // broadcast socket are closed however far the test got, before the next test opens its own.
  void TearDown() override {
    nt_Disconnect();
    nt_StopServer();
    nt_CloseBroadcast();
    main_ResetGameRun();
    MenuTest::TearDown();
  }
};

TEST_F(NetMenuSearch, FindsTheGameTheHostPathStartedAndConnectsToItsPort) {
  const uint16_t search = FreeUdpPort();
  ASSERT_GT(search, 0);
  std::error_code ec;
  // The server path below is relative, so the test's folder gets a link named Server to the built
  // module.
  fs::create_directory_symlink(VOBRA_SERVER_DIR, dir + "/Server", ec);
  ASSERT_FALSE(ec) << ec.message();
  snprintf(ls_Start.server, sizeof ls_Start.server, "%s", "Server\\Server.dll");
  // With loopback as the broadcast address the announcements and the search stay on this machine.
  snprintf(ls_Start.broadcast, sizeof ls_Start.broadcast, "%s", "127.0.0.1");
  ls_Start.search_port = search;
  ls_Start.port = 0; // the server takes a free port and announces it
  snprintf(ls_Settings.stadt, sizeof ls_Settings.stadt, "%s", "Augsburg");
  host_SetSleepEnabled(false);
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_NETWORK;

  // The host path: two players, the settings' town.
  sv_HumanPlayers = 1;
  Key(kCount, kReturn);
  Key(kCity, kReturn);
  ASSERT_EQ(main_HostNewNetworkGame(), 1);
  ExpectAllPlayed();
  EXPECT_EQ(main_GameMode, MAIN_MODE_NEW | MAIN_MODE_NETWORK | MAIN_MODE_HOST);
  EXPECT_STREQ(ls_Start.stadt, "Augsburg");
  EXPECT_STREQ(ls_Start.host, "127.0.0.1");
  EXPECT_EQ(main_ServerParams[SRV_PARAM_KIND], SRV_KIND_NEW);
  EXPECT_EQ(main_ServerParams[SRV_PARAM_PLAYERS], 2);
  // The result is kept and asserted after sleeping is switched on again; an assertion right here
  // would leave the test with sleeping still off.
  const bool started = main_StartServer();
  host_SetSleepEnabled(true);
  ASSERT_TRUE(started);
  ASSERT_GT(nt_ServerPort(), 0);
  // The game is announced once the host's own machine is in, as the game runner connects it.
  ASSERT_GE(nt_Connect("127.0.0.1", nt_ServerPort()), 0);

  // The joining side: the search finds exactly that game; Down selects it, connect takes it.
  g_steps.clear();
  g_next = 0;
  g_rows_seen = -1;
  Probe(kSearch, [] {}); // the first frame: the search runs after it
  Probe(kSearch, ReadRows);
  Key(kSearch, kDown);
  Probe(kSearch, ClickConnect);
  // The same process now plays the joining machine, so the host bit set by the host path is
  // dropped.
  main_GameMode = MAIN_MODE_NEW | MAIN_MODE_NETWORK;
  ASSERT_EQ(main_SearchServers(NET_SEARCH_NEW), 1);
  ExpectAllPlayed();
  EXPECT_EQ(g_rows_seen, 1);
  EXPECT_EQ(g_row_name, "Augsburg");
  EXPECT_EQ(g_row_address, "127.0.0.1");
  // The port setting is 0, so the right number can come from the announcement alone.
  EXPECT_EQ(g_row_port, nt_ServerPort());
  EXPECT_STREQ(ls_Start.host, "127.0.0.1");
  EXPECT_EQ(main_JoinPort, nt_ServerPort());
  EXPECT_EQ(main_GameMode, MAIN_MODE_NEW | MAIN_MODE_NETWORK); // a new game: no saved-game bit
  // The default is an empty string, so a host that was not written to the settings would show up
  // as "".
  char host[64] = "";
  ls_ReadNetworkString("Host", "", host, int32_t(sizeof host));
  EXPECT_STREQ(host, "127.0.0.1");
}

// A saved network game of this machine's network folder: hosted from the network load menu,
// announced with its players, found by a search for saved games, joined.
class NetMenuSaved : public NetMenuSearch {
 protected:
  void SetUp() override {
    NetMenuSearch::SetUp();
    root = dir + "/root";
    std::error_code error;
    fs::create_directories(root + "/gamedata/network", error);
    // The file system is moved to this folder next, and the menus load their forms from there, so
    // the forms are copied in first.
    fs::copy(VOBRA_GAMEDATA_BASE "forms", root + "/forms", fs::copy_options::recursive, error);
    ASSERT_FALSE(error) << error.message();
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  }
  void TearDown() override {
    // The file system goes back to the normal data before the base class cleans up. The check
    // values are global, so their second column is cleared for the tests that follow.
    vfs_init(ls_Start.gfx_path, VFS_MODE_UPPER);
    for (auto& c : cm_NetSaveChecks) c[1] = 0;
    NetMenuSearch::TearDown();
  }
  // A network save's header in slot 2: Augsburg, two players and their values.
  void WriteSave() {
    // ls_WriteHeader takes its content from global game state, so town, player count and values
    // are set before the call. Nothing but the header is written, which is enough for the menus to
    // offer and announce the save.
    snprintf(gm_Staedte[sv_CurrentStadt].name, sizeof gm_Staedte[0].name, "%s", "Augsburg");
    sv_HumanPlayers = 2;
    ls_SaveKind = 2;
    const int32_t values[8] = {1111, 2222, -1, -1, -1, -1, -1, -1};
    for (int i = 0; i < 8; ++i) cm_NetSaveChecks[i][1] = values[i];
    tp_vfs_file* f = vfs_Tfopen("gamedata/network/VOBRA_SAVEGAME_2.SAV", "wb", vfs_Root);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ls_WriteHeader(f, LS_FLAG_SAVE | LS_FLAG_NETWORK), 1);
    vfs_fclose(f);
    ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1); // the folder read again
    // Set back to 1 so that the 2 expected after hosting has to come from the save's header.
    sv_HumanPlayers = 1;
  }
  std::string root;
};

// Clicks inside the entry window of slot index 2, at an offset from its corner, and so picks the
// save WriteSave made.
void ClickSlot2() {
  const d2_Win* entry = d2_GetWin(ls_MenuSlots()[2].window);
  ASSERT_NE(entry, nullptr);
  host_InputSetCursorPos(host_WindowMain(), entry->x + 240, entry->y + 60);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, HOST_INPUT_DOWN);
  host_InputInject(HOST_INPUT_MOUSE, HOST_MOUSE_BUTTON0, 0);
  g_wait = 3;
}

const sv_ScreenId kNetLoad = sv_ScreenIdOf(ls_NetworkLoadMenu);

TEST_F(NetMenuSaved, HostsTheSaveAndASearchForSavedGamesJoinsIt) {
  WriteSave();
  const uint16_t search = FreeUdpPort();
  ASSERT_GT(search, 0);
  std::error_code ec;
  fs::create_directory_symlink(VOBRA_SERVER_DIR, dir + "/Server", ec);
  ASSERT_FALSE(ec) << ec.message();
  snprintf(ls_Start.server, sizeof ls_Start.server, "%s", "Server\\Server.dll");
  snprintf(ls_Start.broadcast, sizeof ls_Start.broadcast, "%s", "127.0.0.1");
  ls_Start.search_port = search;
  ls_Start.port = 0;
  main_GameMode = MAIN_MODE_NETWORK;
  sv_MasterFlags = NET_WORD; // the word the saved-game menu's frames leave for the load menu

  Probe(kNetLoad, ClickSlot2);
  ASSERT_EQ(main_HostSavedNetworkGame(), 1);
  ExpectAllPlayed();
  EXPECT_EQ(main_GameMode, MAIN_MODE_NETWORK | MAIN_MODE_HOST | MAIN_MODE_JOINED);
  EXPECT_STREQ(main_LoadGameName, "VOBRA_SAVEGAME_2");
  EXPECT_STREQ(ls_Start.stadt, "Augsburg");
  EXPECT_EQ(sv_HumanPlayers, 2);
  EXPECT_EQ(main_ServerParams[SRV_PARAM_KIND], SRV_KIND_SAVED);
  EXPECT_STREQ(reinterpret_cast<const char*>(main_ServerParams + SRV_PARAM_SAVE), "VOBRA_SAVEGAME_2");
  int32_t second = 0;
  // The values are 4 bytes each, so the second starts 4 bytes in; memcpy avoids an unaligned read
  // from the byte block.
  memcpy(&second, main_ServerParams + SRV_PARAM_IDS + 4, 4);
  EXPECT_EQ(second, 2222);
  host_SetSleepEnabled(false);
  const bool started = main_StartServer();
  host_SetSleepEnabled(true);
  ASSERT_TRUE(started);
  ASSERT_GE(nt_Connect("127.0.0.1", nt_ServerPort()), 0);

  // Another machine holding the same save: its town, its file and the saved-game bit.
  g_steps.clear();
  g_next = 0;
  g_rows_seen = -1;
  // Hosting left the right save name and town behind. Both are overwritten so that the checks at
  // the end can pass only if joining sets them again.
  snprintf(main_LoadGameName, sizeof main_LoadGameName, "%s", "");
  snprintf(ls_Start.stadt, sizeof ls_Start.stadt, "%s", "Elsewhere");
  Probe(kSearch, [] {});
  Probe(kSearch, ReadRows);
  Key(kSearch, kDown);
  Probe(kSearch, ClickConnect);
  main_GameMode = MAIN_MODE_NETWORK;
  ASSERT_EQ(main_SearchServers(NET_SEARCH_SAVED), 1);
  ExpectAllPlayed();
  EXPECT_EQ(g_rows_seen, 1);
  EXPECT_EQ(g_row_name, "Augsburg");
  EXPECT_EQ(main_GameMode, MAIN_MODE_NETWORK | MAIN_MODE_JOINED);
  EXPECT_STREQ(main_LoadGameName, "VOBRA_SAVEGAME_2");
  EXPECT_STREQ(ls_Start.stadt, "Augsburg");
  EXPECT_EQ(main_JoinPort, nt_ServerPort());
}

// ---- menus whose forms do not load ----

class NetMenuNoForms : public MenuTest {
 protected:
  void TearDown() override {
    vfs_init(ls_Start.gfx_path, VFS_MODE_UPPER);
    MenuTest::TearDown();
  }
};

TEST_F(NetMenuNoForms, EveryMenuEndsAsCancelled) {
  // The file system is pointed at an empty folder, so no form can be loaded. Each menu must then
  // return 0, the same answer as Escape, and leave the player count alone.
  ASSERT_TRUE(ftree_MakeDirs(dir + "/empty"));
  ASSERT_EQ(vfs_init((dir + "/empty").c_str(), VFS_MODE_UPPER), 1);
  sv_HumanPlayers = 3;
  EXPECT_EQ(main_NetworkMenu(), 0);
  EXPECT_EQ(main_SavedNetworkMenu(), 0);
  EXPECT_EQ(main_ChoosePlayerCount(), 0);
  EXPECT_EQ(main_SearchServers(NET_SEARCH_NEW), 0);
  EXPECT_EQ(main_EnterAddress(), 0);
  EXPECT_EQ(sv_HumanPlayers, 3);
  EXPECT_EQ(sv_MasterTop, 0); // no screen was left open
  EXPECT_EQ(main_AuftragModus, NET_NO_MISSION); // the network menu opened: no mission
}

// ---- the address entry ----

const sv_ScreenId kAddress = sv_ScreenIdOf(main_EnterAddress);

std::string g_preset;
// Copies the text of the open text field while the menu shows it. Without such a field g_preset
// stays empty, and the comparison in the test fails.
void ReadPreset() {
  for (const d2_InputIcon& f : d2_InputIcons)
    if (f.in_use && (f.flags & D2_FF_TEXT)) g_preset = f.text;
}

class NetMenuAddress : public MenuTest {};

TEST_F(NetMenuAddress, StartsAtTheStoredHostAndReturnTakesIt) {
  struct {
    const char* stored;  // null: no Host key
    const char* preset;
  } cases[] = {{nullptr, "127.0.0.1"}, {"10.1.2.3", "10.1.2.3"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.preset);
    ASSERT_TRUE(ftree_WriteFile(ls_SettingsPath(), "[General]\r\nLanguage=english\r\n"));
    if (c.stored) ASSERT_TRUE(ls_WriteNetworkString("Host", c.stored));
    g_steps.clear();
    g_next = 0;
    g_preset.clear();
    // 99 is a port left from an earlier join; accepting a typed address must clear it.
    main_JoinPort = 99;
    Probe(kAddress, ReadPreset);
    Key(kAddress, kReturn);
    EXPECT_EQ(main_EnterAddress(), 1);
    ExpectAllPlayed();
    EXPECT_EQ(g_preset, c.preset);
    EXPECT_STREQ(ls_Start.host, c.preset);
    EXPECT_EQ(main_JoinPort, 0); // the typed host at the setting's port
    char host[64] = "";
    ls_ReadNetworkString("Host", "", host, int32_t(sizeof host));
    EXPECT_STREQ(host, c.preset);
  }
  // Escape leaves the host as it was.
  g_steps.clear();
  g_next = 0;
  snprintf(ls_Start.host, sizeof ls_Start.host, "%s", "1.2.3.4");
  Key(kAddress, kEscape);
  EXPECT_EQ(main_EnterAddress(), 0);
  ExpectAllPlayed();
  EXPECT_STREQ(ls_Start.host, "1.2.3.4");
}

// ---- the text window ----

const sv_ScreenId kTextWindow = sv_ScreenIdOf(main_ShowTextWindow);

std::string g_window_text;
// The window is recognised by its place and size, so a change of its layout has to be repeated
// here and in the check after closing.
void ReadTextWindow() {
  for (const d2_Win& w : d2_Wins)
    if (w.in_use && w.x == 32 && w.y == 96 && w.width == 620 && w.height == 400 && w.text) g_window_text = w.text;
}

class NetMenuTextWindow : public MenuTest {};

TEST_F(NetMenuTextWindow, ShowsItsTextUntilEscape) {
  g_window_text.clear();
  Probe(kTextWindow, ReadTextWindow);
  // If Return closed the window, the Escape scripted behind it would be left over and
  // ExpectAllPlayed would report it.
  Key(kTextWindow, kReturn); // only Escape closes it
  Key(kTextWindow, kEscape);
  main_ShowTextWindow();
  ExpectAllPlayed();
  EXPECT_FALSE(g_window_text.empty());
  for (const d2_Win& w : d2_Wins) EXPECT_FALSE(w.in_use && w.x == 32 && w.y == 96 && w.width == 620);
}

// ---- the city template ----

class NetMenuTemplate : public roundt::RoundGame {};

// The game data through a tree of this test's own: real folders, linked files, the network
// folder empty.
bool MirrorData(const std::string& root) {
  // A folder is visited before its contents, so a link's parent folder already exists when the
  // link is made. Folders are made for real because the test writes into the tree; the data files
  // behind the links are not copied.
  const fs::path base = VOBRA_GAMEDATA_BASE;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(base); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path rel = fs::relative(it->path(), base);
    const std::string top = rel.begin()->string();
    if (top == "Saves" || top == "network") {
      // Without this the walk would still go down into the skipped folder and link its files.
      it.disable_recursion_pending();
      continue;
    }
    if (it->is_directory())
      fs::create_directories(root / rel, ec);
    else
      fs::create_symlink(it->path(), root / rel, ec);
    if (ec) return false;
  }
  // create_directories returns true just when it made the folder, so this also confirms that no
  // network folder was carried over.
  return fs::create_directories(root + "/network", ec) && !ec;
}

TEST_F(NetMenuTemplate, WritesANetworkTemplateTheCityChoiceLists) {
  const std::string root = dir + "/data/";
  ASSERT_TRUE(MirrorData(root));
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1);
  // The town's definition file of the data set; its scene a bare one (the data set ships the
  // town scene as its source only).
  const std::string gfx = fs::path(VOBRA_GAMEDATA_BASE).parent_path().parent_path().string() + "/";
  init_SetGfxPath(gfx.c_str());
  init_SetStadtSceneLoader([](const char*) -> int32_t { return 1; });
  const int32_t written = main_WriteCityTemplate("Augsburg", 1);
  // Both hooks are taken back before the result is asserted, so a failure does not leave them set
  // for later tests.
  init_SetStadtSceneLoader(nullptr);
  init_SetGfxPath(nullptr);
  ASSERT_EQ(written, 1);
  EXPECT_TRUE(ftree_Exists(root + "network/Augsburg.NET"));
  ASSERT_EQ(vfs_init(root.c_str(), VFS_MODE_UPPER), 1); // the folder read again
  char names[MAIN_MAX_TOWNS][MAIN_TOWN_NAME + 1];
  // The network folder started empty, so exactly one name, the template just written, may be
  // listed.
  ASSERT_EQ(main_ListStadtTemplates(MAIN_NET_DIR, MAIN_NET_EXT, names, MAIN_MAX_TOWNS), 1);
  EXPECT_STREQ(names[0], "Augsburg");
  // The template's header: round 0, 06:00, "city", a template.
  tp_vfs_file* f = vfs_Tfopen("network/Augsburg.NET", "rb", vfs_Root);
  ASSERT_NE(f, nullptr);
  ls_Header h{};
  EXPECT_EQ(ls_ReadHeader(f, &h), 1);
  vfs_fclose(f);
  // The flags are compared whole: a template carries neither the save bit nor the network bit.
  EXPECT_EQ(h.flags, LS_FLAG_TEMPLATE);
  EXPECT_STREQ(h.beschreibung, "city");
  EXPECT_EQ(int(h.datum.round), 0);
  EXPECT_EQ(int(h.datum.hour), 6);
  // A name that is no plain name writes nothing.
  EXPECT_EQ(main_WriteCityTemplate("../Augsburg", 1), 0);
  vfs_init(ls_Start.gfx_path, VFS_MODE_UPPER);
}

} // namespace
