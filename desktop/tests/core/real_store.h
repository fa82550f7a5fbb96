// The image store of the build's own library, installed as the "real"
// variant and bound for the life of the test process.
#pragma once

#include <gtest/gtest.h>

#include <qxapi/IImageManager.h>
#include <qxapi/qxapi.h>

#include <string>

#include "core/qxapi_binding.h"
#include "fake_installation.h"

namespace fake_qxapi {

inline IImageManager& RealStore()
{
    static const Installation installation = Installation::Of("real");
    static const std::string loaded = vistaro::PreloadInstalledQxapi();
    EXPECT_EQ(loaded, "using existing QxApi installation");
    return *static_cast<IImageManager*>(QVEXPRIVATE(1));
}

} // namespace fake_qxapi
