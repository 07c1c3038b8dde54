/*
 * Chooses, from the decoder settings, which ipgraph text fragments each editor version joins and
 * in what order, and deciphers the stored fragment texts. storedGraphFragments keeps the
 * enciphered resources in the same order as the GraphFragment enum, so the vector from
 * decipherGraphFragments can be indexed directly by enum value. proxyState reduces the proxy
 * settings to 0, 1 or 2, and both leadingFragments and downscaleFragment branch on that state.
 * fragmentsV1, fragmentsV3 and fragmentsV4 each start from the shared leading list, add their
 * colour, curve and downscale fragments, and end with the tail fragment.
 */
#include "api/GraphFragments.h"

#include "StoredResources/bayerColorBalanceFragment.h"
#include "StoredResources/bayerProxyFragment.h"
#include "StoredResources/camera2VideoCurveFragment.h"
#include "StoredResources/colorDecisionListFragment.h"
#include "StoredResources/colorMatrixAdaptiveFragment.h"
#include "StoredResources/colorMatrixV3Fragment.h"
#include "StoredResources/colorMatrixV4Fragment.h"
#include "StoredResources/debayeringFragment.h"
#include "StoredResources/downScaleFragment.h"
#include "StoredResources/downScaleProxyFragment.h"
#include "StoredResources/gammaCurveV3Fragment.h"
#include "StoredResources/headFragment.h"
#include "StoredResources/imageInputFragment.h"
#include "StoredResources/logKFragment.h"
#include "StoredResources/logKv3Fragment.h"
#include "StoredResources/printerLightsFragment.h"
#include "StoredResources/qLutFragment.h"
#include "StoredResources/saturationMatrixFragment.h"
#include "StoredResources/spareAFragment.h"
#include "StoredResources/spareBFragment.h"
#include "StoredResources/tailFragment.h"
#include "StoredResources/toneMapCurveV3Fragment.h"
#include "api/HiddenSwitches.h"

namespace ZariRarPrivate {

using ZariRar::ZariRarDecoderSettings;

const std::array<StoredResource, kGraphFragmentCount>& storedGraphFragments() {
    // Entry i must be the resource for GraphFragment value i, because callers index the deciphered
    // texts by enum value; the function-local static is built once, on the first call.
    static const std::array<StoredResource, kGraphFragmentCount> stored{{
        StoredResources::headFragment,
        StoredResources::imageInputFragment,
        StoredResources::bayerColorBalanceFragment,
        StoredResources::bayerProxyFragment,
        StoredResources::qLutFragment,
        StoredResources::debayeringFragment,
        StoredResources::colorMatrixAdaptiveFragment,
        StoredResources::camera2VideoCurveFragment,
        StoredResources::logKFragment,
        StoredResources::downScaleFragment,
        StoredResources::downScaleProxyFragment,
        StoredResources::spareAFragment,
        StoredResources::spareBFragment,
        StoredResources::logKv3Fragment,
        StoredResources::toneMapCurveV3Fragment,
        StoredResources::gammaCurveV3Fragment,
        StoredResources::colorMatrixV3Fragment,
        StoredResources::colorMatrixV4Fragment,
        StoredResources::saturationMatrixFragment,
        StoredResources::colorDecisionListFragment,
        StoredResources::printerLightsFragment,
        StoredResources::tailFragment,
    }};
    return stored;
}

// A throw from any entry propagates out, so callers receive either all kGraphFragmentCount texts
// in enum order or none.
GraphFragments decipherGraphFragments() {
    GraphFragments fragments;
    for (const StoredResource& stored : storedGraphFragments()) {
        fragments.push_back(decipherStoredName(stored));
    }
    return fragments;
}

int proxyState(const ZariRarDecoderSettings& settings) {
    if (!settings.getProxyMode()) {
        return 0;
    }
    // Only state 2 drops the colour-balance fragment in leadingFragments, and only state 1 adds
    // the BayerProxy fragment, so a factor of 2 leaves out the proxy step.
    return settings.getProxyFactor() == 2 ? 2 : 1;
}

namespace {

// The fragments every version starts with: head, image input, the proxy, the
// 12-to-16 LUT and the colour balance as the camera and proxy call for them,
// and the debayering.
std::vector<GraphFragment> leadingFragments(const ZariRarDecoderSettings& settings) {
    // Example: a Torva camera with proxy factor 3 gives head, imageInput, bayerProxy, qLut,
    // bayerColorBalance, debayering; the same camera with factor 2 gives head, imageInput, qLut,
    // debayering.
    const int proxy = proxyState(settings);
    std::vector<GraphFragment> list{headFragment, imageInputFragment};
    if (proxy == 1) {
        list.push_back(bayerProxyFragment);
    }
    if (settings.getCameraType() == ZariRar::Torva) {
        list.push_back(qLutFragment);
    }
    if (proxy != 2) {
        list.push_back(bayerColorBalanceFragment);
    }
    list.push_back(debayeringFragment);
    return list;
}

GraphFragment downscaleFragment(const ZariRarDecoderSettings& settings) {
    // Proxy states 1 and 2 both select the proxy downscale fragment; only state 0 uses the full
    // one.
    return proxyState(settings) == 0 ? downScaleFragment : downScaleProxyFragment;
}

bool isVideo(const ZariRarDecoderSettings& settings) {
    return settings.getColorEncoding() == ZariRar::Video;
}

// Camera-native and wide-gamut output skip the output matrix step in V3 and V4; every other colour
// space gets it.
bool hasOutputMatrix(ZariRar::ColorSpace space) {
    return space != ZariRar::CameraNative && space != ZariRar::WideGamut;
}

}  // namespace

// V1 appends at most one curve: Video encoding takes the camera2Video curve, LogK takes logK, and
// any other encoding takes none; unlike V3 and V4, the downscale comes after the curve.
std::vector<GraphFragment> fragmentsV1(const ZariRarDecoderSettings& settings) {
    std::vector<GraphFragment> list = leadingFragments(settings);
    if (settings.getColorSpace() != ZariRar::CameraNative) {
        list.push_back(colorMatrixAdaptiveFragment);
    }
    if (isVideo(settings)) {
        list.push_back(camera2VideoCurveFragment);
    } else if (settings.getColorEncoding() == ZariRar::LogK) {
        list.push_back(logKFragment);
    }
    list.push_back(downscaleFragment(settings));
    list.push_back(tailFragment);
    return list;
}

// Example: Video encoding with P3 output gives the leading list, then colorMatrixAdaptive, logKv3,
// downscale, toneMapCurveV3, colorMatrixV3, gammaCurveV3, tail; logKv3 is added for every
// encoding.
std::vector<GraphFragment> fragmentsV3(const ZariRarDecoderSettings& settings) {
    std::vector<GraphFragment> list = leadingFragments(settings);
    if (settings.getColorSpace() != ZariRar::CameraNative) {
        list.push_back(colorMatrixAdaptiveFragment);
    }
    list.push_back(logKv3Fragment);
    list.push_back(downscaleFragment(settings));
    if (isVideo(settings)) {
        list.push_back(toneMapCurveV3Fragment);
    }
    if (hasOutputMatrix(settings.getColorSpace())) {
        list.push_back(colorMatrixV3Fragment);
    }
    if (isVideo(settings)) {
        list.push_back(gammaCurveV3Fragment);
    }
    list.push_back(tailFragment);
    return list;
}

std::vector<GraphFragment> fragmentsV4(const ZariRarDecoderSettings& settings) {
    // The look needs both the look flag and Video encoding; with any other encoding, isLookApplied
    // changes nothing.
    const bool look = settings.isLookApplied() && isVideo(settings);
    std::vector<GraphFragment> list = leadingFragments(settings);
    if (settings.getColorSpace() != ZariRar::CameraNative) {
        list.push_back(colorMatrixV4Fragment);
    }
    list.push_back(logKv3Fragment);
    list.push_back(downscaleFragment(settings));
    // printerLights goes before the tone map and the colour decision list goes after the gamma
    // curve, so the two look fragments enclose the video transform.
    if (look) {
        list.push_back(printerLightsFragment);
    }
    if (isVideo(settings)) {
        list.push_back(toneMapCurveV3Fragment);
    }
    if (hasOutputMatrix(settings.getColorSpace())) {
        list.push_back(saturationMatrixFragment);
    }
    if (isVideo(settings)) {
        list.push_back(gammaCurveV3Fragment);
    }
    if (look) {
        list.push_back(colorDecisionListFragment);
    }
    list.push_back(tailFragment);
    return list;
}

}  // namespace ZariRarPrivate
