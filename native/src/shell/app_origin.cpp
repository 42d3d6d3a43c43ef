// Origin tests of the application's addresses (see app_origin.h).
#include "shell/app_origin.h"

namespace tv {

bool is_app_origin(std::string_view uri) { return uri.starts_with(kAppOriginPrefix); }

std::optional<std::string> app_path_of(std::string_view uri) {
  if (!is_app_origin(uri)) return std::nullopt;
  std::string_view rest = uri.substr(kAppOriginPrefix.size() - 1);  // keep the "/"
  rest = rest.substr(0, rest.find_first_of("?#"));
  return std::string(rest);
}

}  // namespace tv
