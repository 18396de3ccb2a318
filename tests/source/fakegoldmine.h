#pragma once
// A running GoldMine as far as its link answers: items and commands answered
// from a table the test fills, every request recorded.

#include "platform/os/goldmine.h"

#include <QMap>
#include <QStringList>

#include <functional>

namespace twtest {

struct FakeGoldMine {
    QMap<QString, QString> answers; // item -> text; a missing item fails
    QStringList requests;
    bool running = true;
    // Answers computed from the request, when set (commands with arguments).
    std::function<std::optional<QString>(const QString&)> answer;
};

class FakeLink : public xb::GoldMineLink {
public:
    explicit FakeLink(FakeGoldMine* gm) : m_gm(gm) {}
    bool open() override { return m_gm->running; }
    std::optional<QString> request(const QString& item) override
    {
        m_gm->requests << item;
        if (m_gm->answer)
            return m_gm->answer(item);
        if (!m_gm->answers.contains(item))
            return std::nullopt;
        return m_gm->answers.value(item);
    }
    void close() override {}

private:
    FakeGoldMine* m_gm;
};

} // namespace twtest
