#ifndef GYRACAL_TESTS_LSQ_STUDY_BOUNDS_H
#define GYRACAL_TESTS_LSQ_STUDY_BOUNDS_H

// Pass bounds of the reduced studies, taken from the sampling distribution of each figure at the
// rate or value the full study claims, so that a test fails with a stated small probability when
// the claim holds, whichever seeds it runs on; and the seed window a run of the suite uses.

namespace gyracal::study {

// The window of seeds the reduced studies run on: GYRACAL_STUDY_WINDOW (0 when unset or not a
// whole number ≥ 0). A study of `seeds` seeds from `first` then runs seeds first + w·seeds onwards,
// so that windows 0, 1, 2, ... are disjoint.
int StudyWindow();
int FirstSeedOf(int first, int seeds);

// Of n independent trials each a success with probability p: the smallest count c with
// P(X < c) ≤ alpha, and the largest count c with P(X > c) ≤ alpha.
int BinomialLeast(int n, double p, double alpha);
int BinomialMost(int n, double p, double alpha);

// The sample standard deviation of n normal draws over their σ lies below the first with
// probability alpha, above the second with probability alpha (√(χ²(n − 1) quantile / (n − 1)),
// by the Wilson–Hilferty approximation, within 1 % of the exact quantile from n = 10 on).
double SigmaRatioLow(int n, double alpha);
double SigmaRatioHigh(int n, double alpha);

// The standard normal quantile of 1 − alpha.
double NormalUpperQuantile(double alpha);

}  // namespace gyracal::study

#endif
