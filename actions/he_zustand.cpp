// Scheduled actions: the message requests. A message is a restricted event-bar action of
// type 17; its texts travel behind the creation request, so they are kept within the
// command's long payload here rather than refused whole by the builder.
#include "actions/he_zustand.h"

#include <cstdio>
#include <cstring>

#include "actions/he.h"
#include "gamestate/commands/cm_request.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "platform/err.h"

namespace {

// Speech names are short; one that would take more than half the block is not a name.
constexpr int32_t kSpeechMax = CM_HE_TEXT_MAX / 2;

int32_t request(int32_t person_id, int32_t owner_id, io_TextRef text, std::span<const io_Arg> args, uint8_t box_flags,
                int32_t icon, const char* speech, const int32_t* jump, const char* contact) {
  HE_request r;
  memset(&r, 0, sizeof r);
  r.type = HE_MESSAGEBOX;
  r.person_id = person_id;
  r.owner = owner_id;
  r.flags = HE_FLAG_RESTRICTED | HE_FLAG_EVENTBAR;
  for (int32_t& p : r.participant) p = -1;
  auto put32 = [&r](int32_t offset, int32_t value) {
    for (int i = 0; i < 4; ++i) r.data[offset + i] = uint8_t(uint32_t(value) >> (8 * i));
  };
  put32(HE_MSG_ICON, icon);
  if (jump) {
    box_flags |= HE_BOX_QUICKJUMP;
    put32(HE_MSG_TARGET, jump[0]);
    put32(HE_MSG_SECOND, jump[1]);
    if (contact) {
      size_t n = strnlen(contact, HE_MSG_CONTACT_SIZE);
      if (n >= size_t(HE_MSG_CONTACT_SIZE))
        err_Message("he_MessageBoxQuickjump(): contactname is too long!");
      else
        memcpy(r.data + HE_MSG_CONTACT, contact, n);
    }
  }

  char block[CM_HE_TEXT_MAX];
  memset(block, 0, sizeof block);
  size_t speech_len = speech ? strnlen(speech, size_t(kSpeechMax)) : 0;
  bool with_speech = speech_len > 0 && speech_len < size_t(kSpeechMax);
  box_flags = uint8_t(box_flags & ~HE_BOX_SPEECH);
  int32_t room = CM_HE_TEXT_MAX - (with_speech ? int32_t(speech_len) + 1 : 0);
  io_TextBuffer(block, room, text, args);
  // Without the text engine a ready string goes in as it stands.
  if (!block[0] && text.s) snprintf(block, size_t(room), "%s", text.s);
  size_t text_len = strnlen(block, size_t(room) - 1);
  block[text_len] = 0;
  uint32_t length = uint32_t(text_len) + 1;
  if (with_speech) {
    memcpy(block + length, speech, speech_len);
    length += uint32_t(speech_len) + 1;
    box_flags |= HE_BOX_SPEECH;
  }
  r.data[HE_MSG_FLAGS] = box_flags;
  return cm_RequestAllocHEText(&r, length, block);
}

} // namespace

int32_t he_MessageBox(int32_t person_id, int32_t owner_id, io_TextRef text, int32_t box_flags, int32_t icon,
                      const char* speech, std::span<const io_Arg> args) {
  const gm_Character* p = gm_FindCharacter(person_id);
  if (!p || (p->kind != 6 && p->kind != 7)) return -1;
  return request(person_id, owner_id, text, args, uint8_t(box_flags), icon, speech, nullptr, nullptr);
}

int32_t he_MessageBoxQuickjump(int32_t person_id, int32_t owner_id, io_TextRef text, int32_t box_flags, int32_t icon,
                               int32_t target, int32_t second, const char* contact, const char* speech,
                               std::span<const io_Arg> args) {
  if (!gm_FindCharacter(person_id)) return -1;
  const int32_t jump[2] = {target, second};
  return request(person_id, owner_id, text, args, uint8_t(box_flags), icon, speech, jump, contact);
}
