/* Links plovrin through plovrin.pc and checks known answers in both modes,
 * bit for bit. */
#include <inttypes.h>
#include <plovrin.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

static void check(const char* what, double got, uint64_t expected) {
    uint64_t bits;
    /* Copying the bytes is the well-defined way to read a double's bits in C; a cast pointer would
       break the aliasing rules. */
    memcpy(&bits, &got, sizeof bits);
    if (bits != expected) {
        printf("%s: got %016" PRIx64 ", expected %016" PRIx64 "\n", what, bits, expected);
        /* A mismatch is counted and the run goes on, so one run reports every wrong slot before
           main turns the count into the exit status. */
        ++failures;
    }
}

int main(void) {
    const int32_t nobs = 3, nvar = 2, metric_mode = PLOVRIN_METRIC_MODE,
                  euclidean = PLOVRIN_EUCLIDEAN, manhattan = PLOVRIN_MANHATTAN;
    /* Column-major: the three x values come first, then the three y values. */
    const double points[] = {0, 3, 1, 0, 4, 1}; /* (0, 0), (3, 4), (1, 1) */
    double dissim[2];
    cldaisy_(&nobs, &nvar, points, NULL, NULL, NULL, &metric_mode, NULL, &euclidean, NULL, dissim);
    /* 5.0, from sqrt(3 * 3 + 4 * 4). */
    check("euclidean 2", dissim[0], 0x4014000000000000u);
    check("euclidean 3", dissim[1], 0x3FF6A09E667F3BCDu);
    cldaisy_(&nobs, &nvar, points, NULL, NULL, NULL, &metric_mode, NULL, &manhattan, NULL, dissim);
    /* 7.0, from 3 + 4; the slot after it holds 1 + 1 = 2.0. */
    check("manhattan 2", dissim[0], 0x401C000000000000u);
    check("manhattan 3", dissim[1], 0x4000000000000000u);

    /* A nominal variable of weight 0.5 alone: the undefined marker. */
    const int32_t mixed_mode = PLOVRIN_MIXED_MODE, one = 1, nominal = PLOVRIN_NOMINAL;
    const double half = 0.5, codes[] = {1, 2, 1};
    cldaisy_(&nobs, &one, codes, NULL, &half, NULL, &mixed_mode, &nominal, NULL, NULL, dissim);
    /* Both slots expect -1.0: the weight sum of 0.5 is too small for a quotient, whether the codes
       differ (1 against 2) or agree (1 against 1). */
    check("mixed 2", dissim[0], 0xBFF0000000000000u);
    check("mixed 3", dissim[1], 0xBFF0000000000000u);

    printf("pkg-config consumer: %s\n", failures ? "FAILED" : "all known answers match");
    return failures ? 1 : 0;
}
