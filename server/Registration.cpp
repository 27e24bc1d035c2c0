// Placeholder until self-registration lands.
#include "Registration.h"

namespace cm {

HRESULT RegisterComplexMathClass(BOOL) noexcept { return E_NOTIMPL; }

}  // namespace cm
