#pragma once
// TWCollection and TWCollectionOneClass (class library twcollection): items
// by 1-based position or by name, names compared without case, a trailing
// "*" matching a prefix.

#include "twcommon/twbase.h"

#include <QHash>

class TWCollection : public TWCustom {
    Q_OBJECT
    Q_CLASSINFO("xbSideEffectFree", "Item GetIndex IsValidName") // look-ups that expressions from data may call
    Q_PROPERTY(int Count READ Count WRITE setCount)
    Q_PROPERTY(xb::ArrayPtr aItems READ aItemsPtr)

public:
    explicit TWCollection(QObject* parent = nullptr);

    // AddItem(tcClass, tcLibrary, tcName) or AddItem(toItem, tcName).
    Q_INVOKABLE virtual xb::Value AddItem(const xb::Value& tuFirst, const xb::Value& tuSecond = xb::Value(),
                                          const xb::Value& tuThird = xb::Value());
    Q_INVOKABLE xb::Value Item(const xb::Value& tuIndex);
    Q_INVOKABLE virtual bool RemoveItem(const xb::Value& tuIndex);
    Q_INVOKABLE int GetIndex(const xb::Value& tuIndex);
    Q_INVOKABLE virtual void Clear();
    Q_INVOKABLE static bool IsValidName(const QString& tcName);
    Q_INVOKABLE virtual int GetArray(const xb::ArrayPtr& taArray);
    void ReleaseMembers() override;
    Q_INVOKABLE virtual void Init();

    int Count() const { return m_count; }
    void setCount(int n)
    {
        m_count = n;
        m_namesCount = -1;
    }
    xb::Array& aItems() { return *m_aItems; }
    const xb::Array& aItems() const { return *m_aItems; }
    xb::ArrayPtr aItemsPtr() const { return m_aItems; }

    // Typed access for C++ callers.
    QObject* itemObject(int n) const;
    template <class T>
    T* item(int n) const { return qobject_cast<T*>(itemObject(n)); }
    QString itemName(int n) const;

protected:
    xb::Value addObject(const xb::Value& toItem, const QString& tcName);
    xb::Value addCreated(const QString& tcClass, const QString& tcLibrary, const QString& tcName);

private:
    QString nameKey(int row) const;
    int indexOfName(const QString& key, bool trustMisses);
    xb::Value namedForAdd(const QString& tcName);
    int m_count = 0;
    xb::ArrayPtr m_aItems;
    // Names (trimmed, upper case) to their first row: kept while items are
    // added here, built again when the items array or the count changed
    // another way.
    QHash<QString, int> m_names;
    const xb::Array* m_namesOf = nullptr;
    int m_namesCount = -1;
};

class TWCollectionOneClass : public TWCollection {
    Q_OBJECT
    Q_PROPERTY(QString cItemClass MEMBER m_cItemClass)
    Q_PROPERTY(QString cItemLibrary MEMBER m_cItemLibrary)

public:
    explicit TWCollectionOneClass(QObject* parent = nullptr);
    // AddItem(tcName) or AddItem(toItem, tcName).
    xb::Value AddItem(const xb::Value& tuFirst, const xb::Value& tuSecond = xb::Value(),
                      const xb::Value& tuThird = xb::Value()) override;

    QString m_cItemClass;
    QString m_cItemLibrary;
};
