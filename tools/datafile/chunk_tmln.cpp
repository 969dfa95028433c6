// TMLN: the timelines, {i32 count; u32 offset[count]} and a record per present slot:
// {name; i32 moment count; {i32 time; u32 event record offset} per moment}. Each moment's event
// record has OBJT's layout, {subtype; action count; action offsets}, with one action whose code
// index lies at +32; the runner reads only that index.
#include "datafile/chunks.h"

namespace datafile {

namespace {

constexpr uint32_t timelineHeaderSize = 8;  // name and moment count
constexpr uint32_t momentSize = 8;
constexpr uint32_t timelineEventSize = 12;  // subtype, action count and the first action's offset
constexpr uint32_t timelineActionSize = 36;
constexpr uint32_t timelineActionCodeIndex = 32;

void WriteTimeline(ImageWriter& writer, const Timeline& timeline)
{
    writer.TextRef(timeline.name);
    writer.I32(static_cast<int32_t>(timeline.moments.size()));
    std::vector<uint32_t> eventSlots;
    for (const TimelineMoment& moment : timeline.moments) {
        writer.I32(moment.time);
        eventSlots.push_back(writer.Reserve());
    }
    for (uint32_t i = 0; i < timeline.moments.size(); ++i) {
        writer.PointHere(eventSlots[i]);
        writer.I32(0);  // subtype
        writer.PointHere(writer.List(1));
        writer.Zeros(timelineActionCodeIndex);
        writer.U32(timeline.moments[i].codeIndex);
    }
}

// A record whose moments a second slot reaches would be read once per slot.
void CheckMoments(ImageChecker& checker, uint32_t record)
{
    const uint32_t count = checker.SignedCount(record + 4, momentSize, "moment count");
    checker.ClaimRecord("timeline", record, timelineHeaderSize + momentSize * count, "timeline record");
    for (uint32_t i = 0; i < count; ++i) {
        ImageChecker::Record scope(checker, "moment", i);
        const uint32_t moment = record + timelineHeaderSize + momentSize * i;
        const int32_t time = checker.I32(moment, "time");
        if (i > 0 && time < checker.I32(moment - momentSize, "time")) {
            checker.Fail(moment, "time", Format("%d is earlier than the moment before it", time));
        }
        const uint32_t event = checker.OptionalRecordRef(moment + 4, timelineEventSize, "event record");
        if (event == 0 || checker.U32(event + 4, "action count") == 0) continue;
        const uint32_t action = checker.RecordRef(event + 8, timelineActionSize, "action 0");
        const int32_t codeIndex = checker.I32(action + timelineActionCodeIndex, "code index");
        checker.facts.timelineCodes.push_back({codeIndex, checker.Here(action + timelineActionCodeIndex, "code index")});
    }
}

void CheckTmln(ImageChecker& checker, const ChunkView& chunk)
{
    const uint32_t count = checker.SignedCount(chunk.data, 4, "count");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t record = checker.OptionalRecordRef(chunk.data + 4 + 4 * i, timelineHeaderSize, Format("timeline %u", i));
        if (record == 0) continue;
        ImageChecker::Record scope(checker, "timeline", i);
        checker.OptionalTextRef(record, "name");
        CheckMoments(checker, record);
    }
}

void CheckTimelineCodes(ImageChecker& checker)
{
    for (const IndexedSite& code : checker.facts.timelineCodes) {
        if (code.value < 0) ImageChecker::FailAt(code.site, Format("%lld is negative", static_cast<long long>(code.value)));
        if (checker.facts.codeEntryCount && code.value >= *checker.facts.codeEntryCount) {
            ImageChecker::FailAt(code.site, Format("%lld lies past the %u code entries", static_cast<long long>(code.value),
                                                   *checker.facts.codeEntryCount));
        }
    }
}

}  // namespace

const ChunkKind chunkTmln = {
    "TMLN",
    4,
    [](const Game& game) { return !game.timelines.empty(); },
    [](ImageWriter& writer, const Game& game) { WriteRecordSlots(writer, game.timelines, WriteTimeline); },
    CheckTmln,
    CheckTimelineCodes,
};

}  // namespace datafile
