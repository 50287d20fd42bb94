/* An addition to pffft for filter banks that keep only every fourth output sample. */
#ifndef PFFFT_LANES_H
#define PFFFT_LANES_H

#include "pffft.h"

#ifdef __cplusplus
extern "C" {
#endif

/* For four kernel spectra k[0..3] and one spectrum x (real setup, pffft's unordered layout):
   output[4m + b] = sample 4m of the backward transform of the product k[b] * x * scaling.
   The bits are those that pffft_zconvolve_accumulate into a zeroed buffer followed by
   pffft_transform(..., PFFFT_BACKWARD) give, read every fourth sample, for each b; the four
   backward transforms are one here, because pffft's real backward transform keeps sample 4m
   of its result in lane 0 of its SIMD vectors and never mixes lanes after its pre-processing.
   output holds N floats and must not overlap the inputs; work is NULL (a stack buffer, as
   pffft_transform takes one) or N floats. All pointers 16-byte aligned. */
void pffft_zconvolve4_backward_every_fourth(PFFFT_Setup *setup, const float *const kernels[4],
                                            const float *spectrum, float *output, float *work,
                                            float scaling);

#ifdef __cplusplus
}
#endif

#endif
