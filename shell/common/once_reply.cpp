/*
 * Wraps each answer in its envelope as JSON text and delivers it only if claim() succeeds.
 */
#include "once_reply.h"

namespace shell {

using nlohmann::json;

namespace {

// Invalid UTF-8 is replaced, since a throw here would come after the claim and leave the call
// unanswered.
std::string dump(const json& envelope) { return envelope.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

// Does nothing when an answer has claimed the call already.
OnceReply::~OnceReply() { reject("the call ended without an answer"); }

void OnceReply::resolve(const json& value) {
  if (claim()) deliver_(dump({{"ok", true}, {"value", value}}));
}

void OnceReply::reject(const std::string& error) {
  if (claim()) deliver_(dump({{"ok", false}, {"error", error}}));
}

void OnceReply::resolve_text(const std::string& json_text) {
  // Checked before claiming, because reject() makes its own claim.
  if (!json::accept(json_text)) return reject("the answer is not JSON");
  if (claim()) deliver_(R"({"ok":true,"value":)" + json_text + "}");
}

}  // namespace shell
