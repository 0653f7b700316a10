// Which product a build of the example sources is: name, id, brand, the
// prefix of its fault switches and where it records its starts.
#ifndef QEL_EXAMPLES_VANTORIX_PRODUCT_IDENTITY_H_
#define QEL_EXAMPLES_VANTORIX_PRODUCT_IDENTITY_H_

struct ProductIdentity {
  const char* name;        // also the installed program's file name
  int id;                  // REG_DWORD "PID"
  const char* brand;       // HKLM\Software\<brand>\<name>
  const char* env_prefix;  // <prefix>_EXIT and <prefix>_FAULT_ONCE
  const char* starts_log;  // machine path of the start record
};

#endif  // QEL_EXAMPLES_VANTORIX_PRODUCT_IDENTITY_H_
