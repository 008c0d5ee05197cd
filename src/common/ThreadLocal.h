// ZK_THREAD_LOCAL_FAST marks a thread_local that a call of the file API reads every time. On
// ELF systems it takes the initial-exec model, which reaches the variable at a fixed offset
// from the thread pointer instead of through a call into the dynamic linker; the library's
// few such bytes fit the reserve the loader keeps for libraries opened later.
#ifndef ZK_COMMON_THREADLOCAL_H
#define ZK_COMMON_THREADLOCAL_H

#if defined(__ELF__)
#define ZK_THREAD_LOCAL_FAST __attribute__((tls_model("initial-exec")))
#else
#define ZK_THREAD_LOCAL_FAST
#endif

#endif
