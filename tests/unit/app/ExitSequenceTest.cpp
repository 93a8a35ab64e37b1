// The app's life as a table: from each phase, what each way of ending answers and where
// it leaves the app.
#include <gtest/gtest.h>

#include <string>

#include "app/ExitSequence.h"

namespace quellox::testing {
namespace {

using Phase = ExitSequence::Phase;

enum class Event { Request, EndSession, Finish, Close, Create, Run };

struct ExitCase {
  const char* Name;
  Phase From;
  Event What;
  bool Answer;  // what the call answered (Advance answers nothing: true)
  Phase To;
  bool SessionEnding = false;
};

ExitSequence At(Phase phase) {
  ExitSequence life;
  switch (phase) {
    case Phase::Built:
      break;
    case Phase::Creating:
    case Phase::Running:
      life.Advance(phase);
      break;
    case Phase::ExitRequested:
      life.Request();
      break;
    case Phase::Finishing:
      life.Request();
      life.Finish();
      break;
    case Phase::Closed:
      life.Close();
      break;
  }
  return life;
}

const ExitCase kCases[] = {
    // An exit asked for during creation waits for it, and creation ending does not undo it.
    {"RequestWhileCreating", Phase::Creating, Event::Request, true, Phase::ExitRequested},
    {"CreationEndsAfterARequest", Phase::ExitRequested, Event::Run, true, Phase::ExitRequested},
    {"RequestWhileRunning", Phase::Running, Event::Request, true, Phase::ExitRequested},
    {"SecondRequest", Phase::ExitRequested, Event::Request, true, Phase::ExitRequested},
    {"RequestWhileFinishing", Phase::Finishing, Event::Request, true, Phase::Finishing},
    {"RequestAfterTheClose", Phase::Closed, Event::Request, false, Phase::Closed},
    // The last steps run once.
    {"FinishOnce", Phase::ExitRequested, Event::Finish, true, Phase::Finishing},
    {"FinishAgain", Phase::Finishing, Event::Finish, false, Phase::Finishing},
    {"FinishAfterTheClose", Phase::Closed, Event::Finish, false, Phase::Closed},
    {"CloseWhileRunning", Phase::Running, Event::Close, true, Phase::Closed},
    {"CloseOnce", Phase::Finishing, Event::Close, true, Phase::Closed},
    {"CloseAgain", Phase::Closed, Event::Close, false, Phase::Closed},
    // The session's end is kept until the close; after it there is nothing to write.
    {"SessionEndsWhileRunning", Phase::Running, Event::EndSession, true, Phase::Running, true},
    {"SessionEndsWhileFinishing", Phase::Finishing, Event::EndSession, true, Phase::Finishing, true},
    {"SessionEndsAfterTheClose", Phase::Closed, Event::EndSession, false, Phase::Closed, false},
    {"CreationStarts", Phase::Built, Event::Create, true, Phase::Creating},
    {"CreationEnds", Phase::Creating, Event::Run, true, Phase::Running},
};

class ExitSequenceTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitSequenceTest, EachWayOfEndingAnswersAndMovesOnlyForward) {
  const ExitCase& c = GetParam();
  ExitSequence life = At(c.From);
  ASSERT_EQ(life.Now(), c.From);
  bool answer = true;
  switch (c.What) {
    case Event::Request:
      answer = life.Request();
      break;
    case Event::EndSession:
      answer = life.EndSession();
      break;
    case Event::Finish:
      answer = life.Finish();
      break;
    case Event::Close:
      answer = life.Close();
      break;
    case Event::Create:
      life.Advance(Phase::Creating);
      break;
    case Event::Run:
      life.Advance(Phase::Running);
      break;
  }
  EXPECT_EQ(answer, c.Answer);
  EXPECT_EQ(life.Now(), c.To);
  EXPECT_EQ(life.SessionEnding(), c.SessionEnding);
  EXPECT_EQ(life.Ending(), c.To >= Phase::ExitRequested);
  EXPECT_EQ(life.Closed(), c.To == Phase::Closed);
}

INSTANTIATE_TEST_SUITE_P(Table, ExitSequenceTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ExitCase>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace quellox::testing
