#pragma once

#include "SarthIP/img.h"
#include "core/ErrorValue.h"
#include "nodes/scale/MultiphaseFilterSet.h"

// The CPU reference of the multiphase filter: double precision, every tap of
// every sample, rows first and then columns, in the calling thread.

// Filters every plane of `input` into `output`, which takes the input's plane
// count and the set's size ({64, 16, 0, 8, 1}, heap memory); planes it already
// holds in that size are reused, so the caller passes an image nobody else
// reads. An invalid set leaves the output untouched.
ErrorValue applyFilterSet(Brovik::img<unsigned short>& output,
                          const Brovik::img<unsigned short>& input,
                          const MultiphaseFilterSet& filterSet);

// One plane; on failure the output plane is zero-filled.
ErrorValue downscaleReferenceImplemenation(Brovik::matrix<unsigned short>& output,
                                           const Brovik::matrix<unsigned short>& input,
                                           const MultiphaseFilterSet& filterSet);
