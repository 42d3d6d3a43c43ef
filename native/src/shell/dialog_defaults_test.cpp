// Tests of the dialogs' defaults: the filter of each dialog command lists its files in
// any ASCII case and nothing else, and the starting folder falls back from the folder
// last used to the documents folder to home.
#include "shell/dialog_defaults.h"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "store/test_folder.h"

namespace tv {
namespace {

// Runs the pattern through a real GtkFileFilter, so that the cases check GTK's own matching of the
// bracket sets and not just the pattern's text.
bool filter_lists(const std::string& extension, const char* name) {
  GtkFileFilter* filter = gtk_file_filter_new();
  // A new filter starts with a floating reference and no chooser takes it here; sinking makes it
  // ours, so that the unref below frees it.
  g_object_ref_sink(filter);
  gtk_file_filter_add_pattern(filter, any_case_pattern(extension).c_str());
  GtkFileFilterInfo info{};
  // Tells GTK which fields of info are filled in; a pattern rule needs the display name, and the
  // other fields stay null.
  info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
  info.display_name = name;
  const bool listed = gtk_file_filter_filter(filter, &info);
  g_object_unref(filter);
  return listed;
}

TEST(DialogDefaults, FiltersMatchTheirExtensionInAnyAsciiCase) {
  EXPECT_EQ(any_case_pattern("tvb"), "*.[tT][vV][bB]");
  EXPECT_EQ(any_case_pattern("csv"), "*.[cC][sS][vV]");
  struct Case {
    const char* extension;
    const char* name;
    bool listed;
  };
  // The pattern must cover the whole name: "old.tvb.bak" fails because text follows the extension,
  // "oldtvb" because the dot is missing.
  const Case cases[] = {
      {"tvb", "トルバネル_backup_20260101_120000.tvb", true},
      {"tvb", "old.TVB", true},
      {"tvb", "old.Tvb", true},
      {"tvb", "old.tvb.bak", false},
      {"tvb", "oldtvb", false},
      {"tvb", "old.csv", false},
      {"csv", "records.Csv", true},
      {"csv", "records.CSV", true},
      {"csv", "records.tsv", false},
  };
  for (const Case& c : cases) EXPECT_EQ(filter_lists(c.extension, c.name), c.listed) << c.name;
}

TEST(DialogDefaults, StartFolderFallsBackToDocumentsThenHome) {
  test::TempFolder temp;
  const std::string documents = (temp / "文書").string();
  const std::string home = temp.path().string();
  const std::string used = (temp / "used").string();
  std::filesystem::create_directories(documents);
  std::filesystem::create_directories(used);

  EXPECT_EQ(dialog_start_folder(used, documents.c_str(), home.c_str()), used);
  EXPECT_EQ(dialog_start_folder("", documents.c_str(), home.c_str()), documents);
  // Neither "gone" nor "no documents" is created, so these two lines show that a path which is set
  // but missing is skipped like an empty one.
  EXPECT_EQ(dialog_start_folder((temp / "gone").string(), documents.c_str(), home.c_str()), documents);
  EXPECT_EQ(dialog_start_folder("", (temp / "no documents").string().c_str(), home.c_str()), home);
  EXPECT_EQ(dialog_start_folder("", nullptr, home.c_str()), home);
  EXPECT_EQ(dialog_start_folder("", nullptr, nullptr), "");
}

}  // namespace
}  // namespace tv
