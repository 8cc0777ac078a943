// The interface identifiers of the Direct3D 12 headers are defined here, once.
#define INITGUID
#include "varne/d3d12/d3d12_native.hpp"
