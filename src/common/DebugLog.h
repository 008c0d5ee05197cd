// The daily debug log "./debug/R5_<year>_<month>_<day>.log".
#ifndef ZK_COMMON_DEBUGLOG_H
#define ZK_COMMON_DEBUGLOG_H

#if defined(__GNUC__)
#define ZK_PRINTF_LIKE(f, a) __attribute__((format(printf, f, a)))
#else
#define ZK_PRINTF_LIKE(f, a)
#endif

// Appends one record "message -- asctime text" to the day's file and echoes the message to
// the debugger. Messages are cut at 1023 characters; every failure is swallowed.
void WriteDebugLog(const char* format, ...) ZK_PRINTF_LIKE(1, 2);

#endif
