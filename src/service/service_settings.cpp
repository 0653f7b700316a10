/*
 * Joins base and path after dropping the base's trailing slashes: "h/x//" and "/p" give "h/x/p".
 */
#include "service/service_settings.h"

std::string ServiceUrl(const std::string& base, const std::string& path) {
  size_t end = base.find_last_not_of('/');
  return base.substr(0, end == std::string::npos ? 0 : end + 1) + path;
}
