// The product this program is built as: the build defines the QEL_PRODUCT_*
// macros, so one source makes the main product and its dependent alike.
// Included by the programs' main files only.
#ifndef QEL_EXAMPLES_VANTORIX_THIS_PRODUCT_H_
#define QEL_EXAMPLES_VANTORIX_THIS_PRODUCT_H_

#include "product_identity.h"

inline constexpr ProductIdentity kThisProduct{QEL_PRODUCT_NAME,
                                              QEL_PRODUCT_ID,
                                              QEL_PRODUCT_BRAND,
                                              QEL_PRODUCT_ENV,
                                              QEL_PRODUCT_STARTS,
                                              QEL_PRODUCT_TITLE,
                                              ProductKind::QEL_PRODUCT_KIND,
                                              QEL_PRODUCT_SETUP_LOG};

#endif  // QEL_EXAMPLES_VANTORIX_THIS_PRODUCT_H_
