// Self-registration through the platform's registry-script registrar.
#pragma once

#include <windows.h>

namespace cm {

// The ComplexMath row's registration routine: runs registry script 101.
HRESULT RegisterComplexMathClass(BOOL doRegister) noexcept;

}  // namespace cm
