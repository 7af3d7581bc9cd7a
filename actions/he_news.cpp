// News to players: the eighteen news operations. Each composes into the one news buffer right
// before its request, so the buffer is free again for the next one.
#include "actions/he_news.h"

#include <cstdio>
#include <cstring>

#include "actions/he_zustand.h"
#include "gamestate/gm.h"
#include "gamestate/gm_character.h"
#include "gamestate/gm_date.h"
#include "gamestate/gm_hooks.h"
#include "platform/rnd.h"

// Turns events of the town into message requests. An operation tests its receiver, mostly with
// head, picks a text id and its arguments and passes them to tell, which composes the text and
// calls the hook in he_NewsRequests; tell_all repeats this for the heads it does not leave out.
// The three rival operations share rival_news. A number that chooses both text and speech is drawn
// once, so that voice and wording stay paired.
char he_NewsText[HE_NEWS_SIZE] = {};

namespace {

// The text id and arguments are dropped here; they matter to a replaced hook, while he_MessageBox
// gets the finished text.
int32_t message_box(int32_t person_id, int32_t, std::span<const io_Arg>, const char* text, int32_t box_flags,
                    int32_t icon, const char* speech) {
  return he_MessageBox(person_id, -1, io_TextRef(text), box_flags, icon, speech);
}

bool head(const gm_Character* p) { return p && p->slot != GM_SLOT_NONE && (p->kind == 6 || p->kind == 7); }
// A missing person becomes slot -1, so the operations may pass null for those who are only
// mentioned.
io_Arg slot_of(const gm_Character* p) { return io_Int(p ? int32_t(p->slot) : -1); }

// Composes the text into the news buffer and requests it for the receiver.
int32_t tell(const gm_Character* to, int32_t text_id, std::initializer_list<io_Arg> args, int32_t box_flags = 0,
             int32_t icon = HE_NEWS_ICON, const char* speech = "") {
  // The list only views the caller's temporary arguments, so a request hook must not keep it after
  // returning. The receiver is read unchecked; each caller tests it first.
  const std::span<const io_Arg> list(args.begin(), args.size());
  he_NewsText[0] = 0;
  io_TextBuffer(he_NewsText, HE_NEWS_SIZE, text_id, list);
  return he_NewsRequests.request(to->id, text_id, list, he_NewsText, box_flags, icon, speech);
}

// The same text to every head in slot order, but the two left out.
int32_t tell_all(int32_t text_id, std::initializer_list<io_Arg> args, int32_t icon, const char* speech,
                 const gm_Character* but1 = nullptr, const gm_Character* but2 = nullptr) {
  int32_t last = -1;
  for (const gm_Character& p : gm_Characters)
    if (head(&p) && &p != but1 && &p != but2) last = tell(&p, text_id, args, 0, icon, speech);
  return last;
}

// A rival news: the salutation by the target's sex, the line drawn; line_with_rival composes
// the line with the rival's slot, else the town's name follows it.
int32_t rival_news(gm_Character* rival, gm_Character* target, int32_t text, bool line_with_rival) {
  if (!head(target)) return -1;
  const int32_t r = rnd_LocalGet(3);
  const int32_t salutation = text + (target->sex == 0 ? 1 : 4) + r;
  const int32_t line = text + 7 + rnd_LocalGet(3);
  if (line_with_rival) {
    // Needs its own buffer: tell clears he_NewsText before composing, which would wipe an argument
    // kept there.
    char composed[HE_NEWS_SIZE] = {};
    io_TextBuffer(composed, HE_NEWS_SIZE, line, {slot_of(rival)});
    return tell(target, text, {slot_of(rival), io_Id(salutation), slot_of(target), io_Str(composed)}, 1,
                HE_NEWS_ICON, nullptr);
  }
  // The extra zeroed byte ends a name that fills all GM_NAME_LEN characters; with no valid town
  // the name is empty.
  char town[GM_NAME_LEN + 1] = {};
  if (sv_CurrentStadt < GM_MAX_STAEDTE) std::memcpy(town, gm_Staedte[sv_CurrentStadt].name, GM_NAME_LEN);
  return tell(target, text, {slot_of(rival), io_Id(salutation), slot_of(target), io_Id(line), io_Str(town)}, 1,
              HE_NEWS_ICON, nullptr);
}

// A plague speech name with its number.
const char* pest_speech(char* out, size_t size, const char* format, int32_t n) {
  std::snprintf(out, size, format, int(n));
  return out;
}

} // namespace

he_NewsOps he_NewsRequests = {message_box};
void he_ResetNewsOps() { he_NewsRequests = {message_box}; }

int32_t main_NachrichtAblass(gm_Character* buyer, gm_Character* receiver, gm_GebaeudeInst* church, int32_t share,
                             int32_t price) {
  if (!head(receiver)) return -1;
  // A klasse of 0 is tested first, so the round matters only to the others: round 116 still gives
  // 7314, round 117 gives 7315.
  const int32_t variant = receiver->klasse == 0                               ? HE_NEWS_TXT_ABLASS + 1
                          : gm_CurrentDate.round < HE_ABLASS_REFORMATION ? HE_NEWS_TXT_ABLASS + 2
                                                                               : HE_NEWS_TXT_ABLASS + 3;
  // The text takes the price before the share, the reverse of the parameters.
  return tell(receiver, HE_NEWS_TXT_ABLASS, {slot_of(buyer), io_Geb(church), io_Int(price), io_Int(share), io_Id(variant)});
}

int32_t main_NachrichtBeichte(gm_Character* person, gm_Character* receiver, gm_GebaeudeInst* church) {
  if (!head(receiver)) return -1;
  return tell(receiver, HE_NEWS_TXT_BEICHTE, {slot_of(person), io_Geb(church)});
}

int32_t main_NachrichtDunkleEcke(gm_Character* person, gm_Character* receiver, gm_GebaeudeInst* geb, int32_t value) {
  if (!head(receiver)) return -1;
  return tell(receiver, HE_NEWS_TXT_DUNKLE_ECKE, {slot_of(person), io_Geb(geb), io_Int(value)});
}

int32_t main_NachrichtAmtWechsel(gm_Character* person, gm_Character* receiver) {
  if (!head(receiver)) return -1;
  return tell(receiver, HE_NEWS_TXT_AMT_WECHSEL, {slot_of(person)});
}

int32_t main_NachrichtPamphletZuviele(gm_Character* writer) {
  return head(writer) ? tell(writer, HE_NEWS_TXT_PAMPHLET_ZUVIELE, {}) : -1;
}

int32_t main_NachrichtPamphletNeu(gm_Character* target) {
  return head(target) ? tell(target, HE_NEWS_TXT_PAMPHLET_NEU, {}) : -1;
}

int32_t main_NachrichtPamphlet(gm_Character* target, gm_Character* writer) {
  int32_t last = -1;
  if (head(target)) last = tell(target, HE_NEWS_TXT_PAMPHLET, {});
  // The writer is told even when the target is no head, and his result replaces the target's.
  if (head(writer)) last = tell(writer, HE_NEWS_TXT_PAMPHLET + 1, {slot_of(target)});
  return last;
}

int32_t main_NachrichtGottesdienst(gm_Character* celebrant, gm_Character* person, gm_GebaeudeInst* church) {
  int32_t last = -1;
  if (head(person)) last = tell(person, HE_NEWS_TXT_GOTTESDIENST, {slot_of(celebrant), io_Geb(church)});
  const int32_t pronoun = celebrant && celebrant->sex ? HE_NEWS_TXT_GOTTESDIENST + 3 : HE_NEWS_TXT_GOTTESDIENST + 2;
  const int32_t others = tell_all(HE_NEWS_TXT_GOTTESDIENST + 1,
                                  {io_Geb(church), slot_of(celebrant), io_Id(pronoun), slot_of(person)}, HE_NEWS_ICON,
                                  "", celebrant, person);
  // The others' last request wins; the person's is returned only if none of them got one.
  return others >= 0 ? others : last;
}

int32_t main_NachrichtRivale1(gm_Character* rival, gm_Character* target) {
  return rival_news(rival, target, HE_NEWS_TXT_RIVALE1, false);
}
int32_t main_NachrichtRivale2(gm_Character* rival, gm_Character* target) {
  return rival_news(rival, target, HE_NEWS_TXT_RIVALE2, true);
}
int32_t main_NachrichtRivale3(gm_Character* rival, gm_Character* target) {
  return rival_news(rival, target, HE_NEWS_TXT_RIVALE3, true);
}

int32_t main_NachrichtGesetz(gm_Character* person, const char* line) {
  gm_Character* local = gm_CurrentPlayer;
  if (!local || person == local) return -1;
  return tell(local, HE_NEWS_TXT_GESETZ, {slot_of(person), io_Str(line)});
}

int32_t main_NachrichtStraftatNeu(gm_Character* offender, gm_Character* victim) {
  if (!head(victim)) return -1;
  return tell(victim, HE_NEWS_TXT_STRAFTAT_NEU, {slot_of(offender)}, 0, HE_NEWS_ICON, "_NACHRICHTEN_HS_46");
}

int32_t main_NachrichtPestAusbruch() {
  // One draw serves all heads: a 1 gives text 7330 and speech number 01 for everyone.
  const int32_t n = rnd_LocalGet(3);
  char speech[40];
  return tell_all(HE_NEWS_TXT_PEST_AUSBRUCH + n, {}, HE_NEWS_ICON_PEST,
                  pest_speech(speech, sizeof speech, "_KATASTROPHE_PEST_HS_0%i", n));
}

int32_t main_NachrichtPestOpfer(gm_Character* victim, gm_GebaeudeInst*) {
  if (!head(victim)) return -1;
  // The speech numbers go on from the outbreak's 0 to 2: a draw of 1 gives text 7333 and speech
  // number 04.
  const int32_t n = rnd_LocalGet(2);
  char speech[40];
  return tell(victim, HE_NEWS_TXT_PEST_OPFER + n, {}, 0, HE_NEWS_ICON_PEST,
              pest_speech(speech, sizeof speech, "_KATASTROPHE_PEST_HS_0%i", n + 3));
}

int32_t main_NachrichtPestEnde() {
  // The numbers have two digits already, so the format adds no zero: a draw of 1 gives text 7336
  // and speech number 19.
  const int32_t n = rnd_LocalGet(2);
  char speech[40];
  return tell_all(HE_NEWS_TXT_PEST_ENDE + n, {}, HE_NEWS_ICON_PEST,
                  pest_speech(speech, sizeof speech, "_KATASTROPHE_PEST_HS_%i", n + 18));
}

int32_t main_NachrichtSesselTausch(gm_Character* holder, gm_Character* first, gm_Character* second) {
  // Narrower than head: kind 7 does not count here.
  auto human = [](const gm_Character* p) { return p && p->slot != GM_SLOT_NONE && p->kind == 6; };
  // The first fitting receiver ends the search, so at most one news is sent.
  if (human(first)) return tell(first, HE_NEWS_TXT_SESSEL_TAUSCH, {slot_of(holder), slot_of(second)});
  if (human(second)) return tell(second, HE_NEWS_TXT_SESSEL_TAUSCH, {slot_of(holder), slot_of(first)});
  // When neither of the two is human, a human holder ends it without news; otherwise the local
  // player hears of all three.
  if (human(holder) || !gm_CurrentPlayer) return -1;
  return tell(gm_CurrentPlayer, HE_NEWS_TXT_SESSEL_TAUSCH + 1, {slot_of(holder), slot_of(first), slot_of(second)});
}

int32_t main_NachrichtStraftat(gm_Character* receiver, gm_Character* offender) {
  if (!head(receiver)) return -1;
  return tell(receiver, HE_NEWS_TXT_STRAFTAT, {slot_of(offender)});
}
