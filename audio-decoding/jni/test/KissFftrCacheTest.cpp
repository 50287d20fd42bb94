#include "KissFftrCache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using dsp::KissFftrCache;

namespace {

// The spectrum of a ramp of `length` samples through `config`.
std::vector<kiss_fft_cpx> spectrum(kiss_fftr_cfg config, int length) {
    std::vector<float> samples(length);
    for (int i = 0; i < length; ++i)
        samples[i] = float(i % 7) - 3.0f;
    std::vector<kiss_fft_cpx> bins(length / 2 + 1);
    kiss_fftr(config, samples.data(), bins.data());
    return bins;
}

void use(KissFftrCache& cache, int length, bool inverse = false) { KissFftrCache::Lease lease(cache, length, inverse); }

}  // namespace

TEST(KissFftrCache, KeepsTheMostRecentlyUsedLengthsOnly) {
    KissFftrCache cache(4);
    for (int length = 2; length <= 200; length += 2)
        use(cache, length);
    EXPECT_EQ(4u, cache.keptLengthCount());
    for (int length : {194, 196, 198, 200})
        EXPECT_TRUE(cache.keeps(length, false)) << length;
    EXPECT_FALSE(cache.keeps(192, false));
    EXPECT_FALSE(cache.keeps(2, false));

    // Using a kept length makes it the most recent: the next new length drops another one.
    use(cache, 194);
    use(cache, 1000);
    EXPECT_TRUE(cache.keeps(194, false));
    EXPECT_FALSE(cache.keeps(196, false));
    EXPECT_EQ(4u, cache.keptLengthCount());
}

TEST(KissFftrCache, TheDirectionsOfOneLengthAreKeptApart) {
    KissFftrCache cache(4);
    use(cache, 64, false);
    EXPECT_TRUE(cache.keeps(64, false));
    EXPECT_FALSE(cache.keeps(64, true));
    use(cache, 64, true);
    EXPECT_EQ(2u, cache.keptLengthCount());
}

TEST(KissFftrCache, AConfigurationInUseOutlivesItsLengthBeingDropped) {
    KissFftrCache cache(2);
    KissFftrCache::Lease held(cache, 512, false);
    for (int length = 2; length <= 400; length += 2)
        use(cache, length);
    use(cache, 512);  // another configuration of the held length, made and kept meanwhile
    for (int length = 600; length <= 800; length += 2)
        use(cache, length);

    KissFftrCache::Lease fresh(cache, 512, false);
    std::vector<kiss_fft_cpx> const expected = spectrum(fresh.get(), 512);
    std::vector<kiss_fft_cpx> const got = spectrum(held.get(), 512);
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].r, got[i].r) << i;
        EXPECT_EQ(expected[i].i, got[i].i) << i;
    }
}

TEST(KissFftrCache, ConcurrentLeasesOfOneLengthGetTheirOwnConfigurations) {
    KissFftrCache cache(4);
    KissFftrCache::Lease first(cache, 128, false);
    KissFftrCache::Lease second(cache, 128, false);
    EXPECT_NE(first.get(), second.get());
}

// Threads leasing lengths that the cache keeps and drops under their feet: each transform uses a
// configuration of its own and gets the spectrum a private configuration gives (the thread
// sanitizer build sees any unguarded access).
TEST(KissFftrCache, ThreadsLeasingAndDroppingLengthsTransformCorrectly) {
    KissFftrCache cache(3);
    std::vector<int> const lengths = {16, 18, 32, 50, 64, 98, 128, 250};
    std::vector<std::vector<kiss_fft_cpx>> expected;
    for (int length : lengths) {
        kiss_fftr_cfg own = kiss_fftr_alloc(length, 0, nullptr, nullptr);
        expected.push_back(spectrum(own, length));
        kiss_fftr_free(own);
    }
    std::vector<int> wrong(6, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 400; ++round) {
                size_t const which = (round * 7 + t * 3) % lengths.size();
                KissFftrCache::Lease lease(cache, lengths[which], false);
                std::vector<kiss_fft_cpx> const got = spectrum(lease.get(), lengths[which]);
                for (size_t i = 0; i < got.size(); ++i)
                    wrong[t] += got[i].r != expected[which][i].r || got[i].i != expected[which][i].i;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(std::vector<int>(6, 0), wrong);
    EXPECT_LE(cache.keptLengthCount(), 3u);
}
