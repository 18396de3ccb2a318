#pragma once
// TWQFieldCollection (class library TWQFramework): the product's collection
// of a report's columns, the one its report engine names. It is the
// framework's collection; the product's enumerated values come to it later.

#include "twreports/twrfields.h"

class TWQFieldCollection : public TWRFieldCollection {
    Q_OBJECT

public:
    explicit TWQFieldCollection(QObject* parent = nullptr) : TWRFieldCollection(parent) {}
};
