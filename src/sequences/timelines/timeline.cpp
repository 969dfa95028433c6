/*
 * Loads a timeline's moments from the data image, looks them up by index or time, and edits them
 * for scripts. Everything works on the one moments vector. FirstMomentAtOrAfter and
 * LastMomentAtOrBefore search it by halving and so need its times in order, while FindMoment scans
 * from the front and does not.
 */
#include "sequences/timelines/timeline.h"

#include "core/data_image/event_record.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr uint32_t RecordHeaderSize = 8;  // name and moment count
constexpr uint32_t MomentSize = 8;        // time and event record offset

int64_t ReadAction(const DataImageReader& reader, uint32_t at)
{
    // An offset of 0 means no event list, so it must be caught before RecordRef follows it.
    if (reader.U32(at, "event list") == 0) return 0;
    const uint32_t record = reader.RecordRef(at, EventRecordSize, "event list");
    const std::optional<int32_t> codeIndex = EventRecord_FirstCodeIndex(reader, record);
    return codeIndex ? TimeLineCode_Event(*codeIndex) : 0;
}

}  // namespace

void CTimeLine::Load(const DataImageReader& reader, uint32_t record)
{
    Clear();
    const uint32_t count = reader.Count(record + 4, MomentSize, "moment count");
    moments.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Moments follow the 8-byte header: for a record at 100, moment 2 has its time at 124 and
        // its event offset at 128.
        const uint32_t at = record + RecordHeaderSize + MomentSize * i;
        moments[i] = {reader.I32(at, "moment time"), ReadAction(reader, at + 4)};
    }
}

int64_t CTimeLine::GetEvent(int32_t moment) const
{
    return moment < 0 || moment >= GetItemCount() ? 0 : moments[size_t(moment)].code;
}

int32_t CTimeLine::GetTime(int32_t moment) const
{
    return moment < 0 || moment >= GetItemCount() ? 0 : moments[size_t(moment)].time;
}

int32_t CTimeLine::FindMoment(int32_t time) const
{
    auto found = std::find_if(moments.begin(), moments.end(), [time](const CTimeLineMoment& m) { return m.time == time; });
    return found == moments.end() ? -1 : int32_t(found - moments.begin());
}

void CTimeLine::AddScriptMoment(int32_t time, int32_t functionId)
{
    // Walks back from the end. With times 0, 10, 20, adding 15 stops at index 1 and inserts at 2;
    // adding 10 finds it taken and returns.
    int32_t before = GetItemCount() - 1;
    while (before >= 0 && moments[size_t(before)].time > time) --before;
    if (before >= 0 && moments[size_t(before)].time == time) return;
    moments.insert(moments.begin() + (before + 1), {time, TimeLineCode_Script(functionId)});
}

void CTimeLine::SetMomentScript(int32_t time, int32_t functionId)
{
    const int32_t moment = FindMoment(time);
    if (moment >= 0) moments[size_t(moment)].code = TimeLineCode_Script(functionId);
}

void CTimeLine::DeleteMoment(int32_t time)
{
    if (moments.empty()) return;
    const int32_t first = FirstMomentAtOrAfter(time);
    // The search gives the count when every moment is earlier, so the index is held to the last
    // moment and the time compared after. Deleting 10 from 0, 10, 20 leaves the times 0, 20, 20.
    const size_t k = size_t(std::min(first, GetItemCount() - 1));
    if (moments[k].time != time) return;
    for (size_t i = k; i + 1 < moments.size(); ++i) moments[i] = moments[i + 1];
    moments.back().code = 0;
}

int32_t CTimeLine::FirstMomentAtOrAfter(double time) const
{
    auto found = std::partition_point(moments.begin(), moments.end(),
                                      [time](const CTimeLineMoment& m) { return double(m.time) < time; });
    return int32_t(found - moments.begin());
}

int32_t CTimeLine::LastMomentAtOrBefore(double time) const
{
    // With times 0, 10, 20 and a position of 10.5, two moments pass the test and the answer is
    // index 1.
    auto after = std::partition_point(moments.begin(), moments.end(),
                                      [time](const CTimeLineMoment& m) { return double(m.time) <= time; });
    return int32_t(after - moments.begin()) - 1;
}
