#pragma once
// The release protocol's clean-up step, shared by the base classes.

#include "platform/runtime/value.h"

// The shared body of Cleanup(): it runs once (false when it ran already);
// the object's own members go first (members), then the references it keeps.
template <class Members, class... References>
bool TWCleanupOnce(bool& released, Members&& members, References&... references)
{
    if (released)
        return false;
    released = true;
    members();
    ((references = xb::Value::null()), ...);
    return true;
}
