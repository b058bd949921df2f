// The area average as two separable box filters. Weights have 14 bits; rows filtered
// horizontally keep 8 fractional bits in 16-bit values, so the vertical sums fit 32
// bits. Each source row is filtered once: a row shared by two target rows (the one
// under their border) is kept for the second.
#include "draw/PxReduce.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "PxImage.h"

namespace {

constexpr int kWeightBits = 14;
constexpr std::uint32_t kOne = 1u << kWeightBits;

// The taps of one axis: target t averages sources first[t] .. first[t] + count[t] - 1
// with weights w[start[t]] ...
struct Taps {
    std::vector<int> first;
    std::vector<int> start;
    std::vector<std::uint32_t> weight;
};

// Target t covers [t sn, (t + 1) sn) and source i covers [i dn, (i + 1) dn), both in
// units of 1/dn source pixels: the overlaps are exact integers.
void BuildTaps(Taps& taps, std::int64_t sn, std::int64_t dn) {
    taps.first.resize(static_cast<std::size_t>(dn));
    taps.start.assign(1, 0);
    taps.weight.clear();
    for (std::int64_t t = 0; t < dn; ++t) {
        const std::int64_t a = t * sn, b = (t + 1) * sn;
        const std::int64_t i0 = a / dn, i1 = (b + dn - 1) / dn;  // sources [i0, i1)
        taps.first[static_cast<std::size_t>(t)] = static_cast<int>(i0);
        const std::size_t from = taps.weight.size();
        std::uint32_t total = 0;
        std::size_t best = from;
        for (std::int64_t i = i0; i < i1; ++i) {
            const std::int64_t lo = std::max(a, i * dn), hi = std::min(b, (i + 1) * dn);
            const auto w = static_cast<std::uint32_t>(((hi - lo) * kOne * 2 + sn) / (2 * sn));
            taps.weight.push_back(w);
            total += w;
            if (w > taps.weight[best])
                best = taps.weight.size() - 1;
        }
        // The rounding remainder goes to the largest share, so a flat colour stays flat.
        taps.weight[best] += kOne - total;
        taps.start.push_back(static_cast<int>(taps.weight.size()));
    }
}

// One source row filtered horizontally: 3 values per target column, pixels times 256.
void FilterRow(const Taps& tx, const unsigned char* src, std::uint16_t* out, std::size_t dn) {
    const int* first = tx.first.data();
    const int* start = tx.start.data();
    const std::uint32_t* weight = tx.weight.data();
    for (std::size_t k = 0; k < dn; ++k) {
        const unsigned char* p = src + 3 * first[k];
        std::uint32_t s0 = 0, s1 = 0, s2 = 0;
        for (int j = start[k]; j < start[k + 1]; ++j, p += 3) {
            const std::uint32_t w = weight[j];
            s0 += p[0] * w;
            s1 += p[1] * w;
            s2 += p[2] * w;
        }
        constexpr int shift = kWeightBits - 8;
        out[3 * k] = static_cast<std::uint16_t>((s0 + (1u << (shift - 1))) >> shift);
        out[3 * k + 1] = static_cast<std::uint16_t>((s1 + (1u << (shift - 1))) >> shift);
        out[3 * k + 2] = static_cast<std::uint16_t>((s2 + (1u << (shift - 1))) >> shift);
    }
}

void Accumulate(const std::uint16_t* __restrict row, std::uint32_t w, std::uint32_t* __restrict acc,
                std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        acc[i] += row[i] * w;
}

void Finish(const std::uint32_t* __restrict acc, unsigned char* __restrict out, std::size_t n) {
    constexpr int shift = kWeightBits + 8;
    for (std::size_t i = 0; i < n; ++i)
        out[i] = static_cast<unsigned char>((acc[i] + (1u << (shift - 1))) >> shift);
}

}  // namespace

void PxReduceInto(const CPxImageData24& src, CPxImageData24& dst) {
    const int sw = src.GetWidth(), sh = src.GetHeight();
    const int dw = dst.GetWidth(), dh = dst.GetHeight();
    if (src.IsEmpty() || dst.IsEmpty() || dw > sw || dh > sh)
        return;
    if (dw == sw && dh == sh) {
        for (int y = 0; y < dh; ++y)
            std::memcpy(dst.GetScanLine(y), src.GetScanLine(y), 3 * static_cast<std::size_t>(sw));
        return;
    }
    Taps tx, ty;
    BuildTaps(tx, sw, dw);
    BuildTaps(ty, sh, dh);
    const std::size_t n = 3 * static_cast<std::size_t>(dw);
    std::vector<std::uint16_t> rows(2 * n);
    std::vector<std::uint32_t> acc(n);
    std::uint16_t* cur = rows.data();
    std::uint16_t* kept = rows.data() + n;
    int keptRow = -1;
    for (int t = 0; t < dh; ++t) {
        std::fill(acc.begin(), acc.end(), 0u);
        int row = ty.first[t];
        for (int j = ty.start[t]; j < ty.start[t + 1]; ++j, ++row) {
            if (row == keptRow) {
                Accumulate(kept, ty.weight[j], acc.data(), n);
                continue;
            }
            FilterRow(tx, src.GetScanLine(row), cur, static_cast<std::size_t>(dw));
            Accumulate(cur, ty.weight[j], acc.data(), n);
            std::swap(cur, kept);
            keptRow = row;
        }
        Finish(acc.data(), dst.GetScanLine(t), n);
    }
}
