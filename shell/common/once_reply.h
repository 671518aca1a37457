#pragma once
// The answer of one page call, from whatever thread answers it: the first resolve, reject or
// resolve_text claims the call and hands its envelope to `deliver`, on the claiming thread; any
// later answer is dropped. A call that nobody answered is rejected when its last owner lets go.
#include <atomic>
#include <functional>
#include <string>

#include "shell/app.h"

namespace shell {

class OnceReply final : public CommandReply {
 public:
  // The envelope is {"ok":true,"value":...} or {"ok":false,"error":"..."} as JSON text.
  using Deliver = std::function<void(std::string envelope)>;

  explicit OnceReply(Deliver deliver) : deliver_(std::move(deliver)) {}
  ~OnceReply() override;

  void resolve(const nlohmann::json& value) override;
  void reject(const std::string& error) override;
  void resolve_text(const std::string& json_text) override;

 private:
  bool claim() { return !claimed_.exchange(true, std::memory_order_acq_rel); }

  std::atomic<bool> claimed_{false};
  Deliver deliver_;
};

}  // namespace shell
