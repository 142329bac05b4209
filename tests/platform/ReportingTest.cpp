/*
 * Tests StatusSink delivery to its subscribers and the scripted answers of HeadlessMessageBoxes. A
 * StatusRecorder subscribes when constructed and, as the first test shows, stops receiving once
 * destroyed. Each line keeps its numeric level and its text.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/MessageBoxes.h"
#include "platform/StatusSink.h"

namespace vsm {
namespace {

TEST(StatusSink, EverySubscriberSeesEveryLineInOrder) {
    StatusSink sink;
    StatusRecorder a(sink);
    {
        StatusRecorder b(sink);
        sink.ShowStatus(StatusLevel::Info, "VSM Ready");
        // b was made after a, and both see this line.
        EXPECT_EQ(b.Lines().size(), 1u);
    }
    // b has been destroyed here, so only a receives the second line.
    sink.ShowStatus(StatusLevel::CountedError, "Motor fault");
    // Info is stored as level 0 and CountedError as level 102.
    EXPECT_EQ(a.Lines(),
              (std::vector<StatusRecorder::Line>{{0, "VSM Ready"}, {102, "Motor fault"}}));
}

TEST(StatusSink, LinesFromManyThreadsAreAllKept) {
    StatusSink sink;
    StatusRecorder rec(sink);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&sink] {
            for (int i = 0; i < 100; ++i) sink.ShowStatus(0, "x");
        });
    for (auto& t : threads) t.join();
    // Four threads of 100 lines each make 400, and none may be lost.
    EXPECT_EQ(rec.Lines().size(), 400u);
}

TEST(StatusSink, ASubscriberMayReportAgain) {
    StatusSink sink;
    StatusRecorder rec(sink);
    // This subscriber reports from inside a delivery. For level 2 the recorder ends with the
    // original line and the logged echo, so a nested ShowStatus must neither deadlock nor drop
    // lines.
    const int id = sink.Subscribe([&](int level, const std::string& text) {
        if (level == 2) sink.ShowStatus(-2, "logged: " + text);
    });
    sink.ShowStatus(2, "boom");
    sink.Unsubscribe(id);
    EXPECT_EQ(rec.Lines().size(), 2u);
}

TEST(HeadlessMessageBoxes, AnswersAffirmativelyUnlessTold) {
    HeadlessMessageBoxes boxes;
    EXPECT_EQ(boxes.ShowMessageBox(BoxLevel::Confirm, "Continue?", BoxButtons::YesNo),
              BoxAnswer::Yes);
    EXPECT_EQ(boxes.ShowMessageBox(BoxLevel::Warning, "OK?", BoxButtons::OkCancel), BoxAnswer::Ok);
    // A queued answer serves the next box only. A default answer then replaces the affirmative one
    // until reset with nullopt, after which an Ok-only box answers Ok.
    boxes.QueueAnswer(BoxAnswer::No);
    EXPECT_EQ(boxes.ShowMessageBox(0, "Force?", BoxButtons::YesNo), BoxAnswer::No);
    boxes.SetDefaultAnswer(BoxAnswer::Cancel);
    EXPECT_EQ(boxes.ShowMessageBox(0, "Default?", BoxButtons::OkCancel), BoxAnswer::Cancel);
    boxes.SetDefaultAnswer(std::nullopt);
    EXPECT_EQ(boxes.ShowMessageBox(1, "Error", BoxButtons::Ok), BoxAnswer::Ok);

    // Every box is kept with its level, text and given answer, whether queued, default or
    // affirmative.
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[2].text, "Force?");
    EXPECT_EQ(shown[2].answer, BoxAnswer::No);
    EXPECT_STREQ(BoxCaption(shown[4].level), "Error");
    EXPECT_STREQ(BoxCaption(BoxLevel::Confirm), "Confirm");
}

}  // namespace
}  // namespace vsm
