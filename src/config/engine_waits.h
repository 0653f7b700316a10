// The download engine's waits as data: a built installer carries the
// resource "XML/141" only when a test stamped it with qel-res, so that a
// fault that takes minutes in the field takes seconds in a test of the
// whole program. Without it the engine keeps its own waits.
#ifndef QEL_CONFIG_ENGINE_WAITS_H_
#define QEL_CONFIG_ENGINE_WAITS_H_

#include <string_view>

#include "config/endpoints.h"
#include "engine/engine_timing.h"

constexpr const char* kEngineWaitsResource = "XML/141";

// Applies the elements of an "EngineWaits" document (AttemptSecondMs,
// RetrySecondMs, Md5RetryStepMs, Md5ReflushWaitMs, SizeQueryRetryMs,
// StallMs, MonitorIntervalMs, RestartPauseMs, RestartPauseMaxMs) to `timing`; each must be a whole
// number of 1 to 600000, others are ignored. False for a missing or broken document.
bool ParseEngineWaits(std::string_view xml, ns_Drav::EngineTiming* timing);

// The same from the resource of `read` (default: the own executable);
// logs when it applied one.
void ConfigureEngineWaits(ns_Drav::EngineTiming* timing, const ResourceReader& read = {});

#endif  // QEL_CONFIG_ENGINE_WAITS_H_
