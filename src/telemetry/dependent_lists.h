// What the track record tells of the dependent products: one record per
// product, and the five lists made from them.
#ifndef QEL_TELEMETRY_DEPENDENT_LISTS_H_
#define QEL_TELEMETRY_DEPENDENT_LISTS_H_

#include <map>
#include <string>

#include "telemetry/install_telemetry.h"

struct DependentRecord {
  bool force = false;
  DependentTimes times;
  int download_error = 0;
  int install_error = 0;
  std::string version;
  std::string md5_list;  // the accepted MD5 list
};

struct DependentLists {
  std::string tasks;         // "id,force"
  std::string down_fail;     // "id,error"; "-" without records
  std::string install_fail;  // the same
  std::string down_time;     // "id:start,end"
  std::string install_time;  // the same
};

// Entries in ascending product id, joined with ";".
DependentLists BuildDependentLists(const std::map<int, DependentRecord>& records);

#endif  // QEL_TELEMETRY_DEPENDENT_LISTS_H_
