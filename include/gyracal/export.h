#ifndef GYRACAL_EXPORT_H
#define GYRACAL_EXPORT_H

/* One macro marks everything a host may call. The library is built with hidden visibility, so
   whatever does not carry it stays internal. Plain C comments: the C interface includes this file. */
#if defined(_WIN32) || defined(__CYGWIN__)
#  if defined(GYRACAL_BUILDING_LIBRARY) && defined(GYRACAL_INTERNAL_DERIVED_CLASSES)
/* g++ for Windows exports the type information of every polymorphic class whose virtual table a
   file emits once that file has seen the definition of an exported polymorphic class. The file that
   defines an internal class derived from an exported one defines GYRACAL_INTERNAL_DERIVED_CLASSES
   first: there the exported classes are plain declarations (their members are in the same DLL), so
   the internal class's type information stays out of the export table. */
#    define GYRACAL_API
#  elif defined(GYRACAL_BUILDING_LIBRARY)
#    define GYRACAL_API __declspec(dllexport)
#  else
#    define GYRACAL_API __declspec(dllimport)
#  endif
#else
#  define GYRACAL_API __attribute__((visibility("default")))
#endif

#endif
