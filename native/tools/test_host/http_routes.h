// The test host's HTTP interface: the page and its files, command calls, and the scripted
// dialog answers and the record of dialog calls.
#pragma once

#include <span>

#include <httplib.h>

#include "config/asset_table.h"
#include "commands/command_runner.h"
#include "base/scripted_dialogs.h"

namespace tv::test_host {

// Installs every route on `server`:
//   GET / and /index.html   the page with the bridge (test host transport) inlined
//   GET <path in the table>  the stored file with its MIME type; any other path: 404
//   POST /invoke/COMMAND     the body as the arguments; 200 with the envelope
//                            {"ok":true,"value":REPLY} or {"ok":false,"error":ERROR}
//   POST /dialog/answers     appends a JSON array of answers; 400 when it is not one
//   GET /dialog/calls        every dialog shown so far
// Every reply is sent uncompressed, whatever encodings the client accepts.
// The routes keep references to `runner`, `dialogs` and the table's data: all three must
// outlive the server's run.
void install_routes(httplib::Server& server, CommandRunner& runner,
                    test::ScriptedDialogs& dialogs, std::span<const EmbeddedAsset> assets);

}  // namespace tv::test_host
