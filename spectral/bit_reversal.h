#pragma once
// 9-bit bit reversal: after the 2048-point permutation, group g of four
// positions (4g ... 4g+3) holds the bins reverse9(g) + {0, 1024, 512, 1536}.

namespace aurelune {

constexpr int reverse9(int x) {
    int r = 0;
    for (int b = 0; b < 9; ++b) r |= ((x >> b) & 1) << (8 - b);
    return r;
}

}  // namespace aurelune
