// Writes the command table's names and argument keys as one JSON object, a command per
// member in the table's order: {"get_app_info": [], "get_user": ["id"], ...}. Run by the
// build into build/command_table.json, where the page's unit tests hold the page's own
// list of argument keys to it.
//
//   torvanelis_command_table_json OUT_FILE
#include <fstream>
#include <iostream>
#include <string>

#include <nlohmann/json.hpp>

#include "commands/command_table.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: torvanelis_command_table_json OUT_FILE\n";
    return 2;
  }
  nlohmann::ordered_json table = nlohmann::ordered_json::object();
  for (const tv::CommandEntry& entry : tv::command_table()) {
    nlohmann::ordered_json keys = nlohmann::ordered_json::array();
    for (const tv::CommandArgument& argument : entry.arguments) keys.push_back(std::string(argument.key));
    table[std::string(entry.name)] = std::move(keys);
  }
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << table.dump(2) << "\n";
  out.close();
  if (!out) {
    std::cerr << "torvanelis_command_table_json: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
