// The compatibility layers recorded for a program path under
// HKLM\Software\Microsoft\Windows NT\CurrentVersion\AppCompatFlags\Layers.
#ifndef QEL_INSTALL_COMPAT_LAYERS_H_
#define QEL_INSTALL_COMPAT_LAYERS_H_

#include <string>

// Writes the value named `program_path` in the 64-bit view, then the 32-bit
// one; texts of 100 characters or more are cut to 99. Failures are ignored.
void SetCompatLayers(const std::string& layers, const std::string& program_path);

#endif  // QEL_INSTALL_COMPAT_LAYERS_H_
