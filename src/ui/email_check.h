// The e-mail address check of the retention-offer box.
#ifndef QEL_UI_EMAIL_CHECK_H_
#define QEL_UI_EMAIL_CHECK_H_

#include <string>

enum class EmailCheck {
  kValid,
  kEmpty,
  kTooLong,    // more than 50 bytes
  kMalformed,  // not ^[a-zA-Z0-9_-]+@[a-zA-Z0-9_-]+(\.[a-zA-Z0-9_-]+)+$
};

inline constexpr size_t kMaxEmailBytes = 50;

// Checks a UTF-8 address: empty, then length, then form.
EmailCheck CheckEmailAddress(const std::string& address);

#endif  // QEL_UI_EMAIL_CHECK_H_
