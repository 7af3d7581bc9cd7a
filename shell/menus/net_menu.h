// The network menus of the main menu: hosting a new or a saved network game, the search for
// games announced on the local network with its list, the typed address, and the player
// count. They decide the game mode, the host address, the player count, the game file and the
// server parameter block the game runner starts with. Also the city-template writer and the
// plain text window of the main menu.
#pragma once
#include <cstdint>

#include "gamestate/savegame/ls_savegame.h"
#include "units/net/net.h"

constexpr int32_t NET_WORD = 0x24087;           // every network menu's frame word
constexpr int32_t NET_MAX_SERVERS = 8;          // entries of one search
constexpr uint32_t NET_SEARCH_MS = 3000;        // one search's wait
constexpr uint32_t NET_SEARCH_TICKS = 1500;     // the search again after this
constexpr int32_t NET_ROW_HEIGHT = 128;         // a found game's place in the list
constexpr int32_t NET_ARMS_X = 8;
constexpr int32_t NET_LABEL_X = 136, NET_LABEL_Y = 12, NET_LABEL_W = 400, NET_LABEL_H = 120;
constexpr int32_t NET_MIN_PLAYERS = 2, NET_MAX_PLAYERS = 8;
constexpr int8_t NET_NO_MISSION = -2;           // the mission choice's "no mission" (254)
constexpr char NET_HOST_SELF[] = "127.0.0.1";
constexpr char NET_ARMS[] = "_STADTWAPPEN_%s";
constexpr char NET_ARMS_FALLBACK[] = "_STADTWAPPEN_BERLIN";
constexpr char NET_FORM_CHOOSE[] = "Menu\\CHOOSENETWORK";
constexpr char NET_FORM_COUNT[] = "Menu\\CHOOSE_PLAYERCOUNT";
constexpr char NET_FORM_SEARCH[] = "Menu\\SEARCH_NETWORK";
constexpr char NET_FORM_ADDRESS[] = "Menu\\CHOOSENETWORK_IP";

// Texts of the network menus.
enum : int32_t {
  NET_TXT_OK = 125,
  NET_TXT_BACK = 126,
  NET_TXT_INFO = 5576,       // the text window
  NET_TXT_COUNT = 5826,      // the player count's question
  NET_TXT_TITLE = 6322,
  NET_TXT_HOST_NEW = 6323,
  NET_TXT_JOIN = 6324,
  NET_TXT_SAVED = 6325,
  NET_TXT_HOST_SAVED = 6326,
  NET_TXT_JOIN_SAVED = 6327,
  NET_TXT_ADDRESS = 6331,    // the address entry's prompt
  NET_TXT_ACCEPT = 6333,
  NET_TXT_SEARCHING = 6334,
  NET_TXT_ROW = 6345,        // a found game: the address, the game's name, the players
  NET_TXT_CONNECT = 6346,
  NET_TXT_SEARCH_AGAIN = 6347,
  NET_TXT_ENTER_ADDRESS = 6348,
};

// The server search's modes.
enum : int32_t {
  NET_SEARCH_NEW = 0,
  NET_SEARCH_SAVED = 1,
};

// 1 when a network game was set up (the game mode then says which), 0 when cancelled; the
// game mode may hold bits either way.
int32_t main_NetworkMenu();
int32_t main_SavedNetworkMenu();
int32_t main_HostNewNetworkGame();
int32_t main_HostSavedNetworkGame();
// The player count from 2 to 8 into sv_HumanPlayers; 1 accepted, 0 cancelled.
int32_t main_ChoosePlayerCount();
// The stored count the dialog starts at (2 to 8).
int32_t main_PlayerCountStart();
int32_t main_SearchServers(int32_t mode);
int32_t main_EnterAddress();
// Sets the town up in scene slot 0 at round 0, 06:00, writes its template ("network\<city>.NET"
// with the flag, else "cities\<city>.CTY") and loads the city choice's scene again; 1 written.
int32_t main_WriteCityTemplate(const char* city, int32_t network);
// Text 5576 in a window until Escape.
void main_ShowTextWindow();

// The parameter blocks of a hosted game (106 bytes, little-endian): kind 1 with the city and
// the player count; kind 4 with the save header's town, its player count, the save's name and
// the header's eight player values.
void main_FillNewGameParams(uint8_t* block, const char* city, int32_t players, uint16_t port);
void main_FillSavedGameParams(uint8_t* block, const ls_Header& header, const char* save, uint16_t port);

// One listed game of a search.
struct main_ServerRow {
  int32_t entry;           // its place in the search's table
  char address[NT_ADDR_SIZE];
  char name[NT_ANNOUNCE_TEXT + 1];  // the game's name (the town)
  char save[NT_ANNOUNCE_TEXT + 1];  // a saved game's file name, "" for a new game
  int32_t players;
  uint16_t port;                    // the TCP port the game announced
  char arms[NT_ANNOUNCE_TEXT + 24]; // the coat of arms' graphic name
  int32_t arms_gfx;                 // its archive entry, -1 none
};

// Reads the header of the saved network game of that name on this machine; false when the
// name makes no file name there or the file is missing or unreadable.
using main_NetHeaderReader = bool (*)(const char* save, ls_Header* header);
bool main_ReadNetworkHeader(const char* save, ls_Header* header);
// The listed rows of a search's table in order (at most 8): mode 0 skips saved games, mode 1
// new games and the saves this machine does not hold with the same players; entries whose
// names are not plain names are left out with a log line. Their count.
int32_t main_BuildServerList(const nt_ServerEntry* entries, int32_t count, int32_t mode, main_ServerRow* rows,
                             main_NetHeaderReader read_header = main_ReadNetworkHeader);
// The rows of the last search and their count; the open search's button n (0 connect, 1 search
// again, 2 enter an address), -1 none (tests).
const main_ServerRow* main_SearchRows(int32_t* count);
int32_t main_SearchButton(int32_t n);
