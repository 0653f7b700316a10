#include "install/compat_layers.h"

#include "foundation/text.h"
#include "platform/registry.h"

namespace {

constexpr char kLayersKey[] =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\AppCompatFlags\\Layers";
// The value is held in a buffer of 100 characters, terminator included.
constexpr size_t kMaxLayersLength = 99;

// The first `count` characters; a byte that starts no valid sequence
// counts as one, so a cut never splits a character.
std::string FirstCharacters(const std::string& text, size_t count) {
  std::string_view rest = text;
  size_t bytes = 0;
  for (size_t i = 0; i < count && bytes < text.size(); ++i) {
    size_t n = Utf8SequenceLength(rest.substr(bytes));
    bytes += n ? n : 1;
  }
  return text.substr(0, bytes);
}

}  // namespace

void SetCompatLayers(const std::string& layers, const std::string& program_path) {
  std::string value = FirstCharacters(layers, kMaxLayersLength);
  for (RegView view : {RegView::k64, RegView::k32}) {
    RegKey key;
    if (key.Create(RegRoot::kLocalMachine, kLayersKey, view))
      key.WriteString(program_path, value);
  }
}
