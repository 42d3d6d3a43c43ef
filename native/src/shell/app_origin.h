// The origin the application's page is served from, torvanelis://app/, and the tests
// every address is put to: only pages of this origin may be shown or call commands.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tv {

inline constexpr const char* kAppScheme = "torvanelis";
inline constexpr std::string_view kAppOriginPrefix = "torvanelis://app/";
inline constexpr const char* kAppStartUri = "torvanelis://app/index.html";
// The pattern that confines the bridge script to pages of the origin.
inline constexpr const char* kAppUriPattern = "torvanelis://app/*";

// True when `uri` is an address of the application's origin: scheme "torvanelis", host
// "app", no user, no port, and a path. Addresses come normalised from the web engine, so
// any other spelling is another origin and is refused.
bool is_app_origin(std::string_view uri);

// The URL path of an address of the origin, with its leading "/", without query or
// fragment and not percent-decoded (the page's files have plain names); nothing for an
// address of any other origin.
std::optional<std::string> app_path_of(std::string_view uri);

}  // namespace tv
