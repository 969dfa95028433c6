#include "platform/system/calendar.h"

#include <locale.h>

namespace {

constexpr int64_t EarliestInstant = -43200;
constexpr int64_t LatestInstant = 32536850399;
constexpr int64_t EarliestYear = 1969;
constexpr int64_t LatestYear = 3002;
constexpr size_t TextSize = 1024;

bool InRange(int64_t instant) { return instant >= EarliestInstant && instant <= LatestInstant; }

}  // namespace

int64_t Calendar_Now() { return static_cast<int64_t>(std::time(nullptr)); }

bool Calendar_Breakdown(int64_t instant, bool utc, std::tm* fields)
{
    if (!InRange(instant)) return false;
    const std::time_t time = static_cast<std::time_t>(instant);
    return (utc ? gmtime_r(&time, fields) : localtime_r(&time, fields)) != nullptr;
}

int64_t Calendar_Compose(const std::tm& fields, bool utc)
{
    // The year after months carry over, checked before the library sees it: glibc composes
    // far wider years than the builtins promise. The month is widened first, since a month near
    // the int's least value carried down a year would leave the int.
    const int64_t month = fields.tm_mon;
    const int64_t carriedYear = int64_t{fields.tm_year} + 1900 + (month >= 0 ? month / 12 : (month - 11) / 12);
    if (carriedYear < EarliestYear || carriedYear > LatestYear) return -1;
    std::tm copy = fields;
    const int64_t instant = utc ? timegm(&copy) : mktime(&copy);
    return InRange(instant) ? instant : -1;
}

std::string Calendar_Format(const std::tm& fields, const char* format)
{
    locale_t locale = newlocale(LC_ALL_MASK, "", nullptr);
    if (locale == nullptr) locale = newlocale(LC_ALL_MASK, "C", nullptr);
    char text[TextSize];
    const size_t length = locale != nullptr ? strftime_l(text, sizeof text, format, &fields, locale)
                                            : std::strftime(text, sizeof text, format, &fields);
    if (locale != nullptr) freelocale(locale);
    return std::string(text, length);
}
