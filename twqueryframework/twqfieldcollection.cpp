#include "twqueryframework/twqfieldcollection.h"

#include "platform/runtime/object.h"

XB_REGISTER_CLASS(TWQFieldCollection, "TWQFramework");
