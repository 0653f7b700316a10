// The Content-Range header of a partial answer, as the server sends it.
#ifndef QEL_ENGINE_CONTENT_RANGE_H_
#define QEL_ENGINE_CONTENT_RANGE_H_

#include <cstdint>
#include <string_view>

namespace ns_Drav {

// Reads a "bytes FIRST-LAST/TOTAL" value (TOTAL may be "*": unknown, given
// as -1): the first byte and the total. False unless the value is exactly of
// that form with decimal numbers that fit, FIRST <= LAST, and LAST < TOTAL
// when the total is known. Blanks around the value and the unit's case do
// not matter.
bool ParseContentRange(std::string_view value, int64_t* first, int64_t* total);

}  // namespace ns_Drav

#endif  // QEL_ENGINE_CONTENT_RANGE_H_
