#ifndef QEL_TESTS_UNIT_UI_SKIN_SETUP_H_
#define QEL_TESTS_UNIT_UI_SKIN_SETUP_H_

#include <string>

// The skin built from resources/skin, with the executable's resources.
void LoadDialogSkin();
std::string ReadTestFile(const std::string& path);

#endif  // QEL_TESTS_UNIT_UI_SKIN_SETUP_H_
