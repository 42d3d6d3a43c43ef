// The start-up hook (see startup_hook.h).
#include "shell/startup_hook.h"

#include "store/database.h"
#include "commands/developer_log.h"

namespace tv {

void setup_application(const Application& app) {
  if (!initialize_database(app)) write_developer_log(app, "DB_INIT_FAILED", "startup");
}

}  // namespace tv
