// The envelope in which a host hands a command's answer to the page: the window's bridge
// and the test host write the same bytes, {"ok":true,"value":REPLY} or
// {"ok":false,"error":ERROR}.
#pragma once

#include <string>

#include "commands/dispatch.h"

namespace tv {

// The envelope around `outcome`, whose JSON text is spliced in unchanged, byte for byte.
std::string envelope_text(const CommandOutcome& outcome);

}  // namespace tv
