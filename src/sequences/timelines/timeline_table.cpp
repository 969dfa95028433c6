#include "sequences/timelines/timeline_table.h"

#include <cstddef>

TimeLineTable TimeLines;

namespace {

const CTimeLineMoment* Moment(const CTimeLine& timeline, int32_t moment)
{
    if (moment < 0 || std::size_t(moment) >= timeline.moments.size()) return nullptr;
    return &timeline.moments[std::size_t(moment)];
}

}  // namespace

int64_t CTimeLine::GetEvent(int32_t moment) const
{
    const CTimeLineMoment* found = Moment(*this, moment);
    return found != nullptr ? found->code : 0;
}

int32_t CTimeLine::GetTime(int32_t moment) const
{
    const CTimeLineMoment* found = Moment(*this, moment);
    return found != nullptr ? found->time : 0;
}

CTimeLine* TimeLine_Get(int32_t index)
{
    return index < 0 || index >= TimeLines.count ? nullptr : TimeLines.timelines[index];
}
