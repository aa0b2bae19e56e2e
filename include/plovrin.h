/* plovrin: dissimilarities between the first observation of a data set and
 * every other one.
 *
 * The library exports one routine, cldaisy_. Every argument is the address of
 * storage the caller owns for the whole call; the library keeps no pointer
 * after it returns, keeps no state, allocates nothing and prints nothing.
 * Counts, selectors and type codes are 32-bit signed integers; data values and
 * weights are IEEE 754 binary64 doubles in native byte order.
 */
#ifndef PLOVRIN_H
#define PLOVRIN_H

#include <stdint.h>

/* Names for the values hosts pass and read. They are plain integer and
 * double constants: the routine's interface stays eleven addresses, and a
 * host that writes the numbers themselves gets the same results.
 */

/* mode: mixed mode is the one value 1; every other value is metric mode. */
#define PLOVRIN_METRIC_MODE 0
#define PLOVRIN_MIXED_MODE 1

/* metric (metric mode only): Euclidean is the one value 1; every other value
   is the Manhattan distance. */
#define PLOVRIN_EUCLIDEAN 1
#define PLOVRIN_MANHATTAN 2

/* Type codes (mixed mode only), one per variable. Every code has a meaning:
   0 and every negative code also mean asymmetric binary, and every code
   above 4 also means quantitative. */
#define PLOVRIN_ASYMMETRIC_BINARY 1
#define PLOVRIN_SYMMETRIC_BINARY 2
#define PLOVRIN_NOMINAL 3
#define PLOVRIN_QUANTITATIVE 4

/* The undefined marker: the value of a slot whose dissimilarity cannot be
   formed (no variables, or a mixed-mode weight sum of 0.5 or less). */
#define PLOVRIN_UNDEFINED (-1.0)

#ifdef __cplusplus
extern "C" {
#endif

/* For observations l = 2..nobs, dissim[l - 2] receives the dissimilarity
 * between observation 1 and observation l, or the undefined marker -1.0 where
 * none can be formed. A Euclidean result that is NaN sets errno to EDOM; no
 * other path touches errno.
 */
void cldaisy_(
    /* number of observations (rows of data); 1 or less: nothing is written */
    const int32_t *nobs,
    /* number of variables (columns of data); 0 or less: every slot is -1.0 */
    const int32_t *nvar,
    /* nobs x nvar doubles, column-major: variable j of observation i is
       data[(i - 1) + (j - 1) * nobs] */
    const double *data,
    /* never used; any value, NULL included */
    const void *ignored4,
    /* nvar doubles, the weight of each variable; read in mixed mode only */
    const double *weights,
    /* never used; any value, NULL included */
    const void *ignored6,
    /* 1: mixed mode (weights and type codes); any other value: metric mode */
    const int32_t *mode,
    /* nvar type codes, read in mixed mode only: 2 symmetric binary, 1, 0 and
       every negative code asymmetric binary, 3 nominal, 4 and up quantitative */
    const int32_t *vartype,
    /* read in metric mode only: 1 Euclidean, any other value Manhattan */
    const int32_t *metric,
    /* never used; any value, NULL included */
    const void *ignored10,
    /* nobs - 1 doubles, written only (never read) when nobs is at least 2 */
    double *dissim);

#ifdef __cplusplus
}
#endif

#endif /* PLOVRIN_H */
