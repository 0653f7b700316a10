// Kept apart from the dialog tests: the toolkit's skin header and the
// language table's header both name a ResourceReader.
#include "skin_setup.h"

#include "unit/toolkit/toolkit_test_util.h"

void LoadDialogSkin() {
  UseBuiltSkin();
}

std::string ReadTestFile(const std::string& path) {
  return ReadFile(path);
}
