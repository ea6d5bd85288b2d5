#pragma once
// Lets the compiler check printf-style formats. mingw-w64 builds use the C99 printf of its own
// runtime (so "%zx" and "%llu" print as elsewhere); its checker is "gnu_printf", not the
// Microsoft one that "printf" means there.
#if defined(__MINGW32__)
#define ROMFORGE_PRINTF(fmt, args) __attribute__((format(gnu_printf, fmt, args)))
#elif defined(__GNUC__)
#define ROMFORGE_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define ROMFORGE_PRINTF(fmt, args)
#endif
