// Where the data lies: the per-user application data folder, asked of the platform afresh
// each time it is needed, since the platform may be unable to name one. The record store,
// maintenance and the developer log take this rather than the application around it.
#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>

namespace tv {

// Resolves the per-user application data folder; an error text when the platform
// cannot name one.
using DataFolderResolver = std::function<std::expected<std::filesystem::path, std::string>()>;

class DataFolderSource {
 public:
  explicit DataFolderSource(DataFolderResolver data_folder) : data_folder_(std::move(data_folder)) {}

  // The folder as the resolver names it now (it need not exist yet), or its error text.
  std::expected<std::filesystem::path, std::string> data_folder() const { return data_folder_(); }

 private:
  DataFolderResolver data_folder_;
};

}  // namespace tv
