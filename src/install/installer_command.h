// A child installer's command: the argument vector it is started with, and
// the command-line text that the log shows for it. No shell ever sees the
// text; each switch is one element of the vector.
#ifndef QEL_INSTALL_INSTALLER_COMMAND_H_
#define QEL_INSTALL_INSTALLER_COMMAND_H_

#include <string>
#include <vector>

class InstallerCommand {
 public:
  // "/VERYSILENT": the text gets " " + the switch (no blank before the
  // first), the vector the switch.
  void Add(const std::string& flag);
  // "/LANG=" + value, unquoted. False (nothing added) when the value holds a
  // blank, a '"' or a control character.
  bool AddValue(const std::string& flag, const std::string& value);
  // "/DIR=" + '"' + value + '"' in the text, "/DIR=" + value in the vector.
  // False (nothing added) when the value holds '"' or a control character.
  bool AddQuoted(const std::string& flag, const std::string& value);
  // Text that carries several switches (ProductInstallArg): the text gets it
  // as it is, the vector the elements that the Windows command-line rules
  // split it into.
  void AddSplit(const std::string& text);
  // One element however it looks (the clipboard value). False (nothing
  // added) when it holds '"', a control character or more than 1024 bytes.
  bool AddWhole(const std::string& value);
  // Ends the text with a blank ("/VERYSILENT /NOPAGE ").
  void EndWithBlank() { trailing_blank_ = true; }

  std::string text() const { return trailing_blank_ ? text_ + " " : text_; }
  const std::vector<std::string>& argv() const { return argv_; }

 private:
  void AppendText(const std::string& part);

  std::string text_;
  std::vector<std::string> argv_;
  bool trailing_blank_ = false;
};

// Splits a command line the way the Windows C runtime does: blanks and tabs
// separate arguments; double quotes group; 2n backslashes before a quote
// give n backslashes and the quote toggles grouping; 2n+1 give n
// backslashes and a literal quote; other backslashes stay; "" inside a
// group gives a literal quote.
std::vector<std::string> SplitWindowsCommandLine(const std::string& text);

// A folder or file name taken from the configuration or a server: not
// empty, no "/" or "\\", not "." or "..", no control character.
bool IsSafeName(const std::string& name);
// A relative executable path (ProductExe): not absolute, every component a
// safe name.
bool IsSafeRelativePath(const std::string& path);

#endif  // QEL_INSTALL_INSTALLER_COMMAND_H_
