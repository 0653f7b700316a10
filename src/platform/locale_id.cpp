/*
 * Maps POSIX locale names to numeric locale identifiers through the kLocales table. The user's
 * locale comes from the environment (LC_ALL, then LC_MESSAGES, then LANG). The system's locale
 * comes from the LANG= line of one of two settings files under the sysroot, with the user's locale
 * as the fallback.
 */
#include "platform/locale_id.h"

#include <cstdlib>
#include <sstream>
#include <string>

#include "foundation/file_util.h"
#include "platform/sysroot.h"

namespace {

struct LocaleEntry {
  const char* name;  // "ll_TT", or "ll" for the language's main locale
  uint32_t lcid;
};

// Entries for a bare language let a territory missing from the table fall back to its language's
// identifier.
constexpr LocaleEntry kLocales[] = {
    {"en", 0x0409},    {"en_US", 0x0409}, {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009},
    {"en_NZ", 0x1409}, {"en_IE", 0x1809}, {"en_ZA", 0x1C09}, {"en_IN", 0x4009}, {"fr", 0x040C},
    {"fr_FR", 0x040C}, {"fr_BE", 0x080C}, {"fr_CA", 0x0C0C}, {"fr_CH", 0x100C}, {"fr_LU", 0x140C},
    {"fr_MC", 0x180C}, {"de", 0x0407},    {"de_DE", 0x0407}, {"de_CH", 0x0807}, {"de_AT", 0x0C07},
    {"de_LU", 0x1007}, {"de_LI", 0x1407}, {"ja", 0x0411},    {"ja_JP", 0x0411}, {"pt", 0x0416},
    {"pt_BR", 0x0416}, {"pt_PT", 0x0816}, {"es", 0x0C0A},    {"es_ES", 0x0C0A}, {"es_MX", 0x080A},
    {"es_GT", 0x100A}, {"es_CR", 0x140A}, {"es_PA", 0x180A}, {"es_DO", 0x1C0A}, {"es_VE", 0x200A},
    {"es_CO", 0x240A}, {"es_PE", 0x280A}, {"es_AR", 0x2C0A}, {"es_EC", 0x300A}, {"es_CL", 0x340A},
    {"es_UY", 0x380A}, {"es_PY", 0x3C0A}, {"es_BO", 0x400A}, {"es_SV", 0x440A}, {"es_HN", 0x480A},
    {"es_NI", 0x4C0A}, {"es_PR", 0x500A}, {"es_US", 0x540A}, {"it", 0x0410},    {"it_IT", 0x0410},
    {"it_CH", 0x0810}, {"zh", 0x0804},    {"zh_CN", 0x0804}, {"zh_SG", 0x1004}, {"zh_TW", 0x0404},
    {"zh_HK", 0x0C04}, {"zh_MO", 0x1404}, {"ru", 0x0419},    {"ru_RU", 0x0419}, {"ru_MD", 0x0819},
    {"nl", 0x0413},    {"nl_NL", 0x0413}, {"nl_BE", 0x0813}, {"ko", 0x0412},    {"ko_KR", 0x0412},
    {"id", 0x0421},    {"id_ID", 0x0421}, {"sv", 0x041D},    {"sv_SE", 0x041D}, {"sv_FI", 0x081D},
    {"ar", 0x0401},    {"ar_SA", 0x0401}, {"ar_IQ", 0x0801}, {"ar_EG", 0x0C01}, {"ar_LY", 0x1001},
    {"ar_DZ", 0x1401}, {"ar_MA", 0x1801}, {"ar_TN", 0x1C01}, {"ar_OM", 0x2001}, {"ar_YE", 0x2401},
    {"ar_SY", 0x2801}, {"ar_JO", 0x2C01}, {"ar_LB", 0x3001}, {"ar_KW", 0x3401}, {"ar_AE", 0x3801},
    {"ar_BH", 0x3C01}, {"ar_QA", 0x4001}, {"mr", 0x044E},    {"mr_IN", 0x044E}, {"te", 0x044A},
    {"te_IN", 0x044A}, {"ta", 0x0449},    {"ta_IN", 0x0449}, {"bn", 0x0445},    {"bn_IN", 0x0445},
    {"bn_BD", 0x0845}, {"hi", 0x0439},    {"hi_IN", 0x0439}, {"th", 0x041E},    {"th_TH", 0x041E},
};

// A linear search in which 0 means not found, so no entry may carry 0.
uint32_t Find(std::string_view name) {
  for (const LocaleEntry& e : kLocales) {
    if (name == e.name)
      return e.lcid;
  }
  return 0;
}

// LANG=... of a shell-style settings file, without quotes.
std::string LangFromFile(const std::string& path) {
  std::string text;
  // Any nonzero return from ReadWholeFile counts as failure and gives an empty value, which sends
  // SystemDefaultLcid on to its next file.
  if (ReadWholeFile(path, &text, 1 << 20) != 0)
    return {};
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // rfind at position 0 is a prefix test, so a line such as "export LANG=..." or one with
    // leading spaces does not match.
    if (line.rfind("LANG=", 0) != 0)
      continue;
    std::string value = line.substr(5);
    // Quotes are removed only when both ends carry the same one: "\"de_DE\"" gives de_DE, while
    // "'de" stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
      value = value.substr(1, value.size() - 2);
    // The first LANG= line wins.
    return value;
  }
  return {};
}

}  // namespace

uint32_t LcidFromLocaleName(std::string_view name) {
  // Drops the codeset and modifier: "de_DE.UTF-8@euro" becomes "de_DE". Without either one, the
  // whole name is kept.
  name = name.substr(0, name.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX")
    return kLcidEnglishUs;
  if (uint32_t lcid = Find(name))
    return lcid;
  // When there is no exact match, the language alone is tried: "de_BE" falls back to the "de"
  // entry. A name without "_" just repeats the first search.
  if (uint32_t lcid = Find(name.substr(0, name.find('_'))))
    return lcid;
  return kLcidUnknown;
}

std::string UserLocaleName() {
  // The first non-empty variable wins, so LC_ALL overrides the other two.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(var);
    if (value && *value)
      return value;
  }
  return std::string();
}

uint32_t UserDefaultLcid() {
  std::string name = UserLocaleName();
  return name.empty() ? kLcidEnglishUs : LcidFromLocaleName(name);
}

uint32_t SystemDefaultLcid() {
  for (const char* file : {"/etc/default/locale", "/etc/locale.conf"}) {
    // The first file with a non-empty LANG decides, even when its value maps to kLcidUnknown.
    std::string lang = LangFromFile(UnderSysroot(file));
    if (!lang.empty())
      return LcidFromLocaleName(lang);
  }
  return UserDefaultLcid();
}
