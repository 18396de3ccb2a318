#pragma once
// TWQFieldCollection (class library TWQFramework): the product's collection
// of a report's columns, the one its report engine names. Asked for an item,
// it completes the item's value class: the dictionary's class when the item
// has none, and the date picker or the date-and-time picker for date and
// date-time fields, so the condition dialogs offer the right control.

#include "twreports/twrfields.h"

class TWQFieldCollection : public TWRFieldCollection {
    Q_OBJECT

public:
    explicit TWQFieldCollection(QObject* parent = nullptr) : TWRFieldCollection(parent) {}

    // The parent's item at a position or of a name, its value class completed.
    Q_INVOKABLE xb::Value Item(const xb::Value& tuIndex);
};
