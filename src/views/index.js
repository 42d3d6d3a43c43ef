// The view modules of the main shell. Each module, when imported here, provides its
// views, dialogs, actions and flows to the page core (see core/registries.js).
import "./records_list.js";
import "./record_form.js";
import "./common/record_save.js";
import "./common/archive.js";
import "./users.js";
import "./user_form.js";
import "./staff.js";
import "./staff_form.js";
import "./csv_export.js";
import "./home.js";
import "./settings_hub.js";
import "./security_settings.js";
import "./backup_restore.js";
import "./audit_log.js";
import "./test_menu.js";
