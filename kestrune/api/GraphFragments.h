#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "api/ZariRarDecoderSettings.h"
#include "core/Decipher.h"

namespace ZariRarPrivate {

// The fragments of the decoder's ipgraph description, in the order the image
// handler keeps them.
enum GraphFragment : int {
    headFragment,
    imageInputFragment,
    bayerColorBalanceFragment,
    bayerProxyFragment,
    qLutFragment,
    debayeringFragment,
    colorMatrixAdaptiveFragment,
    camera2VideoCurveFragment,
    logKFragment,
    downScaleFragment,
    downScaleProxyFragment,
    spareFragmentA,
    spareFragmentB,
    logKv3Fragment,
    toneMapCurveV3Fragment,
    gammaCurveV3Fragment,
    colorMatrixV3Fragment,
    colorMatrixV4Fragment,
    saturationMatrixFragment,
    colorDecisionListFragment,
    printerLightsFragment,
    tailFragment,
};

constexpr size_t kGraphFragmentCount = tailFragment + 1;

// The fragment texts, deciphered, in their stored order.
using GraphFragments = std::vector<std::string>;

// The fragments as the library stores them, enciphered, in their order.
const std::array<StoredResource, kGraphFragmentCount>& storedGraphFragments();

// The stored fragments deciphered with the built-in key. Throws a failure as
// ErrorValue "Failed to decrypt : %s". The texts are never to be logged.
GraphFragments decipherGraphFragments();

// 0 proxy mode off; 2 on with factor 2; 1 on with any other factor.
int proxyState(const ZariRar::ZariRarDecoderSettings& settings);

// The fragments each editor joins for the settings, in joining order.
std::vector<GraphFragment> fragmentsV1(const ZariRar::ZariRarDecoderSettings& settings);
std::vector<GraphFragment> fragmentsV3(const ZariRar::ZariRarDecoderSettings& settings);
std::vector<GraphFragment> fragmentsV4(const ZariRar::ZariRarDecoderSettings& settings);

}  // namespace ZariRarPrivate
