// What clang's thread-safety analysis (-Wthread-safety) checks: which mutex guards a member,
// which a function needs held, which it takes or gives back. Other compilers ignore them.
#pragma once

#if defined(__clang__)
#define ERPSIM_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define ERPSIM_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) ERPSIM_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY ERPSIM_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) ERPSIM_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) ERPSIM_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) ERPSIM_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) ERPSIM_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) ERPSIM_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) ERPSIM_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define ASSERT_CAPABILITY(x) ERPSIM_THREAD_ANNOTATION(assert_capability(x))
#define NO_THREAD_SAFETY_ANALYSIS ERPSIM_THREAD_ANNOTATION(no_thread_safety_analysis)
