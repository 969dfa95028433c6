// The sequence objects' change stamps and who frees what: stamps come from one growing counter,
// containers see changes under them, and the collector takes a freed track's curves out of the
// curve table and the track out of the track table.
#include "core/gc/collector_test_support.h"
#include "sequences/curves/anim_curve.h"
#include "sequences/curves/anim_curve_table.h"
#include "sequences/model/keyframe_store.h"
#include "sequences/model/sequence_tracks.h"
#include "sequences/model/track_path.h"

namespace {

// Pins down how change stamps travel upwards and how curves and tracks leave their global tables.
// Creating or marking an object draws a stamp from g_SequenceChangeCounter, and asking a store
// HasChangedSince looks at what lies below it and brings the store's own stamp up to date. A curve
// leaves its table through DestroyCurve or with the track that owns it. The curve table has to be
// empty when a test starts, because ids are expected as exact slot numbers.
class SequenceModel : public CollectorTest {
protected:
    void TearDown() override
    {
        CAnimCurveManager::FreeAll();
        CollectorTest::TearDown();
        TrackTable_Reset();
    }

    // A one-keyframe store of `keyClass` whose key is returned.
    template <typename Key>
    static Key* AddKey(CKeyFrameStore* store, float frame)
    {
        Key* key = new Key;
        key->channel = 0;
        KeyChannelMap channels{};
        channels.Init(1);
        channels.Insert(0, key);
        store->AddKeyframe(frame, 1, false, false, channels);
        return key;
    }
};

TEST_F(SequenceModel, AFreshObjectTakesTheCounterAndNoticesOnlyLaterChanges)
{
    const int64_t before = g_SequenceChangeCounter;
    CCurvePoint* point = new CCurvePoint;
    EXPECT_EQ(point->modifiedStamp, before);
    EXPECT_EQ(point->validatedStamp, before);
    // Creation takes the counter and then adds one; marking adds one and then takes it. From 10,
    // the point is stamped 10, the counter goes to 11 and MarkChanged returns 12. A stamp equal to
    // the one asked about counts as no change.
    EXPECT_EQ(g_SequenceChangeCounter, before + 1);
    EXPECT_FALSE(point->HasChangedSince(before));
    EXPECT_TRUE(point->HasChangedSince(before - 1));
    EXPECT_EQ(point->MarkChanged(), before + 2);
    EXPECT_TRUE(point->HasChangedSince(before));
}

TEST_F(SequenceModel, AStoreSeesAChangedKeyAndARealKeyframeFollowsItsCurve)
{
    CKeyFrameStore* store = new CKeyFrameStore(TrackKeyClass::Bool);
    KWObjectBase::AddObjectMember(globalObject, "store", store, 7);
    CBoolTrackKey* key = AddKey<CBoolTrackKey>(store, 0);
    const int64_t seen = store->modifiedStamp;
    EXPECT_FALSE(store->HasChangedSince(seen));
    key->MarkChanged();
    EXPECT_TRUE(store->HasChangedSince(seen));
    // HasChangedSince is more than a query: it has carried the key's stamp into the store.
    EXPECT_EQ(store->modifiedStamp, key->modifiedStamp);

    CKeyFrameStore* reals = new CKeyFrameStore(TrackKeyClass::Real);
    KWObjectBase::AddObjectMember(globalObject, "reals", reals, 7);
    CRealTrackKey* real = AddKey<CRealTrackKey>(reals, 0);
    CAnimCurve* curve = CAnimCurveManager::CreateCurve();
    real->curve.curveId = curve->id;
    // Called for its effect on modifiedStamp. The curve is newer than the store, so its stamp must
    // be taken in before baked is read, or the EXPECT_FALSE below would see the curve's creation
    // as a change.
    reals->HasChangedSince(0);
    const int64_t baked = reals->modifiedStamp;
    real->MarkChanged();
    EXPECT_FALSE(reals->HasChangedSince(baked)) << "a real keyframe watches its keys' curves, not the keys";
    curve->MarkChanged();
    EXPECT_TRUE(reals->HasChangedSince(baked));
}

TEST_F(SequenceModel, ACurveLeavesTheTableOnceAndIsFreedOnce)
{
    CAnimCurve* curves[3] = {CAnimCurveManager::CreateCurve(), CAnimCurveManager::CreateCurve(),
        CAnimCurveManager::CreateCurve()};
    EXPECT_EQ(curves[2]->id, 2);
    const int32_t live = Gc.table.liveCount;
    CAnimCurveManager::DestroyCurve(curves[1]);
    // The curve is already out of the table, so the second call changes nothing: Count goes from 3
    // to 2, and liveCount falls by one in all. The other two curves survive the collection with no
    // holder here but the table.
    CAnimCurveManager::DestroyCurve(curves[1]);
    EXPECT_EQ(CAnimCurveManager::Count(), 2);
    EXPECT_EQ(CAnimCurveManager::GetCurve(1), nullptr);
    CollectFully();
    EXPECT_EQ(Gc.table.liveCount, live - 1);
    EXPECT_EQ(CAnimCurveManager::CreateCurve()->id, 1) << "the first empty slot";
}

TEST_F(SequenceModel, TheCollectorFreesAnUnreachableTrackWithItsCurvesAndUnlistsThem)
{
    GcStartThread();
    CSequenceBaseTrack* kept = Track_Create(TrackType_Real);
    KWObjectBase::AddObjectMember(globalObject, "kept", kept, 7);
    CSequenceBaseTrack* dropped = Track_Create(TrackType_Colour);
    CAnimCurve* owned = CAnimCurveManager::CreateCurve();
    // Owning the curve ties its life to the track's; being listed in the table would otherwise
    // keep it alive.
    dropped->AddOwnedCurve(owned);
    // The ids are copied now because dropped and owned point to freed objects once CollectFully
    // has run.
    const int32_t keptId = kept->trackId, droppedId = dropped->trackId, curveId = owned->id;
    EXPECT_EQ(TrackTable_FindIndex(g_TrackTable, droppedId) >= 0, true);
    CollectFully();
    EXPECT_EQ(TrackTable_FindIndex(g_TrackTable, droppedId), -1);
    EXPECT_GE(TrackTable_FindIndex(g_TrackTable, keptId), 0);
    EXPECT_EQ(CAnimCurveManager::GetCurve(curveId), nullptr);
    EXPECT_EQ(CAnimCurveManager::Count(), 0);
}

TEST_F(SequenceModel, TracksOfEveryTypeCarryTheirStoreAndClass)
{
    struct Case {
        int32_t type;
        const char* className;
        bool keyed;
    };
    // Group and clip-mask tracks have no keyframe store, so code that walks tracks of mixed types
    // must expect null from GetKeyframeStore.
    const Case cases[] = {{TrackType_Graphic, "SequenceTrack", true}, {TrackType_Real, "SequenceRealTrack", true},
        {TrackType_Colour, "SequenceColourTrack", true}, {TrackType_ClipMask, "SequenceClipMaskTrack", false},
        {TrackType_Group, "SequenceTrack", false}, {TrackType_Text, "SequenceTrack", true}};
    for (const Case& c : cases) {
        CSequenceBaseTrack* track = Track_Create(c.type);
        ASSERT_NE(track, nullptr) << c.type;
        EXPECT_STREQ(track->className, c.className);
        EXPECT_EQ(track->objectKind, ObjectKind_SequenceTrack);
        EXPECT_EQ(track->GetKeyframeStore() != nullptr, c.keyed) << c.type;
    }
    EXPECT_EQ(Track_Create(12), nullptr);
    EXPECT_EQ(Track_Create(0), nullptr);
}

TEST(TrackPath, PopOnAnEmptyStackStaysAtZero)
{
    // Pop returns the number of entries left: 1, then 0 after two pushes, even of the same
    // pointer. Removing the last entry and popping an empty stack both give 0, so the result
    // cannot tell them apart.
    EXPECT_EQ(TrackPath_Pop(), 0);
    int marker = 0;
    TrackPath_Push(&marker);
    TrackPath_Push(&marker);
    EXPECT_EQ(TrackPath_Pop(), 1);
    EXPECT_EQ(TrackPath_Pop(), 0);
    EXPECT_EQ(TrackPath_Pop(), 0);
    EXPECT_EQ(TrackPath.count, 0);
}

}  // namespace
