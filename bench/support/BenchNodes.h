#pragma once

#include "framework/tests/support/SourceNodes.h"

// Nodes that hand a bench's ready image to the node under test.
namespace kestrune_bench {

using Source = kestrune_test::ImageSource;
using Producer = kestrune_test::ImageProducer;

}  // namespace kestrune_bench
