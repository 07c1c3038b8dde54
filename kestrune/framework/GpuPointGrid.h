#pragma once

#include "framework/GpuResource.h"

namespace vandor {

class PointGridStorage : public vandorManagedStorage {};

// A drawing resource that every texture carries; it holds no GL object yet.
class PointGrid : public GpuProperty, public vandorStorageProperty<PointGridStorage> {
public:
    explicit PointGrid(GpuContext* context)
        : GpuProperty(context), vandorStorageProperty<PointGridStorage>(new PointGridStorage()) {}
};

}  // namespace vandor
