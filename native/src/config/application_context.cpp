// The application context built from constants: the window "main", the access rules and
// the settings nothing reads (identity, security, build and bundle settings, package
// information); the window icon's pixels are in window_icon.cpp.
#include "config/application_context.h"

#include <utility>

namespace tv {

namespace {

// Checked while compiling, so that building the context can never fail at run time.
constexpr SemanticVersion kPackageVersion = parse_semantic_version(kAppVersion).value();

WindowSettings main_window() {
  WindowSettings window;
  window.label = "main";
  window.url = "index.html";
  window.title = std::string(kWindowTitle);
  window.width = 960.0;
  window.height = 720.0;
  return window;
}

}  // namespace

ApplicationContext generate_application_context(std::span<const EmbeddedAsset> assets) {
  ApplicationContext context;

  context.config.windows.push_back(main_window());
  context.assets = assets;
  context.access.window_label = "main";

  UnreadSettings& unread = context.unread;
  unread.product_name = std::string(kWindowTitle);
  unread.version = std::string(kAppVersion);
  unread.identifier = std::string(kAppIdentifier);
  unread.build.dev_url = "http://127.0.0.1:1420/";
  unread.build.frontend_dist = "../dist";
  unread.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.ico"};

  PackageInformation& package = unread.package;
  package.name = std::string(kWindowTitle);
  package.version = kPackageVersion;
  package.authors = "トルバネル開発";
  package.description = "トルバネル";
  package.package_name = "torva-nelis-quamo";
  return context;
}

}  // namespace tv
