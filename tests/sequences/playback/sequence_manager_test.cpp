// Sequence instances as collector objects: the manager keeps its running instances alive, and an
// instance it frees stays readable for as long as a script still holds it.
#include "sequences/playback/sequence_manager.h"

#include "core/gc/collector_test_support.h"
#include "sequences/curves/anim_curve_table.h"

#include <array>

namespace {

using SequenceObjects = CollectorTest;

TEST_F(SequenceObjects, ARunningInstanceSurvivesCollectionsAndAFreedOneLivesWhileHeld)
{
    CSequenceInstance* kept = CSequenceManager::CreateInstance();
    CSequenceInstance* dropped = CSequenceManager::CreateInstance();
    CSequenceInstance* held = CSequenceManager::CreateInstance();
    const int32_t before = Gc.table.liveCount;
    CollectFully();
    EXPECT_EQ(Gc.table.liveCount, before);
    EXPECT_EQ(CSequenceManager::GetInstance(kept->id), kept);

    SetMember(globalObject, "held", ObjectValue(held));
    held->headPosition = 3;
    CSequenceManager::FreeInstance(dropped);
    CSequenceManager::FreeInstance(held);
    EXPECT_EQ(CSequenceManager::GetInstance(held->id), nullptr);
    CollectFully();
    EXPECT_EQ(Gc.table.liveCount, before - 1);
    EXPECT_EQ(held->headPosition, 3);
    CSequenceManager::FreeInstance(kept);
}

TEST_F(SequenceObjects, AssetsAreFoundByTheirExactNameAndFreedOnceUnrooted)
{
    std::array<CSequence*, 2> table{new CSequence, new CSequence};
    table[0]->SetName("seq_door");
    table[1]->SetName("seq_Intro");
    Sequences = {table.data(), 2};
    EXPECT_EQ(CSequenceManager::FindByName("seq_Intro"), table[1]);
    EXPECT_EQ(CSequenceManager::FindByName("seq_intro"), nullptr);
    EXPECT_EQ(Sequence_FindByName("seq_Intro"), 1);
    EXPECT_EQ(Sequence_FindByName(nullptr), -1);
    EXPECT_STREQ(Sequence_GetName(0), "seq_door");
    EXPECT_EQ(Sequence_GetName(2), nullptr);
    EXPECT_FALSE(Sequence_IndexValid(-1));
    EXPECT_EQ(table[0]->objectKind, ObjectKind_Sequence);
    Sequences = {};
    const int32_t before = Gc.table.liveCount;
    for (CSequence* sequence : table) sequence->Unroot();
    CollectFully();
    EXPECT_EQ(Gc.table.liveCount, before - 6) << "each with its two event stores";
}

// The tables root what they hold, so the collection after the roots go frees it all: the tables
// are emptied as the roots go (a loaded game forgotten, shutdown), whatever their owners did first.
TEST_F(SequenceObjects, LettingTheRootsGoEmptiesTheTablesBeforeTheirEntriesAreFreed)
{
    CSequenceManager::CreateSequence();
    CSequenceManager::CreateSequence();
    CSequenceManager::CreateInstance();
    CAnimCurveManager::CreateCurve();
    ASSERT_EQ(Sequences.count, 2);
    GcReleaseGlobals();
    GC_CollectAll();
    EXPECT_EQ(Gc.table.liveCount, 0);
    EXPECT_EQ(Sequences.count, 0);
    for (int32_t slot : {0, 1}) {
        EXPECT_EQ(CSequenceManager::GetSequence(slot), nullptr) << slot;
        EXPECT_EQ(CSequenceManager::GetInstance(slot), nullptr) << slot;
        EXPECT_EQ(CAnimCurveManager::GetCurve(slot), nullptr) << slot;
    }
    // A new game's tables start empty.
    EXPECT_EQ(CSequenceManager::CreateSequence()->index, 0);
    CSequenceManager::Clear();
}

}  // namespace
