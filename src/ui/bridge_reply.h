// The texts of the banner's page bridge: the notice the banner page gets
// when it shows, and the reply to a page's HVClientFunction request, which
// asks the installer to open an address in the user's browser. Requests are
// read by plain substring tests, as the pages send them.
#ifndef QEL_UI_BRIDGE_REPLY_H_
#define QEL_UI_BRIDGE_REPLY_H_

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

inline constexpr char kBannerShowNotice[] =
    R"({"action":"HV_APP_SHOW_CONTENT","mode":"app_no_resp","session_id":"1234567","version":"1.0","params":{}})";
// The replies spell "sesssion_id" so; the pages read them as sent.
inline constexpr char kBridgeReplyOk[] =
    R"({"status":200,"msg":"","sesssion_id":"1234567","action":"HV_APP_OPEN_BROWSER","result":"ok"})";
inline constexpr char kBridgeReplyOpenFailed[] =
    R"({"status":500,"msg":"","sesssion_id":"1234567","action":"HV_APP_OPEN_BROWSER","result":"open url err"})";
inline constexpr char kBridgeReplyUnsupported[] =
    R"({"status":404,"msg":"","sesssion_id":"1234567","action":"HV_APP_OPEN_BROWSER","result":"unsupported method"})";

// Opens an address in the user's browser; true when it was opened.
using UrlOpener = std::function<bool(const std::string& url)>;

// The address a request names: the characters after the first "url":"
// up to the next double quote (empty without either), with "_t=" and
// `now` (seconds since 1970) added as a query parameter.
std::string BridgeRequestUrl(std::string_view request, int64_t now);

// The reply to `request`. A request without both "action":"HV_APP_OPEN_BROWSER"
// and "mode":"h5_to_app" gets the 404 text. Otherwise only an http or https
// address is handed to `open` (anything else is logged and refused): the
// 200 text when it opened, else the 500 text.
std::string BridgeReply(std::string_view request, int64_t now, const UrlOpener& open);

#endif  // QEL_UI_BRIDGE_REPLY_H_
