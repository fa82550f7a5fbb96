#include "api_state.h"

namespace qxapi {

unsigned HandleCounter = 0;
int LastError = 0;

unsigned NextHandle()
{
    return ++HandleCounter;
}

} // namespace qxapi
