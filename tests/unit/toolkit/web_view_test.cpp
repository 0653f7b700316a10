// The web view's rules, the same for every backend: which addresses load in
// the view and which links stay on the page's site.
#include "toolkit/web_view.h"

#include <gtest/gtest.h>

TEST(WebViewRulesTest, OnlyWebPagesAndTheBlankPageLoad) {
  struct Case {
    const char* url;
    bool loads;
  } cases[] = {
      {"http://pages.example/", true},
      {"HTTPS://pages.example/", true},
      {"about:blank", true},
      {"about:config", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"data:text/html,<b>x</b>", false},
      {"ftp://pages.example/", false},
      {"http:/pages.example/", false},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WebViewMayLoad(c.url), c.loads) << c.url;
}

TEST(WebViewRulesTest, ALinkStaysOnItsSiteOnlyOnTheSameHost) {
  const char* page = "http://Pages.Example:8080/banner.html";
  struct Case {
    const char* to;
    const char* host;
    bool stays;
  } cases[] = {
      {"https://pages.example/more?x=1", "pages.example", true},  // scheme and port do not matter
      {"http://pages.example#top", "pages.example", true},
      {"http://other.example/", "other.example", false},
      {"http://pages.example.other.example/", "pages.example.other.example", false},
      {"http://pages.example@other.example/", "other.example", false},  // user info first
      {"http://user:pw@pages.example:81/", "pages.example", true},
      {"http://[::1]:8080/", "[::1]", false},
      {"file://pages.example/x", "", false},
      {"", "", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(WebHostOf(c.to), c.host) << c.to;
    EXPECT_EQ(LinkStaysOnSite(page, c.to), c.stays) << c.to;
    // Only a link is held to the site; any navigation to another scheme is not loaded.
    EXPECT_EQ(WebViewKeeps(page, c.to, true), c.stays) << c.to;
    EXPECT_EQ(WebViewKeeps(page, c.to, false), WebViewMayLoad(c.to)) << c.to;
  }
  // The blank page has no site: every link leaves it.
  EXPECT_FALSE(LinkStaysOnSite("about:blank", "http://pages.example/"));
}

TEST(WebViewRulesTest, OnlyIdentifiersAreCalledAsPageFunctions) {
  for (const char* name : {"HVAppInvoke", "_x", "$", "a1"})
    EXPECT_TRUE(IsScriptIdentifier(name)) << name;
  for (const char* name : {"", "1a", "a.b", "a(1)", "a;b", "a b", "alert(document.cookie)//"})
    EXPECT_FALSE(IsScriptIdentifier(name)) << name;
}
