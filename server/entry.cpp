// The exported entry points of the server library; everything else stays hidden.
#include "server/relay.h"

#define SRV_EXPORT extern "C" __attribute__((visibility("default")))

SRV_EXPORT int32_t Init_(const void* params) { return srv_Start(static_cast<const uint8_t*>(params)); }

SRV_EXPORT int32_t Init(const void* params) { return srv_Start(static_cast<const uint8_t*>(params)); }

SRV_EXPORT int32_t SetOptions(const srv_Options* options) {
  if (options) srv_SetOptions(*options);
  return 1;
}

SRV_EXPORT uint16_t BoundPort() { return srv_Port(); }

SRV_EXPORT int32_t Running() { return srv_Running(); }

SRV_EXPORT void Shutdown() { srv_Stop(); }
