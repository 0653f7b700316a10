// Which product a build of the example sources is: name, id, brand, the
// prefix of its fault switches and where it records its starts.
#ifndef QEL_EXAMPLES_VANTORIX_PRODUCT_IDENTITY_H_
#define QEL_EXAMPLES_VANTORIX_PRODUCT_IDENTITY_H_

// What a setup does beyond installing and registering its product.
enum class ProductKind {
  kProduct,
  // A prerequisite runtime: it also registers itself as the framework
  // keys the installer's runtime check reads.
  kRuntime,
  // The companion: it records the host information file it is handed
  // (/HOSTINFOPATH) and starts its program unless told /NOTRUN.
  kCompanion,
};

struct ProductIdentity {
  const char* name;        // also the installed program's file name
  int id;                  // REG_DWORD "PID"
  const char* brand;       // HKLM\Software\<brand>\<title>
  const char* env_prefix;  // <prefix>_EXIT and <prefix>_FAULT_ONCE
  const char* starts_log;  // machine path of the start record
  const char* title;       // registry key and uninstall entry name
  ProductKind kind;
  const char* setup_log;  // machine path of the companion's setup record
};

#endif  // QEL_EXAMPLES_VANTORIX_PRODUCT_IDENTITY_H_
