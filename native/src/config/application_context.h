// The compiled-in application configuration: the identity of the application, its one
// window, the web view's security settings, build and bundle settings, the package
// information, the window icon, the access rules for the page's calls and the embedded
// page files. Nothing of it is read from disk and nothing of it changes after start-up.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_identifier.h"
#include "base/decimal.h"
#include "base/version.h"
#include "config/asset_table.h"
#include "config/window_icon.h"

namespace tv {


// A semantic version without pre-release part or build metadata.
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  friend constexpr bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// "MAJOR.MINOR.PATCH" with decimal numbers and no leading zeros; nothing for any other text
// (a pre-release or build suffix included, since the application never carries one).
constexpr std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
  SemanticVersion version;
  std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
  std::size_t pos = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '.') return std::nullopt;
      ++pos;
    }
    const DecimalDigits digits = read_decimal_digits(text.substr(pos));
    if (digits.length == 0 || digits.overflow) return std::nullopt;
    if (text[pos] == '0' && digits.length > 1) return std::nullopt;
    pos += digits.length;
    *parts[i] = digits.value;
  }
  if (pos != text.size()) return std::nullopt;
  return version;
}

// The settings of the one window that the shell reads; the window's other settings are
// with the unread ones below.
struct WindowSettings {
  std::string label;  // the name calls are checked against
  std::string url;    // the page the window opens, relative to the application origin
  std::string title;
  double width = 800.0;   // logical pixels
  double height = 600.0;  // logical pixels
  // No position: the window system places the window; it is not centred.
  bool resizable = true;
};

// The web view's security settings: no content security policy, no file access.
struct WebSecuritySettings {
  std::optional<std::string> content_security_policy;      // for the built page
  std::optional<std::string> dev_content_security_policy;  // while the page is developed
  bool freeze_prototype = false;
  bool asset_protocol_enabled = false;  // serving local files to the page
};

// Where the page comes from while it is developed and once it is built.
struct BuildSettings {
  std::string dev_url;       // the development server of the page
  std::string frontend_dist; // the page's build output, relative to the back end's folder
};

// The bundle's icon files, relative to the back end's folder.
struct BundleSettings {
  std::vector<std::string> icons;
};

struct PackageInformation {
  std::string name;
  SemanticVersion version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// The settings of the configuration that nothing reads: neither the shell, the test host
// nor the commands use any of them (the program reads its identity from the constants of
// base/). They are kept as the configuration states them, so that this record stays the
// whole configuration; a setting that comes to be read moves out to the record it serves.
struct UnreadSettings {
  std::string product_name;
  std::string version;
  std::string identifier;

  // The window "main" beyond what WindowSettings holds: a plain window in all of it.
  struct Window {
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    bool focusable = true;
    bool visible = true;
    bool focused = true;
    bool decorated = true;
    bool shadow = true;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool always_on_top = false;
    bool always_on_bottom = false;
    bool visible_on_all_workspaces = false;
    bool content_protected = false;
    bool skip_taskbar = false;
    bool drag_drop_enabled = true;
    bool zoom_hotkeys_enabled = false;
    bool use_https_scheme = false;
  } window;

  WebSecuritySettings security;
  BuildSettings build;
  BundleSettings bundle;
  PackageInformation package;

  // The access rules' two statements (see AccessRules).
  bool built_in_commands = false;  // the shell exposes no command family of its own
  bool dialog_commands = false;    // the page may open no file dialog directly
};

struct ApplicationConfig {
  std::vector<WindowSettings> windows;  // exactly one: "main"
};

// Who may call commands. The page reaches the back end only through the application's
// own commands, and only from the window `main` showing our own pages; the shell offers
// the page no built-in command of its own and no dialog command (file dialogs open only
// inside the back end's commands).
struct AccessRules {
  std::string window_label;    // the one window whose page may call commands
  bool own_pages_only = true;  // calls from any other origin are refused

  // True when a call from the window `label`, from one of our own pages or not, may
  // reach the application's commands.
  bool allows_call(std::string_view label, bool from_own_page) const {
    return label == window_label && (from_own_page || !own_pages_only);
  }
};

// Everything the shell needs to open the window and serve the page; built once.
struct ApplicationContext {
  ApplicationConfig config;
  std::span<const EmbeddedAsset> assets;  // constant data, lives as long as the program
  std::span<const unsigned char, 4096> window_icon{APP_WINDOW_ICON};
  AccessRules access;
  UnreadSettings unread;
};

// Builds the whole record from constants around the given asset table. Reads and writes
// nothing else.
ApplicationContext generate_application_context(std::span<const EmbeddedAsset> assets);

}  // namespace tv
