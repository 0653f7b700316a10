// How often each kind of failure of one download was seen, so that a
// failure that repeats thousands of times is logged a few times with its
// count instead of every time. Owned by the downloader and handed to its
// ranges; any thread may count.
#ifndef QEL_ENGINE_FAILURE_REPEATS_H_
#define QEL_ENGINE_FAILURE_REPEATS_H_

#include <map>
#include <mutex>
#include <string>

namespace ns_Drav {

class FailureRepeats {
 public:
  // Failures of one kind that are all logged in full: a burst that hits
  // every connection at once (a lost link) still shows each of them.
  static constexpr int kLoggedInFull = 32;

  // Counts one more failure of `kind`. Returns its number when it is to be
  // logged (the first kLoggedInFull, then the 64th, 128th, 256th ...), 0
  // when it stays out of the log.
  int Count(const std::string& kind);

  // What a logged failure's line ends with: its count once failures of its
  // kind are left out, else nothing.
  static std::string Suffix(int number);

 private:
  std::mutex lock_;
  std::map<std::string, int> counts_;
};

}  // namespace ns_Drav

#endif  // QEL_ENGINE_FAILURE_REPEATS_H_
