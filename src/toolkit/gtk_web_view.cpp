/*
 * Turns a NativeChild that holds a WebKit view into a WebView by attaching to the view's signals
 * and its user content manager. A document-start script gives pages a window.external object whose
 * calls become script messages; OnScriptMessage answers them through events_ when the shown page
 * may be loaded. Four flags follow each load between LOAD_STARTED and LOAD_FINISHED, so events_
 * gets at most one failure and then one finish per load, and events from a page being left are
 * dropped. CallFunction runs a named page function asynchronously. alive_ and cancellable_ keep
 * results from reaching a destroyed object.
 */
#include "toolkit/gtk_web_view.h"

#include <webkit2/webkit2.h>

#include <string>

#include "foundation/log.h"
#include "toolkit/message_loop.h"
#include "toolkit/web_view.h"

namespace {

// The message handler the bridge script posts to.
constexpr char kHandler[] = "external";

// Defines window.external with exactly the two names, each handing its one
// argument over as text and returning the Promise of the reply.
constexpr char kBridgeScript[] = R"JS((function () {
  var handler = window.webkit.messageHandlers.external;
  function forward(name) {
    return function (text) {
      return handler.postMessage({name: name, text: text === undefined ? "" : String(text)});
    };
  }
  var external = Object.freeze({
    HVClientFunction: forward("HVClientFunction"),
    HVClientLabel: forward("HVClientLabel")
  });
  Object.defineProperty(window, "external", {value: external, writable: false, configurable: false});
})();)JS";

// Added as a user style sheet in every frame when scroll bars are turned off.
constexpr char kNoScrollBars[] = "::-webkit-scrollbar { display: none; }";

// A string member of a script object, with its real length (a page's text
// may hold NUL characters).
bool StringMember(JSCValue* object, const char* name, std::string* text) {
  // Returns false when the member is missing or is not a string; otherwise its bytes are copied,
  // including any embedded NULs.
  JSCValue* member = jsc_value_object_get_property(object, name);
  bool ok = member && jsc_value_is_string(member);
  if (ok) {
    GBytes* bytes = jsc_value_to_string_as_bytes(member);
    gsize size = 0;
    const void* data = g_bytes_get_data(bytes, &size);
    text->assign(static_cast<const char*>(data), size);
    g_bytes_unref(bytes);
  }
  if (member)
    g_object_unref(member);
  return ok;
}

// Forwards geometry, visibility and focus to the wrapped child and adds loading, navigation policy
// and script bridging on top.
class GtkWebView : public WebView {
 public:
  explicit GtkWebView(std::unique_ptr<NativeChild> child)
      : child_(std::move(child)), cancellable_(g_cancellable_new()) {
    WebKitWebView* view = View();
    g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), this);
    g_signal_connect(view, "load-failed", G_CALLBACK(OnLoadFailed), this);
    g_signal_connect(view, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    g_signal_connect(view, "context-menu", G_CALLBACK(OnContextMenu), this);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(OnProcessEnded), this);
    // Held apart from the view: a window destroyed first takes the view
    // with it, and the handler must still be disconnected.
    content_ =
        WEBKIT_USER_CONTENT_MANAGER(g_object_ref(webkit_web_view_get_user_content_manager(view)));
    // The "::external" detail must match kHandler, or no message would reach OnScriptMessage.
    g_signal_connect(content_, "script-message-with-reply-received::external",
                     G_CALLBACK(OnScriptMessage), this);
    webkit_user_content_manager_register_script_message_handler_with_reply(content_, kHandler,
                                                                           nullptr);
    WebKitUserScript* script =
        webkit_user_script_new(kBridgeScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content_, script);
    webkit_user_script_unref(script);
  }

  ~GtkWebView() override {
    *alive_ = false;
    // Cancelling makes each pending OnCallDone finish with a cancelled error, so its callback is
    // not run on a view that is gone.
    g_cancellable_cancel(cancellable_);
    g_object_unref(cancellable_);
    // Disconnected before the handler is unregistered, so no message can arrive in between.
    g_signal_handlers_disconnect_by_data(content_, this);
    webkit_user_content_manager_unregister_script_message_handler(content_, kHandler);
    g_object_unref(content_);
    // View() is null if the widget was destroyed before this object.
    if (WebKitWebView* view = View())
      g_signal_handlers_disconnect_by_data(view, this);
  }

  void SetBounds(const RECT& rect) override { child_->SetBounds(rect); }
  void SetVisible(bool visible) override { child_->SetVisible(visible); }
  void SetHoles(const std::vector<RECT>& holes) override { child_->SetHoles(holes); }
  void Focus() override { child_->Focus(); }
  void* widget() override { return child_->widget(); }

  void SetScrollBars(bool shown) override {
    // Every call starts from no style sheets, so at most one sheet is ever installed.
    webkit_user_content_manager_remove_all_style_sheets(content_);
    if (shown)
      return;
    WebKitUserStyleSheet* sheet =
        webkit_user_style_sheet_new(kNoScrollBars, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                    WEBKIT_USER_STYLE_LEVEL_USER, nullptr, nullptr);
    webkit_user_content_manager_add_style_sheet(content_, sheet);
    webkit_user_style_sheet_unref(sheet);
  }

  void Load(const std::string& url) override {
    WebKitWebView* view = View();
    // Kept so url() has an answer before WebKit reports a URI, and after a refused load.
    requested_ = url;
    if (!view || !WebViewMayLoad(url)) {
      LOG_WARN("[WARN] web view, refused to load url=[%s]", url.c_str());
      EndLoadWithoutPage(url);
      return;
    }
    // Events of the page being left are not this load's.
    awaiting_start_ = !SameDocument(url);
    // For a fragment-only change, no LOAD_STARTED follows, so the load is neither awaited nor
    // counted as loading.
    loading_ = awaiting_start_;
    webkit_web_view_load_uri(view, url.c_str());
  }

  void Reload() override {
    if (WebKitWebView* view = View()) {
      awaiting_start_ = true;
      loading_ = true;
      webkit_web_view_reload(view);
    }
  }

  std::string url() const override {
    WebKitWebView* view = View();
    const char* uri = view ? webkit_web_view_get_uri(view) : nullptr;
    // An empty or missing WebKit URI falls back to the last requested URL.
    return uri && *uri ? uri : requested_;
  }

  void CallFunction(const std::string& name, const std::string& argument, CallDone done) override {
    WebKitWebView* view = View();
    const char* refusal = nullptr;
    if (!view)
      refusal = "no page";
    else if (!IsScriptIdentifier(name))
      refusal = "not a function name";
    else if (!g_utf8_validate(argument.data(), static_cast<gssize>(argument.size()), nullptr))
      refusal = "the argument is not UTF-8 text";
    // Refusals reach done through the message loop, so done never runs inside CallFunction itself.
    if (refusal) {
      std::string text = refusal;
      PostIfAlive([done = std::move(done), text] { done(false, text); });
      return;
    }
    GVariantDict arguments;
    g_variant_dict_init(&arguments, nullptr);
    g_variant_dict_insert_value(&arguments, "text", g_variant_new_string(argument.c_str()));
    // Only a name that passes IsScriptIdentifier is put into the script body; the argument travels
    // separately as the variable text. For example, name "show" gives the body "return
    // show(text);".
    std::string body = "return " + name + "(text);";
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), g_variant_dict_end(&arguments),
        nullptr, nullptr, cancellable_, OnCallDone, new CallDone(std::move(done)));
  }

 private:
  WebKitWebView* View() const { return reinterpret_cast<WebKitWebView*>(child_->widget()); }

  // Whether `url` differs from the page shown only in its fragment: the
  // view then scrolls and no load starts.
  bool SameDocument(const std::string& url) const {
    const char* uri = webkit_web_view_get_uri(View());
    if (!uri)
      return false;
    std::string current = uri;
    auto base = [](const std::string& u) { return u.substr(0, u.find('#')); };
    // Both URLs are compared without their fragments. Moving from "a/p#x" or "a/p" to "a/p#y"
    // counts as the same document, while a target without '#' never does.
    return url.find('#') != std::string::npos && base(current) == base(url);
  }

  void PostIfAlive(std::function<void()> task) {
    // The weak pointer fails once this object is destroyed, so the task then does nothing instead
    // of reaching a dead object.
    PostToUiThread([alive = std::weak_ptr<bool>(alive_), task = std::move(task)] {
      if (auto still = alive.lock(); still && *still)
        task();
    });
  }

  // A load that never reaches a page (refused here, or its page's process
  // gone) ends as a failed one would; whatever WebKit still reports of it
  // is dropped until a new load starts.
  void EndLoadWithoutPage(const std::string& url, const char* why = "refused") {
    // Leaves the object awaiting a new LOAD_STARTED, so OnLoadFailed and LoadFinished ignore what
    // WebKit still reports.
    awaiting_start_ = true;
    loading_ = false;
    std::string error = why;
    PostIfAlive([this, url, error] {
      // events_ is checked again before each call, because the failure report comes first.
      if (events_)
        events_->OnLoadFailed(url, error);
      if (events_)
        events_->OnLoadFinished(url);
    });
  }

  void LoadFinished(WebKitWebView* view) {
    loading_ = false;
    // A finish that belongs to a dropped load, or to one cancelled by a newer load, is swallowed.
    // It also clears superseded_ for the next load.
    if (awaiting_start_ || superseded_) {
      superseded_ = false;
      return;
    }
    // After a failure, the URL that failed is reported, not whatever the view now shows.
    std::string uri = failed_ ? failed_uri_ : url();
    bool failed = failed_;
    failed_ = false;
    if (!failed) {
      WebKitWebResource* main = webkit_web_view_get_main_resource(view);
      WebKitURIResponse* response = main ? webkit_web_resource_get_response(main) : nullptr;
      guint status = response ? webkit_uri_response_get_status_code(response) : 0;
      // A page that arrived with status 400 or above, for example 404, is reported as failed with
      // the text "HTTP 404" before it finishes. A status of 0 (no response) is not.
      if (status >= 400 && events_)
        events_->OnLoadFailed(uri, "HTTP " + std::to_string(status));
    }
    if (events_)
      events_->OnLoadFinished(uri);
  }

  static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    // Each real start resets all per-load flags, ending any period of ignored events.
    if (event == WEBKIT_LOAD_STARTED) {
      self->loading_ = true;
      self->awaiting_start_ = false;
      self->superseded_ = false;
      self->failed_ = false;
    } else if (event == WEBKIT_LOAD_FINISHED) {
      self->LoadFinished(view);
    }
  }

  // True: no error page is loaded in the failed page's place.
  static gboolean OnLoadFailed(WebKitWebView*,
                               WebKitLoadEvent,
                               gchar* uri,
                               GError* error,
                               gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (self->awaiting_start_)
      return TRUE;
    if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
      // A cancellation means a newer load replaced this one, so the finish event that follows is
      // also swallowed.
      self->superseded_ = true;
      return TRUE;
    }
    // The failure is recorded so that LoadFinished reports its URL and skips the HTTP status
    // check.
    self->failed_ = true;
    self->failed_uri_ = uri ? uri : "";
    if (self->events_)
      self->events_->OnLoadFailed(self->failed_uri_, error ? error->message : "");
    return TRUE;
  }

  // A load its page's process took down with it would never end.
  static void OnProcessEnded(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    LOG_WARN("[WARN] web view, the page's process ended, url=[%s]", self->url().c_str());
    // Ends a load only if one is in progress; an idle page whose process ends is only logged.
    if (self->loading_)
      self->EndLoadWithoutPage(self->url(), "the page's process ended");
  }

  static gboolean OnDecidePolicy(WebKitWebView*,
                                 WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type,
                                 gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
      // What the view cannot show would be a download.
      if (!webkit_response_policy_decision_is_mime_type_supported(
              WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      // FALSE leaves supported responses to WebKit's default policy.
      return FALSE;
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* target = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    std::string url = target ? target : "";
    // A click on a link, or a script the user's click ran.
    bool link = webkit_navigation_action_get_navigation_type(action) ==
                    WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                webkit_navigation_action_is_user_gesture(action);
    // Only navigation inside this view can be kept; new-window requests are always refused and
    // reported.
    bool keep = type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
                WebViewKeeps(self->url(), url, link);
    if (!keep) {
      webkit_policy_decision_ignore(decision);
      if (self->events_)
        self->events_->OnNavigationRefused(url, link);
      return TRUE;
    }
    // The owner may still veto a navigation that the policy kept. If that navigation is the one
    // Load() started, the load ends as refused.
    if (self->events_ && !self->events_->OnNavigationRequest(url, link)) {
      webkit_policy_decision_ignore(decision);
      if (self->awaiting_start_)
        self->EndLoadWithoutPage(url);
      return TRUE;
    }
    webkit_policy_decision_use(decision);
    return TRUE;
  }

  static gboolean OnContextMenu(WebKitWebView*,
                                WebKitContextMenu*,
                                GdkEvent*,
                                WebKitHitTestResult*,
                                gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    // TRUE suppresses WebKit's menu, so it appears only when events_ exists and its OnContextMenu
    // agrees.
    return self->events_ && self->events_->OnContextMenu() ? FALSE : TRUE;
  }

  static gboolean OnScriptMessage(WebKitUserContentManager*,
                                  JSCValue* message,
                                  WebKitScriptMessageReply* reply,
                                  gpointer data) {
    auto* self = static_cast<GtkWebView*>(data);
    std::string name, text;
    // Only pages the view may show get answers.
    std::string page = self->url();
    // A message is refused unless the page is allowed and is not about:blank, the message is an
    // object with string name and text members, and someone listens.
    if (!WebViewMayLoad(page) || page == "about:blank" || !jsc_value_is_object(message) ||
        !StringMember(message, "name", &name) || !StringMember(message, "text", &text) ||
        !self->events_) {
      webkit_script_message_reply_return_error_message(reply, "refused");
      return TRUE;
    }
    std::string answer = self->events_->OnScriptMessage(name, text);
    GBytes* bytes = g_bytes_new(answer.data(), answer.size());
    // The answer is built from bytes so that embedded NULs reach the page unchanged.
    JSCValue* value = jsc_value_new_string_from_bytes(jsc_value_get_context(message), bytes);
    g_bytes_unref(bytes);
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
    return TRUE;
  }

  static void OnCallDone(GObject* source, GAsyncResult* result, gpointer data) {
    // Takes back the CallDone that CallFunction put on the heap, so it is freed on every path.
    std::unique_ptr<CallDone> done(static_cast<CallDone*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    if (error) {
      // Cancelled: the view is gone and nobody waits.
      if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) && *done)
        (*done)(false, error->message);
      g_error_free(error);
      return;
    }
    // The result is converted with JavaScript string conversion, so a returned 3 arrives as "3",
    // and a missing value arrives as an empty string.
    char* text = value ? jsc_value_to_string(value) : nullptr;
    if (*done)
      (*done)(true, text ? text : "");
    g_free(text);
    if (value)
      g_object_unref(value);
  }

  std::unique_ptr<NativeChild> child_;
  WebKitUserContentManager* content_ = nullptr;
  GCancellable* cancellable_;
  // Shared only as weak pointers with posted tasks; see PostIfAlive.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::string requested_;
  // True from a refused or dead load, or from Reload/Load, until WebKit's next LOAD_STARTED; while
  // it is set, failure and finish events are dropped.
  bool awaiting_start_ = false;
  bool loading_ = false;
  // Set by a cancelled failure; makes the next finish silent.
  bool superseded_ = false;
  bool failed_ = false;
  std::string failed_uri_;
};

}  // namespace

GtkWidget* NewWebKitWidget() {
  // An ephemeral view keeps its website data in memory only.
  return GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "is-ephemeral", TRUE, nullptr));
}

std::unique_ptr<NativeChild> WrapGtkWebView(std::unique_ptr<NativeChild> child) {
  // A null child, or one without a widget, is returned unwrapped.
  if (!child || !child->widget())
    return child;
  return std::make_unique<GtkWebView>(std::move(child));
}
