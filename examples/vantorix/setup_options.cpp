/*
 * Turns the installer's argument vector into a SetupOptions record. Two tables drive the parsing:
 * kFlags pairs whole switch names with bool members, and kValues pairs prefixes with string
 * members, both through pointers to members, so ParseSetupOptions can set any field from the table
 * entry it finds. Each element is tried as a flag first, then as a value prefix, and is kept in
 * unknown when neither matches. After the loop, an empty install_dir takes the install_path value.
 */
#include "setup_options.h"

#include <strings.h>

#include <string_view>

namespace {

// The size check runs first, so strncasecmp never reads past the end of text, which as a
// string_view need not end in a NUL.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

// Only one pair of enclosing quotes is removed, and a lone `"` stays because the size must be at
// least 2: `"a b"` gives a b, and `"` stays `"`.
std::string Unquoted(std::string value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
    return value.substr(1, value.size() - 2);
  return value;
}

struct Flag {
  const char* name;
  bool SetupOptions::*flag;
};
// Names must match the whole element, case ignored: "/verysilent" sets very_silent, but
// "/VERYSILENT=1" misses here and falls through to the value table.
constexpr Flag kFlags[] = {
    {"/VERYSILENT", &SetupOptions::very_silent},
    {"/NOPAGE", &SetupOptions::no_page},
    {"/SUPPRESSMSGBOXES", &SetupOptions::suppress_message_boxes},
    {"/POP_PRIVACY", &SetupOptions::pop_privacy},
    {"/NOTRUN", &SetupOptions::no_run},
    {"/UNINSTALL", &SetupOptions::uninstall},
};

struct Value {
  const char* prefix;
  std::string SetupOptions::*value;
};
// FindValue returns the first prefix that matches, in table order; none of these prefixes begins
// another, so the order does not change the result.
constexpr Value kValues[] = {
    {"/LANG=", &SetupOptions::language},
    {"/LOG=", &SetupOptions::log_path},
    {"/DIR=", &SetupOptions::install_dir},
    {"/installpath:", &SetupOptions::install_path},
    {"/QELWIN=", &SetupOptions::window},
    {"/PID=", &SetupOptions::product_id},
    {"/SCENE_CODE=", &SetupOptions::scene_code},
    {"/TOKEN_PRODUCTINSTALL_ARG=", &SetupOptions::install_arg},
    {"/HOSTINFOPATH=", &SetupOptions::host_info_path},
};

const Flag* FindFlag(const std::string& arg) {
  for (const Flag& f : kFlags) {
    if (strcasecmp(arg.c_str(), f.name) == 0)
      return &f;
  }
  return nullptr;
}

const Value* FindValue(const std::string& arg) {
  for (const Value& v : kValues) {
    if (StartsWithNoCase(arg, v.prefix))
      return &v;
  }
  return nullptr;
}

}  // namespace

SetupOptions ParseSetupOptions(const std::vector<std::string>& args) {
  SetupOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Flags are tried before values, so an element that matched a flag never reaches the prefix
    // table.
    if (const Flag* f = FindFlag(arg)) {
      o.*f->flag = true;
      continue;
    }
    const Value* v = FindValue(arg);
    if (!v) {
      o.unknown.push_back(arg);
      continue;
    }
    // The value is everything after the prefix: "/DIR=/opt/x/" gives "/opt/x/", and a bare "/LOG="
    // sets log_path to empty. A later copy of the same switch overwrites an earlier one.
    std::string value = arg.substr(std::string_view(v->prefix).size());
    if (v->value == &SetupOptions::install_path) {
      // "/installpath: <folder>" may come as two elements.
      value.erase(0, value.find_first_not_of(' '));
      // The next element is taken only when it is not a known switch, so "/installpath:" followed
      // by "/VERYSILENT" leaves install_path empty and still sets the flag.
      bool next_is_value = i + 1 < args.size() && !FindFlag(args[i + 1]) && !FindValue(args[i + 1]);
      if (value.empty() && next_is_value)
        value = args[++i];
    }
    // Quotes are stripped after the blanks are trimmed, so a quoted folder after "/installpath: "
    // still loses its quotes.
    o.*v->value = Unquoted(value);
  }
  // /DIR= wins over /installpath:, whichever of the two comes first in the arguments.
  if (o.install_dir.empty())
    o.install_dir = o.install_path;
  return o;
}
