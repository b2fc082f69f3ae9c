/* SSE2 arithmetic has no excess precision to narrow. */
#ifndef GYRACAL_GLIBC_MATH_NARROW_EVAL_H
#define GYRACAL_GLIBC_MATH_NARROW_EVAL_H
#define math_narrow_eval(x) (x)
#endif
