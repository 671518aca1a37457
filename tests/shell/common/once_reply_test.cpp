// The answer of a page call: the first answer, from whatever thread, is the one delivered; the
// fallback rejection only comes when nobody answered.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "once_reply.h"

namespace {

using nlohmann::json;
using shell::OnceReply;

// The envelope delivered when the reply is destroyed without an answer. It is compared as text, so
// the order of its members counts.
constexpr const char* kNoAnswer = R"({"error":"the call ended without an answer","ok":false})";

TEST(OnceReply, TheFirstAnswerIsDeliveredOnceAndANeverAnsweredCallIsRejected) {
  struct Case {
    const char* name;
    std::function<void(OnceReply&)> answer;
    const char* envelope;
  } cases[] = {
      {"resolve", [](OnceReply& r) { r.resolve({{"b", 1}}); }, R"({"ok":true,"value":{"b":1}})"},
      {"reject", [](OnceReply& r) { r.reject("it failed"); }, R"({"error":"it failed","ok":false})"},
      {"text keeps its order", [](OnceReply& r) { r.resolve_text(R"({"b":1,"a":2})"); },
       R"({"ok":true,"value":{"b":1,"a":2}})"},
      {"text that is not JSON", [](OnceReply& r) { r.resolve_text("{"); },
       R"({"error":"the answer is not JSON","ok":false})"},
      {"answered twice", [](OnceReply& r) {
         r.resolve(1);
         r.reject("late");
         r.resolve_text("2");
       },
       R"({"ok":true,"value":1})"},
      {"never answered", [](OnceReply&) {}, kNoAnswer},
  };
  for (const auto& c : cases) {
    // Declared outside the inner block because the callback still writes to it while the reply is
    // being destroyed. The end of that block is what triggers the fallback in the last row; in the
    // others it must add nothing.
    std::vector<std::string> delivered;
    {
      OnceReply reply([&](std::string envelope) { delivered.push_back(std::move(envelope)); });
      c.answer(reply);
    }
    EXPECT_EQ(delivered, std::vector<std::string>{c.envelope}) << c.name;
  }
}

// Three threads answer each call in their own way while a fourth lets go of it: every call gets
// exactly one answer of its own, and the fallback only when no thread answered it.
TEST(OnceReply, AnswersRacingOnManyThreadsAndTheLastOwnerClaimEachCallOnce) {
  constexpr int kCalls = 10000;
  std::mutex mutex;
  std::vector<std::vector<std::string>> delivered(kCalls);
  std::vector<std::shared_ptr<OnceReply>> owner;
  for (int n = 0; n < kCalls; ++n)
    owner.push_back(std::make_shared<OnceReply>([&, n](std::string envelope) {
      // The callback runs on whichever thread answers or lets go last, so the shared results are
      // written under the lock. The call's number is captured by value, as the loop variable
      // changes.
      std::lock_guard lock(mutex);
      delivered[n].push_back(std::move(envelope));
    }));
  // Calls 0, 7, 14 and so on, 1429 of the 10000, get no answer and must end with the fallback.
  const auto unanswered = [](int n) { return n % 7 == 0; };
  const auto own = [](int n) {
    // For call 3 the accepted envelopes are the value {"n":3}, the error "no 3" and the value 3,
    // one for each way of answering.
    return std::vector<std::string>{R"({"ok":true,"value":{"n":)" + std::to_string(n) + "}}",
                                    R"({"error":"no )" + std::to_string(n) + R"(","ok":false})",
                                    R"({"ok":true,"value":)" + std::to_string(n) + "}"};
  };

  std::vector<std::thread> threads;
  for (int way = 0; way < 3; ++way) {
    // Each thread has its own copy of all the shared pointers and drops them one by one, so the
    // last owner of a call can be any of the four threads.
    threads.emplace_back([copies = owner, way, unanswered]() mutable {
      for (int n = 0; n < kCalls; ++n) {
        if (!unanswered(n)) {
          if (way == 0) copies[n]->resolve({{"n", n}});
          if (way == 1) copies[n]->reject("no " + std::to_string(n));
          if (way == 2) copies[n]->resolve_text(std::to_string(n));
        }
        copies[n].reset();
      }
    });
  }
  // Moved, not copied, and therefore started last. A copy left in the test's own thread would keep
  // the unanswered calls alive past the checks.
  threads.emplace_back([copies = std::move(owner)]() mutable {
    for (auto& copy : copies) copy.reset();
  });
  // After the joins nobody else writes, so the results are read without the lock.
  for (auto& thread : threads) thread.join();

  int wrong = 0;
  for (int n = 0; n < kCalls; ++n) {
    const auto& got = delivered[n];
    const auto mine = own(n);
    bool right = got.size() == 1 && (unanswered(n) ? got[0] == kNoAnswer
                                                   : std::find(mine.begin(), mine.end(), got[0]) != mine.end());
    // Every wrong call is counted, but only the first three are printed.
    if (!right && ++wrong <= 3) ADD_FAILURE() << "call " << n << " got " << testing::PrintToString(got);
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
