#pragma once
// The report library's windows' controls: named, captioned with the
// localised text of a resource id, and given that caption as their
// accessible name.

#include "twcommon/twctrlbase.h"
#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QFrame>
#include <QLabel>

#include <algorithm>
#include <functional>
#include <initializer_list>

#include <type_traits>

namespace twreports {

// The display text of a resource id, its access key marked for Qt.
inline QString caption(const char* id, const char* english)
{
    return TWCaptionForDisplay(TWLocalizedText(QLatin1String(id), QString::fromUtf8(english)));
}

// A control named and captioned with a text (none when empty).
template <class T>
T* named(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* c = new T(parent);
    c->setObjectName(QLatin1String(name));
    if (!text.isEmpty()) {
        if constexpr (std::is_base_of_v<QLabel, T> || std::is_base_of_v<QAbstractButton, T>)
            c->setText(text);
        c->setAccessibleName(QString(text).remove(u'&').remove(u':'));
    }
    return c;
}

template <class T>
T* control(QWidget* parent, const char* name, const char* id = nullptr, const char* english = nullptr)
{
    auto* c = new T(parent);
    c->setObjectName(QLatin1String(name));
    if (id) {
        const QString caption = TWCaptionForDisplay(TWLocalizedText(QLatin1String(id), QString::fromUtf8(english)));
        if constexpr (std::is_base_of_v<QLabel, T> || std::is_base_of_v<QAbstractButton, T>)
            c->setText(caption);
        c->setAccessibleName(QString(caption).remove(u'&').remove(u':'));
    }
    return c;
}

// Shows the value of the control's source again (the form's property it is
// bound to), as showing the control does.
inline void showControlSource(QWidget* w)
{
    TWControl* c = TWControl::of(w);
    xb::Value v;
    if (c && !c->m_cControlSource.trimmed().isEmpty() && TWReadControlSource(w, c->m_cControlSource, &v))
        c->setControlValue(v);
}

// Makes the option group's buttons with the program's own captions (not
// localised), lays them out in the given direction and calls chosen(n) when
// the user clicks button n.
template <class Group>
void optionButtons(Group* group, QBoxLayout::Direction direction, std::initializer_list<const char*> captions,
                   const std::function<void(int)>& chosen)
{
    group->setFrameShape(QFrame::NoFrame);
    group->setButtonCount(int(captions.size()));
    auto* layout = new QBoxLayout(direction, group);
    layout->setContentsMargins(0, 0, 0, 0);
    int i = 0;
    for (const char* caption : captions) {
        ++i;
        auto* b = qobject_cast<QAbstractButton*>(group->Buttons(i).toObject());
        b->setText(QString::fromLatin1(caption));
        b->setAccessibleName(b->text());
        layout->addWidget(b);
        QObject::connect(b, &QAbstractButton::clicked, group, [chosen, i] { chosen(i); });
    }
    layout->addStretch(1);
}

// A dialog's button, named, at least as wide as its caption needs.
template <class T>
T* dialogButton(QWidget* parent, const char* name)
{
    auto* b = new T(parent);
    b->setObjectName(QLatin1String(name));
    b->setMinimumWidth(std::max(80, b->fontMetrics().horizontalAdvance(b->text()) + 24));
    return b;
}

} // namespace twreports
