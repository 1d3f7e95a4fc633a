// Member times as stored: DOS dates and times, which the packer writes from UTC.
#pragma once
#include <cstdint>
#include <ctime>

// The time as seconds since 1970, read as UTC; false when the stored fields
// are no real date and time (day 0, month 13, February 31, hour 24, ...).
bool dos_time_to_timespec(uint32_t dos, timespec* ts);
