#pragma once

#include <string>
#include <vector>

#include "core/ErrorValue.h"

// Export of the version-3 curve tables as text LUT files. The prefix is put
// unchanged in front of every file name (a folder prefix ends with its
// separator). Each writer returns its first failure; the files written before
// it stay. A name that holds something else than a regular file (a link, a
// FIFO, a device) is skipped with a warning. None throws.
namespace CurveTableFiles {

// 50, 55, ..., 3200.
const std::vector<int>& exposureIndices();

}  // namespace CurveTableFiles

// "<prefix>LogKv3_%04d_asa.lut" per exposure index.
ErrorValue writeLogKv3Tables(const std::string& prefix);
ErrorValue writeLogKv3Tables(const std::string& prefix, const std::vector<int>& exposureIndices);
// "<prefix>GammaCurveV3_ITU709.lut", then "..._P3.lut".
ErrorValue writeGammaCurveV3Tables(const std::string& prefix);
// "<prefix>ToneMapCurveV3_%04d_asa.lut" per exposure index.
ErrorValue writeToneMapCurveV3Tables(const std::string& prefix);
ErrorValue writeToneMapCurveV3Tables(const std::string& prefix,
                                     const std::vector<int>& exposureIndices);
// "<prefix>Camera2VideoCurveV3_%04d_asa.lut" per exposure index.
ErrorValue writeCamera2VideoCurveV3Tables(const std::string& prefix);
ErrorValue writeCamera2VideoCurveV3Tables(const std::string& prefix,
                                          const std::vector<int>& exposureIndices);
