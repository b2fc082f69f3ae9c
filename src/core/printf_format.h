#ifndef GYRACAL_CORE_PRINTF_FORMAT_H
#define GYRACAL_CORE_PRINTF_FORMAT_H

// Marks a function that takes a printf format so that the compiler checks its calls. mingw's C++
// library formats with its own C99 printf (%zu, %lld), so the checks there are gnu_printf's, not
// those of the system's older runtime.
#if defined(__MINGW32__)
#define GYRACAL_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(gnu_printf, format_index, first_argument)))
#elif defined(__GNUC__)
#define GYRACAL_PRINTF_FORMAT(format_index, first_argument) \
    __attribute__((format(printf, format_index, first_argument)))
#else
#define GYRACAL_PRINTF_FORMAT(format_index, first_argument)
#endif

#endif
