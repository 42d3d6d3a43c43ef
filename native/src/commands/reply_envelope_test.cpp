// The envelope both hosts put around a command's answer.
#include "commands/reply_envelope.h"

#include <gtest/gtest.h>

namespace tv {
namespace {

TEST(ReplyEnvelope, WrapsAnswersWithTheirJsonSplicedInUnchanged) {
  EXPECT_EQ(envelope_text({true, R"({"version":"1.0.0"})"}), R"({"ok":true,"value":{"version":"1.0.0"}})");
  EXPECT_EQ(envelope_text({true, "null"}), R"({"ok":true,"value":null})");
  EXPECT_EQ(envelope_text({false, R"({"code":"AUTH_REQUIRED","message":"m"})"}),
            R"({"ok":false,"error":{"code":"AUTH_REQUIRED","message":"m"}})");
  EXPECT_EQ(envelope_text({false, R"("Command nope not found")"}),
            R"({"ok":false,"error":"Command nope not found"})");
  // The reply's bytes are not parsed again: number forms and escapes stay as written.
  EXPECT_EQ(envelope_text({true, R"({"n":5.0,"t":"\u3042"})"}), R"({"ok":true,"value":{"n":5.0,"t":"\u3042"}})");
}

}  // namespace
}  // namespace tv
