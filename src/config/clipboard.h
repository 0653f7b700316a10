// The clipboard as the product configuration reads it; NoClipboard never
// holds any text.
#ifndef QEL_CONFIG_CLIPBOARD_H_
#define QEL_CONFIG_CLIPBOARD_H_

#include <string>

class IClipboard {
 public:
  virtual ~IClipboard() = default;
  // The clipboard's plain text (UTF-8); false when it holds none.
  virtual bool GetText(std::string* text) = 0;
};

class NoClipboard : public IClipboard {
 public:
  bool GetText(std::string*) override { return false; }
};

#endif  // QEL_CONFIG_CLIPBOARD_H_
