// The switches of the product's silent installer, each one element of its
// argument vector ("/DIR=/opt/Halvern/Vantorix/", values may hold blanks).
// Switch names match without regard to case.
#ifndef QEL_EXAMPLES_VANTORIX_SETUP_OPTIONS_H_
#define QEL_EXAMPLES_VANTORIX_SETUP_OPTIONS_H_

#include <string>
#include <vector>

struct SetupOptions {
  bool very_silent = false;
  bool no_page = false;
  bool suppress_message_boxes = false;
  bool pop_privacy = false;
  bool no_run = false;
  bool uninstall = false;
  std::string language;     // /LANG=
  std::string log_path;     // /LOG=
  std::string install_dir;  // /DIR=, else the /installpath: value
  std::string install_path;
  std::string window;  // /QELWIN=, hexadecimal
  std::string product_id;
  std::string scene_code;
  std::string install_arg;  // /TOKEN_PRODUCTINSTALL_ARG=
  std::string host_info_path;
  std::vector<std::string> unknown;  // logged and otherwise ignored
};

// Reads the switches after the program name. "/installpath:" may be followed
// by blanks, or have its value in the next element; a value in double quotes
// loses them.
SetupOptions ParseSetupOptions(const std::vector<std::string>& args);

#endif  // QEL_EXAMPLES_VANTORIX_SETUP_OPTIONS_H_
