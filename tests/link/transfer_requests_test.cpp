// Which of the DVR's transfer answers still stand: requests and answers in the order they go
// out and come in.
#include "link/transfer_requests.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaly::link {
namespace {

// A sequence: "S" / "P" a start or stop request sent; "s+" / "s-", "p+" / "p-" a start or stop
// answer that does (+) or does not (-) stand.
struct SequenceCase {
  const char* name;
  const char* steps;
};

class TransferRequestsTest : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(TransferRequestsTest, AnswersStandOnlyWithoutANewerRequestOfTheOtherKind) {
  TransferRequests requests;
  const std::string steps = GetParam().steps;
  int step = 0;
  for (std::size_t at = 0; at < steps.size(); ++at) {
    const char c = steps[at];
    if (c == ' ') continue;
    ++step;
    if (c == 'S' || c == 'P') {
      requests.Sent(c == 'S' ? TransferRequest::kStart : TransferRequest::kStop);
      continue;
    }
    ASSERT_TRUE(c == 's' || c == 'p') << steps;
    ASSERT_LT(at + 1, steps.size()) << steps;
    const bool stands = steps[++at] == '+';
    EXPECT_EQ(requests.Answered(c == 's' ? TransferRequest::kStart : TransferRequest::kStop),
              stands)
        << "step " << step << " of \"" << steps << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, TransferRequestsTest,
    ::testing::Values(
        SequenceCase{"AnsweredInTurn", "S s+ P p+ S s+"},
        SequenceCase{"PauseThenQuickPlay", "P S p- s+"},
        SequenceCase{"PlayThenQuickPause", "S P s- p+"},
        SequenceCase{"SeveralOfOneKind", "S S s+ s+"},
        SequenceCase{"TogglesFasterThanAnswers", "P S P S p- s- p- s+"},
        // Unanswered requests are passed over by a later answer.
        SequenceCase{"AStopNeverAnswered", "P S s+"},
        SequenceCase{"AStartNeverAnswered", "S P p+ S s+"},
        // The DVR changing the transfer by itself: an answer no request waits for.
        SequenceCase{"UnsolicitedStop", "p+ s+"},
        SequenceCase{"UnsolicitedWhileARequestWaits", "S p+ s+"},
        SequenceCase{"NothingWaitsAfterAnUnsolicitedAnswer", "S P p+ p+ s+"},
        // More unanswered requests than are remembered: the oldest are forgotten.
        SequenceCase{"ALongRunOfUnansweredRequests", "P P P P P P P P P P P P P P P P P P S p- s+"}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// A new session starts with nothing waiting.
TEST(TransferRequests, ClearForgetsEveryRequest) {
  TransferRequests requests;
  requests.Sent(TransferRequest::kStop);
  requests.Sent(TransferRequest::kStart);
  requests.Clear();
  EXPECT_TRUE(requests.Answered(TransferRequest::kStop));
}

}  // namespace
}  // namespace tessaly::link
