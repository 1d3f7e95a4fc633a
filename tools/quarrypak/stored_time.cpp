#include "stored_time.h"

#include "tool_os.h"

namespace {

int days_in_month(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

bool dos_time_to_timespec(uint32_t dos, timespec* ts)
{
    int second = int(dos & 31) * 2;
    int minute = int(dos >> 5 & 63);
    int hour = int(dos >> 11 & 31);
    int day = int(dos >> 16 & 31);
    int month = int(dos >> 21 & 15);
    int year = int(dos >> 25) + 1980;
    // The calendar functions would carry an impossible field into the next one (February
    // 31 into March), setting a time that was never stored.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
        second > 59)
        return false;
    tm t = {};
    t.tm_sec = second;
    t.tm_min = minute;
    t.tm_hour = hour;
    t.tm_mday = day;
    t.tm_mon = month - 1;
    t.tm_year = year - 1900;
    ts->tv_sec = time_t(utc_seconds(&t));
    ts->tv_nsec = 0;
    return true;
}
