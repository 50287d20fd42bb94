/* pffft as shipped, plus one function that needs its internals (the SIMD macros, the setup
   layout and the radix passes): pffft_zconvolve4_backward_every_fourth. */
#include "pffft.c"

#include "pffft_lanes.h"

#ifdef PFFFT_SIMD_DISABLE
#error "pffft_lanes.c needs pffft's SIMD layout"
#endif

/* The products of one block of 4x4 complex values (four vectors of real parts, four of
   imaginary ones) with the scaling added to a zero, as pffft_zconvolve_accumulate computes them
   into a zeroed buffer: the added zero turns a -0 product into +0. */
#define LANES_PRODUCT(va, vx, j, pr, pi) {                                  \
    v4sf ar_ = (va)[2 * (j)], ai_ = (va)[2 * (j) + 1];                    \
    v4sf br_ = (vx)[2 * (j)], bi_ = (vx)[2 * (j) + 1];                    \
    VCPLXMUL(ar_, ai_, br_, bi_);                                          \
    pr = VMADD(ar_, vscal, zero);                                          \
    pi = VMADD(ai_, vscal, zero);                                          \
  }

/* Lane c of *r0 and *i0: what pffft_real_preprocess_4x4 puts into lane 0 of its outputs for
   column c of a block of products p0..p7. Lane 0 needs no twiddle factors. */
#define LANES_PREPROCESS(p0, p1, p2, p3, p4, p5, p6, p7, r0, i0) {        \
    r0 = VADD(VADD(p0, p6), VADD(p2, p4));                                 \
    i0 = VSUB(VSUB(p1, p7), VSUB(p3, p5));                                 \
  }

/* Block 0 of band b: its first two vectors carry the real DC and Nyquist terms in lane 0,
   and pffft_real_preprocess computes the first and last output vectors from its lane 0. */
static void lanes_first_block(const float *kernel, const float *spectrum, v4sf vscal, float scaling,
                              v4sf *r0, v4sf *i0, float *cr0, float *ci0) {
  const v4sf *va = (const v4sf *)kernel, *vx = (const v4sf *)spectrum;
  v4sf zero = VZERO();
  v4sf_union p[8];
  float ar0 = kernel[0], ai0 = kernel[4], br0 = spectrum[0], bi0 = spectrum[4];
  float xr[4], xi[4];
  int c;
  LANES_PRODUCT(va, vx, 0, p[0].v, p[1].v);
  LANES_PRODUCT(va, vx, 1, p[2].v, p[3].v);
  LANES_PRODUCT(va, vx, 2, p[4].v, p[5].v);
  LANES_PRODUCT(va, vx, 3, p[6].v, p[7].v);
  p[0].f[0] = 0.0f + ar0 * br0 * scaling;
  p[1].f[0] = 0.0f + ai0 * bi0 * scaling;
  for (c = 0; c < 4; ++c) {
    xr[c] = p[2 * c].f[0];
    xi[c] = p[2 * c + 1].f[0];
  }
  *cr0 = (xr[0] + xi[0]) + 2 * xr[2];
  *ci0 = 2 * (xr[1] + xr[3]);
  LANES_PREPROCESS(p[0].v, p[1].v, p[2].v, p[3].v, p[4].v, p[5].v, p[6].v, p[7].v, *r0, *i0);
}

void pffft_zconvolve4_backward_every_fourth(PFFFT_Setup *setup, const float *const kernels[4],
                                            const float *spectrum, float *output, float *work,
                                            float scaling) {
  int Ncvec = setup->Ncvec, dk = Ncvec / SIMD_SZ, k, b;
  int stack_allocate = (work == 0 ? Ncvec * 2 : 1);
  VLA_ARRAY_ON_STACK(v4sf, work_on_stack, stack_allocate);
  const v4sf *vx = (const v4sf *)spectrum;
  const v4sf *va0 = (const v4sf *)kernels[0], *va1 = (const v4sf *)kernels[1];
  const v4sf *va2 = (const v4sf *)kernels[2], *va3 = (const v4sf *)kernels[3];
  v4sf *out = (v4sf *)output;
  v4sf *other = work ? (v4sf *)work : work_on_stack;
  v4sf *result;
  v4sf vscal = LD_PS1(scaling), zero = VZERO();
  v4sf r0[4], i0[4];
  v4sf_union cr0, ci0;

  assert(setup->transform == PFFFT_REAL);
  assert(VALIGNED(spectrum) && VALIGNED(output) && VALIGNED(other));
  for (b = 0; b < 4; ++b)
    assert(VALIGNED(kernels[b]));

  for (b = 0; b < 4; ++b)
    lanes_first_block(kernels[b], spectrum, vscal, scaling, &r0[b], &i0[b], &cr0.f[b], &ci0.f[b]);
  /* Lane b of r0[c] and i0[c] now belongs to band b: the bands become the lanes. */
  VTRANSPOSE4(r0[0], r0[1], r0[2], r0[3]);
  VTRANSPOSE4(i0[0], i0[1], i0[2], i0[3]);
  out[0] = cr0.v;
  out[1] = r0[1]; out[2] = i0[1];
  out[3] = r0[2]; out[4] = i0[2];
  out[5] = r0[3]; out[6] = i0[3];
  out[2 * Ncvec - 1] = ci0.v;

  for (k = 1; k < dk; ++k) {
    const v4sf *x = vx + 8 * k;
    v4sf p0, p1, p2, p3, p4, p5, p6, p7, s0, s1, s2, s3, d0, d1, d2, d3;
#define LANES_BAND(va, s, d) {                                                \
      const v4sf *a = (va) + 8 * k;                                          \
      LANES_PRODUCT(a, x, 0, p0, p1);                                        \
      LANES_PRODUCT(a, x, 1, p2, p3);                                        \
      LANES_PRODUCT(a, x, 2, p4, p5);                                        \
      LANES_PRODUCT(a, x, 3, p6, p7);                                        \
      LANES_PREPROCESS(p0, p1, p2, p3, p4, p5, p6, p7, s, d);                \
    }
    LANES_BAND(va0, s0, d0);
    LANES_BAND(va1, s1, d1);
    LANES_BAND(va2, s2, d2);
    LANES_BAND(va3, s3, d3);
#undef LANES_BAND
    VTRANSPOSE4(s0, s1, s2, s3);
    VTRANSPOSE4(d0, d1, d2, d3);
    out[8 * k - 1] = s0; out[8 * k] = d0;
    out[8 * k + 1] = s1; out[8 * k + 2] = d1;
    out[8 * k + 3] = s2; out[8 * k + 4] = d2;
    out[8 * k + 5] = s3; out[8 * k + 6] = d3;
  }

  result = rfftb1_ps(Ncvec * 2, out, out, other, setup->twiddle, &setup->ifac[0]);
  if (result != out) {
    for (k = 0; k < 2 * Ncvec; ++k)
      out[k] = result[k];
  }
}
