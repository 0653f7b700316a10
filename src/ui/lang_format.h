// Fills the placeholders of a language text ("%s is still installing,%d%s
// finished."). The texts come from a resource that translators and
// retargeting tools change, so their placeholders are never handed to printf
// as they are: each one takes the next argument whatever its kind, and a
// placeholder without an argument becomes empty.
#ifndef QEL_UI_LANG_FORMAT_H_
#define QEL_UI_LANG_FORMAT_H_

#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

class LangArg {
 public:
  LangArg(const char* text) : value_(std::string(text ? text : "")) {}  // NOLINT
  LangArg(std::string text) : value_(std::move(text)) {}                // NOLINT
  LangArg(long long number) : value_(number) {}                         // NOLINT
  LangArg(int number) : value_(static_cast<long long>(number)) {}       // NOLINT
  const std::variant<std::string, long long>& value() const { return value_; }

 private:
  std::variant<std::string, long long> value_;
};

// Understands "%%" and "%[-+ 0#][width][.precision][h|l|ll](d|i|u|s|S)";
// width and precision above 99 are cut to 99. Anything else after a "%" is
// kept as it stands.
std::string FormatLangText(std::string_view pattern, std::initializer_list<LangArg> args);

#endif  // QEL_UI_LANG_FORMAT_H_
