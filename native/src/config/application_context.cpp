// The application context built from constants: identity, the window "main", security,
// build and bundle settings, package information and access rules; the window icon's
// pixels are in window_icon.cpp.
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

  ApplicationConfig& config = context.config;
  config.product_name = std::string(kWindowTitle);
  config.version = std::string(kAppVersion);
  config.identifier = std::string(kAppIdentifier);
  config.windows.push_back(main_window());
  config.build.dev_url = "http://127.0.0.1:1420/";
  config.build.frontend_dist = "../dist";
  config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.ico"};

  context.assets = assets;

  PackageInformation& package = context.package;
  package.name = std::string(kWindowTitle);
  package.version = kPackageVersion;
  package.authors = "トルバネル開発";
  package.description = "トルバネル";
  package.package_name = "torva-nelis-quamo";

  context.access.window_label = "main";
  return context;
}

}  // namespace tv
