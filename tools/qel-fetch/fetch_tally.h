// What one run of qel-fetch received, told apart from what the file held
// already, summed over the engine's attempts from its callbacks. Any thread
// may report and read.
#ifndef QEL_TOOLS_QEL_FETCH_FETCH_TALLY_H_
#define QEL_TOOLS_QEL_FETCH_FETCH_TALLY_H_

#include <cstdint>
#include <mutex>

class FetchTally {
 public:
  // An attempt goes on from a resume record with `present` bytes in the file.
  void Resumed(int64_t present);
  // The running attempt's file holds `downloaded` bytes.
  void Progress(int64_t downloaded);
  // The running attempt is over; the next one starts from an empty file
  // unless it resumes.
  void AttemptEnded();

  // The bytes this run brought into the file.
  int64_t received() const;
  // The bytes the file held when the run began; 0 unless its first attempt
  // resumed.
  int64_t alreadyThere() const;

 private:
  mutable std::mutex lock_;
  int64_t ended_ = 0;  // received by the attempts that are over
  int64_t start_ = 0;  // the running attempt's file held this much at its start
  int64_t now_ = 0;    // and holds this much now
  int64_t already_ = 0;
  bool began_ = false;  // an attempt made progress or ended
};

#endif  // QEL_TOOLS_QEL_FETCH_FETCH_TALLY_H_
