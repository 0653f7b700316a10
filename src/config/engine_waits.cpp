/*
 * Overrides download-engine timings from an "EngineWaits" XML document. A table maps element names
 * to pointers to EngineTiming members, so one loop applies each valid value. ConfigureEngineWaits
 * reads that document from a resource.
 */
#include "config/engine_waits.h"

#include <charconv>
#include <cstdint>
#include <string>

#include "foundation/log.h"
#include "foundation/xml_document.h"

namespace {

struct WaitKey {
  const char* name;
  // A pointer to an EngineTiming member, applied to a timing object with ->*.
  int64_t ns_Drav::EngineTiming::*value;
};

constexpr WaitKey kWaits[] = {
    {"AttemptSecondMs", &ns_Drav::EngineTiming::attemptSecondMs},
    {"RetrySecondMs", &ns_Drav::EngineTiming::retrySecondMs},
    {"Md5RetryStepMs", &ns_Drav::EngineTiming::md5RetryStepMs},
    {"Md5ReflushWaitMs", &ns_Drav::EngineTiming::md5ReflushWaitMs},
    {"SizeQueryRetryMs", &ns_Drav::EngineTiming::sizeQueryRetryMs},
    {"StallMs", &ns_Drav::EngineTiming::stallMs},
    {"MonitorIntervalMs", &ns_Drav::EngineTiming::monitorIntervalMs},
    {"RestartPauseMs", &ns_Drav::EngineTiming::restartPauseMs},
    {"RestartPauseMaxMs", &ns_Drav::EngineTiming::restartPauseMaxMs},
};

bool ParseWait(const std::string& text, int64_t* value) {
  int64_t parsed = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  // The whole text must be consumed, so "50ms" or " 50" fail. The range is 1 to 600000 ms: "0" is
  // rejected and "600000" accepted. from_chars parses "-5", which then fails the range.
  if (error != std::errc() || end != text.data() + text.size() || parsed < 1 || parsed > 600000)
    return false;
  *value = parsed;
  return true;
}

}  // namespace

bool ParseEngineWaits(std::string_view xml, ns_Drav::EngineTiming* timing) {
  XmlDocument doc;
  if (xml.empty() || !doc.SetDocumentBytes(xml) || !doc.FindElement("EngineWaits"))
    return false;
  for (const WaitKey& key : kWaits) {
    std::string text;
    int64_t value = 0;
    // A missing or invalid element leaves that member's existing value.
    if (ReadChildText(doc, key.name, text) && ParseWait(text, &value))
      timing->*key.value = value;
  }
  return true;
}

void ConfigureEngineWaits(ns_Drav::EngineTiming* timing, const ResourceReader& read) {
  std::string xml;
  // An empty reader falls back to the executable's own resources.
  ResourceStatus status =
      read ? read(kEngineWaitsResource, &xml) : ReadOwnResource(kEngineWaitsResource, &xml);
  if (status == ResourceStatus::kOk && ParseEngineWaits(xml, timing))
    LOG_INFO("[INFO] engine waits from resource [%s].", kEngineWaitsResource);
}
