// Where the start page's agreement line goes: the check box and the texts
// "I have read and agree to the <privacy> and <terms><tail>", centred, on
// one line when it fits and on two otherwise.
#ifndef QEL_UI_AGREEMENT_LAYOUT_H_
#define QEL_UI_AGREEMENT_LAYOUT_H_

#include "toolkit/win_types.h"

// Text widths in the window's default font; tail 0 when there is none.
struct AgreementWidths {
  int agree = 0;
  int privacy = 0;
  int and_text = 0;
  int eula = 0;
  int tail = 0;
  int height = 16;
};

struct AgreementPlaces {
  RECT check, agree, privacy, and_text, eula, tail;
  int lines = 1;
};

AgreementPlaces LayOutAgreement(const AgreementWidths& widths, int window_width);

#endif  // QEL_UI_AGREEMENT_LAYOUT_H_
