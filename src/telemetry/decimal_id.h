// Ids that the service wants as JSON numbers but that travel as text.
#ifndef QEL_TELEMETRY_DECIMAL_ID_H_
#define QEL_TELEMETRY_DECIMAL_ID_H_

#include <string>

// The digits of `text` as a number; 0 when `text` is anything but 1 to 18
// decimal digits, so that nothing but digits ever reaches a body.
long long DecimalOrZero(const std::string& text);

#endif  // QEL_TELEMETRY_DECIMAL_ID_H_
