// The chain's dither generator deals out exactly the C library's rand()
// sequence from its start-up state. This program calls rand() nowhere else,
// so the library's generator is still where a fresh process starts it.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/dither_generator.h"

namespace aurelune {
namespace {

TEST(DitherGenerator, DealsOutTheCLibrarysSequenceFromStartUp) {
    DitherGenerator generator;
    constexpr int kValues = 10000000;
    for (int i = 0; i < kValues; ++i) {
        const int expected = std::rand();
        const int got = generator.next();
        if (got != expected) {
            FAIL() << "value " << i << ": " << got << " where rand() gives " << expected;
        }
    }
}

TEST(DitherGenerator, StepsAreTheValuesModuloOneHundred) {
    DitherGenerator values, steps;
    int batch[300];
    steps.fillSteps(batch, 300);
    for (int i = 0; i < 300; ++i) ASSERT_EQ(batch[i], values.next() % 100) << i;
}

}  // namespace
}  // namespace aurelune
