// Tests of the compiled-in application context: the identity and window the shell opens,
// the version parsing, who may call commands, and the window icon's pixels.
#include "config/application_context.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tv {
namespace {

// The context stores only a span, so `table` and `stream` must outlive it. The stream byte is
// never unpacked here, because building the context does no decompression.
TEST(ApplicationContextTest, CarriesTheIdentityAndTheOneWindow) {
  const unsigned char stream[] = {0x3b};
  const EmbeddedAsset table[] = {{"/index.html", stream, sizeof stream, 0}};
  ApplicationContext context = generate_application_context(table);

  const ApplicationConfig& config = context.config;
  const UnreadSettings& unread = context.unread;
  EXPECT_EQ(unread.identifier, "com.torvanelis.quamo");
  EXPECT_EQ(unread.version, "1.0.0");
  EXPECT_EQ(unread.product_name, "トルバネル 1.0.0");

  // Asserted rather than expected, because the next line indexes element 0 and must not run on an
  // empty list.
  ASSERT_EQ(config.windows.size(), 1u);
  const WindowSettings& window = config.windows[0];
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.url, "index.html");
  EXPECT_EQ(window.title, "トルバネル 1.0.0");
  EXPECT_EQ(window.width, 960.0);
  EXPECT_EQ(window.height, 720.0);
  // generate_application_context sets none of these flags, so this and the next three checks pin
  // the in-class defaults of WindowSettings and UnreadSettings::Window. Changing a default there
  // fails here.
  EXPECT_TRUE(window.resizable && unread.window.maximizable && unread.window.minimizable && unread.window.closable);
  EXPECT_TRUE(unread.window.visible && unread.window.decorated);
  EXPECT_FALSE(unread.window.fullscreen || unread.window.maximized || unread.window.always_on_top);
  EXPECT_FALSE(unread.window.use_https_scheme);

  EXPECT_FALSE(unread.security.content_security_policy.has_value());
  EXPECT_FALSE(unread.security.dev_content_security_policy.has_value());
  EXPECT_EQ(unread.build.dev_url, "http://127.0.0.1:1420/");
  EXPECT_EQ(unread.build.frontend_dist, "../dist");
  EXPECT_EQ(unread.bundle.icons,
            (std::vector<std::string>{"icons/32x32.png", "icons/128x128.png",
                                      "icons/128x128@2x.png", "icons/icon.ico"}));

  EXPECT_EQ(context.unread.package.name, "トルバネル 1.0.0");
  // Parsed from kAppVersion at compile time, while `unread.version` copies the text itself; a
  // version change has to show up in both checks.
  EXPECT_EQ(context.unread.package.version, (SemanticVersion{1, 0, 0}));
  EXPECT_EQ(context.unread.package.authors, "トルバネル開発");
  EXPECT_EQ(context.unread.package.description, "トルバネル");
  EXPECT_EQ(context.unread.package.package_name, "torva-nelis-quamo");

  ASSERT_EQ(context.assets.size(), 1u);
  // Compares addresses, not contents: the context has to view the caller's array and the icon
  // constant without copying either.
  EXPECT_EQ(context.assets.data(), table);
  EXPECT_EQ(context.window_icon.data(), APP_WINDOW_ICON.data());
}

TEST(ApplicationContextTest, ConstantsMatchTheConfiguration) {
  EXPECT_EQ(kAppIdentifier, "com.torvanelis.quamo");
  EXPECT_EQ(kAppVersion, "1.0.0");
  EXPECT_EQ(kWindowTitle, "トルバネル 1.0.0");
}

TEST(SemanticVersionTest, ParsesOnlyPlainThreePartVersions) {
  struct Case {
    const char* text;
    std::optional<SemanticVersion> expected;
  };
  // The largest 64-bit number is accepted and the next one is refused as overflow. "1.0." fails
  // because no digits follow the second dot, "01.0.0" because a two-digit part starts with 0, and
  // "1.0.0-beta" because parsing stops at position 5 of 10 characters.
  const Case cases[] = {
      {"1.0.0", SemanticVersion{1, 0, 0}},
      {"0.12.345", SemanticVersion{0, 12, 345}},
      {"18446744073709551615.0.0", SemanticVersion{UINT64_MAX, 0, 0}},
      {"18446744073709551616.0.0", std::nullopt},
      {"", std::nullopt},
      {"1", std::nullopt},
      {"1.0", std::nullopt},
      {"1.0.", std::nullopt},
      {"1..0", std::nullopt},
      {"01.0.0", std::nullopt},
      {"1.00.0", std::nullopt},
      {"1.0.0-beta", std::nullopt},
      {"1.0.0+build", std::nullopt},
      {"1.0.0.0", std::nullopt},
      {" 1.0.0", std::nullopt},
      {"v1.0.0", std::nullopt},
      {"1.-1.0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_semantic_version(c.text), c.expected) << c.text;
}

TEST(AccessRulesTest, AdmitsOnlyOurOwnPagesInTheMainWindow) {
  // An empty table is enough, since the access rules do not depend on the assets.
  const ApplicationContext context = generate_application_context({});
  const AccessRules& rules = context.access;
  EXPECT_FALSE(context.unread.built_in_commands);
  EXPECT_FALSE(context.unread.dialog_commands);
  EXPECT_TRUE(rules.allows_call("main", true));
  EXPECT_FALSE(rules.allows_call("main", false));
  EXPECT_FALSE(rules.allows_call("other", true));
  // Labels are compared whole and byte for byte, so case matters and "*" is an ordinary character,
  // not a wildcard.
  EXPECT_FALSE(rules.allows_call("Main", true));
  EXPECT_FALSE(rules.allows_call("main*", true));
  EXPECT_FALSE(rules.allows_call("", true));
}

}  // namespace
}  // namespace tv
