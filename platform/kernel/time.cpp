// Time: the tick count, system and local time, file times (100 ns units
// since 1 January 1601, UTC) and their conversions.
#include "kernel/kernel_private.h"

#include <time.h>

// File-time conversions here go through one unsigned 64-bit count of 100 ns units: FromFileTime
// joins the two halves, ToFileTime splits them again, and UnixEpochIn1601 shifts between that
// count and Unix time. Calendar arithmetic is left to the C library, and FromTm turns its result
// into the Win32 structure. Elapsed-time calls read the monotonic clock while date calls read the
// real-time clock, so the two kinds of value cannot be mixed. Nothing is remembered between calls.
static const ULONGLONG UnixEpochIn1601 = 116444736000000000ull;  // 100 ns units
static const ULONGLONG TicksPerSecond = 10000000ull;

ULONGLONG FileTimeFromUnix(long long sec, long nsec)
{
    // The first sum is signed so that times before 1970 work: sec -1 gives -10000000, and adding
    // the epoch yields 116444735990000000. Anything under 100 ns is dropped.
    return (ULONGLONG)(sec * (long long)TicksPerSecond + nsec / 100) + UnixEpochIn1601;
}

FILETIME ToFileTime(ULONGLONG t)
{
    FILETIME ft;
    ft.dwLowDateTime = (DWORD)t;
    ft.dwHighDateTime = (DWORD)(t >> 32);
    return ft;
}

ULONGLONG FromFileTime(const FILETIME *ft)
{
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return ((ULONGLONG)ft->dwHighDateTime << 32) | ft->dwLowDateTime;
}

DWORD WINAPI GetTickCount(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // The cast keeps the low 32 bits, so the count starts again at 0 after 4294967296 ms, about
    // 49.7 days.
    return (DWORD)((ULONGLONG)ts.tv_sec * 1000u + (ULONGLONG)ts.tv_nsec / 1000000u);
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER *count)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    count->QuadPart = (LONGLONG)ts.tv_sec * 1000000000LL + ts.tv_nsec;
    return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER *frequency)
{
    // Must match QueryPerformanceCounter, which counts nanoseconds.
    frequency->QuadPart = 1000000000LL;
    return TRUE;
}

static void FromTm(const struct tm &tm, long nsec, LPSYSTEMTIME st)
{
    st->wYear = (WORD)(tm.tm_year + 1900);
    st->wMonth = (WORD)(tm.tm_mon + 1);
    st->wDayOfWeek = (WORD)tm.tm_wday;
    st->wDay = (WORD)tm.tm_mday;
    st->wHour = (WORD)tm.tm_hour;
    st->wMinute = (WORD)tm.tm_min;
    st->wSecond = (WORD)tm.tm_sec;
    st->wMilliseconds = (WORD)(nsec / 1000000);
}

void WINAPI GetSystemTime(LPSYSTEMTIME st)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    gmtime_r(&ts.tv_sec, &tm);
    FromTm(tm, ts.tv_nsec, st);
}

void WINAPI GetLocalTime(LPSYSTEMTIME st)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm;
    localtime_r(&ts.tv_sec, &tm);
    FromTm(tm, ts.tv_nsec, st);
}

void WINAPI GetSystemTimeAsFileTime(LPFILETIME ft)
{
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    *ft = ToFileTime(FileTimeFromUnix(ts.tv_sec, ts.tv_nsec));
}

// The local offset (seconds east of UTC) in force at UTC time t.
static long OffsetAt(time_t t)
{
    struct tm tm;
    localtime_r(&t, &tm);
    return tm.tm_gmtoff;
}

BOOL WINAPI FileTimeToLocalFileTime(const FILETIME *in, LPFILETIME out)
{
    ULONGLONG t = FromFileTime(in);
    time_t unix = (time_t)(((long long)t - (long long)UnixEpochIn1601) / (long long)TicksPerSecond);
    *out = ToFileTime(t + (ULONGLONG)((long long)OffsetAt(unix) * (long long)TicksPerSecond));
    return TRUE;
}

BOOL WINAPI LocalFileTimeToFileTime(const FILETIME *in, LPFILETIME out)
{
    ULONGLONG t = FromFileTime(in);
    time_t local = (time_t)(((long long)t - (long long)UnixEpochIn1601) / (long long)TicksPerSecond);
    // The offset depends on the UTC time being sought, so a first guess is refined once. If a zone
    // goes from -5 h to -4 h at 07:00 UTC, local 03:30 first reads -5 h, giving 08:30 UTC; the
    // offset there is -4 h, so the result is 07:30 UTC.
    long offset = OffsetAt(local - OffsetAt(local));
    *out = ToFileTime(t - (ULONGLONG)((long long)offset * (long long)TicksPerSecond));
    return TRUE;
}

BOOL WINAPI FileTimeToSystemTime(const FILETIME *ft, LPSYSTEMTIME st)
{
    ULONGLONG t = FromFileTime(ft);
    if (t & 0x8000000000000000ull) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    long long rel = (long long)t - (long long)UnixEpochIn1601;
    long long sec = rel / (long long)TicksPerSecond;
    long long rem = rel % (long long)TicksPerSecond;
    // Division rounds toward zero, but a time before 1970 needs rounding down. One unit before the
    // epoch gives sec 0, rem -1, corrected to sec -1, rem 9999999: 23:59:59.999 on 31 December
    // 1969.
    if (rem < 0) {
        rem += (long long)TicksPerSecond;
        sec--;
    }
    time_t tt = (time_t)sec;
    struct tm tm;
    if (!gmtime_r(&tt, &tm)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    FromTm(tm, (long)(rem * 100), st);
    return TRUE;
}

BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME *st, LPFILETIME ft)
{
    // The weekday is neither checked nor used. Year 1601 is the lower limit because its first
    // instant is count 0 and the count is unsigned.
    if (st->wMonth < 1 || st->wMonth > 12 || st->wDay < 1 || st->wDay > 31 || st->wHour > 23 ||
        st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999 || st->wYear < 1601) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    struct tm tm = {};
    tm.tm_year = st->wYear - 1900;
    tm.tm_mon = st->wMonth - 1;
    tm.tm_mday = st->wDay;
    tm.tm_hour = st->wHour;
    tm.tm_min = st->wMinute;
    tm.tm_sec = st->wSecond;
    time_t t = timegm(&tm);
    *ft = ToFileTime(FileTimeFromUnix(t, (long)st->wMilliseconds * 1000000L));
    return TRUE;
}

LONG WINAPI CompareFileTime(const FILETIME *a, const FILETIME *b)
{
    ULONGLONG x = FromFileTime(a), y = FromFileTime(b);
    return x < y ? -1 : x > y ? 1 : 0;
}
