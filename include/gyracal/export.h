#ifndef GYRACAL_EXPORT_H
#define GYRACAL_EXPORT_H

/* One macro marks everything a host may call. The library is built with hidden visibility, so
   whatever does not carry it stays internal. Plain C comments: the C interface includes this file. */
#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(GYRACAL_BUILDING_LIBRARY)
#    define GYRACAL_API __declspec(dllexport)
#  else
#    define GYRACAL_API __declspec(dllimport)
#  endif
#else
#  define GYRACAL_API __attribute__((visibility("default")))
#endif

#endif
