// kadrilo1 as a host sees it: loaded from VAMP_PATH through the Vamp host SDK.
#include "TestSignals.h"
#include "VampTestHost.h"

#include <vamp-hostsdk/PluginLoader.h>
#include <vamp/vamp.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>

using namespace kadrilo_test;

namespace {

constexpr float RATE = 44100.0f;
constexpr long CLICK_SPACING = 22050;
constexpr long FIRST_CLICK = 44100;
constexpr char const* NOT_INITIALISED = "ERROR: KadriloOld::process: KadriloOld has not been initialised\n";

ClickTrain tenClicks(float amplitude) {
    return clickTrain(10, FIRST_CLICK, CLICK_SPACING, amplitude, RATE);
}

void expectTransientsAtClicks(std::vector<Transient> const& found, ClickTrain const& train, float strength,
                              float tolerance) {
    ASSERT_EQ(found.size(), train.clickFrames.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_NEAR(found[i].frame, train.clickFrames[i], 64) << "transient " << i;
        EXPECT_NEAR(found[i].strength, strength, tolerance) << "transient " << i;
    }
}

TEST(KadriloHost, SilenceGivesNothing) {
    std::vector<float> const silence(size_t(RATE * 10), 0.0f);
    for (size_t blockSize : {512u, 65536u}) {
        SCOPED_TRACE(blockSize);
        EXPECT_TRUE(runKadrilo(silence, RATE, blockSize).empty());
    }
}

// Each click raises the delayed onset curve by the same height: the strength depends on the
// click's level against the noise floor (the values are those this analysis gives for these
// clicks).
TEST(KadriloHost, TenClicksGiveTenTransientsAtTheClicks) {
    struct ClickCase { float amplitude; float noiseFloorDb; float strength; };
    ClickCase const cases[] = {{0.9f, -60.0f, 1.262f}, {0.3f, -60.0f, 0.638f}, {0.9f, -40.0f, 0.191f}};
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "amplitude " << c.amplitude << ", floor " << c.noiseFloorDb);
        auto const train = tenClicks(c.amplitude);
        auto const found = runKadrilo(train.samples, RATE, 65536, {{"NoiseFloor", c.noiseFloorDb}});
        expectTransientsAtClicks(found, train, c.strength, 0.002f);
    }
}

// Against a floor of -100 dB the clicks rise by more than 2.0, which is reported as 2.0; the
// higher rise takes the walk back a few steps further (still within 2 ms).
TEST(KadriloHost, StrengthIsCappedAtTwo) {
    for (float amplitude : {0.3f, 0.05f}) {
        SCOPED_TRACE(amplitude);
        auto const train = tenClicks(amplitude);
        auto const found = runKadrilo(train.samples, RATE, 65536, {{"NoiseFloor", -100.0f}});
        ASSERT_EQ(found.size(), 10u);
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_NEAR(found[i].frame, train.clickFrames[i], 88) << i;
            EXPECT_EQ(found[i].strength, 2.0f) << i;
        }
    }
}

// The threshold is a percentage of the curve's rise: just below the clicks' strength (0.638)
// all ten are reported, just above it none.
TEST(KadriloHost, RaiseThresholdSelectsByStrength) {
    struct ThresholdCase { float threshold; size_t expected; };
    ThresholdCase const cases[] = {{0.0f, 10}, {12.0f, 10}, {63.0f, 10}, {64.5f, 0}, {100.0f, 0}};
    auto const train = tenClicks(0.3f);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.threshold);
        EXPECT_EQ(runKadrilo(train.samples, RATE, 65536, {{"RaiseThreshold", c.threshold}}).size(), c.expected);
    }
}

// Band levels below the floor count as the floor: quiet clicks under a high floor vanish.
TEST(KadriloHost, NoiseFloorHidesQuietClicks) {
    struct FloorCase { float amplitude; float noiseFloorDb; size_t expected; };
    FloorCase const cases[] = {{0.05f, -100.0f, 10}, {0.05f, -60.0f, 0}, {0.3f, -60.0f, 10}, {0.3f, -40.0f, 0},
                               {0.9f, -40.0f, 10}, {0.9f, -30.0f, 0}, {0.9f, -20.0f, 0}};
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << "amplitude " << c.amplitude << ", floor " << c.noiseFloorDb);
        auto const train = tenClicks(c.amplitude);
        EXPECT_EQ(runKadrilo(train.samples, RATE, 65536, {{"NoiseFloor", c.noiseFloorDb}}).size(), c.expected);
    }
}

// The same frames, and strengths to within the rounding of the filters' transforms, which see
// the samples in other windows.
void expectSameTransients(std::vector<Transient> const& found, std::vector<Transient> const& reference) {
    ASSERT_EQ(found.size(), reference.size());
    for (size_t i = 0; i < found.size(); ++i) {
        EXPECT_EQ(found[i].frame, reference[i].frame) << i;
        EXPECT_NEAR(found[i].strength, reference[i].strength, 1e-5) << i;
    }
}

TEST(KadriloHost, ResultsDoNotDependOnTheBlockSize) {
    auto const train = tenClicks(0.9f);
    auto const reference = runKadrilo(train.samples, RATE, 65536);
    ASSERT_EQ(reference.size(), 10u);
    for (size_t blockSize : {256u, 260u, 1024u, 4096u, 7936u, 8192u, 8196u, 44100u, 100000u}) {
        SCOPED_TRACE(blockSize);
        expectSameTransients(runKadrilo(train.samples, RATE, blockSize), reference);
    }
}

// The band filters read the 256 samples before each block from the block before it, the
// analysis steps every fourth frame from each block's start, and the ring holds adjacent
// blocks. Outside that the times and strengths come out wrong (blocks of 64: strengths of
// 0.28-0.82 for 1.262; step 1024 of blocks of 4096: a transient that is not there), so
// initialise refuses, and process then refuses as before any initialise.
TEST(KadriloHost, InitialiseRefusesSetUpsItCannotAnalyse) {
    struct SetUp { size_t step, block; };
    SetUp const refused[] = {{1, 1},       {2, 2},       {3, 3},       {5, 5},         {7, 7},
                             {64, 64},     {252, 252},   {255, 255},   {257, 257},     {258, 258},
                             {4097, 4097}, {65535, 65535}, {1024, 4096}, {2048, 4096}, {4096, 2048},
                             {0, 65536},   {65536, 0},   {0, 0}};
    std::vector<float> block(65536, 0.5f);
    float const* buffers[] = {block.data()};
    for (auto const& setUp : refused) {
        SCOPED_TRACE(testing::Message() << "step " << setUp.step << ", block " << setUp.block);
        auto plugin = loadKadrilo(RATE);
        EXPECT_FALSE(plugin->initialise(1, setUp.step, setUp.block));
        testing::internal::CaptureStderr();
        plugin->process(buffers, Vamp::RealTime::zeroTime);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), NOT_INITIALISED);
    }
}

// A host that must feed blocks the plug-in refuses wraps it in the host SDK's buffering
// adapter, which hands it the preferred sizes.
TEST(KadriloHost, BufferingAdapterServesRefusedBlockSizes) {
    auto const train = tenClicks(0.9f);
    auto const reference = runKadrilo(train.samples, RATE, 65536);
    for (size_t blockSize : {1u, 64u, 255u, 4097u}) {
        SCOPED_TRACE(blockSize);
        auto plugin = loadKadrilo(RATE, Vamp::HostExt::PluginLoader::ADAPT_BUFFER_SIZE);
        ASSERT_TRUE(plugin->initialise(1, blockSize, blockSize));
        expectSameTransients(feedBlocks(*plugin, train.samples, RATE, blockSize), reference);
    }
}

// Non-finite samples are taken as silence. One NaN would otherwise spoil every band sample of
// the FFT windows around it, and an infinity the envelopes.
TEST(KadriloHost, NonFiniteSamplesAreTakenAsSilence) {
    auto train = tenClicks(0.9f);
    for (long i = 0; i < FIRST_CLICK / 2; ++i)
        train.samples[size_t(i)] = i % 3 == 0 ? NAN : (i % 3 == 1 ? INFINITY : -INFINITY);
    float const spoilers[] = {NAN, INFINITY, -INFINITY};
    for (size_t c = 1; c < train.clickFrames.size(); c += 3)
        train.samples[size_t(train.clickFrames[c] + 1000)] = spoilers[c % 3];
    expectTransientsAtClicks(runKadrilo(train.samples, RATE, 65536), train, 1.262f, 0.002f);
}

// A floor far below the range (or NaN) is raised to the smallest normal float: with 0 the slow
// envelope of silence is 0, the onset function NaN, and the rings would keep the NaN for good.
// One far above it stays finite: an infinite floor makes infinite envelopes, whose ratio is NaN.
// Finite samples so large that the filter's transform overflows give an infinite band level
// now and then; the envelopes would keep it (their ratio NaN, and the running sums the NaN).
// The ten clicks after the burst must be found once its level has died away.
TEST(KadriloHost, HugeFiniteSamplesLeaveTheAnalysisUsable) {
    long const burst = 30000, quiet = long(RATE) * 8;
    for (float amplitude : {1e35f, 4e37f}) {
        SCOPED_TRACE(amplitude);
        auto const train = tenClicks(0.9f);
        std::vector<float> samples(size_t(burst + quiet), 0.0f);
        std::fill(samples.begin() + 100, samples.begin() + burst, amplitude);
        samples.insert(samples.end(), train.samples.begin(), train.samples.end());
        auto const found = runKadrilo(samples, RATE, 65536);
        ASSERT_GE(found.size(), 10u);
        for (size_t i = 0; i < 10; ++i)
            EXPECT_NEAR(found[found.size() - 10 + i].frame, burst + quiet + train.clickFrames[i], 64) << i;
    }
}

TEST(KadriloHost, NoiseFloorFarOutsideRangeLeavesTheAnalysisUsable) {
    float const infinity = std::numeric_limits<float>::infinity();
    for (float floorDb : {-1000.0f, -infinity, std::nanf(""), 1000.0f, infinity}) {
        SCOPED_TRACE(floorDb);
        auto plugin = loadKadrilo(RATE);
        plugin->setParameter("NoiseFloor", floorDb);
        ASSERT_TRUE(plugin->initialise(1, 65536, 65536));
        auto const train = tenClicks(0.9f);
        for (auto const& transient : feedBlocks(*plugin, train.samples, RATE, 65536))
            EXPECT_TRUE(std::isfinite(transient.strength));
        plugin->setParameter("NoiseFloor", -60.0f);
        ASSERT_TRUE(plugin->initialise(1, 65536, 65536));
        long const later = long(train.samples.size());
        auto const found = feedBlocks(*plugin, train.samples, RATE, 65536, later);
        ASSERT_GE(found.size(), 10u);  // the restarted envelopes may add one at the start
        for (size_t i = 0; i < 10; ++i)
            EXPECT_NEAR(found[found.size() - 10 + i].frame, later + train.clickFrames[i], 64) << i;
    }
}

// A host may create the plug-in at any rate: one without a whole frame per second (or NaN, or
// beyond the unsigned range) must not end the host when times are computed.
TEST(KadriloHost, AnyInputRateIsSurvived) {
    float const infinity = std::numeric_limits<float>::infinity();
    for (float rate : {0.0f, 0.5f, -44100.0f, std::nanf(""), 5e9f, infinity}) {
        SCOPED_TRACE(rate);
        auto plugin = loadKadrilo(rate);
        ASSERT_TRUE(plugin->initialise(1, 4096, 4096));
        auto const train = tenClicks(0.9f);
        for (auto const& transient : feedBlocks(*plugin, train.samples, 44100.0f, 4096))
            EXPECT_LE(transient.strength, 2.0f);
    }
}

TEST(KadriloHost, FirstProcessReturnsNothingAndTheLastBlockComesAtTheEnd) {
    auto plugin = loadKadrilo(RATE);
    size_t const blockSize = 65536;
    ASSERT_TRUE(plugin->initialise(1, blockSize, blockSize));
    auto train = clickTrain(2, 10000, 20000, 0.9f, RATE);
    train.samples.resize(blockSize);
    float const* buffers[] = {train.samples.data()};
    EXPECT_TRUE(transientsOf(plugin->process(buffers, Vamp::RealTime::zeroTime), RATE).empty());
    auto const remaining = transientsOf(plugin->getRemainingFeatures(), RATE);
    ASSERT_EQ(remaining.size(), 2u);
    EXPECT_NEAR(remaining[0].frame, 10000, 64);
    EXPECT_NEAR(remaining[1].frame, 30000, 64);
}

// The last transient time lives on for a stream that goes on after reset.
TEST(KadriloHost, ResetKeepsTheLastTransientTimeForAStreamThatGoesOn) {
    auto plugin = loadKadrilo(RATE);
    ASSERT_TRUE(plugin->initialise(1, 65536, 65536));
    auto const train = tenClicks(0.9f);
    ASSERT_EQ(feedBlocks(*plugin, train.samples, RATE, 65536).size(), 10u);
    plugin->reset();
    // Later times: the ten clicks again, after the rise that the envelopes, restarted from zero,
    // make at the first samples.
    long const later = long(train.samples.size());
    auto const found = feedBlocks(*plugin, train.samples, RATE, 65536, later);
    ASSERT_EQ(found.size(), 11u);
    EXPECT_NEAR(found[0].frame, later, 128);
    EXPECT_EQ(found[0].strength, 2.0f);
    for (size_t i = 1; i < found.size(); ++i)
        EXPECT_NEAR(found[i].frame, later + train.clickFrames[i - 1], 64) << i;
}

// A run whose timestamps start before the last transient time (the same audio again, after
// initialise or reset) forgets that time, which would hold back every transient up to it.
TEST(KadriloHost, ANewRunFromAnEarlierTimeFindsTheTransientsAgain) {
    auto const train = tenClicks(0.9f);
    for (bool const byReset : {false, true}) {
        SCOPED_TRACE(byReset ? "reset" : "initialise");
        auto plugin = loadKadrilo(RATE);
        ASSERT_TRUE(plugin->initialise(1, 65536, 65536));
        expectTransientsAtClicks(feedBlocks(*plugin, train.samples, RATE, 65536), train, 1.262f, 0.002f);
        if (byReset)
            plugin->reset();
        else
            ASSERT_TRUE(plugin->initialise(1, 65536, 65536));
        expectTransientsAtClicks(feedBlocks(*plugin, train.samples, RATE, 65536), train, 1.262f, 0.002f);
    }
}

TEST(KadriloHost, ProcessBeforeInitialiseWritesTheErrorLine) {
    std::vector<float> block(1024, 0.5f);
    float const* buffers[] = {block.data()};
    {
        auto plugin = loadKadrilo(RATE);
        testing::internal::CaptureStderr();
        auto const features = plugin->process(buffers, Vamp::RealTime::zeroTime);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), NOT_INITIALISED);
        EXPECT_TRUE(transientsOf(features, RATE).empty());
    }
    {
        SCOPED_TRACE("refused initialise with two channels");
        auto plugin = loadKadrilo(RATE);
        EXPECT_FALSE(plugin->initialise(2, 1024, 1024));
        testing::internal::CaptureStderr();
        plugin->process(buffers, Vamp::RealTime::zeroTime);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), NOT_INITIALISED);
    }
}

// After a successful initialise, a refused one keeps the earlier set-up.
TEST(KadriloHost, RefusedInitialiseKeepsTheEarlierSetUp) {
    auto plugin = loadKadrilo(RATE);
    ASSERT_TRUE(plugin->initialise(1, 4096, 4096));
    EXPECT_FALSE(plugin->initialise(2, 4096, 4096));
    auto const train = tenClicks(0.9f);
    testing::internal::CaptureStderr();
    auto const found = feedBlocks(*plugin, train.samples, RATE, 4096);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expectTransientsAtClicks(found, train, 1.262f, 0.002f);
}

TEST(KadriloHost, ParametersAreStoredUnclampedAndUnknownOnesIgnored) {
    auto plugin = loadKadrilo(RATE);
    auto const descriptors = plugin->getParameterDescriptors();
    ASSERT_EQ(descriptors.size(), 2u);
    EXPECT_EQ(descriptors[0].identifier, "RaiseThreshold");
    EXPECT_EQ(descriptors[1].identifier, "NoiseFloor");
    EXPECT_EQ(plugin->getParameter("RaiseThreshold"), 12.0f);
    EXPECT_EQ(plugin->getParameter("NoiseFloor"), -60.0f);
    EXPECT_EQ(plugin->getParameter("noisefloor"), 0.0f);
    EXPECT_EQ(plugin->getParameter("Other"), 0.0f);
    plugin->setParameter("RaiseThreshold", 250.0f);
    plugin->setParameter("NoiseFloor", -140.0f);
    plugin->setParameter("Other", 5.0f);
    EXPECT_EQ(plugin->getParameter("RaiseThreshold"), 250.0f);
    EXPECT_EQ(plugin->getParameter("NoiseFloor"), -140.0f);
    EXPECT_EQ(plugin->getParameter("Other"), 0.0f);
}

TEST(KadriloHost, DescribesItsOneOutput) {
    auto plugin = loadKadrilo(RATE);
    EXPECT_EQ(plugin->getIdentifier(), "Kadrilo1");
    EXPECT_EQ(plugin->getName(), "Kadrilo 1");
    EXPECT_EQ(plugin->getPluginVersion(), 2);
    EXPECT_EQ(plugin->getInputDomain(), Vamp::Plugin::TimeDomain);
    EXPECT_EQ(plugin->getPreferredBlockSize(), 65536u);
    EXPECT_EQ(plugin->getPreferredStepSize(), 0u);
    EXPECT_TRUE(plugin->getPrograms().empty());
    auto const outputs = plugin->getOutputDescriptors();
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].identifier, "transients");
    EXPECT_EQ(outputs[0].sampleType, Vamp::Plugin::OutputDescriptor::VariableSampleRate);
    EXPECT_EQ(outputs[0].sampleRate, RATE);
    EXPECT_TRUE(outputs[0].hasFixedBinCount);
    EXPECT_EQ(outputs[0].binCount, 1u);
    EXPECT_FALSE(outputs[0].hasKnownExtents);
    EXPECT_FALSE(outputs[0].hasDuration);
}

TEST(KadriloHost, DescriptorOnlyForVersionAboveZeroAndIndexZero) {
    char const* folder = std::getenv("VAMP_PATH");
    ASSERT_NE(folder, nullptr);
    std::string const path = std::string(folder) + "/kadrilo1.so";
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto const get = reinterpret_cast<VampGetPluginDescriptorFunction>(dlsym(library, "vampGetPluginDescriptor"));
    ASSERT_NE(get, nullptr);
    EXPECT_EQ(get(0, 0), nullptr);
    EXPECT_EQ(get(2, 1), nullptr);
    VampPluginDescriptor const* descriptor = get(2, 0);
    ASSERT_NE(descriptor, nullptr);
    EXPECT_STREQ(descriptor->identifier, "Kadrilo1");
    EXPECT_STREQ(descriptor->maker, "Vexmar GmbH");
    EXPECT_EQ(descriptor->vampApiVersion, 2u);
    dlclose(library);
}

}  // namespace
