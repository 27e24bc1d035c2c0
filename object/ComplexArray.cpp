// Arrays of doubles into arrays of Complex records. Placeholder.
#include "ComplexMathObject.h"

namespace cm {

HRESULT ComplexMathObject::ToComplexArray(VARIANT, VARIANT*) noexcept { return E_NOTIMPL; }

}  // namespace cm
