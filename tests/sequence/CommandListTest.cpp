/*
 * Tests CommandList, which owns sequence commands and hands them out by handle.
 * CreateDialogCommands appends eight dialog commands with fixed negative handles. GetClassItem
 * appends one command per call, with a fresh handle from a counter that skips handles already in
 * use. The tests check list order, lookup among shared handles, deletion that always answers 1,
 * and handle wrap-around past the largest int32. They also check that SetDefaults reaches only
 * commands made after it.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "sequence/CommandList.h"
#include "sequence/CommentCmd.h"
#include "sequence/DatafileCmd.h"
#include "sequence/ForcCmd.h"
#include "sequence/HysteresisFieldCmd.h"
#include "sequence/HysteresisTemprCmd.h"
#include "sequence/LocateCmd.h"
#include "sequence/MeasureCmd.h"

namespace vsm {
namespace {

// Starting the handle counter near this value lets a test reach the wrap past the largest int32
// after only a few creations.
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Only the platform kind is set; every other value keeps SequenceDefaults' own, which gives a new
// measure command frequency 40, as a test below expects.
SequenceDefaults Platform1() {
    SequenceDefaults d;
    d.PlatformKind = Platform::Cryx;
    return d;
}

// A host handle is any value that is neither 0 nor one IsDialogHandle accepts, such as the -1, -3,
// -5 and -7 the dialog commands carry.
bool IsHostHandle(std::int32_t h) {
    return h != 0 && !IsDialogHandle(h);
}

TEST(CommandList, DialogCommandsComeInTheDialogsOrderWithTheirFixedHandles) {
    CommandList list(Platform1());
    const DialogCommands dialogs = list.CreateDialogCommands();
    ASSERT_EQ(list.size(), 8u);
    const std::vector<TSequenceCmd*> expected = {
        dialogs.SeqMeasure,   dialogs.SeqMvsField, dialogs.SeqMvsTemp, dialogs.SeqLocate,
        dialogs.SeqTouchdown, dialogs.SeqDatafile, dialogs.SeqComment, dialogs.SeqForc};
    const std::vector<SeqCmdKind> kinds = {SeqCmdKind::Measure,         SeqCmdKind::HysteresisField,
                                           SeqCmdKind::HysteresisTempr, SeqCmdKind::Locate,
                                           SeqCmdKind::Locate,          SeqCmdKind::Datafile,
                                           SeqCmdKind::Comment,         SeqCmdKind::Forc};
    // Handles are shared, not unique: measure, both hysteresis dialogs and FORC carry -1, and
    // Locate and Touchdown both carry -7.
    const std::vector<std::int32_t> handles = {-1, -1, -1, -7, -7, -3, -5, -1};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(&list[i], expected[i]);
        EXPECT_EQ(list[i].Kind(), kinds[i]);
        EXPECT_EQ(list[i].tessalyHandle, handles[i]);
    }
    // A shared handle finds the first of its commands.
    EXPECT_EQ(list.LookUpSeqCmd(-1), dialogs.SeqMeasure);
    // Touchdown also carries -7 but sits at index 4, after Locate at index 3, so lookup never
    // reaches it.
    EXPECT_EQ(list.LookUpSeqCmd(-7), dialogs.SeqLocate);
    EXPECT_EQ(list.LookUpSeqCmd(-3), dialogs.SeqDatafile);
    EXPECT_EQ(list.LookUpSeqCmd(-5), dialogs.SeqComment);
    EXPECT_EQ(list.LookUpSeqCmd(0), nullptr);
}

// The host may name a dialog command's handle; the dialogs must keep their commands.
TEST(CommandList, DeletingAFixedHandleDestroysNothing) {
    CommandList list(Platform1());
    const DialogCommands dialogs = list.CreateDialogCommands();
    for (std::int32_t h : {-1, -3, -5, -7}) {
        // Each fixed handle is asked for twice; DeleteSeqCmd answers 1 both times while the list
        // keeps all eight entries.
        EXPECT_EQ(list.DeleteSeqCmd(h), 1);
        EXPECT_EQ(list.DeleteSeqCmd(h), 1);
    }
    ASSERT_EQ(list.size(), 8u);
    // Under AddressSanitizer a destroyed dialog command would fail here.
    dialogs.SeqMeasure->Duration = 3;
    dialogs.SeqTouchdown->MeasureType = 1;
    dialogs.SeqDatafile->Datafile = "d";
    dialogs.SeqComment->Comment = "c";
    dialogs.SeqForc->StepSize = 10;
    EXPECT_EQ(list.LookUpSeqCmd(-1), dialogs.SeqMeasure);
}

TEST(CommandList, ClassItemsOfEveryKindGetFreshHandlesAndAreAppended) {
    CommandList list(Platform1());
    list.CreateDialogCommands();
    std::set<std::int32_t> seen;
    // Kinds 1 to 7 are every kind GetClassItem accepts; source 0 names no command, and each call
    // appends one new command at the end.
    for (int kind = 1; kind <= 7; ++kind) {
        TSequenceCmd* cmd = list.GetClassItem(kind, 0);
        ASSERT_NE(cmd, nullptr);
        EXPECT_EQ(static_cast<int>(cmd->Kind()), kind);
        EXPECT_TRUE(IsHostHandle(cmd->tessalyHandle)) << cmd->tessalyHandle;
        // set::insert reports false for a handle already seen, so this fails if two kinds get the
        // same handle.
        EXPECT_TRUE(seen.insert(cmd->tessalyHandle).second);
        EXPECT_EQ(&list[list.size() - 1], cmd);
        EXPECT_EQ(list.LookUpSeqCmd(cmd->tessalyHandle), cmd);
    }
    EXPECT_EQ(list.size(), 15u);
    // Out-of-range kinds give nullptr and append nothing, so the size stays at 8 dialog commands
    // plus 7 class items.
    for (int kind : {0, 8, -1}) EXPECT_EQ(list.GetClassItem(kind, 0), nullptr);
    EXPECT_EQ(list.size(), 15u);
}

TEST(CommandList, ClassItemCopiesALiveSourceElseTakesTheDefaults) {
    CommandList list(Platform1());
    const DialogCommands dialogs = list.CreateDialogCommands();

    auto* source = dynamic_cast<TMeasureCmd*>(list.GetClassItem(1, 0));
    ASSERT_NE(source, nullptr);
    source->Duration = 7;
    source->TestModeData = "t";
    // A live handle as source gives a copy with the same line but a handle of its own.
    TSequenceCmd* copy = list.GetClassItem(1, source->tessalyHandle);
    EXPECT_EQ(copy->GetFileString(), source->GetFileString());
    EXPECT_NE(copy->tessalyHandle, source->tessalyHandle);

    // A dialog handle names the dialog's command, a valid source.
    dialogs.SeqMeasure->Interval = 9;
    // -1 resolves to SeqMeasure as the first command with that handle, so the copy carries its
    // Interval of 9.
    EXPECT_EQ(list.GetClassItem(1, -1)->GetFileString(), dialogs.SeqMeasure->GetFileString());

    // An unknown handle gives the defaults.
    const TMeasureCmd defaults(Platform1());
    // 99999 names no live command in this list, so the copy falls back to the defaults, just as
    // source 0 does.
    EXPECT_EQ(list.GetClassItem(1, 99999)->GetFileString(), defaults.GetFileString());
}

TEST(CommandList, NewDefaultsReachOnlyCommandsMadeAfterwards) {
    CommandList list(Platform1());
    auto* before = dynamic_cast<TVsmCmd*>(list.GetClassItem(1, 0));
    // Editing the copy in calibrated changes nothing in the list until SetDefaults stores it.
    SequenceDefaults calibrated = list.Defaults();
    calibrated.DefaultFrequency = 62.5;
    list.SetDefaults(calibrated);
    auto* after = dynamic_cast<TVsmCmd*>(list.GetClassItem(1, 0));
    // The earlier command keeps the frequency 40 it took when made; SetDefaults does not reach
    // commands already in the list.
    EXPECT_EQ(before->Frequency, 40);
    EXPECT_EQ(after->Frequency, 62.5);
}

TEST(CommandList, DeleteRemovesTheFirstMatchAndAlwaysAnswersOne) {
    CommandList list(Platform1());
    // Kind 3 makes comment commands; no dialog commands exist here, so the list holds just a and
    // b.
    TSequenceCmd* a = list.GetClassItem(3, 0);
    TSequenceCmd* b = list.GetClassItem(3, 0);
    const std::int32_t ha = a->tessalyHandle;
    const std::int32_t hb = b->tessalyHandle;
    // The answer is 1 whether or not a command was removed; only size and lookup show what
    // happened.
    EXPECT_EQ(list.DeleteSeqCmd(ha), 1);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(list.LookUpSeqCmd(ha), nullptr);
    EXPECT_EQ(list.LookUpSeqCmd(hb), b);
    EXPECT_EQ(list.DeleteSeqCmd(ha), 1);      // already gone
    EXPECT_EQ(list.DeleteSeqCmd(424242), 1);  // never existed
    EXPECT_EQ(list.DeleteSeqCmd(0), 1);
    EXPECT_EQ(list.size(), 1u);

    // Appended commands keep their handles; the first of two equal ones goes first.
    auto first = std::make_unique<TCommentCmd>(Platform1());
    first->tessalyHandle = 500;
    auto second = std::make_unique<TCommentCmd>(Platform1());
    second->tessalyHandle = 500;
    TSequenceCmd* pSecond = second.get();
    list.Append(std::move(first));
    list.Append(std::move(second));
    // Append kept both preset handles of 500; only the first of the two in list order is removed,
    // so lookup now finds the second.
    list.DeleteSeqCmd(500);
    EXPECT_EQ(list.LookUpSeqCmd(500), pSecond);

    list.Clear();
    EXPECT_TRUE(list.empty());
}

TEST(CommandList, HandlesWrapPastTheLargestAndSkipLiveOnes) {
    // The second argument is the first handle the counter hands out, here one below the largest
    // int32.
    CommandList list(Platform1(), kMax - 1);
    auto taken = std::make_unique<TCommentCmd>(Platform1());
    taken->tessalyHandle = 1;
    list.Append(std::move(taken));
    EXPECT_EQ(list.GetClassItem(3, 0)->tessalyHandle, kMax - 1);
    EXPECT_EQ(list.GetClassItem(3, 0)->tessalyHandle, kMax);
    // After kMax the counter starts again at small positive handles; 1 is live, so the third
    // handle is 2.
    EXPECT_EQ(list.GetClassItem(3, 0)->tessalyHandle, 2);  // 1 is live
}

// Create and destroy in an irregular pattern: live handles never collide and are never 0 or a
// dialog handle.
TEST(CommandList, HandlesStayUniqueAmongLiveCommandsThroughChurn) {
    // Starting 20 below the largest int32 makes the counter wrap early in the 400 steps, so
    // uniqueness is also checked across the wrap.
    CommandList list(Platform1(), kMax - 20);
    list.CreateDialogCommands();
    std::vector<std::int32_t> live;
    // A fixed-seed linear congruential generator gives an irregular but repeatable pattern;
    // unsigned arithmetic wraps modulo 2^32 with defined results.
    unsigned state = 12345;
    for (int step = 0; step < 400; ++step) {
        state = state * 1103515245u + 12345u;
        if (live.size() > 3 && (state >> 16) % 3 == 0) {
            const std::size_t victim = (state >> 8) % live.size();
            list.DeleteSeqCmd(live[victim]);
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(victim));
        } else {
            const int kind = static_cast<int>((state >> 12) % 7) + 1;
            // The source is a live handle of any kind, so copies from the same class and from
            // other classes are both exercised.
            const std::int32_t source = live.empty() ? 0 : live[(state >> 4) % live.size()];
            live.push_back(list.GetClassItem(kind, source)->tessalyHandle);
        }
        std::set<std::int32_t> handles;
        for (std::size_t i = 8; i < list.size(); ++i) {
            const std::int32_t h = list[i].tessalyHandle;
            ASSERT_TRUE(IsHostHandle(h)) << h;
            ASSERT_TRUE(handles.insert(h).second) << "duplicate " << h;
        }
        // Equal counts mean each delete removed exactly one command and the list holds nothing
        // besides the live ones.
        ASSERT_EQ(handles.size(), live.size());
    }
    EXPECT_EQ(list.size(), 8 + live.size());
}

}  // namespace
}  // namespace vsm
