/*
 * Places the agreement line's check box and five texts. The line is laid out on one line when the
 * estimated total width is under 480 pixels, otherwise on two. Each row is centred in
 * `window_width`. Box, Row and RowWidth share one rule: each text is 2 pixels wider than measured,
 * with 5-pixel gaps between texts.
 */
#include "ui/agreement_layout.h"

namespace {

constexpr int kGap = 5;
constexpr int kCheckSize = 16;
constexpr int kCheckToText = 21;

// Each control is 2 pixels wider and higher than its text.
RECT Box(int x, int y, int text_width, int text_height) {
  return RECT{x, y, x + text_width + 2, y + text_height + 2};
}

// Lays `count` texts out from `x` on one line; the x after the last.
int Row(int x, int y, int height, const int* widths, RECT* const* out, int count) {
  for (int i = 0; i < count; ++i) {
    if (widths[i] <= 0 && out[i] != nullptr) {
      *out[i] = RECT{x, y, x, y};
      continue;
    }
    *out[i] = Box(x, y, widths[i], height);
    // The next text starts one gap after this box's right edge.
    x = out[i]->right + kGap;
  }
  return x;
}

int RowWidth(const int* widths, int count) {
  int width = 0;
  for (int i = 0; i < count; ++i) {
    // Zero widths add nothing, and a gap is only added between present texts, e.g. {100, 0, 50}
    // gives 102 + 5 + 52 = 159.
    if (widths[i] > 0)
      width += widths[i] + 2 + (width > 0 ? kGap : 0);
  }
  return width;
}

}  // namespace

AgreementPlaces LayOutAgreement(const AgreementWidths& w, int window_width) {
  AgreementPlaces p;
  int total = w.agree + w.privacy + w.and_text + w.eula + 36;
  if (w.tail > 0)
    total += w.tail + 5;
  // E.g. a total of 400 in a 600-pixel window starts the line at x = 100.
  if (total < 480) {
    int x = (window_width - total) / 2;
    // The check box sits one pixel below the texts (331 against 330).
    p.check = RECT{x, 331, x + kCheckSize, 331 + kCheckSize};
    const int widths[] = {w.agree, w.privacy, w.and_text, w.eula, w.tail};
    RECT* const out[] = {&p.agree, &p.privacy, &p.and_text, &p.eula, &p.tail};
    Row(x + kCheckToText, 330, w.height, widths, out, 5);
    return p;
  }
  p.lines = 2;
  const int second_all[] = {w.privacy, w.and_text, w.eula, w.tail};
  // When the full second line would be 481 pixels or wider, the privacy text moves up to the first
  // line.
  bool privacy_first = RowWidth(second_all, 4) >= 481;
  int first_width = kCheckToText + w.agree + 2 + (privacy_first ? kGap + w.privacy + 2 : 0);
  // Only the first line's own width centres it, so the check box moves with the first line.
  int x = (window_width - first_width) / 2;
  p.check = RECT{x, 321, x + kCheckSize, 321 + kCheckSize};
  p.agree = Box(x + kCheckToText, 320, w.agree, w.height);
  if (privacy_first) {
    p.privacy = Box(p.agree.right + kGap, 320, w.privacy, w.height);
    const int widths[] = {w.and_text, w.eula, w.tail};
    RECT* const out[] = {&p.and_text, &p.eula, &p.tail};
    Row((window_width - RowWidth(widths, 3)) / 2, 340, w.height, widths, out, 3);
  } else {
    RECT* const out[] = {&p.privacy, &p.and_text, &p.eula, &p.tail};
    Row((window_width - RowWidth(second_all, 4)) / 2, 340, w.height, second_all, out, 4);
  }
  return p;
}
