// The save-game transfer over the command stream (see the header).
#include "gamestate/savegame/ls_transfer.h"

#include <chrono>
#include <thread>

#include "gamestate/commands/cm_ex_system.h"
#include "gamestate/commands/cm_queue.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_hooks.h"
#include "gamestate/savegame/ls_savegame.h"
#include "platform/mem.h"
#include "platform/vfs.h"
#include "units/net/net.h"

namespace {

constexpr uint8_t KIND_OWN_HEAD = 6; // the saving machine's own dynasty head
constexpr uint8_t KIND_MEMBER = 5;

void sleep_ms(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void pump() {
  gm_Hook.sv_PumpMessages();
  gm_Hook.sv_PollCommands();
}

// A request retried until the layer takes it; false once the connection is lost.
template <typename Request>
bool until_accepted(Request request) {
  for (;;) {
    if (nt_ConnLost) return false;
    bool taken = request() >= 0;
    pump();
    if (taken) return true;
  }
}

// The header alone, from its own pass over the buffer (a memory file cannot seek).
bool readable_template(uint8_t* buffer, uint32_t size) {
  tp_vfs_file* f = vfs_MemOpen(buffer, size, "rb");
  if (!f) return false;
  ls_Header h{};
  bool ok = ls_ReadHeader(f, &h) && ls_Version >= LS_VERSION_LOAD_MIN && (h.flags & LS_FLAG_TEMPLATE);
  vfs_fclose(f);
  return ok;
}

} // namespace

ls_SleepProc ls_TransferSleep = sleep_ms;

int ls_SendGame(const char* name) {
  if (!vfs_Root || !name) return 0;
  tp_vfs_file* f = vfs_Tfopen(name, "rbn", vfs_Root);
  if (!f) return 0;
  int32_t length = -1;
  if (vfs_fseek(f, 0, SEEK_END) == 0) length = vfs_ftell(f);
  if (length < 0 || vfs_fseek(f, 0, SEEK_SET) != 0 ||
      uint64_t(length) / CM_TRANSFER_BLOCK * CM_TRANSFER_BLOCK + CM_TRANSFER_BLOCK > CM_TRANSFER_MAX) {
    vfs_fclose(f);
    return 0;
  }
  uint32_t size = uint32_t(length) / CM_TRANSFER_BLOCK * CM_TRANSFER_BLOCK + CM_TRANSFER_BLOCK;
  auto* buffer = static_cast<uint8_t*>(m_alloc_debug(size, "ls_SendGame"));
  if (!buffer || (length > 0 && vfs_fread(buffer, 1, uint32_t(length), f) != length)) {
    if (buffer) m_free_debug(buffer);
    vfs_fclose(f);
    return 0;
  }
  bool ok = until_accepted([&] { return cm_RequestLoadBuf(int32_t(size)); });
  uint32_t sent = 0;
  for (uint32_t at = 0; ok && at < size; at += CM_TRANSFER_BLOCK) {
    ok = until_accepted([&] { return cm_RequestLoadBlock(buffer + at); });
    if (ok && ++sent % LS_TRANSFER_BURST == 0) ls_TransferSleep(LS_TRANSFER_PAUSE_MS);
  }
  while (ok && cm_SendListCount() > 0) {
    if (nt_ConnLost) ok = false;
    else pump();
  }
  m_free_debug(buffer);
  vfs_fclose(f);
  return ok ? 1 : 0;
}

int ls_ReceiveGame() {
  while (!cm_TransferBuffer || cm_TransferFill < cm_TransferSize) {
    // Lost, or without a connection and nothing left to run: no block can come any more.
    if (nt_ConnLost || (nt_Socket < 0 && cm_SendListCount() == 0 && cm_ReceivedCount() == 0)) {
      cm_FreeTransferBuffer();
      return 0;
    }
    pump();
  }
  int ok = 0;
  if (readable_template(cm_TransferBuffer, cm_TransferSize)) {
    // The loader clears what an earlier game left, reads the template part and fixes it up;
    // a refused one leaves this machine's game as it was.
    tp_vfs_file* f = vfs_MemOpen(cm_TransferBuffer, cm_TransferSize, "rb");
    ok = f ? ls_LoadFile(f, true) : 0;
    if (ok)
      for (gm_Character& c : gm_Characters)
        if (c.slot != GM_SLOT_NONE && c.kind == KIND_OWN_HEAD) c.kind = KIND_MEMBER;
  }
  cm_FreeTransferBuffer();
  return ok;
}
