#pragma once
// The OpenCL run-time library, loaded from the system directory when it is there.
#include "gui/opencl_api.h"

namespace gui {

// The library's entry points, each resolved on its first call; null when "OpenCL.dll" is not
// in the system directory.
cl::Api* LoadOpenCL();

}  // namespace gui
