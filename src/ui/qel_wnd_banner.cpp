// The main window's web panels and the banner above the progress bar. The
// banner is loaded once: early by the download thread while the
// preparation runs, after the download started, or by WM_BANNER_LOAD in
// the download-first mode. It shows once its page is complete while the
// progress page is up, and the page is then told so through its
// HVAppInvoke function. A banner that fails stays hidden and the picture
// beneath it shows; the download goes on either way.
#include "foundation/log.h"
#include "install/qel_mgr.h"
#include "ui/qel_wnd.h"

namespace {

// Wait for the embedded browser to take a changed protocol setting.
constexpr int kTlsSettleMs = 300;

}  // namespace

void QelWnd::InitWebPanels() {
  UrlOpener opener = [this](const std::string& url) { return mgr_.OpenUrl(url, false); };
  if (auto* banner = FindControl<CWebBrowserExUI>("web_banner")) {
    banner->SetEventHandler(this);
    banner->SetHostSettings(kBannerHost);
    banner->SetOpener(opener);
    // The window's own caption buttons lie over the banner; without the
    // mask they must stay seen and clickable.
    banner->SetCoveringControls({"btn_close", "btn_minimal"});
    banner->Navigate("about:blank");
  }
  EnableModernTls();
  if (auto* license = FindControl<CWebBrowserExUI>("web_license")) {
    license->SetHostSettings(kLicenseHost);
    license->SetOpener(opener);
    license->Navigate("about:blank");
  }
}

void QelWnd::StartBannerEarly() {
  if (early_banner_started_)
    return;
  std::string url = mgr_.GetBannerUrl();
  if (url.empty())
    return;
  early_banner_started_ = true;
  LoadBanner(url);
}

void QelWnd::LoadBanner(const std::string& url) {
  if (EnableModernTls())
    Sleep(kTlsSettleMs);
  banner_absent_ = false;
  banner_ready_ = false;
  bridge_.Run([this, url] {
    if (auto* banner = FindControl<CWebBrowserExUI>("web_banner")) {
      banner->LoadPage(url, "banner");
      return;
    }
    // A skin without the banner has nothing to wait for.
    banner_absent_ = true;
    {
      std::lock_guard<std::mutex> hold(wait_lock_);
      banner_ready_ = true;
    }
    wake_.notify_all();
  });
}

void QelWnd::SettleBanner() {
  if (!early_banner_started_) {
    std::string url = mgr_.GetBannerUrl();
    if (url.empty()) {
      banner_ready_ = true;
      banner_absent_ = true;
    } else {
      LoadBanner(url);
    }
  }
  {
    std::unique_lock<std::mutex> hold(wait_lock_);
    wake_.wait(hold, [this] { return banner_ready_.load() || closing(); });
  }
  if (closing())
    return;
  bridge_.Run([this] {
    if (IsVisible("lay_download") && !banner_absent_)
      ShowBanner();
  });
}

void QelWnd::ShowBanner() {
  auto* banner = FindControl<CWebBrowserExUI>("web_banner");
  // The page hears once that it shows.
  if (!banner || banner->IsVisible())
    return;
  banner->SetVisible(true);
  PostMessage(WM_BANNER_SHOW);
}

void QelWnd::NavigateError(CWebBrowserExUI* browser, const std::string&) {
  if (browser == FindControl("web_banner"))
    banner_absent_ = true;
}

void QelWnd::DocumentComplete(CWebBrowserExUI* browser, const std::string& url) {
  // The empty page the banner starts on can finish after the banner's own
  // address was sent; it is not the banner.
  if (browser->GetUserData() != "banner" || url == "about:blank")
    return;
  {
    std::lock_guard<std::mutex> hold(wait_lock_);
    banner_ready_ = true;
  }
  wake_.notify_all();
  if (early_banner_started_ && browser == FindControl("web_banner") && IsVisible("lay_download") &&
      !banner_absent_)
    ShowBanner();
}

void QelWnd::OnBannerLoad() {
  auto* banner = FindControl<CWebBrowserExUI>("web_banner");
  if (early_banner_started_ || !banner)
    return;
  std::string url = mgr_.config().BannerImg;
  if (url.empty())
    return;
  banner_absent_ = false;
  banner_ready_ = false;
  banner->LoadPage(url, "banner");
  early_banner_started_ = true;
}

void QelWnd::OnBannerShow() {
  auto* banner = FindControl<CWebBrowserExUI>("web_banner");
  if (!banner)
    return;
  banner->CallFunction("HVAppInvoke", kBannerShowNotice, [](bool ok, const std::string& text) {
    if (!ok)
      LOG_INFO("[INFO] bstrDescription = %s", text.c_str());
  });
}
