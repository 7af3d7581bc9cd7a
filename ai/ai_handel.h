// Computer-run masters' carts and trade: keeping the workshop's carts together and buying
// new ones, the selling rules, and loading each idle cart for a trip to the market or a
// supplier (a transport watch).
#pragma once
#include <cstdint>

struct gm_Character;
struct gm_ObjektInst;

constexpr int AI_CART_FIRST = 308;
constexpr int AI_CART_MORE = 309;
constexpr int AI_CART_WAGON = 310;
constexpr int AI_CART_REPAIR_BELOW = 33;

void ai_MeisterCollectTrans(gm_Character* master);
// A stall storage (kind 278) is traded by ai_MeisterTradeAllgemein.
void ai_MeisterTrade(gm_Character* master, gm_ObjektInst* lager);
void ai_MeisterTradeAllgemein(gm_Character* master, gm_ObjektInst* lager);

// The selling rules on the planner's product list (the odd-hour part of the trade).
void ai_SellForMargin(gm_Character* master);
// The same for a stall storage: produced goods only above a third of its capacity.
void ai_SellForMarginAllgemein(gm_ObjektInst* lager);
// Cash shortage: below a budget of 3200 or 8000 money of the owner, about 32000 worth.
void ai_SellForCash(int32_t budget, int32_t owner_money);
void ai_SellOverfull(gm_ObjektInst* lager);
// The long-distance trader: the idle carts his planner lists (cart object ids), the buy and
// sell lists over the trading posts and farms, and his trips abroad with the currencies they
// need.
constexpr int AI_MAX_FERN_KARREN = 16;
extern int32_t ai_FernKarren[AI_MAX_FERN_KARREN];
extern int32_t ai_FernKarrenCount;
void ai_CalcFernhandel(gm_Character* master, gm_ObjektInst* lager, bool has_wagon);
void ai_MeisterTradeFernEinkauf(gm_Character* master, gm_ObjektInst* lager);
void ai_MeisterFernhaendlerEntladen(gm_Character* master, gm_ObjektInst* lager);

// The town's allowance of running transports: clamp(trunc(inhabitants x 0.006), 5, 16).
int32_t ai_TransportAllowance();
// The limit byte of the next transport watch.
uint8_t ai_TransportLimitByte();
